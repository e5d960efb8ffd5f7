/*
 * Creates the new file exclusively and writes it in a loop that survives short and interrupted
 * writes. It then fsyncs and closes the file, unlinking it on any failure, and fsyncs a folder so
 * a rename in it reaches disk.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "hexfile/platform/durable_file.h"

namespace slotex::hexfile::platform {

namespace {

std::error_code lastError() {
  return {errno, std::generic_category()};
}

}  // namespace

std::error_code createFileFlushed(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return lastError();
  std::error_code error;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = lastError();
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // fsync comes before close so the data is on disk before the caller renames.
  if (!error && ::fsync(fd) != 0) error = lastError();
  // The first error is kept, so a close failure counts only when nothing failed earlier.
  if (::close(fd) != 0 && !error) error = lastError();
  if (error) ::unlink(path.c_str());
  return error;
}

void flushFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace slotex::hexfile::platform
