// The click rules of the option controls, the file box and the hidden link tuning
// controls. Each rule updates the controls and copies the choice into the job's options.

#include "devices/prepare_file.h"
#include "ui/main_form/main_form.h"
#include "util/text.h"

namespace slotex::ui {

using util::contains;

void TMainForm::applyPowersPrefix() {
  if (programmerType() == connection::kTypeMinnow) return;
  // The contains test keeps repeated calls from adding the prefix twice.
  if (!contains(Label2.text, "Programmer Powers")) Label2.text = "Programmer Powers " + Label2.text;
}

void TMainForm::setCheck(Control& box, bool checked, void (TMainForm::*rule)()) {
  // This is the order a click in the window gives: the box changes first, then its rule reads it.
  box.checked = checked;
  (this->*rule)();
}

void TMainForm::VDD_VoltageClick() {
  Label2.text = VDD_Voltage.checked ? "Target at 3.3V" : "Target at 5V";
  const int column = Data.Column;
  // The 9 V suffix appears only in high-voltage mode (position 1), and only for the PIC18 K family
  // or columns 12, 13 and 15.
  if ((Data.Family == devices::kFamilyPic18K || column == 12 || column == 13 || column == 15) &&
      progMode.itemIndex == 1)
    Label2.text += " with 9V VPP";
  applyPowersPrefix();
}

void TMainForm::progModeClick() {
  // While the box is disabled, Options.LowVoltage keeps its old value.
  if (!progMode.enabled) return;
  const bool high = progMode.itemIndex == 1;
  Options.LowVoltage = !high;
  // A hidden VDD box counts as 3.3 V.
  const bool threeVolt = !VDD_Voltage.visible || VDD_Voltage.checked;
  if (high) {
    // In high-voltage mode only the PIC18 K family rewrites the supply text.
    if (Data.Family == devices::kFamilyPic18K)
      Label2.text = threeVolt ? "Target at 3.3V with 9V VPP" : "Target at 5V with 9V VPP";
    Progmodelabel.visible = false;
  } else {
    // In low-voltage mode, PIC16 columns 12 and 15 also show the LVP note.
    const bool column12or15 =
        Data.Family == devices::kFamilyPic16 && (Data.Column == 12 || Data.Column == 15);
    if (Data.Family == devices::kFamilyPic18K || column12or15)
      Label2.text = threeVolt ? "Target at 3.3V" : "Target at 5V";
    if (column12or15) {
      Progmodelabel.visible = true;
      Progmodelabel.text = "LVP needs target to be unpowered";
    }
  }
  applyPowersPrefix();
}

void TMainForm::BulkEraseClick() {
  Options.BulkErase = BulkErase.checked;
}

void TMainForm::matchDeviceIDClick() {
  Options.MatchDeviceId = matchDeviceID.checked;
}

void TMainForm::progUserIDClick() {
  // A disabled box counts as off whatever its check says.
  Options.ProgramUserId = progUserID.enabled && progUserID.checked;
}

void TMainForm::VerifyConfigClick() {
  Options.VerifyConfig = VerifyConfig.enabled && VerifyConfig.checked;
}

void TMainForm::DataSaveClick() {
  // A disabled box is forced off. A chosen file is prepared again with Prepared cleared, so the
  // preservation choice takes effect.
  if (!DataSave.enabled) DataSave.checked = false;
  if (!Data.HexFileName.empty()) {
    Data.Prepared = false;
    prepareChosenFile();
  }
}

void TMainForm::limitProgramsClick() {
  Label7.enabled = ProgCount.enabled = limitPrograms.checked;
}

void TMainForm::ProgramOpsClick() {
  // The rule applies only to the PIC16 family; other families keep Options.ProgramOps as it is.
  if (Data.Family != devices::kFamilyPic16) return;
  switch (ProgramOps.itemIndex) {
    case slots::kProgramAll:
      VerifyConfig.enabled = progUserID.enabled = DataSave.enabled = true;
      Label5.text.clear();
      break;
    case slots::kProgramDataOnly:
      VerifyConfig.checked = VerifyConfig.enabled = false;
      progUserID.enabled = progUserID.checked = false;
      DataSave.enabled = false;
      Label5.text = "Program Data Only will only work if Data Protection (CPD) is disabled";
      break;
    case slots::kProgramCodeOnly: {
      VerifyConfig.enabled = false;
      progUserID.enabled = progUserID.checked = false;
      DataSave.enabled = true;
      const int column = Data.Column;
      // With code only, the configuration verify stays available only for columns 4, 5 and 12.
      if (column == 4 || column == 5 || column == 12) {
        Label5.text = "Program Code Only will program Configuration on this device";
        VerifyConfig.enabled = true;
      } else {
        Label5.text.clear();
        VerifyConfig.enabled = VerifyConfig.checked = false;
      }
      break;
    }
  }
  // The choice is stored after the boxes are adjusted, and the two rules then take the new enabled
  // and checked states into Options.
  Options.ProgramOps = ProgramOps.itemIndex;
  progUserIDClick();
  VerifyConfigClick();
}

void TMainForm::ComboBox1Change() {
  // Position -1, meaning nothing chosen, is sent as speed 0.
  ReadProg.SetLoaderSpeed(static_cast<std::uint32_t>(std::max(0, ComboBox1.itemIndex)));
}

void TMainForm::DataFlashDelChange() {
  ReadProg.PageProgramDelay = static_cast<std::uint32_t>(DataFlashDel.value);
}

void TMainForm::HalfDelayChange() {
  ReadProg.HalfPageDelay = static_cast<std::uint32_t>(HalfDelay.value);
}

void TMainForm::Button4Click() {
  // The button's own text holds the state.
  Button4.text = Button4.text == "Force Update Off" ? "Force Update On" : "Force Update Off";
}

void TMainForm::showFileName(const std::string& path) {
  Data.HexFileName = path;
  const std::filesystem::path file(path);
  // An empty path leaves LastFolder as it was.
  if (!path.empty()) LastFolder = file.parent_path();
  Edit1.text = file.filename().string();
}

void TMainForm::prepareChosenFile() {
  devices::PrepareOptions options;
  options.PreserveDataMemory = DataSave.checked && DataSave.enabled;
  options.MaskUnusedFuses = unusedFuses.checked;
  devices::PrepareFile(Data, options, DataFolder, ctx_.dialogs);
  // The user-ID choice from preparing goes through setCheck so that Options follows it; the hint
  // is replaced only when preparing gave one.
  if (Data.ProgramUserId) setCheck(progUserID, *Data.ProgramUserId, &TMainForm::progUserIDClick);
  if (!Data.ProgramUserIdHint.empty()) progUserID.hint = Data.ProgramUserIdHint;
}

void TMainForm::Button1Click() {
  const bool psd = Data.Family == devices::kFamilyPsd;
  const FileFilter filter = psd ? FileFilter{"Obj", "*.obj"} : FileFilter{"Hex", "*.hex"};
  const auto chosen = ctx_.dialogs.openFile("Open", filter, LastFolder);
  if (!chosen) return;
  showFileName(std::filesystem::absolute(*chosen).string());
  // Prepared is cleared so the new file is prepared, and the old hint is cleared so it cannot stay
  // with another file.
  Data.Prepared = false;
  progUserID.hint.clear();
  prepareChosenFile();
}

void TMainForm::Edit1Enter() {
  // A typed name is taken as a file in the last folder used.
  Data.HexFileName = (LastFolder / Edit1.text).string();
}

}  // namespace slotex::ui
