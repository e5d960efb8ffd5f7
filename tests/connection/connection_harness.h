#pragma once
// One loader connection over the scripted link, with everything it needs around it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/read_prog.h"
#include "link/d2xx_unit.h"
#include "link/recording_d2xx.h"
#include "link/useful.h"
#include "scripted_dialogs.h"
#include "scripted_link.h"
#include "test_files.h"

namespace slotex::testing {

using Bytes = std::vector<std::uint8_t>;

struct Harness {
  ScriptedD2xx device;
  link::RecordingD2xx recording{device};
  StepClock clock;
  ScriptedDialogs dialogs;
  link::D2XXUnit link{recording, dialogs};
  link::CpuTiming timing{clock, [] {
                           return link::CpuClockReading{link::CpuClockReading::Kind::Value, 1000};
                         }};
  connection::ProgrammerInfo info;
  RecordingObserver observer;
  MemorySettings settings;
  TempDir folders;
  connection::TReadProg prog{
      connection::ConnectionParts{link, clock, timing, dialogs, info, observer, settings,
                                  folders.path() / "program", folders.path() / "data"}};

  // Geometry of a type without identifying it.
  void setType(std::uint8_t type) {
    info.ProgrammerType = type;
    switch (type) {
      case 2:
      case 4:
        info.PageSize = 512, info.SlotSize = 262144, info.DataflashSize = 2097152;
        break;
      case 3:
        info.PageSize = 256, info.SlotSize = 264192, info.DataflashSize = 8388608;
        prog.BinaryPages = true;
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
