#include <windows.h>

#include "link/platform/shared_library.h"

namespace slotex::link::platform {

SharedLibrary::~SharedLibrary() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool SharedLibrary::open(const std::string& name) {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
  // The program's folder, System32 and folders added on purpose; not the current
  // directory, where anyone could leave a library of the same name.
  handle_ = LoadLibraryExA(name.c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                               LOAD_LIBRARY_SEARCH_USER_DIRS);
  if (!handle_) {
    error_ = name + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  error_.clear();
  return true;
}

void* SharedLibrary::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace slotex::link::platform
