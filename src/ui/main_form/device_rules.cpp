// The family rule (familyClick) and the device rule (deviceListChange): which devices the
// list offers, which options a family and a device allow, and the target supply text.

#include <algorithm>

#include "devices/device_database.h"
#include "ui/main_form/main_form.h"
#include "util/text.h"

namespace slotex::ui {

namespace {

using util::contains;

// What a family does with the 3.3 V supply box.
enum class Vdd {
  ShowWithRule,     // show it and run its rule
  Hide,             // hide it (the device rule may show it again)
  HideChecked,      // hide and check it: the family runs at 3.3 V only
  ByThreeVoltOnly,  // 3 V-only device: hide it and show the family's 3 V text; else as Show
};

enum Tri : signed char { Keep = -1, Off = 0, On = 1 };

// One row of the family table: the family's name in the list, and what choosing it sets.
// The device filter is the device database's own (IsFamilyDevice).
struct FamilyRow {
  int position;
  const char* listName;
  const char* supply;  // Label2, or nullptr to leave it
  Vdd vdd;
  const char* threeVoltSupply;  // Label2 for a 3 V-only device (Vdd::ByThreeVoltOnly)
  bool hideProgramOptions;      // hide the program options group and select "Program All"
  bool checkBulkErase;
  bool noLvp;
  bool versionCode1;           // the 16-bit families take the version-3 code
  bool programmingModeLocked;  // progMode and its group disabled
  bool append9VppWhenHigh;     // "  with 9VPP" while high voltage is selected
  Tri verifyConfig;            // enable (On) / disable (Off)
  Tri progUserId;
  Tri dataSave;
  bool uncheckLocked;  // uncheck progUserID, VerifyConfig, DataSave (all disabled)
  bool showUnusedFuses;
  bool showDataSave;
  bool disableMatchId;
};

constexpr FamilyRow kFamilyTable[] = {
    // pos name          supply                      vdd                   3V text
    {0, "PIC18F", "Target at 5V", Vdd::ShowWithRule, nullptr, true, true, false, false, false,
     false, Keep, Keep, Keep, false, false, false, false},
    {1, "PIC12F-16F", nullptr, Vdd::Hide, nullptr, false, false, false, false, false, false, Keep,
     Keep, Keep, false, false, false, false},
    {2, "PIC18J", "Target at 3.3V", Vdd::HideChecked, nullptr, true, false, true, false, true,
     false, Off, Off, Off, true, true, false, false},
    {3, "PIC18 K ", nullptr, Vdd::ByThreeVoltOnly, "Target at 3.3V", true, true, false, false,
     false, true, Keep, Keep, Keep, false, false, false, false},
    {4, "PIC24F", nullptr, Vdd::ByThreeVoltOnly, "Target at 3.6V", false, true, true, true, false,
     false, Off, Off, Keep, false, false, false, false},
    {5, "dsPIC30", nullptr, Vdd::ShowWithRule, nullptr, false, true, true, true, false, false, On,
     Off, Keep, false, false, true, false},
    {6, "PSD", "Programmer and target must both be powered", Vdd::Hide, nullptr, false, false, true,
     false, true, false, Off, Off, Off, false, false, false, true},
};

const FamilyRow* familyRow(const std::string& listName) {
  for (const FamilyRow& row : kFamilyTable)
    if (listName == row.listName) return &row;
  return nullptr;
}

void setEnabled(Control& c, Tri t) {
  if (t != Keep) c.enabled = t == On;
}

}  // namespace

int TMainForm::selectedFamily() const {
  const FamilyRow* row = familyRow(family.selectedItem());
  return row ? row->position : -1;
}

void TMainForm::showVddAndRunRule() {
  VDD_Voltage.visible = true;
  VDD_VoltageClick();
}

void TMainForm::familyClick() {
  matchDeviceID.enabled = DataSave.enabled = progUserID.enabled = VerifyConfig.enabled = true;
  bootSave.visible = unusedFuses.visible = false;
  if (programmerType() != connection::kTypeRover) ProgrammerVersionCode = 0;

  // Without a family the device list keeps what it holds.
  const FamilyRow* row = familyRow(family.selectedItem());
  if (!row) return;
  Data.Family = row->position;
  deviceList.items = devices::FamilyDevices(DeviceNames, row->position);
  const int remembered = DevicePosition[row->position];
  deviceList.itemIndex =
      deviceList.items.empty()
          ? -1
          : (remembered >= 0 && remembered < static_cast<int>(deviceList.items.size()) ? remembered
                                                                                       : 0);
  deviceList.text = deviceList.selectedItem();

  if (row->supply) Label2.text = row->supply;
  if (row->append9VppWhenHigh && progMode.itemIndex == 1) Label2.text += "  with 9VPP";
  switch (row->vdd) {
    case Vdd::ShowWithRule:
      showVddAndRunRule();
      break;
    case Vdd::Hide:
      VDD_Voltage.visible = false;
      break;
    case Vdd::HideChecked:
      VDD_Voltage.visible = false;
      VDD_Voltage.checked = true;
      break;
    case Vdd::ByThreeVoltOnly:
      if (Data.Is3VOnly) {
        VDD_Voltage.visible = false;
        Label2.text = row->threeVoltSupply;
      } else {
        showVddAndRunRule();
      }
      break;
  }
  if (row->hideProgramOptions) {
    GroupBox1.visible = ProgramOps.visible = false;
    ProgramOps.itemIndex = slots::kProgramAll;
  }
  if (row->checkBulkErase) BulkErase.checked = true;
  if (row->versionCode1) ProgrammerVersionCode = 1;
  if (row->noLvp) Data.NoLvp = true;
  if (row->programmingModeLocked) GroupBox2.enabled = progMode.enabled = false;
  if (row->uncheckLocked) progUserID.checked = VerifyConfig.checked = DataSave.checked = false;
  setEnabled(VerifyConfig, row->verifyConfig);
  setEnabled(progUserID, row->progUserId);
  setEnabled(DataSave, row->dataSave);
  if (row->showUnusedFuses) unusedFuses.visible = true;
  if (row->showDataSave) DataSave.visible = true;
  if (row->disableMatchId) matchDeviceID.enabled = false;

  if (!quickSearchSelecting_) deviceListChange();
  applyPowersPrefix();
}

void TMainForm::deviceListChange() {
  VDD_Voltage.enabled = VerifyConfig.enabled = true;
  // What the family rules out stays ruled out for every device of it.
  const FamilyRow* familyOfList = familyRow(family.selectedItem());
  if (familyOfList) {
    if (familyOfList->verifyConfig == Off) VerifyConfig.enabled = false;
    if (familyOfList->uncheckLocked) VerifyConfig.checked = false;
  }
  Data.OtpPresent = false;
  const std::string item = deviceList.selectedItem();
  deviceList.text = item.empty() ? devices::kFallbackDevice : item;
  if (!devices::SelectDevice(Data, devicesIni(), item, ctx_.dialogs)) {
    Close();
    return;
  }
  // A family without low-voltage entry keeps it off whatever the device's own key says.
  if (familyOfList && familyOfList->noLvp) Data.NoLvp = true;
  const std::string& name = Data.DeviceName;
  const int column = Data.Column;
  const std::uint8_t type = programmerType();
  const bool pic16 = Data.Family == devices::kFamilyPic16;

  if (pic16) {
    const bool noLvpColumn =
        column == 2 || column == 3 || (column == 5 && !contains(name, "PIC16F88")) || column == 8 ||
        column == 9 || column == 10 || column == 11 || column == 13 || column == 14 || column == 20;
    if (noLvpColumn) {
      Data.NoLvp = true;
      matchDeviceID.enabled = true;
    } else if (contains(name, "PIC16F88") || column == 12) {
      Data.NoLvp = false;
    }
  }

  if (Data.NoLvp) {
    progMode.itemIndex = 1;
    GroupBox2.enabled = progMode.enabled = false;
    progMode.colour = ColourRole::InactiveCaption;
    Progmodelabel.text = Data.ProgType == "C" ? "Only VDD ICSP entry method"
                         : column == 12       ? "LVP not implemented on this device"
                                              : "LVP not available on this device";
  } else {
    GroupBox2.enabled = progMode.enabled = Progmodelabel.enabled = true;
    Progmodelabel.text.clear();
    progMode.colour = ColourRole::WindowText;
  }

  if (pic16) {
    if (column == 12 || column == 13 || column == 15) {
      if (Data.Is3VOnly) {
        Label2.text = "Target at 3.3V with 9VPP";
        VDD_Voltage.visible = false;
      } else {
        VDD_Voltage.visible = true;
        Label2.text = VDD_Voltage.checked ? "Target at 3.3V with 9VPP" : "Target at 5V with 9VPP";
      }
    } else {
      VDD_Voltage.visible = contains(name, "LF");
      Label2.text = "Target at 5V";
    }
    applyPowersPrefix();
  }

  bootSave.visible = Data.ProgType == "K22" || Data.ProgType == "K80";

  progModeClick();
  BulkEraseClick();
  matchDeviceIDClick();
  progUserIDClick();
  VerifyConfigClick();
  ProgramOpsClick();

  if (Data.EepromSize != 0 && column != 15) {
    GroupBox1.enabled = ProgramOps.enabled = true;
    Label5.visible = true;
    ProgramOps.colour = ColourRole::WindowText;
    if (ProgramOps.itemIndex != slots::kProgramDataOnly) DataSave.enabled = true;
  } else {
    GroupBox1.enabled = ProgramOps.enabled = false;
    Label5.visible = false;
    ProgramOps.itemIndex = slots::kProgramAll;
    ProgramOps.colour = ColourRole::InactiveCaption;
    if (column != 15 || Data.EepromSize == 0) DataSave.enabled = DataSave.checked = false;
  }

  const int position = selectedFamily();
  if (position >= 0) DevicePosition[position] = std::max(0, deviceList.itemIndex);

  if (Data.Family == devices::kFamilyPic18K) {
    if (Data.Is3VOnly) {
      VDD_Voltage.visible = false;
      Label2.text = "Target at 3.3V with 9V VPP";
      applyPowersPrefix();
    } else {
      // The supply text follows the box now shown, not the one the previous device had.
      showVddAndRunRule();
    }
  }
  if (Data.ProgType == "24FJ" || Data.ProgType == "24FJ-GA4") {
    VerifyConfig.enabled = false;
    VDD_Voltage.enabled = VDD_Voltage.visible = false;
    Label2.text = "Target at 3.6V";
    applyPowersPrefix();
  }
  if (Data.ProgType == "24KA") {
    progMode.enabled = true;
    if (!contains(name, "FV")) {
      Label2.text = "Target at 3.6V";
      VDD_Voltage.enabled = VDD_Voltage.visible = false;
    } else {
      VDD_Voltage.enabled = VDD_Voltage.visible = true;
    }
    applyPowersPrefix();
  }
  if (type == connection::kTypeMinnow) {
    limitPrograms.visible = limitPrograms.enabled = false;
    lockProgrammer1.visible = ProgCount.visible = Label7.visible = Label11.visible = false;
    Label19.left = 555;
  }
  if (ForgetFile) {
    // Forgotten once: a file chosen afterwards is for the device now selected.
    ForgetFile = false;
    Data.HexFileName.clear();
    Edit1.text.clear();
    Data.Prepared = false;
    progUserID.checked = false;
    progUserIDClick();
  }
}

}  // namespace slotex::ui
