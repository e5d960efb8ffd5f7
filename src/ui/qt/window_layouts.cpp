// The layouts of the loader's windows. The main window follows the bench workflow: the job
// set-up on the left, the slots and the whole-programmer functions on the right, the
// programmer found and its state across the top.

#include "ui/qt/window_layout.h"

namespace slotex::ui::qt {

namespace {

WindowLayout mainWindow() {
  WindowLayout l;
  l.header = {
      {"", {"ReadProgButton", "Label23", "Label22", "", "manualButton", "QuickSearchButton"}},
      {"", {"Label9", "Label10"}},
  };
  std::vector<LayoutBox> left = {
      {"",
       {
           {"", {"Label18"}},
           {"Family", {"family"}},
           {"Device", {"deviceList"}},
           {"HEX file", {"Edit1", "Button1"}},
           {"", {"Label20"}},
           {"Description", {"Label13", "ProgCaption"}},
           {"", {"Label2"}},
           {"", {"VDD_Voltage"}},
       }},
      {"GroupBox2", {{"", {"progMode"}}, {"", {"Progmodelabel"}}}},
      {"",
       {
           {"Options", {"matchDeviceID", "progUserID"}},
           {"", {"VerifyConfig", "DataSave"}},
           {"", {"bootSave", "unusedFuses"}},
           {"", {"BulkErase"}},
       }},
      {"GroupBox1", {{"", {"ProgramOps"}}, {"", {"Label5"}}}},
      {"",
       {
           {"", {"limitPrograms", "ProgCount", "Label7", "Label11"}},
           {"", {"lockProgrammer1"}},
           {"", {"ShowConfigButton", "SaveProfileButton", "LoadProfileButton"}},
       }},
  };
  std::vector<LayoutBox> right = {
      {"",
       {
           {"", {"Label16", "ProgCaption2"}},
           {"", {"StringGrid1"}},
           {"", {"NewButton", "editButton", "DeleteProgramButton", "BitBtn1", "", "FindButton"}},
       }},
      // The unit buttons are revealed on their own (Shift+Ctrl+F3) where the panel stays
      // hidden, so the panel is a rule above them rather than their frame.
      {"",
       {
           {"", {"UnitPanel"}},
           {"", {"Label19"}},
           {"", {"CopyButton", "LoadButton", "EraseButton"}},
           {"", {"Button5", "SpinEdit1", "LedRepeatLabel"}},
           {"",
            {"SpeedLabel", "ComboBox1", "PageDelayLabel", "DataFlashDel", "HalfDelayLabel",
             "HalfDelay"}},
           {"", {"Button4"}},
       }},
  };
  l.columns = {left, right};
  l.columnStretch = {0, 1};
  l.emphasis = {"Label9", "Label2", "Label23"};
  l.untitled = {"progMode", "ProgramOps"};
  l.growing = "StringGrid1";
  l.menus["StringGrid1"] = {{"Copy All To Clipboard", "CopyToClipboard1"},
                            {"Copy Cell", "CopyCell1"},
                            {"Show Slot Details", "ShowDetails1"}};
  l.minimumSize = {960, 640};
  l.initialSize = {1100, 720};
  l.statusBar = true;
  return l;
}

WindowLayout splash() {
  WindowLayout l;
  l.columns = {{{"", {{"", {"Label1"}}, {"", {"Panel1"}}}}}};
  l.emphasis = {"Label1"};
  l.centred = {"Label1", "Panel1"};
  l.minimumSize = {440, 120};
  l.frameless = true;
  return l;
}

WindowLayout programmerType() {
  WindowLayout l;
  l.columns = {{{"", {{"", {"Progs"}}}}}, {{"", {{"", {"progVersion"}}}}}};
  l.footer = {{"", {"", "OK"}}};
  l.defaultButton = "OK";
  return l;
}

// The firmware update and the slot and unit operations: what is happening, the progress
// bar with the time left under it, and the fixed line; the window stays until the work is
// done.
WindowLayout progress() {
  WindowLayout l;
  l.columns = {{{"",
                 {{"", {"messageLabel"}},
                  {"", {"MainProgress"}},
                  {"", {"", "TimeLeft"}},
                  {"", {"Label1"}}}}}};
  l.footer = {{"", {"", "BitBtn1"}}};
  l.progressBars = {"MainProgress"};
  l.emphasis = {"messageLabel"};
  l.minimumSize = {460, 0};
  return l;
}

// The configuration bytes of the prepared file: which device and file, the list with its
// title and the status line under it, the buttons at the bottom.
WindowLayout viewConfig() {
  WindowLayout l;
  l.header = {{"", {"Label1"}}, {"", {"Label4"}}};
  l.columns = {{{"", {{"", {"Label2"}}, {"", {"StringGrid1"}}, {"", {"Label3"}}}}}};
  l.footer = {{"", {"EditButton", "SaveButton", "ReloadButton", "", "CloseButton"}}};
  l.emphasis = {"Label1"};
  l.monospace = {"StringGrid1"};
  l.growing = "StringGrid1";
  l.minimumSize = {440, 420};
  return l;
}

// Search as you type: the name box, the devices that match in view, their count.
WindowLayout quickSearch() {
  WindowLayout l;
  l.columns = {
      {{"",
        {{"", {"Label1"}}, {"", {"QuickSearch"}}, {"", {"possibleDevices"}}, {"", {"Label2"}}}}}};
  l.footer = {{"", {"", "OKButton", "CancelButton"}}};
  l.lists = {"possibleDevices"};
  l.liveEdits = {"QuickSearch"};
  l.focus = "QuickSearch";
  l.growing = "possibleDevices";
  l.defaultButton = "OKButton";
  l.minimumSize = {340, 380};
  return l;
}

// The find dialog floats over the slot list while the person looks through it.
WindowLayout findDialog() {
  WindowLayout l;
  l.columns = {
      {{"", {{"Find what:", {"FindText"}}, {"", {"MatchCase"}}, {"", {"WholeWord"}}}}},
      {{"", {{"", {"FindNextButton"}}, {"", {"CancelButton"}}}}},
  };
  l.columnStretch = {1, 0};
  l.defaultButton = "FindNextButton";
  l.focus = "FindText";
  l.minimumSize = {420, 0};
  l.toolWindow = true;
  l.ownerOffset = {35, 55};
  return l;
}

}  // namespace

WindowLayout fallbackLayout(const Window& window) {
  WindowLayout l;
  LayoutBox box;
  for (const std::string& name : window.controls().names()) box.rows.push_back({"", {name}});
  l.columns = {{box}};
  return l;
}

WindowLayout layoutFor(const Window& window) {
  const std::string& name = window.name();
  if (name == "MainForm") return mainWindow();
  if (name == "splashScreen") return splash();
  if (name == "ProgrammerTypeForm") return programmerType();
  if (name == "UpdateWindow" || name == "Form1") return progress();
  if (name == "viewConfigForm") return viewConfig();
  if (name == "QuickSearchForm") return quickSearch();
  if (name == "FindDialog1") return findDialog();
  return fallbackLayout(window);
}

}  // namespace slotex::ui::qt
