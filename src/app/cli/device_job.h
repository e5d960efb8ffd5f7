#pragma once
// What `prepare` and `slot build` share: the program's folders, the device database the
// command reads, the family and device it names, and preparing the HEX file for them.

#include <filesystem>
#include <optional>
#include <string>

#include "app/cli/cli_context.h"
#include "devices/device_database.h"
#include "devices/prepare_file.h"
#include "devices/tdata.h"
#include "settings/folders.h"
#include "ui/console_dialogs.h"

namespace slotex::cli {

// ProgramFolder and DataFolder of the running tool.
settings::Folders programFolders();

// DEVICES.INI of the program folder, or `override` when given.
std::filesystem::path devicesIniPath(const std::string& override);

// The failures below print one line on stderr, set exit code 1 and return nullopt.
std::optional<devices::DeviceDatabase> openDatabase(const std::filesystem::path& file,
                                                    CliContext& c);
std::optional<int> familyOption(const std::string& name, CliContext& c);

struct JobRequest {
  std::string family;
  std::string device;
  std::string hexFile;
  std::string devicesFile;  // empty: DEVICES.INI in the program folder
  std::string dataDir;      // empty: the per-user data folder
  devices::PrepareOptions prepare;
};

struct PreparedJob {
  int family = 0;
  devices::TData data;
  std::filesystem::path dataFolder;
};

// Reads the device of the family from the database and prepares the HEX file for it,
// asking through `dialogs`.
std::optional<PreparedJob> prepareJob(const JobRequest& request, CliContext& c,
                                      ui::ConsoleDialogs& dialogs);

}  // namespace slotex::cli
