#pragma once
// A library loaded at run time, so that a program built without it still starts and can
// tell the user what is missing.

#include <string>

namespace slotex::link::platform {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads `name` (a file name searched the system's way, or a path); false with the
  // system's reason in error() when it cannot.
  bool open(const std::string& name);
  bool isOpen() const { return handle_ != nullptr; }
  // The address of an exported function, or null.
  void* symbol(const char* name) const;
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace slotex::link::platform
