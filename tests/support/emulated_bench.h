#pragma once
// An emulated dongle and programmer on a virtual clock with the loader's session over them,
// every D2XX call going through a recording (tests compare the bytes on the wire). The
// connection and maintenance benches differ only in the observer they watch with.

#include <utility>

#include "emulated_session.h"
#include "link/recording_d2xx.h"
#include "memory_settings.h"
#include "scripted_dialogs.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "test_files.h"

namespace slotex::testing {

template <class Observer>
struct EmulatedBench {
  explicit EmulatedBench(sim::UnitState unit, sim::DongleOptions options = {})
      : dongle(clock, std::move(unit), options) {}
  EmulatedBench(const EmulatedBench&) = delete;
  EmulatedBench& operator=(const EmulatedBench&) = delete;

  sim::VirtualClock clock;
  sim::Dongle dongle;
  link::RecordingD2xx recording{dongle};
  ScriptedDialogs dialogs;
  Observer observer;
  MemorySettings settings;
  TempDir folders;
  session::ProgrammerSession session = testSession(recording, clock, dialogs, observer, settings,
                                                   folders, sim::VirtualClock::kTimeStampMHz);
  link::D2XXUnit& link = session.link;
  link::CpuTiming& timing = session.timing;
  connection::ProgrammerInfo& info = session.info;
};

}  // namespace slotex::testing
