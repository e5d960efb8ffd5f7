/*
 * Windows form of FileLock: opens or creates the file, then takes an exclusive LockFileEx lock
 * that waits while another handle holds it; closing the handle releases it.
 */
#include <windows.h>

#include <system_error>

#include "session/platform/file_lock.h"

namespace slotex::session::platform {

FileLock::FileLock(const std::filesystem::path& file, std::string& why) {
  // Sharing read, write and delete lets a second holder open the file and wait in LockFileEx
  // instead of failing here.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = std::system_category().message(static_cast<int>(GetLastError()));
    return;
  }
  OVERLAPPED whole{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    why = std::system_category().message(static_cast<int>(GetLastError()));
    CloseHandle(h);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

FileLock::~FileLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // releases the lock
}

}  // namespace slotex::session::platform
