// Window show and close: setting.ini applied through the option rules when the window is
// first shown, written back at a normal close; the caption versions of the installation.

#include <system_error>

#include "settings/ini_file.h"
#include "ui/main_form/main_form.h"

namespace slotex::ui {

// Any exception from the check or read is swallowed; both versions are assigned only after a full
// read, so a failure leaves them empty.
void TMainForm::readCaptionVersions() {
  // At window show a missing or unreadable installation file gives empty versions.
  CaptionVersion.clear();
  RoverCaptionVersion.clear();
  const std::filesystem::path file = ProgramFolder / "progsetting.ini";
  try {
    if (!ctx_.progSettings.exists(file)) return;
    const connection::ProgSettings s = ctx_.progSettings.read(file);
    CaptionVersion = s.ZIDUR;
    RoverCaptionVersion = s.ZAZAVAZ;
  } catch (const std::exception&) {
  }
}

// Order: limitProgramsClick, then setting.ini or the defaults, then the caption chosen by
// programmer type, then the visibility rules; SettingUp is cleared only at the end.
void TMainForm::FormShow() {
  limitProgramsClick();
  if (auto s = settings::ReadUserSettings(settingsFile()))
    applySettings(*s);
  else
    applyDefaultSettings();

  readCaptionVersions();
  // The Rover caption uses the Rover version; every other type uses CaptionVersion.
  switch (programmerType()) {
    case connection::kTypeRover:
      Caption = "Orvik USB Rover Programmer Loader v" + RoverCaptionVersion;
      break;
    case connection::kTypeV3Multi:
    case connection::kTypeV3Single:
      Caption = "Orvik USB V3 Stanza Programmer Loader v" + CaptionVersion;
      break;
    case connection::kTypeMinnow:
      Caption = "Orvik USB Minnow Programmer Loader v" + CaptionVersion;
      break;
    default:
      Caption = "Orvik USB Stanza Programmer Loader v" + CaptionVersion;
      break;
  }
  BulkErase.visible = false;
  // VDD_Voltage is only ever made visible here, never hidden, so an earlier visible state is kept.
  if (selectedFamily() == devices::kFamilyPic18F && programmerType() != connection::kTypeMinnow)
    VDD_Voltage.visible = true;
  // Rover hides the LED repeat spin and its label; any other type hides Find and shows the slot
  // buttons and unit panel.
  if (programmerType() == connection::kTypeRover) {
    SpinEdit1.visible = LedRepeatLabel.visible = false;
  } else {
    FindButton.visible = false;
    for (Control* c : {&EraseButton, &LoadButton, &CopyButton, &UnitPanel, &Label19, &SpinEdit1,
                       &LedRepeatLabel})
      c->visible = true;
  }
  Label16.text.clear();
  SettingUp = false;
  Visible = true;
}

// Defaults go through the same path as a read file, then the lock box is cleared and disabled and
// the last folder points at the program folder.
void TMainForm::applyDefaultSettings() {
  settings::UserSettings defaults;
  defaults.ProgMode = 1;  // without a file the window starts in high-voltage mode
  applySettings(defaults);
  LastFolder = ProgramFolder;
  lockProgrammer1.checked = false;
  lockProgrammer1.enabled = false;
}

// Applies in dependency order: family first, whose click rebuilds the devices from DevicePosition,
// then the file, the option boxes through their click handlers, the hidden record and mode, and
// one preparation at the end.
void TMainForm::applySettings(const settings::UserSettings& s) {
  family.itemIndex = -1;
  DevicePosition = s.DevicePosition;
  const int families = static_cast<int>(family.items.size());
  int position = s.PICFamily;
  // An out-of-range family falls back to the first; e.g. PICFamily 9 with 4 families selects 0,
  // and no families gives -1.
  if (position < 0 || position >= families) position = 0;
  family.itemIndex = families == 0 ? -1 : position;
  familyClick();

  showFileName(s.FlashFile);
  if (s.FlashFile.empty()) LastFolder = ProgramFolder;

  setCheck(limitPrograms, s.LimitPrograms, &TMainForm::limitProgramsClick);
  setCheck(matchDeviceID, s.MatchDeviceID, &TMainForm::matchDeviceIDClick);
  setCheck(VerifyConfig, s.VerifyConfig, &TMainForm::VerifyConfigClick);
  ProgCount.value = s.ProgCount;
  ComboBox1.itemIndex = s.SPE;  // the selection only: the link speed stays as it is
  DataFlashDel.value = s.DEL;
  DataFlashDelChange();
  HalfDelay.value = s.DEL2;
  HalfDelayChange();
  SpinEdit1.value = s.REPEAT;
  // The file is prepared once below, with this box's final state.
  DataSave.checked = s.DataSave && DataSave.enabled;
  bootSave.checked = s.BootSave;
  setCheck(progUserID, s.progUserId, &TMainForm::progUserIDClick);
  setCheck(VDD_Voltage, s.VDDVoltage, &TMainForm::VDD_VoltageClick);
  // Hidden keeps the whole record; FormClose starts its write from it, so fields with no control
  // survive a close.
  Hidden = s;
  lockProgrammer1.checked = s.LockProgrammer;
  // A mode the device rules fixed stays fixed.
  if (progMode.enabled) progMode.itemIndex = s.ProgMode;
  progModeClick();

  // Prepared is reset so the file is prepared with the options now set.
  if (!Data.HexFileName.empty()) {
    Data.Prepared = false;
    prepareChosenFile();
  }
}

// A second Close does nothing; the settings write and unplug message run only when CloseRequested
// is not set, which the Read and command-line paths set before closing.
void TMainForm::Close() {
  if (Closed) return;
  if (!CloseRequested) FormClose();
  Visible = false;
  Closed = true;
}

void TMainForm::FormClose() {
  // Names the data folder until the settings path is known, so the error box shows the path of the
  // step that failed.
  std::filesystem::path working = DataFolder;
  try {
    // The folder may have gone since the Read made it.
    std::error_code ec;
    std::filesystem::create_directories(DataFolder, ec);
    // A folder that cannot be made is reported through the same box as a failed write.
    if (ec) throw settings::IniError(ec.message());
    settings::UserSettings s = Hidden;
    s.PICFamily = family.itemIndex;
    s.Device = deviceList.itemIndex;
    s.DevicePosition = DevicePosition;
    s.FlashFile = Data.HexFileName;
    s.LimitPrograms = limitPrograms.checked;
    s.LockProgrammer = lockProgrammer1.checked;
    s.ProgCount = ProgCount.value;
    s.MatchDeviceID = matchDeviceID.checked;
    s.VerifyConfig = VerifyConfig.checked;
    s.SPE = ComboBox1.itemIndex;
    s.DEL = DataFlashDel.value;
    s.DEL2 = HalfDelay.value;
    s.REPEAT = SpinEdit1.value;
    s.progUserId = progUserID.checked;
    s.DataSave = DataSave.checked;
    s.BootSave = bootSave.checked;
    s.VDDVoltage = VDD_Voltage.checked;
    s.ProgMode = progMode.itemIndex;
    working = settingsFile();
    settings::WriteUserSettings(working, s);
  } catch (const std::exception&) {
    ctx_.dialogs.error("Error creating Settings File\r\r" + working.string());
  }
  // Shown whether or not the write succeeded.
  ctx_.dialogs.information(kUnplugMessage);
}

}  // namespace slotex::ui
