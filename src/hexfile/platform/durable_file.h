#pragma once
// The system calls a safe file write needs that the standard library does not offer:
// creating a file that must not exist yet, and flushing data and folder entries to disk.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace slotex::hexfile::platform {

// Creates `path`, which must not exist (std::errc::file_exists when it does), writes
// `bytes` and flushes them to disk. On any other failure the file is removed again. The
// new file has the permissions a new file gets on this system.
std::error_code createFileFlushed(const std::filesystem::path& path, std::string_view bytes);

// Flushes `folder`'s entries (a rename just made in it) to disk. Best effort: a system
// that cannot do this for folders is not an error.
void flushFolder(const std::filesystem::path& folder);

}  // namespace slotex::hexfile::platform
