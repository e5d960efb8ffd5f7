// setting.ini and job profiles through the window: defaults with and without a file, round
// trips, the old key spellings, hidden flags, damaged files, and failures to write.

#include <gtest/gtest.h>

#include "control_state.h"
#include "loader_fixture.h"

namespace slotex::testing {
namespace {

using ui::Answer;

constexpr const char* kUnplug = "Unplug Programmer to exit Loader Mode";

// One row of the LoadSettings table: the test name, the exact bytes for setting.ini or none, and
// the control states the started window must show.
struct SettingsCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no setting.ini
  // Pairs of control property and expected text, in the form expectStates takes.
  Expected expected;
};

class LoadSettings : public ::testing::TestWithParam<SettingsCase> {};

// Each row writes setting.ini only when it has file text, so the NoFile row starts with no data
// folder at all. After start the window must show the row's states and no dialog at all, so a
// missing, empty or damaged file is never reported to the user.
TEST_P(LoadSettings, AppliesTheFileOrTheDefaults) {
  const SettingsCase& row = GetParam();
  LoaderFixture f(2);
  if (row.file) {
    // The data folder is made first so that the file can be written inside it.
    std::filesystem::create_directories(f.dataFolder());
    writeAll(f.settingsFile(), *row.file);
  }
  ASSERT_TRUE(f.start());
  expectStates(f.form(), row.expected);
  // On failure the message prints the first dialog's text, to show what was reported.
  EXPECT_TRUE(f.dialogs.shown.empty()) << f.dialogs.shown[0].text;
}

// States shared by the rows whose file exists but holds no usable key. They differ from the
// no-file case: progMode.index is 0 here but 1 without a file, and lockProgrammer1 is enabled here
// but disabled without a file.
const Expected kFileDefaults{{"family.index", "0"},
                             {"deviceList.index", "0"},
                             {"progMode.index", "0"},
                             {"matchDeviceID.checked", "1"},
                             {"ProgCount.value", "5"},
                             {"ComboBox1.index", "1"},
                             {"DataFlashDel.value", "40"},
                             {"HalfDelay.value", "20"},
                             {"SpinEdit1.value", "5"},
                             {"lockProgrammer1.enabled", "1"},
                             {"Edit1.text", ""}};

// Out-of-range values are clamped, not rejected. In AbsurdNumbers, ProgCount=-5 becomes 1, DEL=0
// becomes 1, DEL2=4000 becomes 255, REPEAT=-1 becomes 0, SPE=1000 becomes 7, ProgMode=7 becomes 1,
// and PICFamily=99 falls back to index 0. PICFamily=-1 lands on PIC18F, and JDevice=400 gives
// device index 0. With PICFamily=1, 16FDevice=4 selects PIC12F1822 and 18FDevice is not shown.
// OldKeySpellings shows that a [Progsettings] section and the keys progUserId and VddVoltage are
// still read. Each row's name becomes its test suffix.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadSettings,
    ::testing::Values(
        SettingsCase{"NoFile",
                     std::nullopt,
                     {{"family.index", "0"},
                      {"progMode.index", "1"},
                      {"matchDeviceID.checked", "1"},
                      {"VerifyConfig.checked", "0"},
                      {"ProgCount.value", "5"},
                      {"HalfDelay.value", "20"},
                      {"lockProgrammer1.enabled", "0"},
                      {"lockProgrammer1.checked", "0"}}},
        SettingsCase{"FileWithoutKeys", "[ProgSettings]\r\n", kFileDefaults},
        SettingsCase{"EmptyFile", "", kFileDefaults},
        SettingsCase{"BinaryJunk",
                     std::string("\x00\xFF\x1B[\x01\x02=\xFE\n\x7F", 11),
                     {{"family.index", "0"}, {"ProgCount.value", "5"}}},
        SettingsCase{"AbsurdNumbers",
                     "[ProgSettings]\r\nPICFamily=99\r\nProgCount=-5\r\nSPE=1000\r\nDEL=0\r\n"
                     "DEL2=4000\r\nREPEAT=-1\r\nProgMode=7\r\n18FDevice=-3\r\n",
                     {{"family.index", "0"},
                      {"deviceList.index", "0"},
                      {"ProgCount.value", "1"},
                      {"ComboBox1.index", "7"},
                      {"DataFlashDel.value", "1"},
                      {"HalfDelay.value", "255"},
                      {"SpinEdit1.value", "0"},
                      {"progMode.index", "1"}}},
        SettingsCase{
            "NoFamilySelected", "[ProgSettings]\r\nPICFamily=-1\r\n", {{"family.item", "PIC18F"}}},
        SettingsCase{"RememberedDeviceOutOfRange",
                     "[ProgSettings]\r\nPICFamily=2\r\nJDevice=400\r\n",
                     {{"family.item", "PIC18J"}, {"deviceList.index", "0"}}},
        SettingsCase{"RememberedDevice",
                     "[ProgSettings]\r\nPICFamily=1\r\n16FDevice=4\r\n18FDevice=9\r\n",
                     {{"family.item", "PIC12F-16F"}, {"deviceList.text", "PIC12F1822"}}},
        SettingsCase{"OldKeySpellings",
                     "[Progsettings]\r\nprogUserId=1\r\n[ProgSettings]\r\nVddVoltage=1\r\n"
                     "LimitPrograms=1\r\nProgCount=300\r\nSPE=3\r\nDEL=50\r\n",
                     {{"progUserID.checked", "1"},
                      {"VDD_Voltage.checked", "1"},
                      {"Label2.text", "Programmer Powers Target at 3.3V"},
                      {"limitPrograms.checked", "1"},
                      {"ProgCount.enabled", "1"},
                      {"ProgCount.value", "300"},
                      {"ComboBox1.index", "3"},
                      {"DataFlashDel.value", "50"}}}),
    [](const auto& info) { return info.param.name; });

// Moves every option away from its default and closes the window, which saves. A second Loader on
// the same context then reads the file back. Two families get a device, so two remembered
// positions are saved: family 1 keeps device 3 while family 3 with device 5 ends up selected.
TEST(SaveSettings, RoundTripsEveryChoice) {
  LoaderFixture f(4);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  form.family.itemIndex = 1;
  // The click or change handler is called by hand after each index change, in the order a user's
  // click would give.
  form.familyClick();
  form.deviceList.itemIndex = 3;
  form.deviceListChange();
  form.family.itemIndex = 3;
  form.familyClick();
  form.deviceList.itemIndex = 5;
  form.deviceListChange();
  form.limitPrograms.checked = true;
  form.ProgCount.value = 1234;
  form.VDD_Voltage.checked = true;
  form.matchDeviceID.checked = false;
  form.ComboBox1.itemIndex = 6;
  form.DataFlashDel.value = 61;
  form.HalfDelay.value = 17;
  form.SpinEdit1.value = 9;
  form.bootSave.checked = true;
  // Close saves the settings; only the unplug message may appear, so no write error was shown.
  form.Close();
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{kUnplug});

  // A fresh Loader on the same context reads only what the first one wrote.
  ui::Loader again{f.context};
  ASSERT_TRUE(again.Start());
  expectStates(*again.MainForm, {{"family.item", "PIC18 K "},
                                 {"deviceList.index", "5"},
                                 {"limitPrograms.checked", "1"},
                                 {"ProgCount.value", "1234"},
                                 {"VDD_Voltage.checked", "1"},
                                 {"matchDeviceID.checked", "0"},
                                 {"ComboBox1.index", "6"},
                                 {"DataFlashDel.value", "61"},
                                 {"HalfDelay.value", "17"},
                                 {"SpinEdit1.value", "9"},
                                 {"bootSave.checked", "1"}});
  // The PIC16 family's remembered device survives although another family was selected last.
  EXPECT_EQ(again.MainForm->DevicePosition[devices::kFamilyPic16], 3);
  // The saved DataFlashDel value also reaches ReadProg.PageProgramDelay on load, not just the spin
  // edit.
  EXPECT_EQ(again.MainForm->ReadProg.PageProgramDelay, 61u);
}

// Seeds flags that have no control in the window, plus a key the window does not know. After a
// Close, KonOld, ResetPulse, PP_Led_on and e2_skipFF keep their 1. VDD1st stays 0. Both erase
// flags come back false even though the file had them set.
TEST(SaveSettings, KeepsHiddenFlagsAndAlwaysClearsTheEraseFlags) {
  LoaderFixture f(2);
  std::filesystem::create_directories(f.dataFolder());
  writeAll(f.settingsFile(),
           "[ProgSettings]\r\nKonOld=1\r\nResetPulse=1\r\nEraseDeviceSize=1\r\n"
           "EraseWholeSlot=1\r\nVDD1st=0\r\nPP_Led_on=1\r\ne2_skipFF=1\r\nPSDDevice=4\r\n"
           "Comment=kept\r\n");
  ASSERT_TRUE(f.start());
  f.form().Close();
  // Reads the file through the settings module rather than the window, so the checks see exactly
  // what Close wrote.
  const settings::UserSettings s = *settings::ReadUserSettings(f.settingsFile());
  EXPECT_TRUE(s.KonOld);
  EXPECT_TRUE(s.ResetPulse);
  EXPECT_FALSE(s.EraseDeviceSize);
  EXPECT_FALSE(s.EraseWholeSlot);
  EXPECT_FALSE(s.VDD1st);
  EXPECT_TRUE(s.PP_Led_on);
  EXPECT_TRUE(s.e2_skipFF);
  EXPECT_EQ(s.DevicePosition[6], 4);
  const std::string text = readAll(f.settingsFile());
  // A key the window does not know survives the rewrite.
  EXPECT_NE(text.find("Comment=kept"), std::string::npos);
  // Close writes the current spellings VDDVoltage and progUserId, here as 0 since nothing set
  // them.
  EXPECT_NE(text.find("VDDVoltage=0"), std::string::npos);
  EXPECT_NE(text.find("progUserId=0"), std::string::npos);
  // Every key is written under [ProgSettings]; the lowercase section name must not come back.
  EXPECT_EQ(text.find("[Progsettings]"), std::string::npos) << "one section for every key";
}

// Checks order, not adjacency: each key must start a line somewhere after the previous key, so
// other lines may sit between them.
TEST(SaveSettings, WritesTheKeysInTheirOrder) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  f.form().Close();
  const std::string text = readAll(f.settingsFile());
  std::size_t at = 0;
  for (const char* key : {"PICFamily=",  "Device=",        "16FDevice=",       "18FDevice=",
                          "JDevice=",    "KDevice=",       "PSDDevice=",       "24Device=",
                          "ds30Device=", "FlashFile=",     "LimitPrograms=",   "LockProgrammer=",
                          "ProgCount=",  "MatchDeviceID=", "VerifyConfig=",    "SPE=",
                          "DEL=",        "DEL2=",          "REPEAT=",          "progUserId=",
                          "DataSave=",   "BootSave=",      "VDDVoltage=",      "ProgMode=",
                          "KonOld=",     "ResetPulse=",    "EraseDeviceSize=", "EraseWholeSlot=",
                          "VDD1st=",     "PP_Led_on=",     "e2_skipFF="}) {
    // Prefixing "\n" anchors the match at a line start, so "Device=" cannot match inside
    // "16FDevice=". It also means even the first key, PICFamily=, needs a line before it, such as
    // the section header.
    const std::size_t next = text.find(std::string("\n") + key, at);
    ASSERT_NE(next, std::string::npos) << key << " after position " << at << "\n" << text;
    // at becomes the key's first character, so the next search cannot find the same newline again.
    at = next + 1;
  }
}

// A plain file sits where the data folder should be, so the folder cannot be made. The close must
// show the settings error with the folder path, then the unplug message, and still end with the
// form closed.
TEST(SaveSettings, AFolderThatCannotBeMadeIsReportedAndTheCloseGoesOn) {
  LoaderFixture f(2);
  // A file where the data folder should be.
  writeAll(f.dataFolder(), "not a folder");
  ASSERT_TRUE(f.start());
  // Drops the dialogs from start so that only the ones from Close are compared.
  f.dialogs.shown.clear();
  f.form().Close();
  EXPECT_EQ(f.dialogs.texts(),
            (std::vector<std::string>{"Error creating Settings File\r\r" + f.dataFolder().string(),
                                      kUnplug}));
  EXPECT_TRUE(f.form().Closed);
}

// With KonOld=1, a type 1 programmer offers a fourth family, "PIC18 K ", with the trailing space
// the list item holds.
TEST(KonOld, OffersThePic18KFamilyOnAType1Programmer) {
  LoaderFixture f(1);
  std::filesystem::create_directories(f.dataFolder());
  writeAll(f.settingsFile(), "[ProgSettings]\r\nKonOld=1\r\n");
  ASSERT_TRUE(f.start());
  EXPECT_EQ(f.form().family.items,
            (std::vector<std::string>{"PIC18F", "PIC12F-16F", "PIC18J", "PIC18 K "}));
}

// --- profiles ---

class Profiles : public ::testing::Test {
 protected:
  // started is computed by a member initializer before SetUp runs; asserting it here ends each
  // test whose start failed.
  void SetUp() override { ASSERT_TRUE(started); }
  // The queued path answers the file dialog that the click opens; load does the same for the open
  // dialog.
  void save(const std::filesystem::path& file) {
    f.dialogs.fileAnswers.push_back(file);
    form.RunHandler([this] { form.SaveProfileClick(); });
  }
  void load(const std::filesystem::path& file) {
    f.dialogs.fileAnswers.push_back(file);
    form.RunHandler([this] { form.LoadProfileClick(); });
  }
  // Family first, then device, each followed by its handler; the device index counts within the
  // chosen family's list.
  void choose(int family, int device) {
    form.family.itemIndex = family;
    form.familyClick();
    form.deviceList.itemIndex = device;
    form.deviceListChange();
  }

  // Declaration order matters: started, form and prj all use f, so f must come first.
  LoaderFixture f{4};
  bool started = f.start();
  ui::TMainForm& form = f.form();
  std::filesystem::path prj = f.dir.path() / "job.prj";
};

// Saves a profile, changes the choices, loads the profile back, and expects every value restored,
// with no dialog shown.
TEST_F(Profiles, RoundTripTheJob) {
  choose(1, 4);  // PIC12F1822: low-voltage programming allowed
  form.ProgramOps.itemIndex = 2;
  form.ProgramOpsClick();
  form.ProgCaption.text = "Blinker v2";
  form.limitPrograms.checked = true;
  form.ProgCount.value = 77;
  form.progMode.itemIndex = 0;
  form.progModeClick();
  form.Data.HexFileName = "/some/where/blink.hex";
  save(prj);
  const std::string text = readAll(prj);
  // Hidden settings flags such as KonOld are not written into a profile.
  EXPECT_EQ(text.find("KonOld"), std::string::npos);
  EXPECT_NE(text.find("Description=Blinker v2"), std::string::npos);

  // Different family and values, so that the load has something to restore.
  choose(0, 2);
  form.ProgCaption.text = "other";
  form.ProgCount.value = 5;
  load(prj);
  // Edit1 shows only the file name, while Data.HexFileName keeps the full path and LastFolder
  // becomes that file's folder.
  expectStates(form, {{"family.item", "PIC12F-16F"},
                      {"deviceList.index", "4"},
                      {"ProgramOps.index", "2"},
                      {"ProgCaption.text", "Blinker v2"},
                      {"limitPrograms.checked", "1"},
                      {"ProgCount.value", "77"},
                      {"progMode.index", "0"},
                      {"Edit1.text", "blink.hex"}});
  EXPECT_EQ(form.Data.HexFileName, "/some/where/blink.hex");
  EXPECT_EQ(form.LastFolder, std::filesystem::path("/some/where"));
  EXPECT_TRUE(f.dialogs.shown.empty()) << f.dialogs.shown[0].text;
}

// An option that the chosen family disables is saved as 0 and cleared on the form, whatever the
// box held.
TEST_F(Profiles, ADisabledOptionIsSavedAsOff) {
  choose(1, 0);
  form.progUserID.checked = true;
  choose(2, 0);                    // PIC18J disables Program User ID
  // Checked again after the family change, so only the disabled state can explain the 0 that is
  // saved.
  form.progUserID.checked = true;  // whatever the box held
  save(prj);
  EXPECT_NE(readAll(prj).find("progUserId=0"), std::string::npos);
  EXPECT_FALSE(form.progUserID.checked);
}

// A profile holding only family and device takes the profile defaults, which differ from the
// settings file's: ProgCount 10, HalfDelay 15, matchDeviceID off, progMode 1. KonOld in a profile
// still sets the hidden flag.
TEST_F(Profiles, MissingKeysTakeTheProfileDefaults) {
  writeAll(prj, "[Progprofile]\r\nPICFamily=1\r\nDevice=2\r\nKonOld=1\r\n");
  load(prj);
  expectStates(form, {{"family.item", "PIC12F-16F"},
                      {"deviceList.index", "2"},
                      {"progMode.index", "1"},
                      {"ProgCount.value", "10"},
                      {"HalfDelay.value", "15"},
                      {"matchDeviceID.checked", "0"}});
  EXPECT_TRUE(form.Hidden.KonOld);
  EXPECT_EQ(form.HalfDelay.value, 15);
  // The loaded HalfDelay also reaches ReadProg.HalfPageDelay.
  EXPECT_EQ(form.ReadProg.HalfPageDelay, 15u);
}

// The profile's Device is stored as the position of the profile's own family. PIC18J gets 3 and
// shows PIC18F25J10, while the PIC18F position 5 chosen before stays as it was.
TEST_F(Profiles, TheDeviceBelongsToTheProfilesFamily) {
  choose(0, 5);
  writeAll(prj, "[Progprofile]\r\nPICFamily=2\r\nDevice=3\r\n");
  load(prj);
  EXPECT_EQ(form.DevicePosition[devices::kFamilyPic18J], 3);
  EXPECT_EQ(form.DevicePosition[devices::kFamilyPic18F], 5);
  EXPECT_EQ(form.deviceList.text, "PIC18F25J10");
}

// Unlike the settings file, a profile family past the list leaves no family selected (-1) and
// keeps the device list as it was.
TEST_F(Profiles, AFamilyBeyondTheListKeepsTheDeviceList) {
  choose(1, 4);
  const auto before = form.deviceList.items;
  writeAll(prj, "[Progprofile]\r\nPICFamily=99\r\nDevice=3\r\n");
  load(prj);
  EXPECT_EQ(form.family.itemIndex, -1);
  EXPECT_EQ(form.deviceList.items, before);
}

// A file that is not an ini file gives the profile defaults: PIC18F and a count of 10.
TEST_F(Profiles, NotAnIniFileGivesTheDefaults) {
  writeAll(prj, std::string("\x01\x02\xFF\xFE junk", 9));
  load(prj);
  expectStates(form, {{"family.item", "PIC18F"}, {"ProgCount.value", "10"}});
}

// The target path runs through a plain file, so the save fails. Exactly one dialog must appear,
// starting with the application error text and the target path, and the window stays visible.
TEST_F(Profiles, AWriteThatFailsEndsInTheApplicationErrorBox) {
  writeAll(f.dir.path() / "plain", "a file, not a folder");
  const std::filesystem::path target = f.dir.path() / "plain" / "job.prj";
  save(target);
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  // rfind starting at position 0 returns 0 only when the text begins with the given prefix.
  EXPECT_EQ(
      f.dialogs.shown[0].text.rfind("Application access Error -Cannot write " + target.string(), 0),
      0u)
      << f.dialogs.shown[0].text;
  EXPECT_TRUE(form.Visible);
}

// A nullopt answer leaves the file dialog without a path. Neither click then writes the file or
// shows a message, even though both handlers are called directly rather than through RunHandler.
TEST_F(Profiles, CancellingTheDialogDoesNothing) {
  f.dialogs.fileAnswers.push_back(std::nullopt);
  form.SaveProfileClick();
  f.dialogs.fileAnswers.push_back(std::nullopt);
  form.LoadProfileClick();
  EXPECT_FALSE(std::filesystem::exists(prj));
  EXPECT_TRUE(f.dialogs.shown.empty());
}

}  // namespace
}  // namespace slotex::testing
