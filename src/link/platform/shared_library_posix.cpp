/*
 * Loads a library through dlopen with every symbol bound at once and kept private; a second open
 * or the destructor closes the earlier handle.
 */
#include <dlfcn.h>

#include "link/platform/shared_library.h"

namespace slotex::link::platform {

SharedLibrary::~SharedLibrary() {
  if (handle_) dlclose(handle_);
}

bool SharedLibrary::open(const std::string& name) {
  if (handle_) dlclose(handle_);
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    // dlerror may return null, and then the name is reported instead.
    error_ = reason ? reason : name + ": cannot be loaded";
    return false;
  }
  error_.clear();
  return true;
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace slotex::link::platform
