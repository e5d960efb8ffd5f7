#pragma once
// Every file the loader writes goes through here: the bytes are written to a new file of a
// unique name beside the target, flushed to disk, and renamed over it, so a failure never
// leaves a half-written file where the old one was, and a crash right after the write does
// not lose it.

#include <filesystem>
#include <string>
#include <string_view>

namespace slotex::hexfile {

// Empty on success; otherwise why the file could not be written, in the system's words
// ("No space left on device"). On failure the temporary file is removed and any earlier
// file at `target` is left as it was. An existing target keeps its permission bits; a
// symbolic link is written through (its target gets the bytes, the link stays). A target
// that exists but is not a regular file (a folder, a device) is refused.
std::string ReplaceFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace slotex::hexfile
