/*
 * Resolves the program and data folders from an environment lookup and the executable's path, and
 * finds that path itself. The lookup is passed in, so a caller can supply variables without
 * touching the process; processEnvironment reads the real environment and treats an empty value as
 * unset.
 */
#include "settings/folders.h"

#include <cstdlib>
#include <system_error>

namespace slotex::settings {

namespace fs = std::filesystem;

std::optional<std::string> processEnvironment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

namespace {

fs::path programFolderFor(const fs::path& executable, const EnvironmentLookup& env) {
  // Without SLOTEX_PROGRAM_DIR, /usr/bin/slotex with no DEVICES.INI beside it gives
  // /usr/share/slotex; an error while checking counts as the file missing.
  if (auto dir = env("SLOTEX_PROGRAM_DIR")) return fs::path(*dir);
  const fs::path exeDir = executable.parent_path();
  std::error_code ec;
  if (fs::exists(exeDir / "DEVICES.INI", ec)) return exeDir;
  return (exeDir / ".." / "share" / "slotex").lexically_normal();
}

fs::path dataFolderFor(const EnvironmentLookup& env) {
  if (auto dir = env("SLOTEX_DATA_DIR")) return fs::path(*dir);
  fs::path base;
#ifdef _WIN32
  if (auto local = env("LOCALAPPDATA")) base = *local;
#else
  if (auto xdg = env("XDG_DATA_HOME")) {
    base = *xdg;
  } else if (auto home = env("HOME")) {
    base = fs::path(*home) / ".local" / "share";
  }
#endif
  // With no usable variable the system's temporary folder is the base.
  if (base.empty()) base = fs::temp_directory_path();
  return base / "Orvik" / "SLOTEX";
}

}  // namespace

Folders Folders::resolve(const fs::path& executable, const EnvironmentLookup& env) {
  return Folders{programFolderFor(executable, env), dataFolderFor(env)};
}

fs::path executablePath(const char* argv0) {
  std::error_code ec;
#if defined(__linux__)
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self;
#endif
  // On error current_path gives an empty path, leaving just slotex.
  if (!argv0 || !*argv0) return fs::current_path(ec) / "slotex";
  fs::path p = fs::absolute(argv0, ec);
  return ec ? fs::path(argv0) : p;
}

}  // namespace slotex::settings
