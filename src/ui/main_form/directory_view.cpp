// How the main window shows what the programmer holds: the slot grid of a multi-slot unit,
// the one program of a single-program unit, the controls that follow the programmer type,
// and one slot's stored settings taken back into the window.

#include <algorithm>
#include <cstdio>

#include "connection/slot_header_layout.h"
#include "devices/device_database.h"
#include "settings/user_settings.h"
#include "slots/slot_build.h"
#include "ui/main_form/main_form.h"
#include "util/text.h"

namespace slotex::ui {

namespace {

using util::contains;

// Characters `from` to `to` (1-based, inclusive) of a text, as far as it reaches.
std::string chars(const std::string& text, std::size_t from, std::size_t to) {
  // A start past the end gives an empty text, and substr stops at the end of a short text. For
  // example, chars("003 Blink", 1, 3) gives "003" and chars("003 Blink", 5, 32) gives "Blink".
  if (text.size() < from) return {};
  return text.substr(from - 1, to - from + 1);
}

using util::trim;

// The family a stored header was built for, by the family list's names.
const char* familyOfHeader(const connection::SlotHeader& h) {
  using namespace connection;
  // The tests run in order and the first match wins. If the erase-block byte has bit 0x20 set,
  // only the exact values 0x20, 0x22 and 0x24 mean PIC24F and any other such value means dsPIC30.
  // The last name keeps its trailing space so that it equals the family list's item.
  if (h[kHeaderOptions] & kOptionPic16Family) return "PIC12F-16F";
  if (h[kHeaderMode] & kModePic18JFamily) return "PIC18J";
  const std::uint8_t marker = h[kHeaderEraseBlocks];
  if (marker & 0x20)
    return marker == 0x20 || marker == 0x22 || marker == 0x24 ? "PIC24F" : "dsPIC30";
  if (!(h[kHeaderMode] & kModeFamilyMarker)) return "PIC18F";
  if (h[kHeaderCount] & kCountQDevice) return "PIC18F";
  return "PIC18 K ";
}

}  // namespace

void TMainForm::clearGridRows() {
  // Only row 0, the heading row, is kept, so the shows below add data rows from index 1.
  StringGrid1.cells.resize(1);
}

void TMainForm::SetUpForProgrammerType() {
  const std::uint8_t type = programmerType();
  const bool konOld = settings::ReadKonOld(settingsFile());
  // The selection is remembered by name because the list is rebuilt below and positions may shift.
  const std::string previous = family.selectedItem();
  family.items = {"PIC18F", "PIC12F-16F", "PIC18J"};
  auto anyDevice = [&](const char* part) {
    return std::any_of(DeviceNames.begin(), DeviceNames.end(),
                       [&](const std::string& n) { return contains(n, part); });
  };
  // Type 1 without the konOld setting gets only the three base families. Other types add "PIC18 K
  // " when any DEVICES.INI name contains "K", and types 4 and 5 also add each 16-bit family that
  // has a device.
  if (!(type == 1 && !konOld)) {
    if (anyDevice("K")) family.items.push_back("PIC18 K ");
    if (type == 4 || type == 5) {
      if (anyDevice("PIC24F")) family.items.push_back("PIC24F");
      if (anyDevice("dsPIC30")) family.items.push_back("dsPIC30");
    }
  }
  // The old index is dropped so it cannot point into the rebuilt list.
  family.itemIndex = -1;
  lockProgrammer1.visible = true;

  if (connection::isMultiSlot(type)) {
    FindButton.visible = type != 2;
    Label18.text = "Program Slot Options";
    if (type == 3)
      Caption = std::string(ctx_.info.RoverIsV3 ? "Orvik USB V3 Rover Programmer Loader v"
                                                : "Orvik USB Rover Programmer Loader v") +
                RoverCaptionVersion;
    else if (type == 4)
      Caption = "Orvik USB V3 Stanza Programmer Loader v" + CaptionVersion;
    else
      Caption = "Orvik USB Stanza Programmer Loader v" + CaptionVersion;
    // Type 3 hides the program-count controls and, below, the lock item.
    const bool counts = type != 3;
    limitPrograms.visible = Label7.visible = ProgCount.visible = counts;
    if (counts) Label7.text = "Number of Programs/slot";
    if (type == 3) lockProgrammer1.visible = false;
    DeleteProgramButton.visible = editButton.visible = true;
  } else {
    FindButton.visible = false;
    if (type != 6) Caption = "Orvik USB Stanza Programmer Loader v" + CaptionVersion;
    // Type 5 overwrites the caption just set; type 6 keeps whatever caption it had.
    if (type == 5) Caption = "Orvik USB V3 Stanza Programmer Loader v" + CaptionVersion;
    limitPrograms.visible = Label7.visible = ProgCount.visible = true;
    Label7.text = "Number of Programs";
    DeleteProgramButton.visible = editButton.visible = false;
    ProgCaption2.visible = Label16.visible = false;
    Label18.text = "Program Options";
    NewButton.enabled = true;
  }
  Label16.text.clear();
  // During creation the family is not reselected. Later the remembered name is searched for again
  // and falls back to position 0: a previous "PIC24F" that is no longer offered gives "PIC18F".
  // familyClick then runs the family rule.
  if (!SettingUp) {
    const auto it = std::find(family.items.begin(), family.items.end(), previous);
    family.itemIndex = it == family.items.end() ? 0 : static_cast<int>(it - family.items.begin());
    familyClick();
  }
}

void TMainForm::ShowSingleProgram() {
  Label19.left = 555;
  clearGridRows();
  editButton.visible = DeleteProgramButton.visible = false;
  NewButton.text = "Load";
  // With no program, no row is added and ReplaceMode goes back to 0 (New).
  if (Directory.Empty()) {
    Label9.text = "Empty";
    Label10.text.clear();
    ReplaceMode = 0;
    return;
  }
  Label9.text = "Loaded";
  Label10.text.clear();
  const connection::TProgramEntry& e = Directory.Get(0);
  StringGrid1.cells.push_back({e.Name(), e.FileName(), e.Device()});
  StringGrid1.row = 1;
  // A stored name carries its number in characters 1 to 3 and its caption from character 5, at
  // most 28 characters.
  Label13.text = Label16.text = chars(e.Name(), 1, 3);
  ProgCaption.text = ProgCaption2.text = chars(e.Name(), 5, 32);
  // Bit 0x02 of the lock byte marks a locked unit, and the warning appears on every show.
  ProgrammerLocked = (e.Header()[connection::kHeaderLock] & 0x02) != 0;
  if (ProgrammerLocked) {
    Label9.text += " and Locked";
    ctx_.dialogs.warning(kLockedWarning);
  }
}

void TMainForm::ShowDirectory() {
  if (connection::isMultiSlot(programmerType()))
    ShowSlotGrid();
  else
    ShowSingleProgram();
}

void TMainForm::ShowSlotGrid() {
  Label19.left = 346;
  // The row is taken before the grid is cleared so that a Replace can land on the same slot again.
  const int remembered = StringGrid1.row;
  clearGridRows();
  NewButton.visible = true;
  NewButton.text = "New";
  editButton.text = "Replace";
  editButton.visible = true;
  if (Directory.Empty()) {
    editButton.enabled = DeleteProgramButton.enabled = false;
    NewButton.enabled = true;
    Label9.text = "Empty, Use New Button";
    Label10.text.clear();
    Label13.text = Label16.text = "001";
    ProgCaption.text.clear();
    ProgCaption2.text.clear();
    ReplaceMode = 0;
    return;
  }
  editButton.enabled = DeleteProgramButton.enabled = true;
  Label9.text = "Set up Files, Device etc then";
  Label10.text = "Click New or Replace Program";
  for (int i = 0; i < Directory.Count(); ++i) {
    const connection::TProgramEntry& e = Directory.Get(i);
    std::string name = e.Name();
    // A name containing "Empty" gets its slot number put in front. Index 4 gives "005 " followed
    // by the name. Other names are shown as stored.
    if (contains(name, "Empty")) {
      char number[16];
      std::snprintf(number, sizeof number, "%03d", i + 1);
      name = std::string(number) + " " + name;
    }
    StringGrid1.cells.push_back({name, e.FileName(), e.Device()});
  }
  // The remembered row is kept only in Replace mode and only while it is still a data row.
  // Otherwise the last row is selected: 3 entries give 4 rows and row 3.
  const int rows = StringGrid1.rowCount();
  StringGrid1.row =
      ReplaceMode != 0 && remembered >= 1 && remembered < rows ? remembered : rows - 1;
  const std::string& selected = StringGrid1.cells[StringGrid1.row][0];
  Label13.text = Label16.text = chars(selected, 1, 3);
  ProgCaption.text = ProgCaption2.text = chars(selected, 5, 32);

  const connection::ProgrammerInfo& info = ctx_.info;
  const connection::TProgramEntry& last = Directory.Get(Directory.Count() - 1);
  // The unit is full when the last entry's next page lies past the last dataflash page, or when
  // the count reaches MaxPrograms. For example, 1024 pages give 1023 < 1024 when NextPage is 1024.
  // A zero PageSize skips the page test, and the signed width lets a size below one page give -1.
  const bool full =
      (info.PageSize != 0 && static_cast<std::int64_t>(info.DataflashSize / info.PageSize) - 1 <
                                 static_cast<std::int64_t>(last.NextPage())) ||
      Directory.Count() == static_cast<int>(info.MaxPrograms);
  if (full) {
    Label9.text = "Programmer is full";
    Label10.text.clear();
    NewButton.enabled = false;
  } else {
    NewButton.enabled = true;
  }
  // Only the last entry decides the lock, and an "Empty" last entry never counts as locked.
  ProgrammerLocked =
      !contains(last.Name(), "Empty") && (last.Header()[connection::kHeaderLock] & 0x02) != 0;
  if (ProgrammerLocked) {
    Label9.text += " and Locked";
    ctx_.dialogs.warning(kLockedWarning);
  }
}

void TMainForm::StringGrid1Click() {
  const int row = StringGrid1.row;
  // Row 0 is the heading, so clicks on it or past the rows change nothing.
  if (row <= 0 || row >= StringGrid1.rowCount()) return;
  const std::string& name = StringGrid1.cells[row][0];
  ProgCaption.text = ProgCaption2.text = chars(name, 5, 32);
  Label13.text = Label16.text = chars(name, 1, 3);
  if (FollowDetails) ShowSlotDetails(row);
}

void TMainForm::ShowDetails1Click() {
  // The current row's settings are loaded once; afterwards grid clicks only update the captions
  // until FollowDetails is set again.
  if (StringGrid1.rowCount() <= 1) return;
  ShowSlotDetails(StringGrid1.row);
  FollowDetails = false;
}

void TMainForm::selectFamilyByName(const std::string& name) {
  const auto it = std::find(family.items.begin(), family.items.end(), name);
  // A family this programmer does not offer cannot be shown; the choice stays as it is.
  if (it != family.items.end()) family.itemIndex = static_cast<int>(it - family.items.begin());
  // familyClick runs even when the name was not found, so the family rule is applied again to the
  // choice that stays.
  familyClick();
}

void TMainForm::ShowSlotDetails(int row) {
  // Grid row 1 is directory entry 0 because of the heading row.
  const int index = row - 1;
  if (index < 0 || index >= Directory.Count()) return;
  // A locked unit loads nothing and only shows the lock box checked.
  if (ProgrammerLocked) {
    ctx_.dialogs.information("Programmer Locked. Unit can only be erased");
    lockProgrammer1.checked = true;
    return;
  }
  lockProgrammer1.checked = false;
  connection::TProgramEntry& entry = Directory.Get(index);
  // An empty slot loads nothing; the lock box is already unchecked.
  if (trim(entry.Name()) == "Empty") return;
  const connection::SlotHeader& h = entry.Header();
  using namespace connection;

  // Unlike the grid's captions, this caption is not cut at 32 characters.
  ProgCaption.text = chars(entry.Name(), 5, entry.Name().size());
  // The family and its rule come first; the device is looked up in deviceList after that.
  selectFamilyByName(familyOfHeader(h));

  std::string device = trim(entry.Device());
  auto found = std::find(deviceList.items.begin(), deviceList.items.end(), device);
  // A stored device name missing from the list is looked up by the header's two device-ID bytes. A
  // name found there is written back into the entry and into grid column 2.
  if (found == deviceList.items.end()) {
    if (auto db = devices::DeviceDatabase::open(devicesIni())) {
      if (auto name = db->FindDeviceByID(util::hexBytes(&h[kHeaderDeviceId], 2))) {
        device = *name;
        entry.SetDevice(device);
        if (row < StringGrid1.rowCount()) StringGrid1.cells[row][2] = device;
        found = std::find(deviceList.items.begin(), deviceList.items.end(), device);
      }
    }
  }
  if (found != deviceList.items.end()) {
    // ForgetFile is set when the slot's device differs from the current one, so the device change
    // that follows drops the user's file.
    ForgetFile = *found != Data.DeviceName;
    deviceList.itemIndex = static_cast<int>(found - deviceList.items.begin());
    deviceListChange();
  }

  const std::uint8_t options = h[kHeaderOptions], mode = h[kHeaderMode];
  // Any voltage byte other than the 5 V value checks the 3.3 V box.
  if (VDD_Voltage.visible) VDD_Voltage.checked = h[kHeaderVoltage] != kVoltage5V;
  matchDeviceID.checked = options & kOptionMatchDeviceId;
  matchDeviceIDClick();
  progMode.itemIndex = (options & kOptionHighVoltage) ? 1 : 0;
  progModeClick();
  // setCheck runs each box's rule, so Options follows the loaded header.
  if (progUserID.enabled)
    setCheck(progUserID, options & kOptionUserIdOrOtp, &TMainForm::progUserIDClick);
  // This uses the VDD box as just set; for the PIC18 K family the flag keeps its old value.
  if (Data.Family != devices::kFamilyPic18K)
    VddSupplyFlag = VDD_Voltage.visible && !VDD_Voltage.checked;
  setCheck(BulkErase, options & kOptionBulkErase, &TMainForm::BulkEraseClick);
  if (VerifyConfig.enabled)
    setCheck(VerifyConfig, !(options & kOptionNoVerifyConfig), &TMainForm::VerifyConfigClick);
  if (DataSave.enabled) DataSave.checked = mode & kModePreserveData;
  if (bootSave.visible) bootSave.checked = mode & kModeBootSave;
  if (programmerType() == connection::kTypeRover) Hidden.PP_Led_on = mode & kModeIndicator;

  if (h[kHeaderCount] & kCountLimited) {
    // The limit is two bytes, high byte first: 0x01, 0x2C gives 300.
    ProgCount.value = h[kHeaderCountLimit] * 256 + h[kHeaderCountLimit + 1];
    limitPrograms.checked = true;
  } else {
    limitPrograms.checked = false;
    Label11.visible = false;
    ProgCount.value = 10;
  }
  limitProgramsClick();

  Label20.text = "Filename Read (No path) : " + entry.FileName();
  Label20.colour = ColourRole::Red;
  SpinEdit1.value = h[kHeaderLedRepeat];

  if (Data.Family == devices::kFamilyPic16) {
    // Only bits 0x0C count. 0x04 gives position 2, 0x08 position 1 and 0x0C position 0; zero
    // leaves ProgramOps as it was, and its rule still runs.
    switch (h[kHeaderAlgorithm] & 0x0C) {
      case 0x04:
        ProgramOps.itemIndex = 2;
        break;
      case 0x08:
        ProgramOps.itemIndex = 1;
        break;
      case 0x0C:
        ProgramOps.itemIndex = 0;
        break;
    }
    ProgramOpsClick();
  } else if (Data.Family == devices::kFamilyPic18J) {
    // The box is checked when the eight configuration bytes differ from the fixed pattern.
    unusedFuses.checked = util::hexBytes(&h[kHeaderConfig], 8) != "FFF7FFFFFFFFFFFF";
  }
}

}  // namespace slotex::ui
