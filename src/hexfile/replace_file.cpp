/*
 * Follows symbolic links to the real target and writes the bytes to a new hidden file of random
 * name beside it. That file is given the old permissions and renamed over the target, and the
 * folder is then flushed.
 */
#include "hexfile/replace_file.h"

#include <random>
#include <system_error>

#include "hexfile/platform/durable_file.h"
#include "util/text.h"

namespace slotex::hexfile {

namespace fs = std::filesystem;

namespace {

// The file a chain of symbolic links ends at; the path itself when it is no link.
fs::path throughLinks(fs::path path, std::error_code& ec) {
  // The limit of forty hops turns a loop of links into an error.
  for (int hops = 0; hops < 40; ++hops) {
    // A path that does not exist is no link either, so a new target comes back unchanged.
    if (!fs::is_symlink(fs::symlink_status(path, ec))) {
      ec.clear();
      return path;
    }
    const fs::path link = fs::read_symlink(path, ec);
    if (ec) return {};
    // A relative link is resolved against the folder holding it.
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

}  // namespace

std::string ReplaceFile(const fs::path& requested, std::string_view bytes) {
  std::error_code ec;
  const fs::path target = throughLinks(requested, ec);
  if (ec) return ec.message();
  const fs::file_status status = fs::status(target, ec);
  // If the status cannot be read, the target is written as a new file.
  const bool exists = !ec && fs::exists(status);
  if (exists && !fs::is_regular_file(status)) return "it is not a regular file";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  std::random_device random;
  fs::path temp;
  for (int attempt = 0;; ++attempt) {
    temp = folder / ("." + target.filename().string() + ".tmp-" +
                     util::hexDigits((std::uint64_t{random()} << 32) | random(), 16));
    ec = platform::createFileFlushed(temp, bytes);
    if (ec != std::errc::file_exists || attempt == 15) break;
  }
  if (ec) return ec.message();
  const auto fail = [&](const std::error_code& why) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return why.message();
  };
  if (exists) {
    // Setting permissions before the rename means the target never shows other bits.
    fs::permissions(temp, status.permissions(), fs::perm_options::replace, ec);
    if (ec) return fail(ec);
  }
  fs::rename(temp, target, ec);
  if (ec) return fail(ec);
  platform::flushFolder(folder);
  return {};
}

}  // namespace slotex::hexfile
