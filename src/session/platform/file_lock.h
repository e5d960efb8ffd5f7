#pragma once
// An exclusive lock on a file that waits while another process (or another holder in this
// one) has it. The file is created when missing and is not removed.

#include <cstdint>
#include <filesystem>
#include <string>

namespace slotex::session::platform {

class FileLock {
 public:
  // Locks `file`, waiting as long as another holder has it; on failure `why` receives the
  // system's reason and nothing is held.
  FileLock(const std::filesystem::path& file, std::string& why);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace slotex::session::platform
