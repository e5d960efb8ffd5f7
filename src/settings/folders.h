#pragma once
// Where Slotex finds its installed files and keeps its per-user files. Computed once at
// start from the environment and the executable's path, then passed by value.
//   ProgramFolder: DEVICES.INI, progsetting.ini, FirmWare/, docs/. The executable's folder
//     when it holds DEVICES.INI, else ../share/slotex beside it; SLOTEX_PROGRAM_DIR wins.
//   DataFolder: setting.ini and the split files of a prepared HEX file. The per-user local
//     data folder + Orvik/SLOTEX; SLOTEX_DATA_DIR wins.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace slotex::settings {

// Looks up an environment variable; nullopt when unset or empty.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

// The process environment.
std::optional<std::string> processEnvironment(const std::string& name);

struct Folders {
  std::filesystem::path programFolder;
  std::filesystem::path dataFolder;

  // `executable` is the running program's path; `env` reads the environment.
  static Folders resolve(const std::filesystem::path& executable,
                         const EnvironmentLookup& env = processEnvironment);

  std::filesystem::path devicesIni() const { return programFolder / "DEVICES.INI"; }
  std::filesystem::path programSettings() const { return programFolder / "progsetting.ini"; }
  std::filesystem::path userSettings() const { return dataFolder / "setting.ini"; }
};

// The running executable's path, from the platform when it can tell, else from argv[0].
std::filesystem::path executablePath(const char* argv0);

}  // namespace slotex::settings
