#pragma once
// Choosing a device and preparing a HEX file for it: the family, the device database, the
// device in the family, its record, and PrepareFile into the data folder. Shared by the
// command line's `prepare` and `slot build` and by the window models.

#include <filesystem>
#include <string>

#include "devices/device_database.h"
#include "devices/prepare_file.h"
#include "devices/tdata.h"
#include "ui/dialogs.h"

namespace slotex::session {

// The family of a name as the device lists spell it. Throws SessionError naming the known
// families.
int familyNamed(const std::string& name);

// The device database in `file`, its records checked. Throws SessionError when it cannot be
// opened or a record is unusable (naming the section and key).
devices::DeviceDatabase openDevices(const std::filesystem::path& file);

struct JobRequest {
  std::string family;
  std::string device;
  std::string hexFile;
  std::filesystem::path devicesIni;  // the device database to read
  std::filesystem::path dataFolder;  // where the split files go
  devices::PrepareOptions prepare;
};

struct PreparedJob {
  int family = 0;
  devices::TData data;
  std::filesystem::path dataFolder;
};

// Reads the device of the family from the database and prepares the HEX file for it,
// asking through `dialogs`. Throws SessionError; "not prepared" when PrepareFile failed
// (its message shown) or a question was refused.
PreparedJob prepareJob(const JobRequest& request, ui::Dialogs& dialogs);

}  // namespace slotex::session
