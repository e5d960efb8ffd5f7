/*
 * Uses the C runtime's low-level calls to create the file exclusively and unshared. It writes the
 * bytes in pieces, commits them to disk, closes the file and deletes it again on any failure.
 */
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "hexfile/platform/durable_file.h"

namespace slotex::hexfile::platform {

std::error_code createFileFlushed(const std::filesystem::path& path, std::string_view bytes) {
  int fd = -1;
  // _O_EXCL refuses an existing path and _O_BINARY keeps line ends as given. _SH_DENYRW keeps
  // anyone else from opening the file during the write.
  if (_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW,
                _S_IREAD | _S_IWRITE) != 0)
    return {errno, std::generic_category()};
  std::error_code error;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const unsigned piece =
        static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    const int n = _write(fd, bytes.data() + done, piece);
    if (n < 0) {
      error = {errno, std::generic_category()};
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // _commit flushes the file's buffers to disk, as fsync does.
  if (!error && _commit(fd) != 0) error = {errno, std::generic_category()};
  if (_close(fd) != 0 && !error) error = {errno, std::generic_category()};
  if (error) _wunlink(path.c_str());
  return error;
}

void flushFolder(const std::filesystem::path&) {
  // The rename is flushed with the file system's own journal; folders cannot be opened for
  // flushing here.
}

}  // namespace slotex::hexfile::platform
