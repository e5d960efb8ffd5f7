#pragma once
// Emulated units kept in state files: written safely, and locked while a command uses one,
// so that two commands on one unit wait for each other instead of one losing the other's
// changes or failing.

#include <filesystem>
#include <memory>

#include "session/platform/file_lock.h"
#include "sim/unit_state.h"

namespace slotex::session {

// Holds the lock of a state file from construction to destruction; a second holder of the
// same file waits. The lock lives in a file beside the state file (its name and ".lock"),
// which is left in place: removing it could let two holders lock two different files.
// Throws sim::StateFileError when the lock file cannot be made.
class UnitFileLock {
 public:
  explicit UnitFileLock(const std::filesystem::path& stateFile);

 private:
  std::unique_ptr<platform::FileLock> lock_;
};

// Writes `unit` to `file` through hexfile::ReplaceFile. Throws sim::StateFileError
// ("cannot write FILE: the system's reason").
void saveUnitFile(const sim::UnitState& unit, const std::filesystem::path& file);

}  // namespace slotex::session
