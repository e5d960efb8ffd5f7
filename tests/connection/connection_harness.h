#pragma once
// One loader connection over the scripted link, with everything it needs around it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/programmer_models.h"
#include "connection/read_prog.h"
#include "emulated_session.h"
#include "link/d2xx_unit.h"
#include "link/recording_d2xx.h"
#include "link/useful.h"
#include "scripted_dialogs.h"
#include "scripted_link.h"
#include "test_files.h"

namespace slotex::testing {

using Bytes = std::vector<std::uint8_t>;

struct Harness {
  // The byte-exact tests pin the blocks as composed; send_immediate_test.cpp shows that
  // send-immediate only appends 0x87 to the blocks a read follows.
  Harness() { prog.SendImmediate = false; }

  ScriptedD2xx device;
  link::RecordingD2xx recording{device};
  StepClock clock;
  ScriptedDialogs dialogs;
  RecordingObserver observer;
  MemorySettings settings;
  TempDir folders;
  session::ProgrammerSession session =
      testSession(recording, clock, dialogs, observer, settings, folders, 1000);
  link::D2XXUnit& link = session.link;
  link::CpuTiming& timing = session.timing;
  connection::ProgrammerInfo& info = session.info;
  connection::TReadProg& prog = session.prog;

  // Geometry of a type without identifying it.
  void setType(std::uint8_t type) {
    info.ProgrammerType = type;
    const connection::ProgrammerModel* model = connection::findProgrammerModel(type);
    connection::setGeometry(
        info, model ? *model : connection::kProgrammerModels[connection::kTypeV1Single]);
    // The Rover runs in binary-page mode once identified.
    if (model && model->kind == connection::UnitKind::Rover) prog.BinaryPages = true;
  }

  std::vector<Bytes> writes() const { return recording.writes(); }
  void clearLog() {
    recording.clear();
    clock.sleeps.clear();
  }
};

// The bytes an SPI exchange of each byte of `bytes` sends: 0x31 0x00 0x00 b.
inline Bytes exchangeOf(std::uint8_t b) {
  return {0x31, 0x00, 0x00, b};
}

}  // namespace slotex::testing
