#pragma once
// Every file the loader writes goes through here: the bytes are written to a temporary
// file beside the target and renamed over it, so a failure never leaves a half-written
// file where the old one was.

#include <filesystem>
#include <string>
#include <string_view>

namespace slotex::hexfile {

// Empty on success; otherwise why the file could not be written. On failure the
// temporary file is removed and any earlier file at `target` is left as it was.
std::string ReplaceFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace slotex::hexfile
