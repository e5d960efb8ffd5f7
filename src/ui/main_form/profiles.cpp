// Job profiles: Save Profile writes the window's job choices into a .prj file, Load Profile
// reads one back and applies it through the family, device and option rules.

#include "ui/main_form/main_form.h"

namespace slotex::ui {

namespace {

const FileFilter kProfileFilter{"PRJ", "*.prj"};

}  // namespace

void TMainForm::SaveProfileClick() {
  const auto chosen = ctx_.dialogs.saveFile("Save Profile", kProfileFilter, LastFolder);
  if (!chosen) return;
  LastFolder = chosen->parent_path();
  // A box the device rules disabled is stored as off.
  for (Control* box : {&DataSave, &VerifyConfig, &progUserID})
    if (!box->enabled) box->checked = false;

  settings::JobProfile p;
  p.PICFamily = family.itemIndex;
  p.Device = deviceList.itemIndex;
  p.FlashFile = Data.HexFileName;
  p.LimitPrograms = limitPrograms.checked;
  p.LockProgrammer = lockProgrammer1.checked;
  p.MatchDeviceID = matchDeviceID.checked;
  p.VerifyConfig = VerifyConfig.checked;
  p.progUserId = progUserID.checked;
  p.ProgCount = ProgCount.value;
  p.SPE = ComboBox1.itemIndex;
  p.DEL = DataFlashDel.value;
  p.DEL2 = HalfDelay.value;
  p.REPEAT = SpinEdit1.value;
  p.DataSave = DataSave.checked;
  p.BootSave = bootSave.checked;
  p.Description = ProgCaption.text;
  p.VDDVoltage = VDD_Voltage.checked;
  p.UnusedFuses = unusedFuses.checked;
  p.ProgramOps = ProgramOps.itemIndex;
  p.ProgramMode = progMode.itemIndex;
  settings::WriteJobProfile(*chosen, p);
}

void TMainForm::LoadProfileClick() {
  const auto chosen = ctx_.dialogs.openFile("Load Profile", kProfileFilter, LastFolder);
  if (!chosen) return;
  LastFolder = chosen->parent_path();
  const settings::JobProfile p = settings::ReadJobProfile(*chosen);

  const bool known = p.PICFamily >= 0 && p.PICFamily < static_cast<int>(family.items.size());
  family.itemIndex = known ? p.PICFamily : -1;
  if (const int position = selectedFamily(); position >= 0) DevicePosition[position] = p.Device;
  familyClick();

  if (!p.FlashFile.empty())
    showFileName(p.FlashFile);
  else
    Data.HexFileName.clear(), Edit1.text.clear();

  setCheck(limitPrograms, p.LimitPrograms, &TMainForm::limitProgramsClick);
  lockProgrammer1.checked = p.LockProgrammer;
  setCheck(matchDeviceID, p.MatchDeviceID, &TMainForm::matchDeviceIDClick);
  setCheck(VerifyConfig, p.VerifyConfig, &TMainForm::VerifyConfigClick);
  setCheck(progUserID, p.progUserId, &TMainForm::progUserIDClick);
  ProgCount.value = p.ProgCount;
  ComboBox1.itemIndex = p.SPE;
  DataFlashDel.value = p.DEL;
  DataFlashDelChange();
  HalfDelay.value = p.DEL2;
  HalfDelayChange();
  SpinEdit1.value = p.REPEAT;
  bootSave.checked = p.BootSave;
  Hidden.KonOld = p.KonOld;
  ProgCaption.text = p.Description;
  // The file is prepared when it is next used, not here.
  DataSave.checked = p.DataSave && DataSave.enabled;
  ProgramOps.itemIndex = p.ProgramOps;
  ProgramOpsClick();
  // A mode the device rules fixed stays fixed.
  if (progMode.enabled) progMode.itemIndex = p.ProgramMode;
  progModeClick();
  setCheck(VDD_Voltage, p.VDDVoltage, &TMainForm::VDD_VoltageClick);
  unusedFuses.checked = p.UnusedFuses;
  VDD_VoltageClick();
}

}  // namespace slotex::ui
