#pragma once
// TMainForm: the main window as a plain model. Its members are the window's controls under
// their own names, its methods the window's handlers. The handlers are split by concern:
//   startup.cpp         creation, closing, the connection's window effects
//   read_flow.cpp       Read with Retry / Abort / Ignore, demonstration mode, the update offer
//   directory_view.cpp  the slot grid, the single program, one slot's stored settings
//   device_rules.cpp    the family rule and the device rule
//   option_rules.cpp    the option boxes, the file box, the link tuning controls
//   shortcuts.cpp       the application-wide keys and the application error box
//   settings_io.cpp     window show and close: setting.ini
//   profiles.cpp        Save Profile and Load Profile
//   search_and_help.cpp Show Config, Quick Search, Find Name, Manual, the grid's clipboard
//   slot_commands.cpp   New, Replace, Delete, Load Lots and the slot write
//   unit_commands.cpp   Load Unit, Copy Unit, Erase Unit

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "connection/program_entry.h"
#include "connection/read_prog.h"
#include "devices/tdata.h"
#include "hexfile/hex_list.h"
#include "maintenance/dongle_maintenance.h"
#include "settings/user_settings.h"
#include "slots/slot_options.h"
#include "ui/controls.h"
#include "ui/find_dialog.h"
#include "ui/main_form/main_form_context.h"
#include "ui/operation_form.h"
#include "ui/programmer_type_form.h"
#include "ui/quick_search_form.h"
#include "ui/update_window.h"
#include "ui/view_config_form.h"

namespace slotex::ui {

// A key pressed with its modifiers; `key` is "F1".."F12" or a character.
struct KeyPress {
  bool shift = false;
  bool ctrl = false;
  std::string key;
};

// What a Read decided.
enum class ReadOutcome { None, Abort, Retry, Ignore };

class TMainForm : public Window, public connection::ConnectionObserver {
 public:
  TMainForm(MainFormContext& context, TProgrammerTypeForm& programmerTypeForm);

  // --- start-up and Read (read_flow.cpp) ---
  void ReadProgButtonClick();

  // --- directory display (directory_view.cpp) ---
  void SetUpForProgrammerType();
  void ShowSlotGrid();
  void ShowSingleProgram();
  // The one of the two that suits the programmer type.
  void ShowDirectory();
  void ShowSlotDetails(int row);
  void StringGrid1Click();
  void ShowDetails1Click();

  // --- device and option rules (device_rules.cpp, option_rules.cpp) ---
  void familyClick();
  void deviceListChange();
  void progModeClick();
  void VDD_VoltageClick();
  void BulkEraseClick();
  void matchDeviceIDClick();
  void progUserIDClick();
  void VerifyConfigClick();
  void DataSaveClick();
  void limitProgramsClick();
  void ProgramOpsClick();
  void ComboBox1Change();
  void DataFlashDelChange();
  void HalfDelayChange();
  void Button4Click();
  void Button1Click();
  void Edit1Enter();

  // --- writing to the programmer (slot_commands.cpp, unit_commands.cpp) ---
  void NewButtonClick();
  void editButtonClick();  // Replace
  void uploadClick();
  void DeleteProgramButtonClick();
  void Button5Click();  // Load Lots
  // Writes a slot image through the operation window and reports the outcome.
  bool WriteSlot(const hexfile::THexList& image, const connection::TProgramEntry& entry);
  void LoadButtonClick();  // Load Unit, also the command-line load at start-up
  void CopyButtonClick();
  void EraseButtonClick();
  // Set while Load Lots runs: no duplicate questions, no success messages.
  bool BatchMode = false;
  // The operation window while an operation runs, for a view to show.
  TForm1* Form1 = nullptr;
  // Handed to every operation window (the command line draws its progress line with it).
  std::function<void(const TForm1&)> OnOperationRepaint;

  // --- shortcuts and errors (shortcuts.cpp) ---
  // True when the key was consumed.
  bool ApplicationEvents1ShortCut(const KeyPress& key);
  // Whether a key is one of the loader's own (every key with Shift and Ctrl held, and F7),
  // which ApplicationEvents1ShortCut consumes.
  static bool IsShortCut(const KeyPress& key) { return (key.shift && key.ctrl) || key.key == "F7"; }
  void ApplicationEvents2Exception(const std::exception& error);
  // The application error box, also for an error before the main window exists.
  static void ShowApplicationError(Dialogs& dialogs, const std::exception& error);
  // Runs a handler as the message loop does: an error no operation handled ends in the
  // application error box and the program goes on.
  void RunHandler(const Handler& handler) override;

  // --- window show and close (settings_io.cpp) ---
  void FormShow();
  // A normal close saves the settings; a close the start-up Read asked for saves nothing.
  void Close();
  void FormClose();

  // --- profiles (profiles.cpp) ---
  void SaveProfileClick();
  void LoadProfileClick();

  // --- search, manuals, clipboard and the configuration viewer (search_and_help.cpp) ---
  void ShowConfigButtonClick();
  void QuickSearchButtonClick();
  void FindButtonClick();
  void FindDialog1Show();
  void FindDialog1Find();
  void manualButtonClick();
  void CopyToClipboard1Click();
  void CopyCell1Click();
  // The quick-start manual of a programmer type, under docs/; empty for a type without one.
  static std::string ManualFile(std::uint8_t type);
  // The windows these handlers open, for a view or a script.
  std::vector<Window*> SearchAndHelpWindows();
  // The grid's context menu items.
  void addSearchAndHelpControls();

  // --- the connection's window effects (startup.cpp) ---
  void setRoverVersionLabel(const std::optional<std::string>& text) override;
  void setProgrammerLabel(const std::string& text) override;
  void setCaption(const std::string& text) override;
  void setProgramCountControlsVisible(bool visible) override;
  bool forceUpdateRequested() override;
  void forceUpdateOff() override;
  void offerDongleUpgrade(link::D2XXUnit& link) override;

  // --- controls ---
  Control ReadProgButton, StringGrid1;
  Control Label2, Label5, Label7, Label9, Label10, Label11, Label13, Label16, Label18, Label19,
      Label20, Label22, Label23, Progmodelabel;
  Control ProgCaption, ProgCaption2;
  Control family, deviceList, progMode, ProgramOps, GroupBox1, GroupBox2;
  Control VDD_Voltage, VerifyConfig, matchDeviceID, progUserID, DataSave, bootSave, unusedFuses,
      BulkErase, limitPrograms, lockProgrammer1, ProgCount;
  Control Edit1, Button1;
  Control NewButton, editButton, DeleteProgramButton, BitBtn1, FindButton;
  Control LoadButton, CopyButton, EraseButton, Button5, SpinEdit1, LedRepeatLabel, UnitPanel;
  Control ComboBox1, DataFlashDel, HalfDelay, SpeedLabel, PageDelayLabel, HalfDelayLabel;
  Control Button4;
  Control manualButton, QuickSearchButton, ShowConfigButton, SaveProfileButton, LoadProfileButton;

  // --- state ---
  std::filesystem::path ProgramFolder;
  std::filesystem::path DataFolder;
  bool CloseRequested = false;
  bool CommandLineMode = false;
  bool DemoMode = false;
  int ReplaceMode = 0;  // 0 New, 1 Replace, 2 Delete
  bool ProgrammerLocked = false;
  // The programmer type the directory was last read with.
  std::uint8_t ReadType = connection::kTypeUnknown;
  // Set by the window's creation until it is first shown.
  bool SettingUp = true;
  // The window has been closed (the message loop ends).
  bool Closed = false;
  // A grid click shows the clicked slot's stored settings.
  bool FollowDetails = false;
  // The user's file belongs to another device: the next device change forgets it.
  bool ForgetFile = false;
  // The remembered device position of each family position.
  settings::DevicePositions DevicePosition{};
  // The hidden settings, kept as loaded.
  settings::UserSettings Hidden;
  // The folder of the last file chosen.
  std::filesystem::path LastFolder;
  // The caption versions from progsetting.ini.
  std::string CaptionVersion, RoverCaptionVersion;
  // The job record's programmer version code (0 version 1, 1 version 3 and 16-bit families).
  std::uint32_t ProgrammerVersionCode = 0;
  // The supply flag of the shared record: set by a slot's details when the 3.3 V box is
  // shown but not checked.
  bool VddSupplyFlag = false;

  // Every DEVICES.INI section name, in file order.
  std::vector<std::string> DeviceNames;
  connection::TProgramEntryList Directory;
  devices::TData Data;
  slots::SlotOptions Options;
  hexfile::THexList ProgramImage;
  maintenance::DongleMaintenance Dongle;
  UpdateWindow UpdateForm;
  connection::ConnectionParts Parts;  // the connection's pieces, with this window as observer
  connection::TReadProg ReadProg;

  MainFormContext& Context() { return ctx_; }
  TProgrammerTypeForm& ProgrammerTypeForm() { return typeForm_; }

  // Texts the window shows.
  static constexpr const char* kLockedWarning =
      "Programmer is Locked\rUse Erase Button to Clear Lock";
  static constexpr const char* kErrorPrefix = "Application access Error -";
  static constexpr const char* kUnplugMessage = "Unplug Programmer to exit Loader Mode";

  // The firmware-update question for the programmer found (FirmwareCode, type, signature).
  static std::string UpdateQuestion(const connection::ProgrammerInfo& info,
                                    const std::string& signature);

 private:
  void createControls();
  void nameHandlers();
  void closeLink();
  std::uint8_t programmerType() const { return ctx_.info.ProgrammerType; }
  std::filesystem::path devicesIni() const;
  std::filesystem::path settingsFile() const { return DataFolder / "setting.ini"; }

  // read_flow.cpp
  bool offerFirmwareUpdate();  // false: the user cancelled
  void enterDemoMode();
  void openDriverGuide();
  void showProgrammerTypeForm();
  std::filesystem::path resolveDataFolder();

  // directory_view.cpp
  void clearGridRows();
  void selectFamilyByName(const std::string& name);

  // device_rules.cpp
  int selectedFamily() const;
  void showVddAndRunRule();

  // option_rules.cpp
  // "Programmer Powers " in front of the supply text (never on the Minnow).
  void applyPowersPrefix();
  // Sets a check box and runs its click rule, as setting it in the window does.
  void setCheck(Control& box, bool checked, void (TMainForm::*rule)());
  void prepareChosenFile();
  void showFileName(const std::string& path);

  // settings_io.cpp
  void applyDefaultSettings();
  void applySettings(const settings::UserSettings& s);
  void readCaptionVersions();

  MainFormContext& ctx_;
  TProgrammerTypeForm& typeForm_;

 public:
  // --- search and help: its windows and state (made after the job record they use) ---
  // Where Find Name goes on from: the directory entry after the last hit.
  int SearchPosition = 0;
  // The window's screen position (the find dialog opens relative to it); the view keeps it.
  int FormLeft = 0, FormTop = 0;
  Control CopyToClipboard1, CopyCell1;
  TviewConfigForm viewConfigForm{Data, ctx_.dialogs,
                                 [this] {
                                   prepareChosenFile();
                                   return Data.Prepared;
                                 },
                                 [this] { return unusedFuses.checked; }};
  TQuickSearchForm QuickSearchForm{DeviceNames};
  TFindDialog FindDialog1{[this] { FindDialog1Show(); }, [this] { FindDialog1Find(); }};

 private:
  // Set while the quick search applies the family rule: its device rule runs once, after
  // the chosen device is selected.
  bool quickSearchSelecting_ = false;
};

}  // namespace slotex::ui
