#pragma once
// A loader connection wired to an emulated dongle and programmer on a virtual clock, for
// tests that run the loader's protocol against the hardware's side. Every unit must end
// its test without a wait that was too short for the hardware.

#include <gtest/gtest.h>

#include "connection/read_prog.h"
#include "emulated_bench.h"
#include "link/d2xx_unit.h"
#include "link/recording_d2xx.h"
#include "link/useful.h"
#include "scripted_dialogs.h"
#include "scripted_link.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "test_files.h"

namespace slotex::testing {

// The firmware versions the installed loader expects (progsetting.ini defaults).
inline std::uint8_t expectedVersion(int type) {
  switch (type) {
    case 3:
      return 130;
    case 4:
    case 5:
      return 48;
    case 6:
      return 96;
    default:
      return 226;
  }
}

struct EmulatedProgrammer : EmulatedBench<RecordingObserver> {
  using EmulatedBench::EmulatedBench;
  // A blank unit of `type` running the firmware version the loader expects.
  explicit EmulatedProgrammer(int type)
      : EmulatedBench(sim::blankUnit(type, expectedVersion(type))) {}

  ~EmulatedProgrammer() {
    EXPECT_EQ(dongle.timingViolations(), 0u);
    for (const auto& v : dongle.programmer().violationLog())
      ADD_FAILURE() << "timing violation at " << v.timeNs << " ns: " << v.what;
  }

  connection::TReadProg& prog = session.prog;
};

}  // namespace slotex::testing
