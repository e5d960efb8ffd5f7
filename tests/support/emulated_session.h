#pragma once
// A loader connection for tests, assembled the way every front end assembles it
// (session::ProgrammerSession), over the test's own USB backend and clock, with the test's
// dialogs, observer and installation settings, a processor clock of fixed speed, and the
// program and data folders "program" and "data" in a temporary folder.

#include "link/useful.h"
#include "session/programmer_session.h"
#include "test_files.h"

namespace slotex::testing {

inline settings::Folders testFolders(const TempDir& dir) {
  return {dir.path() / "program", dir.path() / "data"};
}

// Guaranteed copy elision lets a harness hold the result as a member.
inline session::ProgrammerSession testSession(link::D2xx& d2xx, link::Clock& clock,
                                              ui::Dialogs& dialogs,
                                              connection::ConnectionObserver& observer,
                                              connection::ProgSettingsReader& settings,
                                              const TempDir& folders, std::uint32_t cpuMHz) {
  return session::ProgrammerSession(
      d2xx, clock, dialogs, observer, testFolders(folders),
      {&settings, [cpuMHz] {
         return link::CpuClockReading{link::CpuClockReading::Kind::Value, cpuMHz};
       }});
}

}  // namespace slotex::testing
