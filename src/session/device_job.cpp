/*
 * Resolves a job's family, device database and device record, then runs PrepareFile on it; each
 * failure becomes a SessionError carrying its text.
 */
#include "session/device_job.h"

#include "session/session_error.h"

namespace slotex::session {

namespace fs = std::filesystem;

int familyNamed(const std::string& name) {
  if (auto f = devices::FamilyFromName(name)) return *f;
  std::string text = "unknown family '" + name + "'; one of:";
  // The message lists every family from kFamilyPic18F to kFamilyPsd.
  for (int i = devices::kFamilyPic18F; i <= devices::kFamilyPsd; ++i)
    text += ' ' + devices::FamilyName(i);
  throw SessionError(text);
}

devices::DeviceDatabase openDevices(const fs::path& file) {
  std::optional<devices::DeviceDatabase> db;
  try {
    db = devices::DeviceDatabase::openChecked(file);
  } catch (const devices::DeviceDatabaseError& e) {
    throw SessionError(e.what());
  }
  // If openChecked returns no database without raising, the file could not be opened.
  if (!db) throw SessionError(std::string(devices::kCannotOpenDevices) + ": " + file.string());
  return std::move(*db);
}

PreparedJob prepareJob(const JobRequest& request, ui::Dialogs& dialogs) {
  const int family = familyNamed(request.family);
  const fs::path& devicesIni = request.devicesIni;
  const devices::DeviceDatabase db = openDevices(devicesIni);
  // The device is checked against the database's sections and then against the family list before
  // any record is loaded.
  if (!db.ini().hasSection(request.device))
    throw SessionError("no device '" + request.device + "' in " + devicesIni.string());
  if (!devices::IsFamilyDevice(request.device, family))
    throw SessionError(request.device + " is not listed in the " + devices::FamilyName(family) +
                       " family");

  PreparedJob job;
  job.family = family;
  job.data.Family = family;
  job.data.DeviceName = request.device;
  job.data.HexFileName = request.hexFile;
  // Family, device and file name are set before LoadDeviceRecord fills in the rest of the same
  // TData.
  db.LoadDeviceRecord(job.data);
  job.dataFolder = request.dataFolder;
  if (!devices::PrepareFile(job.data, request.prepare, job.dataFolder, dialogs))
    throw SessionError("not prepared");
  return job;
}

}  // namespace slotex::session
