#pragma once
// One loader connection over the scripted link, with everything it needs around it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

  // Geometry of a type without identifying it, from the units' datasheet figures (not the
  // loader's own table, so that a wrong entry there shows).
  void setType(std::uint8_t type) {
    info.ProgrammerType = type;
    switch (type) {
      case 2:
      case 4:
        info.PageSize = 512, info.SlotSize = 262144, info.DataflashSize = 2097152;
        break;
      case 3:
        info.PageSize = 256, info.SlotSize = 264192, info.DataflashSize = 8388608;
        prog.BinaryPages = true;  // the Rover runs in binary-page mode once identified
        break;
      default:
        info.PageSize = 264, info.SlotSize = 270336, info.DataflashSize = 270336;
    }
    info.MaxPrograms = info.DataflashSize / info.SlotSize;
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
