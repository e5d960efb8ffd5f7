#include "maintenance/firmware_update.h"

#include <algorithm>

#include "hexfile/hex_list.h"
#include "maintenance/controllers.h"
#include "maintenance/firmware_file.h"
#include "maintenance/update_prog.h"

namespace slotex::maintenance {

namespace {

using connection::EISPException;

constexpr std::uint32_t kIspSetupSpeedIndex = 2;

// What every exit of the update leaves behind: the reset flag off, the clock at the
// connection's own speed, the link closed.
class UpdateSession {
 public:
  explicit UpdateSession(TUpdateProg& update) : update_(update) {}
  ~UpdateSession() {
    try {
      finish();
    } catch (...) {
      // A link that fails while closing has nothing left to tell.
    }
  }
  void finish() {
    update_.KeepInReset = false;
    if (update_.LinkOpen) {
      update_.SetClockSpeed(update_.ClockSpeedIndex);
      update_.CloseLink(false);
    } else {
      update_.ClockDivisor = connection::TReadProg::ClockSpeedDivisor(update_.ClockSpeedIndex);
    }
  }

 private:
  TUpdateProg& update_;
};

connection::ProgSettings readInstallationSettings(const connection::ConnectionParts& parts) {
  const std::filesystem::path file = parts.programFolder / "progsetting.ini";
  try {
    if (!parts.settings.exists(file)) return {};
    return parts.settings.read(file);
  } catch (const std::exception&) {
    throw EISPException("Error Opening Settings File\r" + file.string());
  }
}

void syncOrFail(TUpdateProg& update) {
  try {
    update.IspSync();
  } catch (const std::exception&) {
    throw EISPException(kUnableToEnterIsp);
  }
}

// After a failed write or verification the controller must not keep what was written.
// It is still in programming mode, so it is erased at once, before anything releases it;
// when that fails the link is opened afresh and the erase tried once more.
void eraseAfterFailure(TUpdateProg& update) {
  try {
    update.ChipErase();
    return;
  } catch (const std::exception&) {
  }
  try {
    update.CloseOpenLink();
    // A dongle that has gone from the bus cannot be reached; asking the user whether one
    // is plugged in would only confuse the report of the failure.
    if (update.Link().GetFTDeviceCount() != link::FT_OK || update.Link().DeviceCount == 0) return;
    update.OpenDongle();
    update.SetClockSpeed(kIspSetupSpeedIndex);
    update.IspSync();
    update.ChipErase();
  } catch (const std::exception&) {
    // Nothing more can be done from here; the user is told the update failed.
  }
}

}  // namespace

std::string FirmwareNotFoundText(const std::string& path) {
  return "Firmware file not found\r" + path + "\r" + "Closing...";
}

std::string FirmwareCorruptedText(const std::string& path) {
  return "Firmware file Corrupted\r" + path + "\r" + "Closing...";
}

std::filesystem::path InstalledFile(const std::filesystem::path& folder, const std::string& name) {
  std::string generic = name;
  std::replace(generic.begin(), generic.end(), '\\', '/');
  return (folder / std::filesystem::path(generic)).make_preferred();
}

namespace {

// Reaches the controller in programming mode and returns its signature, which must still
// be the one the loader identified and must be an AVR's.
std::string enterProgrammingMode(connection::TReadProg& connection, TUpdateProg& update,
                                 const connection::ConnectionParts& parts) {
  connection.CloseOpenLink();
  update.OpenDongle();
  parts.clock.sleepMs(1750);

  update.SetClockSpeed(kIspSetupSpeedIndex);
  const std::string kept = connection.Signature;
  syncOrFail(update);
  const std::string signature = update.Signature;

  if (!kept.empty() && kept != signature) throw EISPException(kTypeChanged);
  if (signature.rfind("1E", 0) != 0) throw EISPException(kWrongSignature);
  return signature;
}

// The controller of this signature, with the update set up for its flash and the
// programmer's type and version code brought in line with it. Raises "not found" for a
// controller the table does not know: there is no firmware file for it.
const ControllerSpec& controllerFor(const std::string& signature, TUpdateProg& update,
                                    const connection::ConnectionParts& parts) {
  const ControllerSpec* controller = FindController(signature);
  if (controller == nullptr)
    throw EISPException(FirmwareNotFoundText(InstalledFile(parts.programFolder, "").string()));
  update.PageSize = controller->pageSize;
  update.FlashSize = controller->flashSize;
  parts.info.ProgrammerVersionCode = controller->versionCode;
  parts.info.ProgrammerType = AdjustedProgrammerType(parts.info.ProgrammerType, signature);
  return *controller;
}

// The controller's firmware file, checked for integrity and for the version the
// installation expects, and its body loaded into a flash image. All of it happens before
// the erase: a file that does not fit this controller must be refused while the old
// firmware is still there.
struct CheckedFirmware {
  std::string versionText;
  hexfile::THexList image;
};

CheckedFirmware readCheckedFirmware(const std::filesystem::path& file,
                                    const ControllerSpec& controller,
                                    const connection::ProgSettings& settings) {
  const std::string path = file.string();
  FirmwareFile firmware;
  try {
    firmware = ReadFirmwareFile(file);
  } catch (const FirmwareFileError& e) {
    if (e.fault() == FirmwareFileFault::Unreadable) throw EISPException(FirmwareNotFoundText(path));
    throw EISPException(FirmwareCorruptedText(path));
  }
  if (!firmware.integrityOk) throw EISPException(FirmwareCorruptedText(path));

  const std::string expected =
      HexVersionText(ExpectedFirmwareVersion(controller.versionCode, settings));
  if (firmware.versionText != expected) throw EISPException(kVersionIncorrect);

  CheckedFirmware checked{firmware.versionText, {}};
  try {
    firmware.LoadImage(checked.image, controller.flashSize);
  } catch (const FirmwareFileError&) {
    throw EISPException(FirmwareCorruptedText(path));
  }
  return checked;
}

}  // namespace

void UpdateFirmware(connection::TReadProg& connection, const connection::ConnectionParts& parts,
                    UpdateView& view) {
  TUpdateProg update(parts);
  update.OnProgress = [&](int position, int maximum) {
    view.ShowProgress(position, maximum);
    parts.dialogs.processMessages();
  };
  UpdateSession session(update);
  auto status = [&](const std::string& text) {
    view.ShowStatus(text);
    parts.dialogs.processMessages();
  };

  update.KeepInReset = true;
  status("Programming... New Configuration File");
  const std::string signature = enterProgrammingMode(connection, update, parts);

  // The controller decides the file, the geometry and the version expected.
  const connection::ProgSettings settings = readInstallationSettings(parts);
  const ControllerSpec& controller = controllerFor(signature, update, parts);
  const std::filesystem::path file =
      InstalledFile(parts.programFolder, settings.*(controller.fileSetting));
  const CheckedFirmware firmware = readCheckedFirmware(file, controller, settings);

  status("Updating programmer... Opening Hardware\rNew Firmware version is 0x" +
         firmware.versionText);
  parts.clock.sleepMs(1000);

  status("Updating programmer... Erasing Firmware File");
  try {
    update.ChipErase();
  } catch (const std::exception&) {
    throw EISPException(kEraseFailed);
  }

  status("Updating programmer... Programming Fuses");
  update.ProgramFuses(controller);
  // New fuses take effect when the controller leaves reset.
  update.HoldReset();
  parts.clock.sleepMs(500);
  update.ReleaseReset();
  parts.clock.sleepMs(500);
  syncOrFail(update);

  try {
    status("Updating programmer... Programming Firmware File");
    update.WriteFlash(firmware.image);
    status("Updating programmer... Verifying Firmware File");
    update.VerifyFlash(firmware.image);
  } catch (const std::exception& e) {
    status(e.what());
    eraseAfterFailure(update);
    throw EISPException(kUpdateFailed);
  }

  status("Updating programmer... Programming Lockbits");
  update.ProgramLockBits();

  status("Updating programmer... Closing Hardware");
  update.CloseLink(false);

  status("Programmer Update... Completed!");
  parts.clock.sleepMs(500);
  status("Now reading Programmer");
  parts.clock.sleepMs(500);

  session.finish();
}

UpdateOutcome RunUpdateWindow(connection::TReadProg& connection,
                              const connection::ConnectionParts& parts, UpdateView& view) {
  try {
    UpdateFirmware(connection, parts, view);
    return UpdateOutcome::Updated;
  } catch (const EISPException& e) {
    view.ShowStatus(e.what());
    parts.dialogs.error(std::string(kUpdateProblem) + e.what());
    return UpdateOutcome::Failed;
  } catch (const std::exception&) {
    return UpdateOutcome::Ended;
  }
}

}  // namespace slotex::maintenance
