/*
 * Turns a command's family, device and file names into a PreparedJob: it resolves the folders and
 * DEVICES.INI path, opens the database, checks the family and the device, loads the device record
 * and prepares the HEX file. Every failure writes a line to c.err, sets exitCode to 1 and returns
 * nullopt, so callers only test the optional. The checks run in a fixed order: family name,
 * database, device section, then family membership.
 */
#include "app/cli/device_job.h"

#include <ostream>

namespace slotex::cli {

namespace fs = std::filesystem;

settings::Folders programFolders() {
  return settings::Folders::resolve(settings::executablePath(nullptr));
}

fs::path devicesIniPath(const std::string& override) {
  return override.empty() ? programFolders().devicesIni() : fs::path(override);
}

std::optional<devices::DeviceDatabase> openDatabase(const fs::path& file, CliContext& c) {
  auto db = devices::DeviceDatabase::open(file);
  if (!db) {
    // The empty optional is still returned, so the caller sees the failure only through it.
    c.err << devices::kCannotOpenDevices << ": " << file.string() << '\n';
    c.exitCode = 1;
  }
  return db;
}

std::optional<int> familyOption(const std::string& name, CliContext& c) {
  auto f = devices::FamilyFromName(name);
  if (!f) {
    c.err << "unknown family '" << name << "'; one of:";
    // Each family id from kFamilyPic18F through kFamilyPsd is listed by name as a valid choice.
    for (int i = devices::kFamilyPic18F; i <= devices::kFamilyPsd; ++i)
      c.err << ' ' << devices::FamilyName(i);
    c.err << '\n';
    c.exitCode = 1;
  }
  return f;
}

std::optional<PreparedJob> prepareJob(const JobRequest& request, CliContext& c,
                                      ui::ConsoleDialogs& dialogs) {
  const auto family = familyOption(request.family, c);
  if (!family) return std::nullopt;
  const fs::path devicesIni = devicesIniPath(request.devicesFile);
  const auto db = openDatabase(devicesIni, c);
  if (!db) return std::nullopt;
  const auto fail = [&](const std::string& text) -> std::optional<PreparedJob> {
    c.err << text << '\n';
    c.exitCode = 1;
    return std::nullopt;
  };
  // The section check comes first, so a device that is missing reports "no device" even when the
  // family is also wrong.
  if (!db->ini().hasSection(request.device))
    return fail("no device '" + request.device + "' in " + devicesIni.string());
  if (!devices::IsFamilyDevice(request.device, *family))
    return fail(request.device + " is not listed in the " + devices::FamilyName(*family) +
                " family");

  PreparedJob job;
  job.family = *family;
  job.data.Family = *family;
  job.data.DeviceName = request.device;
  job.data.HexFileName = request.hexFile;
  db->LoadDeviceRecord(job.data);
  // An empty dataDir falls back to the data folder resolved from the executable's location.
  job.dataFolder =
      request.dataDir.empty() ? programFolders().dataFolder : fs::path(request.dataDir);
  if (!devices::PrepareFile(job.data, request.prepare, job.dataFolder, dialogs))
    return fail(std::string("not prepared") +
                (dialogs.refusedQuestion() ? " (a question was refused; see --yes/--no)" : ""));
  return job;
}

}  // namespace slotex::cli
