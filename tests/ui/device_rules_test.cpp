// The family, device and option rules as tables: (family, device, programmer type, what
// the person did) -> the state of the controls afterwards.

#include <gtest/gtest.h>

#include <algorithm>

#include "control_state.h"
#include "loader_fixture.h"

namespace slotex::testing {
namespace {

// Devices the installed database lacks, with the keys a rule looks at.
constexpr const char* kExtraDevices =
    "[PIC16F1999C]\r\nFlashSize=32768\r\nColumn=1\r\nType=C\r\nnoLVP=1\r\nEEPROMSIZE=256\r\n"
    "[PIC16LF1999]\r\nFlashSize=32768\r\nColumn=15\r\nis3Vonly=1\r\nEEPROMSIZE=256\r\n"
    "[PIC16LF1998]\r\nFlashSize=16384\r\nColumn=1\r\nEEPROMSIZE=128\r\n";

// Selects a family and a device as a person does in the window.
void pick(ui::TMainForm& form, const std::string& familyName, const std::string& device) {
  // A failed ASSERT in this void helper only returns from pick, and the calling test goes on with
  // whatever is selected.
  const auto& families = form.family.items;
  const auto f = std::find(families.begin(), families.end(), familyName);
  ASSERT_NE(f, families.end()) << familyName;
  // The index must be set before familyClick, which reads it and refills deviceList. The device
  // search below therefore sees the new family's list.
  form.family.itemIndex = static_cast<int>(f - families.begin());
  form.familyClick();
  const auto& devices = form.deviceList.items;
  const auto d = std::find(devices.begin(), devices.end(), device);
  ASSERT_NE(d, devices.end()) << device;
  form.deviceList.itemIndex = static_cast<int>(d - devices.begin());
  // deviceListChange applies the device rules that the rows check.
  form.deviceListChange();
}

// One table row holds a test name, the programmer type the fixture starts with, the family and
// device picked, an optional follow-up action, and control states to compare.
struct RuleRow {
  const char* name;
  int type;
  const char* family;
  const char* device;
  std::function<void(ui::TMainForm&)> then;  // what the person does next, if anything
  // These are "control.field" to text pairs, read through stateOf after the follow-up action.
  Expected expected;
};

class Rules : public ::testing::TestWithParam<RuleRow> {};

// Each row starts a fresh fixture, so no row sees controls left over by another.
TEST_P(Rules, SetTheControls) {
  const RuleRow& row = GetParam();
  LoaderFixture f(row.type);
  f.addDevice(kExtraDevices);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  // Every option on beforehand, so that a rule that must clear one shows it.
  for (ui::Control* box : {&form.progUserID, &form.VerifyConfig, &form.DataSave})
    box->checked = true;
  // The three boxes ticked above are cleared only if the picked device or action turns them off.
  pick(form, row.family, row.device);
  if (row.then) row.then(form);
  expectStates(form, row.expected);
  // Rules must not ask or warn. The message is streamed only when the check fails, that is when
  // shown holds at least one entry, so shown[0] is then valid.
  EXPECT_TRUE(f.dialogs.shown.empty()) << f.dialogs.shown[0].text;
}

// A person cannot change a disabled control.
void lowVoltage(ui::TMainForm& w) {
  // Index 0 is the low-voltage entry, since rows that force high voltage expect index 1 after this
  // runs.
  if (!w.progMode.enabled) return;
  w.progMode.itemIndex = 0;
  w.progModeClick();
}
// As the rows use it, index 0 programs all, 1 data only and 2 code only.
void programOps(ui::TMainForm& w, int index) {
  if (!w.ProgramOps.enabled) return;
  w.ProgramOps.itemIndex = index;
  w.ProgramOpsClick();
}

// Row names become the test names. Rows on programmer type 6 expect the supply label without the
// "Programmer Powers " prefix, and PIC18F452 on type 6 also hides the count and lock controls. A
// row whose action is nullptr checks the state straight after the device is picked.
INSTANTIATE_TEST_SUITE_P(
    DeviceAndFamily, Rules,
    ::testing::Values(RuleRow{"Pic16F88KeepsLowVoltage",
                              2,
                              "PIC12F-16F",
                              "PIC16F88",
                              lowVoltage,
                              {{"progMode.enabled", "1"},
                               {"progMode.index", "0"},
                               {"GroupBox2.enabled", "1"},
                               {"Progmodelabel.text", ""},
                               {"progMode.colour", "text"}}},
                      RuleRow{"SameColumnOtherNameForcesHighVoltage",
                              2,
                              "PIC12F-16F",
                              "PIC16F87",
                              lowVoltage,
                              {{"progMode.enabled", "0"},
                               {"progMode.index", "1"},
                               {"GroupBox2.enabled", "0"},
                               {"Progmodelabel.text", "LVP not available on this device"},
                               {"progMode.colour", "inactive"},
                               {"matchDeviceID.enabled", "1"}}},
                      RuleRow{"NoLvpTypeC",
                              2,
                              "PIC12F-16F",
                              "PIC16F1999C",
                              lowVoltage,
                              {{"progMode.enabled", "0"},
                               {"progMode.index", "1"},
                               {"Progmodelabel.text", "Only VDD ICSP entry method"}}},
                      RuleRow{"Column15ThreeVoltOnly",
                              2,
                              "PIC12F-16F",
                              "PIC16LF1999",
                              nullptr,
                              {{"Label2.text", "Programmer Powers Target at 3.3V with 9VPP"},
                               {"VDD_Voltage.visible", "0"}}},
                      RuleRow{"Column15ThreeVoltOnlyOnMinnow",
                              6,
                              "PIC12F-16F",
                              "PIC16LF1999",
                              nullptr,
                              {{"Label2.text", "Target at 3.3V with 9VPP"},
                               {"VDD_Voltage.visible", "0"}}},
                      RuleRow{"LfDeviceOffersTheSupplyBox",
                              2,
                              "PIC12F-16F",
                              "PIC16LF1998",
                              nullptr,
                              {{"VDD_Voltage.visible", "1"},
                               {"Label2.text", "Programmer Powers Target at 5V"}}},
                      RuleRow{"NoEepromMeansProgramAll",
                              2,
                              "PIC12F-16F",
                              "PIC16F73",
                              [](ui::TMainForm& w) { programOps(w, 1); },
                              {{"ProgramOps.index", "0"},
                               {"ProgramOps.enabled", "0"},
                               {"ProgramOps.colour", "inactive"},
                               {"GroupBox1.enabled", "0"},
                               {"Label5.visible", "0"},
                               {"DataSave.enabled", "0"},
                               {"DataSave.checked", "0"},
                               {"Label2.text", "Programmer Powers Target at 5V"}}},
                      RuleRow{"Column12LowVoltageNeedsUnpoweredTarget",
                              2,
                              "PIC12F-16F",
                              "PIC16F1827",
                              lowVoltage,
                              {{"progMode.enabled", "1"},
                               {"Progmodelabel.text", "LVP needs target to be unpowered"},
                               {"Label2.text", "Programmer Powers Target at 5V"}}},
                      RuleRow{"Pic18J",
                              3,
                              "PIC18J",
                              "PIC18F46J50",
                              lowVoltage,
                              {{"progUserID.checked", "0"},
                               {"progUserID.enabled", "0"},
                               {"VerifyConfig.checked", "0"},
                               {"VerifyConfig.enabled", "0"},
                               {"DataSave.checked", "0"},
                               {"DataSave.enabled", "0"},
                               {"progMode.enabled", "0"},
                               {"progMode.index", "1"},
                               {"unusedFuses.visible", "1"},
                               {"VDD_Voltage.visible", "0"},
                               {"VDD_Voltage.checked", "1"},
                               {"Label2.text", "Programmer Powers Target at 3.3V"}}},
                      RuleRow{"Pic18FOnMinnowHasNoPrefix",
                              6,
                              "PIC18F",
                              "PIC18F452",
                              nullptr,
                              {{"Label2.text", "Target at 5V"},
                               {"limitPrograms.visible", "0"},
                               {"limitPrograms.enabled", "0"},
                               {"lockProgrammer1.visible", "0"},
                               {"ProgCount.visible", "0"},
                               {"Label19.left", "555"},
                               {"bootSave.visible", "0"}}},
                      RuleRow{"Pic18KHighVoltageAtFiveVolt",
                              2,
                              "PIC18 K ",
                              "PIC18F46K22",
                              nullptr,
                              {{"Label2.text", "Programmer Powers Target at 5V with 9V VPP"},
                               {"VDD_Voltage.visible", "1"},
                               {"bootSave.visible", "1"},
                               {"BulkErase.checked", "1"}}},
                      RuleRow{"Pic18KAfterAThreeVoltOnlyDevice",
                              2,
                              "PIC18 K ",
                              "PIC18F46K20",
                              [](ui::TMainForm& w) {
                                // PIC18F46K20 is a 3.3V-only device, so this moves to PIC18F46K22
                                // afterwards. The expected state shows that the 5V label and the
                                // supply box come back, not the 3.3V-only state.
                                const auto& items = w.deviceList.items;
                                w.deviceList.itemIndex = static_cast<int>(
                                    std::find(items.begin(), items.end(), "PIC18F46K22") -
                                    items.begin());
                                // Setting the index alone changes nothing until deviceListChange
                                // runs.
                                w.deviceListChange();
                              },
                              {{"deviceList.text", "PIC18F46K22"},
                               {"Label2.text", "Programmer Powers Target at 5V with 9V VPP"},
                               {"VDD_Voltage.visible", "1"}}},
                      RuleRow{"Pic18KThreeVoltOnly",
                              2,
                              "PIC18 K ",
                              "PIC18F46K20",
                              nullptr,
                              {{"Label2.text", "Programmer Powers Target at 3.3V with 9V VPP"},
                               {"VDD_Voltage.visible", "0"},
                               {"bootSave.visible", "0"}}},
                      RuleRow{"Pic18KLowVoltageAtThreeVolt",
                              2,
                              "PIC18 K ",
                              "PIC18F45K22",
                              [](ui::TMainForm& w) {
                                // The box is ticked without VDD_VoltageClick. The 3.3V label then
                                // comes from the rules that lowVoltage triggers through
                                // progModeClick.
                                w.VDD_Voltage.checked = true;
                                lowVoltage(w);
                              },
                              {{"Label2.text", "Programmer Powers Target at 3.3V"}}},
                      RuleRow{"Pic24FJ",
                              4,
                              "PIC24F",
                              "PIC24FJ64GA002",
                              nullptr,
                              {{"VerifyConfig.enabled", "0"},
                               {"progUserID.enabled", "0"},
                               {"VDD_Voltage.visible", "0"},
                               {"VDD_Voltage.enabled", "0"},
                               {"Label2.text", "Programmer Powers Target at 3.6V"},
                               {"BulkErase.checked", "1"}}},
                      RuleRow{"Pic24KA",
                              5,
                              "PIC24F",
                              "PIC24F16KA101",
                              nullptr,
                              {{"progMode.enabled", "1"},
                               {"VDD_Voltage.visible", "0"},
                               {"VerifyConfig.enabled", "0"},
                               {"Label2.text", "Programmer Powers Target at 3.6V"}}},
                      RuleRow{"Pic24FVKeepsTheSupplyBox",
                              4,
                              "PIC24F",
                              "PIC24FV32KA302",
                              nullptr,
                              {{"VDD_Voltage.visible", "1"}, {"VDD_Voltage.enabled", "1"}}},
                      RuleRow{"DsPic30",
                              4,
                              "dsPIC30",
                              "dsPIC30F4013",
                              nullptr,
                              {{"VerifyConfig.enabled", "1"},
                               {"progUserID.enabled", "0"},
                               {"VDD_Voltage.visible", "1"},
                               {"DataSave.visible", "1"},
                               {"progMode.enabled", "0"},
                               {"Label2.text", "Programmer Powers Target at 5V"}}},
                      RuleRow{"ProgramDataOnly",
                              2,
                              "PIC12F-16F",
                              "PIC16F628A",
                              [](ui::TMainForm& w) { programOps(w, 1); },
                              {{"VerifyConfig.checked", "0"},
                               {"VerifyConfig.enabled", "0"},
                               {"progUserID.checked", "0"},
                               {"progUserID.enabled", "0"},
                               {"DataSave.enabled", "0"},
                               {"Label5.text",
                                "Program Data Only will only work if Data Protection (CPD) is "
                                "disabled"}}},
                      RuleRow{"ProgramCodeOnlyOnAColumn4Device",
                              2,
                              "PIC12F-16F",
                              "PIC12F629",
                              [](ui::TMainForm& w) { programOps(w, 2); },
                              {{"VerifyConfig.enabled", "1"},
                               {"progUserID.enabled", "0"},
                               {"progUserID.checked", "0"},
                               {"DataSave.enabled", "1"},
                               {"Label5.text",
                                "Program Code Only will program Configuration on this device"}}},
                      RuleRow{"ProgramCodeOnlyElsewhere",
                              2,
                              "PIC12F-16F",
                              "PIC16F628A",
                              [](ui::TMainForm& w) { programOps(w, 2); },
                              {{"VerifyConfig.enabled", "0"},
                               {"VerifyConfig.checked", "0"},
                               {"Label5.text", ""}}},
                      RuleRow{"ProgramAllAgain",
                              2,
                              "PIC12F-16F",
                              "PIC16F628A",
                              [](ui::TMainForm& w) {
                                // Data-only first clears and disables the options, then Program
                                // All must enable them again, since the expected state has them
                                // enabled.
                                programOps(w, 1);
                                programOps(w, 0);
                              },
                              {{"VerifyConfig.enabled", "1"},
                               {"progUserID.enabled", "1"},
                               {"DataSave.enabled", "1"},
                               {"Label5.text", ""}}},
                      RuleRow{"ThreeVoltSupplyChosen",
                              2,
                              "PIC18F",
                              "PIC18F452",
                              [](ui::TMainForm& w) {
                                // The tick takes effect only through VDD_VoltageClick, which
                                // rewrites the supply label.
                                w.VDD_Voltage.checked = true;
                                w.VDD_VoltageClick();
                              },
                              {{"Label2.text", "Programmer Powers Target at 3.3V"}}},
                      RuleRow{"LimitProgramsEnablesTheCount",
                              2,
                              "PIC18F",
                              "PIC18F452",
                              [](ui::TMainForm& w) {
                                // The count controls follow the box only once limitProgramsClick
                                // has run.
                                w.limitPrograms.checked = true;
                                w.limitProgramsClick();
                              },
                              {{"Label7.enabled", "1"}, {"ProgCount.enabled", "1"}}}),
    [](const auto& info) { return info.param.name; });

// The click handlers copy the boxes into form.Options, so a ticked box that was never clicked is
// not in the options yet.
TEST(OptionRules, CopyTheChoicesIntoTheJobOptions) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  pick(form, "PIC12F-16F", "PIC16F628A");
  form.progUserID.checked = true;
  // Each option box is set and then clicked, because Options changes only in the click handler.
  form.progUserIDClick();
  form.VerifyConfig.checked = true;
  form.VerifyConfigClick();
  form.matchDeviceID.checked = false;
  form.matchDeviceIDClick();
  EXPECT_TRUE(form.Options.ProgramUserId);
  EXPECT_TRUE(form.Options.VerifyConfig);
  EXPECT_FALSE(form.Options.MatchDeviceId);
  // A disabled box counts as off even while it is ticked.
  form.VerifyConfig.enabled = false;
  form.VerifyConfigClick();
  EXPECT_FALSE(form.Options.VerifyConfig);
  // Data-only turns ProgramUserId off in Options even though its box was ticked and clicked
  // earlier.
  programOps(form, 1);
  EXPECT_EQ(form.Options.ProgramOps, 1);
  EXPECT_FALSE(form.Options.ProgramUserId);
}

// DevicePosition remembers a device index per family, and familyClick restores it. The test relies
// on family item 2 being the family stored under kFamilyPic18J.
TEST(OptionRules, RememberedDevicePositionBeyondTheListSelectsTheFirst) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  form.DevicePosition[devices::kFamilyPic18J] = 500;
  form.family.itemIndex = 2;
  form.familyClick();
  // Position 500 is past the end of the list, so the first device is taken instead of failing.
  EXPECT_EQ(form.deviceList.itemIndex, 0);
  EXPECT_EQ(form.deviceList.text, "PIC18F24J10");
  form.DevicePosition[devices::kFamilyPic18J] = 3;
  // Clicking the same family again rereads the stored position, this time in range.
  form.familyClick();
  EXPECT_EQ(form.deviceList.text, "PIC18F25J10");
}

TEST(OptionRules, LinkTuningControlsSetTheConnection) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  // Speed choices 0..4 give divisors 5, 23, 47, 99 and 250, and every later choice keeps 250.
  const std::uint32_t divisors[] = {5, 23, 47, 99, 250, 250, 250, 250};
  for (int i = 0; i < 8; ++i) {
    form.ComboBox1.itemIndex = i;
    form.ComboBox1Change();
    EXPECT_EQ(form.ReadProg.ClockDivisor, divisors[i]) << i;
  }
  form.DataFlashDel.value = 77;
  form.DataFlashDelChange();
  form.HalfDelay.value = 9;
  form.HalfDelayChange();
  EXPECT_EQ(form.ReadProg.PageProgramDelay, 77u);
  EXPECT_EQ(form.ReadProg.HalfPageDelay, 9u);
  // Button4 toggles: the first click shows "Force Update On" and the second turns it back.
  form.Button4Click();
  EXPECT_EQ(form.Button4.text, "Force Update On");
  form.Button4Click();
  EXPECT_EQ(form.Button4.text, "Force Update Off");
}

// Browsing takes the next queued file and prepares it straight away. Edit1 shows only the file
// name, while HexFileName holds the full path and LastFolder its folder. The prepared data is
// written to vx_flash.hex in the data folder.
TEST(FileBox, BrowsePreparesTheChosenFileAtOnce) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  pick(form, "PIC18F", "PIC18F1220");
  const std::filesystem::path hex =
      std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink18.hex";
  f.dialogs.fileAnswers.push_back(hex);
  form.Button1Click();
  EXPECT_EQ(form.Edit1.text, "blink18.hex");
  EXPECT_EQ(form.Data.HexFileName, hex.string());
  EXPECT_EQ(form.LastFolder, hex.parent_path());
  EXPECT_TRUE(form.Data.Prepared) << ::testing::PrintToString(f.dialogs.texts());
  EXPECT_TRUE(std::filesystem::exists(f.dataFolder() / "vx_flash.hex"));

  // Typing a name into the box takes it from the last folder.
  form.Edit1.text = "other.hex";
  // Edit1Enter joins the typed name onto LastFolder, not onto the current folder.
  form.Edit1Enter();
  EXPECT_EQ(form.Data.HexFileName, (hex.parent_path() / "other.hex").string());
  // Cancelling the dialog changes nothing.
  f.dialogs.fileAnswers.push_back(std::nullopt);
  // A queued nullopt cancels, and Edit1 keeps the name typed before.
  form.Button1Click();
  EXPECT_EQ(form.Edit1.text, "other.hex");
}

// --- shortcuts ---

struct KeyRow {
  // This is the key press passed to the shortcut handler.
  ui::KeyPress key;
  // It records whether the handler reports the key as used.
  bool consumed;
  // These are controls hidden before the key and visible after, in the order the registry lists
  // their names.
  std::vector<std::string> shown;
};

class Shortcuts : public ::testing::TestWithParam<KeyRow> {};

TEST_P(Shortcuts, RevealHiddenControls) {
  const KeyRow& row = GetParam();
  // Programmer type 3 is used because the Rover hides the unit buttons that F3 and F4 reveal.
  LoaderFixture f(3);  // the Rover hides the unit buttons until a shortcut shows them
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  std::vector<std::string> hiddenBefore;
  // Only controls hidden at the start are watched, so a control that was already visible never
  // counts as shown.
  for (const std::string& name : form.controls().names())
    if (!form.control(name)->visible) hiddenBefore.push_back(name);
  EXPECT_EQ(form.ApplicationEvents1ShortCut(row.key), row.consumed);
  std::vector<std::string> shown;
  for (const std::string& name : hiddenBefore)
    if (form.control(name)->visible) shown.push_back(name);
  EXPECT_EQ(shown, row.shown);
}

// F1 to F5 with both flags set each reveal their own group. F6 and A are consumed but reveal
// nothing. F1 with the first flag cleared, and F8 with neither flag, are not consumed.
INSTANTIATE_TEST_SUITE_P(
    Keys, Shortcuts,
    ::testing::Values(KeyRow{{true, true, "F1"}, true, {"Button4"}},
                      KeyRow{{true, true, "F2"},
                             true,
                             {"ComboBox1", "SpeedLabel", "DataFlashDel", "PageDelayLabel",
                              "HalfDelay", "HalfDelayLabel"}},
                      KeyRow{{true, true, "F3"}, true, {"CopyButton", "LoadButton", "EraseButton"}},
                      KeyRow{{true, true, "F4"}, true, {"EraseButton"}},
                      KeyRow{{true, true, "F5"}, true, {"Button5", "SpinEdit1"}},
                      KeyRow{{true, true, "F6"}, true, {}}, KeyRow{{true, true, "A"}, true, {}},
                      KeyRow{{false, true, "F1"}, false, {}},
                      KeyRow{{false, false, "F8"}, false, {}}),
    [](const auto& info) {
      // Test names must be unique and made of letters and digits. {true, true, "F1"} gives
      // "ShiftCtrlF1", and a key with neither flag gives just its name, as with "F8".
      const ui::KeyPress& k = info.param.key;
      return std::string(k.shift ? "Shift" : "") + (k.ctrl ? "Ctrl" : "") + k.key;
    });

// Besides showing the repeat box, F5 sets the repeat count, here on programmer type 2.
TEST(Shortcuts, F5SetsTheRepeatCountToTen) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  f.form().ApplicationEvents1ShortCut({true, true, "F5"});
  EXPECT_EQ(f.form().SpinEdit1.value, 10);
}

// F7 without modifiers asks a question, and Yes is queued for it. Afterwards the emulated dongle
// reports product id 0x6001 and the connection is closed.
TEST(Shortcuts, F7OffersTheDongleDowngrade) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  f.dialogs.answer(ui::Answer::Yes);
  EXPECT_TRUE(f.form().ApplicationEvents1ShortCut({false, false, "F7"}));
  EXPECT_EQ(f.dongle.unit().dongle.productId, 0x6001);
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
}

// RunHandler catches the exception and shows an Error message of "Application access Error -"
// followed by what(). The window stays visible afterwards.
TEST(ApplicationErrorBox, ShowsTheUnhandledErrorAndGoesOn) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  f.form().RunHandler([] { throw std::runtime_error("disk full"); });
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Application access Error -disk full"});
  EXPECT_EQ(f.dialogs.shown[0].kind, ui::MessageKind::Error);
  EXPECT_TRUE(f.form().Visible);
}

}  // namespace
}  // namespace slotex::testing
