// Creating the main window, closing the link, and the window effects of identification.

#include <algorithm>

#include "devices/device_database.h"
#include "ui/main_form/main_form.h"

namespace slotex::ui {

// C++ builds members in the order they are declared in the class, not in this list's order.
// ReadProg is built from Parts, and Parts holds references to the context's parts and to this
// window, so Parts must be declared before ReadProg.
TMainForm::TMainForm(MainFormContext& context, TProgrammerTypeForm& programmerTypeForm)
    : Window("MainForm"),
      ProgramFolder(context.folders.programFolder),
      DataFolder(context.folders.dataFolder),
      Dongle(context.dialogs),
      UpdateForm(&context.clock),
      Parts{context.link,
            context.clock,
            context.timing,
            context.dialogs,
            context.info,
            *this,
            context.progSettings,
            context.folders.programFolder,
            context.folders.dataFolder},
      ReadProg(Parts),
      ctx_(context),
      typeForm_(programmerTypeForm) {
  Caption = "Orvik Magna Programmer Loader v1.0.0";
  // nameHandlers attaches handlers to names registered by createControls and
  // addSearchAndHelpControls, so it runs after both.
  createControls();
  addSearchAndHelpControls();
  nameHandlers();
  // These two delays match the starting values of the DataFlashDel and HalfDelay spin boxes in
  // createControls, so the hidden boxes and the connection begin with the same timing.
  ReadProg.PageProgramDelay = 40;
  ReadProg.HalfPageDelay = 15;
  ReadProg.UnitTag = 0;
  ReadProg.KeepInReset = false;
  // Any start-up parameter at all selects command-line mode. LoadButtonClick then skips reading
  // the directory back after a load, and it takes the file from the second parameter when there
  // are at least two.
  CommandLineMode = !ctx_.parameters.empty();
  // The open and save dialogs of the unit commands start here, and each chosen file then moves
  // this to that file's folder.
  LastFolder = ProgramFolder;
  // A device database that cannot be read leaves the list empty; selecting a device
  // reports it.
  if (auto db = devices::DeviceDatabase::open(devicesIni())) DeviceNames = db->ListDevices();
}

// Registers each control under its name with its kind and optional caption, then sets its starting
// state. Many controls start hidden, and some of them still get values that take effect without
// being shown, such as BulkErase being checked.
void TMainForm::createControls() {
  using K = ControlKind;
  add("ReadProgButton", ReadProgButton, K::Button, "Read");
  add("StringGrid1", StringGrid1, K::Grid);
  // The grid starts with one row, holding the three column titles.
  StringGrid1.cells = {{"Description", "Filename", "Device  "}};
  add("Label9", Label9, K::Label);
  add("Label10", Label10, K::Label);
  add("Label13", Label13, K::Label);
  add("Label16", Label16, K::Label);
  add("ProgCaption", ProgCaption, K::Edit);
  add("ProgCaption2", ProgCaption2, K::Label);
  add("Label18", Label18, K::Label, "Program Slot Options");
  add("Label19", Label19, K::Label, "Complete Programmer Functions");
  Label19.left = 346;
  add("Label20", Label20, K::Label);
  add("Label22", Label22, K::Label);
  Label22.visible = false;
  add("Label23", Label23, K::Label);
  add("family", family, K::ComboBox);
  add("deviceList", deviceList, K::ComboBox);
  add("GroupBox2", GroupBox2, K::GroupBox, "Programming Mode");
  add("progMode", progMode, K::RadioGroup, "Programming Mode");
  progMode.items = {"Low Voltage Programming", "High Voltage Programming"};
  // The index is zero-based, so High Voltage Programming starts selected.
  progMode.itemIndex = 1;
  add("Progmodelabel", Progmodelabel, K::Label);
  add("Label2", Label2, K::Label, "Target at 5V");
  add("VDD_Voltage", VDD_Voltage, K::CheckBox, "3.3V VDD Voltage  ");
  add("matchDeviceID", matchDeviceID, K::CheckBox, "Match Device ID");
  add("progUserID", progUserID, K::CheckBox, "Program User ID");
  add("VerifyConfig", VerifyConfig, K::CheckBox, "Verify Configuration Bytes");
  add("DataSave", DataSave, K::CheckBox, "Preserve Data Memory");
  DataSave.hint = "Only on unlocked device!";
  add("bootSave", bootSave, K::CheckBox, "Preserve Boot Block");
  bootSave.visible = false;
  add("unusedFuses", unusedFuses, K::CheckBox, "Mask Unimplemented Fuses to 0");
  unusedFuses.visible = false;
  add("BulkErase", BulkErase, K::CheckBox, "Bulk Erase");
  BulkErase.visible = false;
  // Hidden, yet checked, so bulk erase stays on unless code changes it.
  BulkErase.checked = true;
  add("GroupBox1", GroupBox1, K::GroupBox, "Program Options");
  add("ProgramOps", ProgramOps, K::RadioGroup, "Program Options");
  ProgramOps.items = {"Program All", "Program Data Only", "Program Code Only"};
  ProgramOps.itemIndex = 0;
  add("Label5", Label5, K::Label);
  add("limitPrograms", limitPrograms, K::CheckBox, "Limit Programs Allowed");
  add("ProgCount", ProgCount, K::SpinEdit);
  ProgCount.minValue = 1;
  // The program limit can be 1 to 65535 and starts at 5.
  ProgCount.maxValue = 65535;
  ProgCount.value = 5;
  add("Label7", Label7, K::Label, "Number of Programs");
  add("Label11", Label11, K::Label);
  add("lockProgrammer1", lockProgrammer1, K::CheckBox, "Lock Programmer");
  add("Edit1", Edit1, K::Edit);
  add("Button1", Button1, K::Button, "Browse");
  add("NewButton", NewButton, K::Button, "New");
  add("editButton", editButton, K::Button, "Replace");
  add("DeleteProgramButton", DeleteProgramButton, K::Button, "Delete");
  add("BitBtn1", BitBtn1, K::Button, "Show Slot Details");
  add("FindButton", FindButton, K::Button, "Find Name");
  add("UnitPanel", UnitPanel, K::Panel);
  add("CopyButton", CopyButton, K::Button, "Copy Unit");
  add("LoadButton", LoadButton, K::Button, "Load Unit");
  add("EraseButton", EraseButton, K::Button, "Erase Unit");
  // The whole-unit commands start hidden. Their handlers are still bound in nameHandlers.
  for (Control* c : {&UnitPanel, &CopyButton, &LoadButton, &EraseButton}) c->visible = false;
  add("Button5", Button5, K::Button, "Load Lots");
  Button5.visible = false;
  add("SpinEdit1", SpinEdit1, K::SpinEdit);
  SpinEdit1.minValue = 0;
  SpinEdit1.maxValue = 255;
  SpinEdit1.value = 5;
  add("LedRepeatLabel", LedRepeatLabel, K::Label, "LED Error Repeat");
  SpinEdit1.visible = LedRepeatLabel.visible = false;
  add("ComboBox1", ComboBox1, K::ComboBox);
  ComboBox1.items = {"0 - Fastest",     "1 - Fast", "2 - Medium Fast", "3 - Medium",
                     "4 - Medium Slow", "5 - Slow", "6 - Very Slow",   "7 - Slowest"};
  // Index 1 selects "1 - Fast". The eight entries stand for speeds 0 to 7.
  ComboBox1.itemIndex = 1;
  add("SpeedLabel", SpeedLabel, K::Label, "Speed");
  add("DataFlashDel", DataFlashDel, K::SpinEdit);
  add("PageDelayLabel", PageDelayLabel, K::Label, "Page Delay");
  add("HalfDelay", HalfDelay, K::SpinEdit);
  add("HalfDelayLabel", HalfDelayLabel, K::Label, "Half Delay");
  // Both delay boxes accept 1 to 255. Their defaults of 40 and 15 match the PageProgramDelay and
  // HalfPageDelay that the constructor gives ReadProg.
  DataFlashDel.minValue = HalfDelay.minValue = 1;
  DataFlashDel.maxValue = HalfDelay.maxValue = 255;
  DataFlashDel.value = 40;
  HalfDelay.value = 15;
  for (Control* c :
       {&ComboBox1, &SpeedLabel, &DataFlashDel, &PageDelayLabel, &HalfDelay, &HalfDelayLabel})
    c->visible = false;
  add("Button4", Button4, K::Button, "Force Update Off");
  Button4.visible = false;
  add("manualButton", manualButton, K::Button, "Manual");
  add("QuickSearchButton", QuickSearchButton, K::Button, "Quick Search");
  add("ShowConfigButton", ShowConfigButton, K::Button, "Show Config");
  add("SaveProfileButton", SaveProfileButton, K::Button, "Save Profile");
  SaveProfileButton.hint = "Saves filename, device and programming checkboxes and options";
  add("LoadProfileButton", LoadProfileButton, K::Button, "Load Profile");
  LoadProfileButton.hint = "Loads filename, device and programming checkboxes and options";
}

// Binds each registered control name to its handler. The grid's button and its pop-up menu entry
// share ShowDetails1Click.
void TMainForm::nameHandlers() {
  // Buttons and the grid.
  on("ReadProgButton", [this] { ReadProgButtonClick(); });
  on("Button1", [this] { Button1Click(); });
  on("Button4", [this] { Button4Click(); });
  on("BitBtn1", [this] { ShowDetails1Click(); });
  on("ShowDetails1", [this] { ShowDetails1Click(); });  // the grid's pop-up menu
  on("CopyToClipboard1", [this] { CopyToClipboard1Click(); });
  on("CopyCell1", [this] { CopyCell1Click(); });
  on("ShowConfigButton", [this] { ShowConfigButtonClick(); });
  on("QuickSearchButton", [this] { QuickSearchButtonClick(); });
  on("FindButton", [this] { FindButtonClick(); });
  on("manualButton", [this] { manualButtonClick(); });
  on("StringGrid1", [this] { StringGrid1Click(); });
  on("SaveProfileButton", [this] { SaveProfileClick(); });
  on("LoadProfileButton", [this] { LoadProfileClick(); });
  on("LoadButton", [this] { LoadButtonClick(); });
  on("NewButton", [this] { NewButtonClick(); });
  on("editButton", [this] { editButtonClick(); });
  on("DeleteProgramButton", [this] { DeleteProgramButtonClick(); });
  on("Button5", [this] { Button5Click(); });
  on("CopyButton", [this] { CopyButtonClick(); });
  on("EraseButton", [this] { EraseButtonClick(); });
  // Check boxes.
  on("VDD_Voltage", [this] { VDD_VoltageClick(); });
  on("BulkErase", [this] { BulkEraseClick(); });
  on("matchDeviceID", [this] { matchDeviceIDClick(); });
  on("progUserID", [this] { progUserIDClick(); });
  on("VerifyConfig", [this] { VerifyConfigClick(); });
  on("DataSave", [this] { DataSaveClick(); });
  on("limitPrograms", [this] { limitProgramsClick(); });
  // These controls and the edit and spin boxes at the end are named with no handler.
  on("bootSave");
  on("unusedFuses");
  on("lockProgrammer1");
  // Lists and radio groups.
  on("family", [this] { familyClick(); });
  on("deviceList", [this] { deviceListChange(); });
  on("progMode", [this] { progModeClick(); });
  on("ProgramOps", [this] { ProgramOpsClick(); });
  on("ComboBox1", [this] { ComboBox1Change(); });
  // Edit and spin boxes.
  on("Edit1", [this] { Edit1Enter(); });
  on("DataFlashDel", [this] { DataFlashDelChange(); });
  on("HalfDelay", [this] { HalfDelayChange(); });
  on("ProgCaption");
  on("ProgCount");
  on("SpinEdit1");
}

std::filesystem::path TMainForm::devicesIni() const {
  // DEVICES.INI is looked for in the program folder only.
  return ProgramFolder / "DEVICES.INI";
}

// The link is closed only when ReadProg reports it open, so this may be called with no link open.
void TMainForm::closeLink() {
  if (ReadProg.LinkOpen) ReadProg.CloseLink(false);
}

void TMainForm::setRoverVersionLabel(const std::optional<std::string>& text) {
  // With no text the label is hidden, and its old text is kept but not shown.
  Label22.visible = text.has_value();
  if (text) Label22.text = *text;
}

void TMainForm::setProgrammerLabel(const std::string& text) {
  Label23.text = text;
}

void TMainForm::setCaption(const std::string& text) {
  Caption = text;
}

void TMainForm::setProgramCountControlsVisible(bool visible) {
  // The limit check box, its caption label and the count box are always shown or hidden together.
  limitPrograms.visible = Label7.visible = ProgCount.visible = visible;
}

bool TMainForm::forceUpdateRequested() {
  // The request is held in Button4's caption. Only the exact text "Force Update On" counts as a
  // request, so the starting caption "Force Update Off" means none.
  return Button4.text == "Force Update On";
}

void TMainForm::forceUpdateOff() {
  Button4.text = "Force Update Off";
}

void TMainForm::offerDongleUpgrade(link::D2XXUnit& link) {
  Dongle.OfferUpgrade(link);
}

}  // namespace slotex::ui
