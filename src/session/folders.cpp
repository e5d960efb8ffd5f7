/*
 * Resolves the program's folders from its own executable path.
 */
#include "session/folders.h"

namespace slotex::session {

settings::Folders programFolders() {
  return settings::Folders::resolve(settings::executablePath(nullptr));
}

}  // namespace slotex::session
