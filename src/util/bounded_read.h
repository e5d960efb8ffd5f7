#pragma once
// Reading a whole input with a bound: a file's size is not always known in advance (a pipe,
// a device such as /dev/zero that never ends), and an input far larger than any real one
// must end in a message rather than in all the memory of the machine.

#include <algorithm>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace slotex::util {

// What `path` is when it is something other than a file or a pipe to read from ("a folder",
// "a character device", "a block device", "a socket"); empty for a regular file, a pipe, or
// a path that does not exist (opening it says so).
inline std::string_view unreadableKind(const std::filesystem::path& path) {
  std::error_code ec;
  switch (std::filesystem::status(path, ec).type()) {
    case std::filesystem::file_type::directory:
      return "a folder";
    case std::filesystem::file_type::character:
      return "a character device";
    case std::filesystem::file_type::block:
      return "a block device";
    case std::filesystem::file_type::socket:
      return "a socket";
    default:
      return {};
  }
}

// The rest of `in`, at most `limit` bytes; nullopt when it holds more. Reads in pieces, so
// that no more than `limit` + one piece is ever held. A read error leaves `in.bad()` set.
inline std::optional<std::string> readAtMost(std::istream& in, std::size_t limit) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string text;
  while (in) {
    const std::size_t start = text.size();
    text.resize(start + kPiece);
    in.read(text.data() + start, static_cast<std::streamsize>(kPiece));
    text.resize(start + static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (text.size() > limit) return std::nullopt;
  }
  return text;
}

}  // namespace slotex::util
