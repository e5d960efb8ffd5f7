// Program start and the Read flow against the emulated programmer: what each programmer
// type shows, the boxes of a failed detection and their three answers, demonstration mode,
// and the firmware update offer.

#include <gtest/gtest.h>

#include "loader_fixture.h"

namespace slotex::testing {
namespace {

using ui::Answer;
using ui::Buttons;

struct StartRow {
  int type;
  const char* caption;
  const char* label9;
  std::vector<std::string> families;
  const char* newCaption;
};

class StartUp : public ::testing::TestWithParam<StartRow> {};

// Each row starts a blank unit of its type with the firmware the installation expects and a
// current dongle identity, so start must succeed without raising any box. The checks cover the
// whole main window as a technician first sees it.
TEST_P(StartUp, ReadsTheUnitAndShowsTheWindow) {
  const StartRow& row = GetParam();
  LoaderFixture f(row.type);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  EXPECT_TRUE(form.Visible);
  EXPECT_FALSE(f.loader.Splash.Visible);
  EXPECT_EQ(f.loader.ApplicationTitle, "PIC Programmer USB Loader");
  EXPECT_EQ(form.Caption, row.caption);
  EXPECT_EQ(form.Label9.text, row.label9);
  EXPECT_EQ(form.family.items, row.families);
  EXPECT_EQ(form.NewButton.text, row.newCaption);
  EXPECT_EQ(form.ReadType, row.type);
  EXPECT_FALSE(form.DemoMode);
  // The read during start leaves the programmer link closed again afterwards.
  EXPECT_FALSE(form.ReadProg.LinkOpen);
  // Without a setting.ini: the first family, its first device, high-voltage mode.
  EXPECT_EQ(form.family.itemIndex, 0);
  // PIC18F1220 is the first device of the first family, PIC18F.
  EXPECT_EQ(form.deviceList.text, "PIC18F1220");
  EXPECT_EQ(form.progMode.itemIndex, 1);
  // Google Test evaluates a streamed message only when the check fails, so shown[0] is read only
  // when at least one box was raised.
  EXPECT_TRUE(f.dialogs.shown.empty()) << f.dialogs.shown[0].text;
}

// The basic list has four families. Type 1 lacks "PIC18 K ", and types 4 and 5 add PIC24F and
// dsPIC30 after the basic four.
const std::vector<std::string> kBasic{"PIC18F", "PIC12F-16F", "PIC18J", "PIC18 K "};
const std::vector<std::string> kSixteenBit{"PIC18F",   "PIC12F-16F", "PIC18J",
                                           "PIC18 K ", "PIC24F",     "dsPIC30"};

// Types 2, 3 and 4 report an empty unit with "Empty, Use New Button" and a New button, while types
// 0, 1, 5 and 6 show "Empty" and Load. Each test is named after its type, for example "Type3".
INSTANTIATE_TEST_SUITE_P(
    EveryType, StartUp,
    ::testing::Values(
        StartRow{0, "Orvik USB Stanza Programmer Loader v5.0.0", "Empty", kBasic, "Load"},
        StartRow{1,
                 "Orvik USB Stanza Programmer Loader v5.0.0",
                 "Empty",
                 {"PIC18F", "PIC12F-16F", "PIC18J"},
                 "Load"},
        StartRow{2, "Orvik USB Stanza Programmer Loader v5.0.0", "Empty, Use New Button", kBasic,
                 "New"},
        StartRow{3, "Orvik USB Rover Programmer Loader v5.0.0", "Empty, Use New Button", kBasic,
                 "New"},
        StartRow{4, "Orvik USB V3 Stanza Programmer Loader v5.0.0", "Empty, Use New Button",
                 kSixteenBit, "New"},
        StartRow{5, "Orvik USB V3 Stanza Programmer Loader v5.0.0", "Empty", kSixteenBit, "Load"},
        StartRow{6, "Orvik USB Minnow Programmer Loader v5.0.0", "Empty", kBasic, "Load"}),
    [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// --- a detection that fails ---

constexpr const char* kNotDetected = "Programmer not Detected";

// The dongle answers but the emulated programmer behind it is absent, so identification fails with
// the not-detected box.
sim::DongleOptions withoutProgrammer() {
  sim::DongleOptions o;
  o.programmerConnected = false;
  return o;
}

// Abort on the single error box makes Start return false, asks the form to close, closes it and
// leaves the link shut. No setting.ini is written to the data folder.
TEST(ReadFailure, AbortClosesTheLoaderWithoutWritingSettings) {
  LoaderFixture f(3, withoutProgrammer());
  f.dialogs.answer(Answer::Abort);
  EXPECT_FALSE(f.start());
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  const ui::Message& box = f.dialogs.shown[0];
  EXPECT_EQ(box.text, kNotDetected);
  EXPECT_EQ(box.kind, ui::MessageKind::Error);
  EXPECT_EQ(box.buttons, Buttons::AbortRetryIgnore);
  EXPECT_EQ(box.defaultButton, Answer::Retry);
  EXPECT_TRUE(f.form().CloseRequested);
  EXPECT_TRUE(f.form().Closed);
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
  EXPECT_FALSE(std::filesystem::exists(f.settingsFile()));
}

// Each Retry runs identification again and raises the same box, so three scripted answers give
// three identical texts. The third answer, Abort, ends the start.
TEST(ReadFailure, RetryIdentifiesAgain) {
  LoaderFixture f(2, withoutProgrammer());
  f.dialogs.answer(Answer::Retry).answer(Answer::Retry).answer(Answer::Abort);
  EXPECT_FALSE(f.start());
  EXPECT_EQ(f.dialogs.texts(), (std::vector<std::string>(3, kNotDetected)));
}

// With the dongle unplugged, the loader first asks whether a dongle is connected, and No leads to
// "No USB devices found!". The hook replugs the dongle whenever a box with Abort, Retry and Ignore
// buttons comes up. The Retry that follows then reads the type 2 unit and the start succeeds.
TEST(ReadFailure, RetryReadsTheProgrammerOnceTheDongleIsPluggedIn) {
  LoaderFixture f(2);
  f.dongle.unplug();
  f.dialogs.answer(Answer::No).answer(Answer::Retry);
  // The person plugs the dongle in while the error box is up.
  f.dialogs.onShow = [&f](const ui::Message& m) {
    // The hook runs inside show before the scripted answer is returned, so the dongle is back
    // before the loader acts on Retry.
    if (m.buttons == Buttons::AbortRetryIgnore) f.dongle.replug();
  };
  EXPECT_TRUE(f.start());
  EXPECT_EQ(f.dialogs.texts(), (std::vector<std::string>{"Do you have a USB Dongle Connected?",
                                                         "No USB devices found!"}));
  EXPECT_EQ(f.form().Label9.text, "Empty, Use New Button");
  EXPECT_EQ(f.form().ReadType, 2);
}

// With command-line parameters, Ignore on the first box does not end the start. A second
// not-detected box follows, offering only Abort and Retry with Retry as default, and Abort then
// makes Start return false.
TEST(ReadFailure, InCommandLineModeAsksOnceMoreWithAbortAndRetry) {
  LoaderFixture f(0, withoutProgrammer());
  f.context.parameters = {"/L", "unit.prg"};
  f.dialogs.answer(Answer::Ignore).answer(Answer::Abort);
  EXPECT_FALSE(f.start());
  ASSERT_EQ(f.dialogs.shown.size(), 2u);
  EXPECT_EQ(f.dialogs.shown[1].text, kNotDetected);
  EXPECT_EQ(f.dialogs.shown[1].buttons, Buttons::AbortRetry);
  EXPECT_EQ(f.dialogs.shown[1].defaultButton, Answer::Retry);
}

// Confirming the dongle leads to the driver roll-back message, and the loader then tries to open
// the guide. A scripted open result of 2 makes that fail, which raises "Can not find guide" with
// the full guide path, and the start fails.
TEST(ReadFailure, ConfirmedDongleThatIsNotListedOpensTheDriverGuide) {
  sim::DongleOptions o;
  o.driverServesLegacyPid = false;  // an old dongle under a new driver: not listed
  LoaderFixture f(sim::blankUnit(2, expectedVersion(2)), o);
  f.dialogs.answer(Answer::Yes);  // "Do you have a USB Dongle Connected?"
  f.dialogs.openDocumentResult = 2;
  EXPECT_FALSE(f.start());
  const std::string guide = (f.programFolder() / "docs" / "RollBackDriverGuide.pdf").string();
  EXPECT_EQ(f.dialogs.texts(),
            (std::vector<std::string>{
                "Do you have a USB Dongle Connected?",
                "Your USB Vidave2 will not work with the latest FTDI USB driver Windows has "
                "installed\r\rYou need to roll back the driver so we can update the dongle to "
                "work with all FTDI USB drivers.\r\rPlease click OK to launch guide to rolling "
                "back USB driver and close loader software.",
                "Can not find guide\r" + guide + "\r\r"}));
  // The guide under the program folder's docs is requested exactly once, even though opening it
  // fails.
  EXPECT_EQ(f.dialogs.openedDocuments, std::vector<std::filesystem::path>{guide});
}

// --- demonstration mode ---

struct DemoRow {
  // Each row holds the two indexes picked in the type dialog, the programmer type they map to,
  // Label19's left position and the expected window caption.
  int progs, version;
  int type;
  int label19Left;
  const char* caption;
};

class DemoMode : public ::testing::TestWithParam<DemoRow> {};

// Ignore on the not-detected box shows the type dialog once through showModal, and the hook sets
// the row's choices there. The form then runs in demonstration mode with the mapped type, the demo
// label, a one-row grid and PIC18F selected. The not-detected box is the only box raised.
TEST_P(DemoMode, IgnoreGoesOnWithTheChosenType) {
  const DemoRow& row = GetParam();
  LoaderFixture f(0, withoutProgrammer());
  f.dialogs.answer(Answer::Ignore);
  int shown = 0;
  f.context.showModal = [&](ui::Window& w) {
    // An ASSERT inside the lambda only leaves the lambda, but it still fails the test if any other
    // window is shown modally.
    ASSERT_EQ(&w, &f.loader.ProgrammerTypeForm);
    ++shown;
    f.loader.ProgrammerTypeForm.Progs.itemIndex = row.progs;
    f.loader.ProgrammerTypeForm.progVersion.itemIndex = row.version;
  };
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(form.DemoMode);
  EXPECT_EQ(f.info.ProgrammerType, row.type);
  EXPECT_EQ(form.Label9.text, "Demo Mode - No Programmer");
  EXPECT_EQ(form.Label19.left, row.label19Left);
  EXPECT_EQ(form.Caption, row.caption);
  EXPECT_EQ(form.StringGrid1.rowCount(), 1);
  EXPECT_EQ(form.family.selectedItem(), "PIC18F");
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{kNotDetected});
}

// Progs 0 maps to types 0 or 5, and Progs 1 to types 2 or 4, depending on the version index. Progs
// 2 with version 1 maps to type 3, and Progs 3 to type 6. Label19 sits at 346 for types 2, 3 and 4
// and at 555 otherwise.
INSTANTIATE_TEST_SUITE_P(
    EveryChoice, DemoMode,
    ::testing::Values(DemoRow{0, 0, 0, 555, "Orvik USB Stanza Programmer Loader v5.0.0"},
                      DemoRow{0, 1, 5, 555, "Orvik USB V3 Stanza Programmer Loader v5.0.0"},
                      DemoRow{1, 0, 2, 346, "Orvik USB Stanza Programmer Loader v5.0.0"},
                      DemoRow{1, 1, 4, 346, "Orvik USB V3 Stanza Programmer Loader v5.0.0"},
                      DemoRow{2, 1, 3, 346, "Orvik USB Rover Programmer Loader v5.0.0"},
                      DemoRow{3, 0, 6, 555, "Orvik USB Minnow Programmer Loader v5.0.0"}),
    [](const auto& info) {
      // The names read, for example, "Progs1Version0".
      return "Progs" + std::to_string(info.param.progs) + "Version" +
             std::to_string(info.param.version);
    });

// --- the firmware update offer ---

struct QuestionRow {
  // Each row holds the firmware code and type set on a default ProgrammerInfo, the signature
  // string passed in, and the exact question text.
  std::uint8_t firmwareCode;
  std::uint8_t type;
  const char* signature;
  const char* question;
};

class UpdateQuestion : public ::testing::TestWithParam<QuestionRow> {};

// UpdateQuestion is static and built only from info and signature. In the rows, codes 0 to 3 give
// "Wrong Firmware" or "No Firmware" wording with "Unknown Firmware" loaded. Any other code is
// printed as "$" plus two hex digits, for example 0x2F as "$2F".
TEST_P(UpdateQuestion, NamesTheProgrammerAndBothVersions) {
  const QuestionRow& row = GetParam();
  connection::ProgrammerInfo info;  // the installation's default versions
  info.FirmwareCode = row.firmwareCode;
  info.ProgrammerType = row.type;
  EXPECT_EQ(ui::TMainForm::UpdateQuestion(info, row.signature), row.question);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFirmwareCode, UpdateQuestion,
    ::testing::Values(
        QuestionRow{0, 5, "1E9404",
                    "Programmer Type: V3 Programmer Loaded with Wrong Firmware\r\rNew Firmware "
                    "Version: $30\rFirmware Loaded: Unknown Firmware\rClick Cancel to Exit or OK "
                    "to do Update"},
        QuestionRow{0, 3, "1E9702",
                    "Programmer Type: V3 Programmer Loaded with Wrong Firmware\r\rNew Firmware "
                    "Version: $82\rFirmware Loaded: Unknown Firmware\rClick Cancel to Exit or OK "
                    "to do Update"},
        QuestionRow{1, 0, "1E9306",
                    "Programmer Type: V1 Programmer with Wrong Firmware\r\rNew Firmware Version: "
                    "$E2\rFirmware Loaded: Unknown Firmware\rClick Cancel to Exit or OK to do "
                    "Update"},
        QuestionRow{2, 3, "1E9702",
                    "Programmer Type: Rover Programmer with No Firmware\r\rNew Firmware Version: "
                    "$82\rFirmware Loaded: Unknown Firmware\rClick Cancel to Exit or OK to do "
                    "Update"},
        QuestionRow{3, 6, "1E9516",
                    "Programmer Type: Minnow Programmer with No Firmware\r\rNew Firmware "
                    "Version: $60\rFirmware Loaded: Unknown Firmware\rClick Cancel to Exit or OK "
                    "to do Update"},
        QuestionRow{0x2F, 4, "1E9404",
                    "Programmer Type: V3 PIC Programmer\r\rNew Firmware Version: $30\rFirmware "
                    "Loaded: $2F\rClick Cancel to Exit or OK to do Update"},
        QuestionRow{0x81, 3, "1E9702",
                    "Programmer Type: Rover Programmer\r\rNew Firmware Version: $82\rFirmware "
                    "Loaded: $81\rClick Cancel to Exit or OK to do Update"},
        QuestionRow{0x5F, 6, "1E9516",
                    "Programmer Type: V3 Minnow Programmer\r\rNew Firmware Version: $60\rFirmware "
                    "Loaded: $5F\rClick Cancel to Exit or OK to do Update"},
        QuestionRow{0xE1, 2, "1E9306",
                    "Programmer Type: V1 PIC Programmer\r\rNew Firmware Version: $E2\rFirmware "
                    "Loaded: $E1\rClick Cancel to Exit or OK to do Update"}),
    [](const auto& info) {
      // std::to_string promotes the uint8_t to int, so 0x2F appears as "Code47Type4".
      return "Code" + std::to_string(info.param.firmwareCode) + "Type" +
             std::to_string(info.param.type);
    });

// A type 4 unit with firmware 0x2F on a current dongle gets the update offer as its only box.
// Cancel ends the start and asks the form to close.
TEST(FirmwareUpdateOffer, CancelClosesTheLoader) {
  LoaderFixture f(LoaderFixture::currentDongle(sim::blankUnit(4, 0x2F)));
  f.dialogs.answer(Answer::Cancel);
  EXPECT_FALSE(f.start());
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].buttons, Buttons::OkCancel);
  EXPECT_EQ(f.dialogs.shown[0].defaultButton, Answer::Ok);
  EXPECT_EQ(f.dialogs.shown[0].text,
            "Programmer Type: V3 PIC Programmer\r\rNew Firmware Version: $30\rFirmware Loaded: "
            "$2F\rClick Cancel to Exit or OK to do Update");
  EXPECT_TRUE(f.form().CloseRequested);
}

// OK runs the update on the emulated unit and then reads the programmer again. The update window
// is hidden afterwards but keeps its last message.
TEST(FirmwareUpdateOffer, OkUpdatesTheProgrammerAndReadsItAgain) {
  LoaderFixture f(LoaderFixture::currentDongle(sim::blankUnit(4, 0x2F)));
  f.dialogs.answer(Answer::Ok);
  ASSERT_TRUE(f.start()) << ::testing::PrintToString(f.dialogs.texts());
  // 48 is 0x30, the "$30" the offer named for a type 4 unit.
  EXPECT_EQ(f.dongle.unit().firmwareVersion(), 48);
  EXPECT_EQ(f.info.FirmwareCode, 48);
  EXPECT_EQ(f.form().Label9.text, "Empty, Use New Button");
  EXPECT_EQ(f.form().UpdateForm.messageLabel.text, "Now reading Programmer");
  EXPECT_FALSE(f.form().UpdateForm.Visible);
}

// After a normal type 4 start, the shortcut reveals the force switch and Button4Click switches it
// on. With the type then unknown, Read shows the type dialog before any box. Choosing Rover makes
// the type and version code 3, and the question offers Rover firmware $82 against the loaded $30.
TEST(FirmwareUpdateOffer, BeforeAnyTypeIsKnownAsksForTheTypeFirst) {
  LoaderFixture f(4);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  // The force switch, revealed by its shortcut and switched on.
  EXPECT_TRUE(form.ApplicationEvents1ShortCut({true, true, "F1"}));
  form.Button4Click();
  f.info.ProgrammerType = connection::kTypeUnknown;  // as a failed detection leaves it
  bool asked = false;
  f.context.showModal = [&](ui::Window&) {
    asked = true;
    EXPECT_TRUE(f.dialogs.shown.empty()) << "the type comes before the question";
    f.loader.ProgrammerTypeForm.Progs.itemIndex = ui::TProgrammerTypeForm::kRover;
  };
  f.dialogs.answer(Answer::Cancel);
  form.ReadProgButtonClick();
  EXPECT_TRUE(asked);
  EXPECT_EQ(f.info.ProgrammerType, 3);
  EXPECT_EQ(f.info.ProgrammerVersionCode, 3u);
  EXPECT_EQ(form.Button4.text, "Force Update Off");
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].text,
            "Programmer Type: Rover Programmer\r\rNew Firmware Version: $82\rFirmware Loaded: "
            "$30\rClick Cancel to Exit or OK to do Update");
}

// --- the small windows ---

TEST(Splash, ShowsItsTextsWhileTheReadRuns) {
  // The hook records the splash state while a box is up, proving the splash shows during the read.
  // Once Start returns false the splash is hidden again, keeping its caption and texts.
  LoaderFixture f(2);
  bool splashSeen = false;
  f.dialogs.onShow = [&](const ui::Message&) { splashSeen = f.loader.Splash.Visible; };
  f.dongle.unplug();
  f.dialogs.answer(Answer::No).answer(Answer::Abort);
  EXPECT_FALSE(f.start());
  EXPECT_TRUE(splashSeen);
  EXPECT_FALSE(f.loader.Splash.Visible);
  EXPECT_EQ(f.loader.Splash.Caption, "Programmer Loader");
  EXPECT_EQ(f.loader.Splash.Panel1.text, "Reading Programmer... Please Wait");
  EXPECT_EQ(f.loader.Splash.Label1.text, "Orvik Programmer Loader");
}

TEST(ProgrammerTypeForm, TheMinnowHasNoVersionChoice) {
  ui::TProgrammerTypeForm form;
  EXPECT_EQ(form.Caption, "Select Programmer Type");
  EXPECT_EQ(form.Progs.itemIndex, 0);
  EXPECT_EQ(form.progVersion.itemIndex, 0);
  // The order 3, 1, 3, 0, 2 checks that the version choice is disabled only for index 3 and
  // enabled again when another programmer is picked.
  for (int choice : {3, 1, 3, 0, 2}) {
    form.Progs.itemIndex = choice;
    form.ProgsClick();
    EXPECT_EQ(form.progVersion.enabled, choice != 3) << choice;
  }
  // In demonstration mode the rule does not run when the dialog is shown.
  form.Progs.itemIndex = 3;
  form.progVersion.enabled = true;
  // FormShow(true) leaves the enabled state as it was, while FormShow(false) applies the Minnow
  // rule and disables the choice.
  form.FormShow(true);
  EXPECT_TRUE(form.progVersion.enabled);
  form.FormShow(false);
  EXPECT_FALSE(form.progVersion.enabled);
}

}  // namespace
}  // namespace slotex::testing
