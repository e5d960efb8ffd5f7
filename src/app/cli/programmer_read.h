#pragma once
// slotex read: identify the programmer behind a link and list its program directory.

#include "link/clock.h"
#include "link/d2xx.h"
#include "settings/folders.h"

namespace slotex::cli {

struct CliContext;

// Identifies the programmer reached through `d2xx`, reads its directory and prints both (a
// table, or one JSON document). Failures print the loader's message on the error stream.
// Returns the exit code: 0, or 1 when the programmer could not be read.
int readProgrammer(CliContext& context, link::D2xx& d2xx, link::Clock& clock,
                   const settings::Folders& folders, bool json);

}  // namespace slotex::cli
