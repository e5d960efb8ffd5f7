/*
 * Locks and writes emulated-unit state files, turning any failure into sim::StateFileError that
 * names the file and gives the system's reason.
 */
#include "session/unit_file.h"

#include "hexfile/replace_file.h"
#include "sim/state_file.h"

namespace slotex::session {

UnitFileLock::UnitFileLock(const std::filesystem::path& stateFile) {
  std::filesystem::path lockFile = stateFile;
  // For unit.state the lock file is unit.state.lock.
  lockFile += ".lock";
  std::string why;
  lock_ = std::make_unique<platform::FileLock>(lockFile, why);
  // FileLock reports failure only through why, so an empty why means the lock is held.
  if (!why.empty()) throw sim::StateFileError("cannot lock " + stateFile.string() + ": " + why);
}

void saveUnitFile(const sim::UnitState& unit, const std::filesystem::path& file) {
  const std::string why = hexfile::ReplaceFile(file, sim::unitText(unit));
  if (!why.empty()) throw sim::StateFileError("cannot write " + file.string() + ": " + why);
}

}  // namespace slotex::session
