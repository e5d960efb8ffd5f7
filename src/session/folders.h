#pragma once
// The folders of the running loader, for every front end.

#include <filesystem>

#include "settings/folders.h"

namespace slotex::session {

// ProgramFolder and DataFolder of the running program.
settings::Folders programFolders();

}  // namespace slotex::session
