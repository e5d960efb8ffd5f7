// Identification over a scripted link: every programmer type, every firmware and
// detection failure with its message, and the window effects.

#include <gtest/gtest.h>

#include "connection_harness.h"

namespace slotex::testing {
namespace {

using connection::EFirmwareUpdate;
using connection::EISPException;
using link::D2xxOp;

constexpr std::uint8_t J = 0x00;  // byte clocked in while a command goes out

// Builds the reply script for the sync. It starts with the four bytes of the programming-enable
// exchange, whose third byte must be 0x53. Then come three four-byte groups, each ending in one
// signature byte parsed from two hex digits: "1E9306" gives 0x1E, 0x93 and 0x06. A signature
// shorter than six digits makes substr or std::stoi throw.
Bytes sync(const std::string& signature) {
  Bytes b = {J, J, 0x53, J};
  for (int i = 0; i < 3; ++i)
    b.insert(
        b.end(),
        {J, J, J, static_cast<std::uint8_t>(std::stoi(signature.substr(2 * i, 2), nullptr, 16))});
  return b;
}

// Takes the left side by value, so a chain such as detect(...) + version(...) builds a new vector
// and leaves both helpers' results untouched.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reply to the 'D' command: the byte clocked in while 'D' goes out, then '*', then the two
// dataflash ID bytes m and d, then a zero. A '?' in place of '*' is the no-firmware case tested
// below.
Bytes detect(std::uint8_t m, std::uint8_t d) {
  return {J, '*', m, d, 0x00};
}
// Reply to the 'S' exchange, whose third byte s chooses the path. 0x2C leads to the binary page
// switch ('B'), while 0x01 and 0x2D go straight on to the version.
Bytes status(std::uint8_t s) {
  return {J, J, s, 0x00};
}
// Reply to 'V': '*', the firmware version byte v, then '!'.
Bytes version(std::uint8_t v) {
  return {J, '*', v, '!'};
}
// Rover reply with the revision as its third byte, followed by status 0x8D. Revision 13 gives
// "Version 3" and RoverIsV3, 12 gives "Version 2", and any other revision (7 below) gives "Version
// 1".
Bytes rover(std::uint8_t revision) {
  return Bytes{J, 0x00, revision, 0x00} + status(0x8D);
}

// One row per programmer type. type through maxPrograms are the values Identify must leave in
// h.info. events is the exact sequence of window changes the observer records. versionCode is the
// expected ProgrammerVersionCode. PrintTo makes gtest print only the name.
struct TypeCase {
  const char* name;
  std::string signature;
  Bytes replies;  // after the signature
  std::uint8_t type;
  std::uint32_t pageSize, slotSize, dataflashSize, maxPrograms;
  std::vector<std::string> events;
  // The test seeds ProgrammerVersionCode with 99. A row expecting 99 (Type1AnyVersion) therefore
  // shows that Identify leaves it unchanged for that type.
  std::uint32_t versionCode;
  friend void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }
};

// The "v5.0.0" is the ZIDUR default from the settings. ExpectedVersionsComeFromTheSettings shows
// it changing with ZIDUR.
const std::string kStanza = "caption Orvik USB Stanza Programmer v5.0.0";

// Signature and dataflash ID together select the type. With 1E9306, ID 1F23 or 1F24 gives type 0,
// FFFF gives 1, and 1F26 or 1F27 gives 2. With 1E9404, 1F27 gives 4 and 1F24 gives 5. 1E9516 gives
// 6 with either ID, and 1E9702 gives 3. The versions 226, 48, 130 and 96 are the settings
// defaults. In every row maxPrograms is dataflashSize / slotSize rounded down, e.g. 8388608 /
// 264192 = 31.
std::vector<TypeCase> typeCases() {
  return {
      {"Type0",
       "1E9306",
       detect(0x1F, 0x23) + version(226),
       0,
       264,
       270336,
       270336,
       1,
       {"Label22 hidden", "count controls shown", kStanza, "Label23 Version 1 Programmer"},
       0},
      {"Type0By24",
       "1E9306",
       detect(0x1F, 0x24) + version(226),
       0,
       264,
       270336,
       270336,
       1,
       {"Label22 hidden", "count controls shown", kStanza, "Label23 Version 1 Programmer"},
       0},
      {"Type1AnyVersion",
       "1E9306",
       detect(0xFF, 0xFF) + version(3),
       1,
       264,
       270336,
       270336,
       1,
       {"Label22 hidden", "count controls shown", kStanza},
       99},
      {"Type2",
       "1E9306",
       detect(0x1F, 0x26) + status(0x01) + version(226),
       2,
       512,
       262144,
       2097152,
       8,
       {"Label22 hidden", kStanza, "Label23 Version 1 Programmer"},
       0},
      {"Type2By27",
       "1E9306",
       detect(0x1F, 0x27) + status(0x2D) + version(226),
       2,
       512,
       262144,
       2097152,
       8,
       {"Label22 hidden", kStanza, "Label23 Version 1 Programmer"},
       0},
      {"Type3Revision13",
       "1E9702",
       detect(0x1F, 0x28) + rover(13) + version(130),
       3,
       256,
       264192,
       8388608,
       31,
       {"Label22 hidden", "Label22 Rover Programmer Version 3", "count controls hidden",
        "caption Orvik USB Rover Programmer v5.0.0", "Label23 Rover Programmer"},
       3},
      {"Type3Revision12",
       "1E9702",
       detect(0x1F, 0x38) + rover(12) + version(130),
       3,
       256,
       264192,
       8388608,
       31,
       {"Label22 hidden", "Label22 Rover Programmer Version 2", "count controls hidden",
        "caption Orvik USB Rover Programmer v5.0.0", "Label23 Rover Programmer"},
       3},
      {"Type3OtherRevision",
       "1E9702",
       detect(0x1F, 0x28) + rover(7) + version(130),
       3,
       256,
       264192,
       8388608,
       31,
       {"Label22 hidden", "Label22 Rover Programmer Version 1", "count controls hidden",
        "caption Orvik USB Rover Programmer v5.0.0", "Label23 Rover Programmer"},
       3},
      {"Type4",
       "1E9404",
       detect(0x1F, 0x27) + status(0x2D) + version(48),
       4,
       512,
       262144,
       2097152,
       8,
       {"Label22 hidden", kStanza, "Label23 Version 3 Programmer"},
       1},
      {"Type5",
       "1E9404",
       detect(0x1F, 0x24) + version(48),
       5,
       264,
       270336,
       270336,
       1,
       {"Label22 hidden", "count controls shown", kStanza, "Label23 Version 3 Programmer"},
       1},
      {"Type6NoFlashId",
       "1E9516",
       detect(0xFF, 0xFF) + version(96),
       6,
       264,
       270336,
       270336,
       1,
       {"Label22 hidden", "caption Orvik USB Minnow Programmer v5.0.0",
        "Label23 Version 3 Programmer"},
       32},
      {"Type6By23",
       "1E9516",
       detect(0x1F, 0x23) + version(96),
       6,
       264,
       270336,
       270336,
       1,
       {"Label22 hidden", "caption Orvik USB Minnow Programmer v5.0.0",
        "Label23 Version 3 Programmer"},
       32},
  };
}

// Every test drives prog through replies scripted on h.device. It then checks what lands in
// h.info, h.observer, h.dialogs and h.recording.
class Identify : public ::testing::Test {
 protected:
  Harness h;
  // Declared after h because members initialise in declaration order, so the reference binds to an
  // already constructed harness.
  connection::TReadProg& prog = h.prog;

  // Prefixes the sync so each test lists only the replies after it. Calls append to the device
  // script: SyncOnALaterAttemptAfterClockPulses scripts two failures first and then calls this.
  void script(const std::string& signature, const Bytes& replies) {
    h.device.script(sync(signature) + replies);
  }

  // Runs Identify and returns the message of the exception of type E it must raise.
  template <typename E>
  std::string failure() {
    // E is caught before std::exception because a handler for the base would otherwise take E too.
    // The empty string returned on a wrong exception makes the caller's message comparison fail as
    // well.
    try {
      prog.Identify();
    } catch (const E& e) {
      return e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "other exception: " << e.what();
      return {};
    }
    // Reached only when Identify returns normally.
    ADD_FAILURE() << "no exception";
    return {};
  }
};

class IdentifyType : public Identify, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(IdentifyType, SettlesTypeGeometryAndWindow) {
  const TypeCase& c = GetParam();
  // Seeded so that rows which expect no change (99) can be told apart from rows that expect a new
  // code.
  h.info.ProgrammerVersionCode = 99;
  script(c.signature, c.replies);
  prog.Identify();
  EXPECT_EQ(prog.Signature, c.signature);
  EXPECT_EQ(h.info.ProgrammerType, c.type);
  EXPECT_EQ(h.info.PageSize, c.pageSize);
  EXPECT_EQ(h.info.SlotSize, c.slotSize);
  EXPECT_EQ(h.info.DataflashSize, c.dataflashSize);
  EXPECT_EQ(h.info.MaxPrograms, c.maxPrograms);
  EXPECT_EQ(h.info.ProgrammerVersionCode, c.versionCode);
  EXPECT_EQ(h.observer.events, c.events);
  // Only the Rover type switches to binary page addressing.
  EXPECT_EQ(prog.BinaryPages, c.type == 3);
  EXPECT_TRUE(prog.LinkOpen);  // the caller closes it
  EXPECT_TRUE(h.dialogs.shown.empty());
  EXPECT_TRUE(h.device.replies.empty()) << "not every scripted reply was read";
}

// Each row's name becomes the test name suffix, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(AllTypes, IdentifyType, ::testing::ValuesIn(typeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two identifications on one fixture: the second must clear the flag the first set, not only set
// it.
TEST_F(Identify, RoverRevision13IsV3AndOthersAreNot) {
  script("1E9702", detect(0x1F, 0x28) + rover(13) + version(130));
  prog.Identify();
  EXPECT_TRUE(h.info.RoverIsV3);
  script("1E9702", detect(0x1F, 0x28) + rover(12) + version(130));
  prog.Identify();
  EXPECT_FALSE(h.info.RoverIsV3);
}

// Each command byte is followed by one 0xFF per reply byte it clocks in. 'D' has four after it,
// matching detect's four reply bytes after J. 'S' is followed by 0x00 and two 0xFF, 'B' by one and
// 'V' by three. The sequence also shows the order: 'D', 'S', 'B', then 'V'.
TEST_F(Identify, SendsTheFirmwareCommandsInOrder) {
  script("1E9404", detect(0x1F, 0x27) + status(0x2C) + Bytes{J, '!'} + version(48));
  prog.Identify();
  // the firmware commands: every 0x31 0x00 0x00 write after the last ISP instruction
  std::vector<std::uint8_t> sent;
  // Only four-byte frames starting 0x31 0 0 carry a single command byte in w[3]. The seven-byte
  // ISP instruction frames of the sync are not counted.
  for (auto& w : h.writes())
    if (w.size() == 4 && w[0] == 0x31 && w[1] == 0 && w[2] == 0) sent.push_back(w[3]);
  EXPECT_EQ(sent, (Bytes{'D', 0xFF, 0xFF, 0xFF, 0xFF, 'S', 0x00, 0xFF, 0xFF, 'B', 0xFF, 'V', 0xFF,
                         0xFF, 0xFF}));
}

// Status 0x2C with '!' accepted for 'B' shows one Information dialog. Identification still
// completes as type 4.
TEST_F(Identify, BinaryPageSwitchTellsTheUserToCyclePower) {
  script("1E9404", detect(0x1F, 0x27) + status(0x2C) + Bytes{J, '!'} + version(48));
  prog.Identify();
  ASSERT_EQ(h.dialogs.shown.size(), 1u);
  EXPECT_EQ(h.dialogs.shown[0].text, "Cycle Programmer power to Set Binary Mode");
  EXPECT_EQ(h.dialogs.shown[0].kind, ui::MessageKind::Information);
  EXPECT_EQ(h.info.ProgrammerType, 4);
}

// A '?' answering 'B' stops identification before any 'V', so no version reply is scripted.
// ProgrammerType is reset to 255.
TEST_F(Identify, RefusedBinaryPageSwitch) {
  script("1E9306", detect(0x1F, 0x26) + status(0x2C) + Bytes{J, '?'});
  EXPECT_EQ(failure<EISPException>(), "Unable to change to Binary Mode");
  EXPECT_EQ(h.info.ProgrammerType, 255);
}

// ProgrammerType starts at 4 to show that the failure resets it to 255. The count takes seven-byte
// frames carrying 0xAC 0x53 at w[3] and w[4], the programming-enable instruction. Identify gives
// up after 34 of them.
TEST_F(Identify, SyncThatNeverComes) {
  h.device.replies.clear();  // every reply byte 0xFF
  h.info.ProgrammerType = 4;
  EXPECT_EQ(failure<EISPException>(), "Programmer not Detected");
  EXPECT_EQ(h.info.ProgrammerType, 255);
  std::size_t enables = 0;
  for (auto& w : h.writes())
    if (w.size() == 7 && w[3] == 0xAC && w[4] == 0x53) ++enables;
  EXPECT_EQ(enables, 34u);
  EXPECT_FALSE(prog.DongleFound());
}

// Each four-byte group answers one enable attempt with 0x00 where 0x53 is expected.
TEST_F(Identify, SyncOnALaterAttemptAfterClockPulses) {
  h.device.script({J, J, 0x00, J, J, J, 0x00, J});  // two failed attempts
  script("1E9306", detect(0x1F, 0x23) + version(226));
  prog.Identify();
  EXPECT_EQ(h.info.ProgrammerType, 0);
  std::size_t pulses = 0;
  for (auto& w : h.writes())
    if (w == Bytes{0x86, 0x01, 0x00, 0x81}) ++pulses;
  EXPECT_EQ(pulses, 4u);  // high and low after each failed attempt
}

// A '?' straight after 'D' throws at once. Type 0 is still set from the signature, FirmwareCode
// becomes 1, and the link is opened only once, unlike the silent case below.
TEST_F(Identify, NoFirmwareReplyAsksForAnUpdateAtOnce) {
  script("1E9306", Bytes{J, '?'});
  EXPECT_EQ(failure<EFirmwareUpdate>(), "Programmer Needs Firmware update");
  EXPECT_EQ(h.info.ProgrammerType, 0);
  EXPECT_EQ(h.info.FirmwareCode, 1);
  EXPECT_EQ(h.recording.count(D2xxOp::OpenBySerialNumber), 1u);  // no second attempt
}

// update chooses which exception is expected. type and code are the ProgrammerType and
// FirmwareCode left behind.
struct SilentCase {
  const char* name;
  std::string signature;
  bool update;
  std::string message;
  std::uint8_t type, code;
  friend void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }
};

class SilentFirmware : public Identify, public ::testing::WithParamInterface<SilentCase> {};

// Two 'D' exchanges each answered 0x00 instead of '*'. The link is opened twice, with a sleep of
// 500 before the second 'D'. Only the 1E9404 signature ends in EFirmwareUpdate; the others raise
// EISPException with their own message.
TEST_P(SilentFirmware, DecidesBySignatureAfterTwoAttempts) {
  const SilentCase& c = GetParam();
  script(c.signature, Bytes{J, 0x00, J, 0x00});
  std::string message = c.update ? failure<EFirmwareUpdate>() : failure<EISPException>();
  EXPECT_EQ(message, c.message);
  EXPECT_EQ(h.info.ProgrammerType, c.type);
  EXPECT_EQ(h.info.FirmwareCode, c.code);
  EXPECT_EQ(h.recording.count(D2xxOp::OpenBySerialNumber), 2u);
  EXPECT_EQ(h.clock.sleeps.back(), 500u);  // settle time before the second 'D'
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, SilentFirmware,
    ::testing::Values(
        SilentCase{"V3", "1E9404", true,
                   "Programmer Firmware is wrong for V3 programmer, doing update", 5, 0},
        SilentCase{"V1", "1E9306", false,
                   "Low Battery\r\rOr maybe Programmer Firmware is wrong for V1 programmer", 0, 1},
        SilentCase{"Minnow", "1E9516", false,
                   "Programmer Firmware is wrong for V3 Minnow or Low Battery", 6, 3},
        SilentCase{"Other", "1E9702", false,
                   "Rover Programmer Needs Firmware update or Flat battery", 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The first 'D' gets 0x00 and the retry gets a proper reply, so identification completes as type 0
// without an exception.
TEST_F(Identify, SecondAttemptCanFindTheFirmware) {
  script("1E9306", Bytes{J, 0x00} + detect(0x1F, 0x23) + version(226));
  prog.Identify();
  EXPECT_EQ(h.info.ProgrammerType, 0);
}

// The message ends with m and d as four upper-case hex digits, here 1F2A.
TEST_F(Identify, UnknownDataflashId) {
  script("1E9306", detect(0x1F, 0x2A));
  EXPECT_EQ(failure<EISPException>(),
            "Programmer Not Recognised. Please unplug USB dongle, power down programmer and try "
            "again \rIf problem persists, check battery voltage\r Dataflash ID wrong 1F2A");
  EXPECT_EQ(h.info.ProgrammerType, 255);
}

// '?' where version's '*' belongs.
TEST_F(Identify, VersionWithoutStar) {
  script("1E9306", detect(0x1F, 0x23) + Bytes{J, '?', 0, 0});
  EXPECT_EQ(failure<EISPException>(), "Cannot read software version");
}

// A version byte of 0xFF is still stored in FirmwareCode before the exception. The message keeps
// its trailing space.
TEST_F(Identify, VersionFF) {
  script("1E9306", detect(0x1F, 0x23) + version(0xFF));
  EXPECT_EQ(failure<EISPException>(), "Programmer Not Responding. ");
  EXPECT_EQ(h.info.FirmwareCode, 0xFF);
}

struct MismatchCase {
  const char* name;
  std::string signature;
  Bytes replies;
  std::uint8_t type;
  friend void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }
};

class VersionMismatch : public Identify, public ::testing::WithParamInterface<MismatchCase> {};

// Version 0x41 matches none of the defaults (226, 48, 96), so every listed type asks for the
// update, records 0x41 as FirmwareCode and shows no dialog. Type 1 has no expected version and
// type 3 has its own tests below.
TEST_P(VersionMismatch, AsksForTheUpdate) {
  script(GetParam().signature, GetParam().replies);
  EXPECT_EQ(failure<EFirmwareUpdate>(), "Programmer Needs Firmware update\rPress OK to Update");
  EXPECT_EQ(h.info.ProgrammerType, GetParam().type);
  EXPECT_EQ(h.info.FirmwareCode, 0x41);
  EXPECT_TRUE(h.dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, VersionMismatch,
    ::testing::Values(
        MismatchCase{"Type0", "1E9306", detect(0x1F, 0x23) + version(0x41), 0},
        MismatchCase{"Type2", "1E9306", detect(0x1F, 0x26) + status(1) + version(0x41), 2},
        MismatchCase{"Type4", "1E9404", detect(0x1F, 0x27) + status(1) + version(0x41), 4},
        MismatchCase{"Type5", "1E9404", detect(0x1F, 0x24) + version(0x41), 5},
        MismatchCase{"Type6", "1E9516", detect(0xFF, 0xFF) + version(0x41), 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Rover version 148 shows an Error dialog and sets EraseAfterUpdate before the update exception.
TEST_F(Identify, OldRoverFirmwareWarnsThatTheUnitMustBeErased) {
  script("1E9702", detect(0x1F, 0x28) + rover(13) + version(148));
  EXPECT_EQ(failure<EFirmwareUpdate>(), "Programmer Needs Firmware update\rPress OK to Update");
  ASSERT_EQ(h.dialogs.shown.size(), 1u);
  EXPECT_EQ(h.dialogs.shown[0].kind, ui::MessageKind::Error);
  EXPECT_EQ(h.dialogs.shown[0].text,
            "New Firmware version\rYou MUST erase programmer using Erase button once firmware "
            "update is complete\rProgram list will be wrong unless programmer is reloaded");
  EXPECT_TRUE(prog.EraseAfterUpdate);
}

// EraseAfterUpdate is preset to show that Identify assigns it false, not only ever sets it.
TEST_F(Identify, NewerRoverFirmwareAsksWithoutTheEraseWarning) {
  prog.EraseAfterUpdate = true;
  script("1E9702", detect(0x1F, 0x28) + rover(13) + version(150));
  EXPECT_EQ(failure<EFirmwareUpdate>(), "Programmer Needs Firmware update\rPress OK to Update");
  EXPECT_TRUE(h.dialogs.shown.empty());
  EXPECT_FALSE(prog.EraseAfterUpdate);
}

// The erase warning is for Rover firmware below version 149: the boundary on both sides.
struct RoverVersionCase {
  std::uint8_t version;
  bool warns;
};
class RoverVersionBoundary : public Identify,
                             public ::testing::WithParamInterface<RoverVersionCase> {};

// 148 warns, while 149 and 150 do not, so the comparison is strictly below 149.
TEST_P(RoverVersionBoundary, WarnsToEraseOnlyBelow149) {
  const RoverVersionCase& c = GetParam();
  script("1E9702", detect(0x1F, 0x28) + rover(13) + version(c.version));
  EXPECT_EQ(failure<EFirmwareUpdate>(), "Programmer Needs Firmware update\rPress OK to Update");
  EXPECT_EQ(prog.EraseAfterUpdate, c.warns);
  if (c.warns) {
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text,
              "New Firmware version\rYou MUST erase programmer using Erase button once "
              "firmware update is complete\rProgram list will be wrong unless programmer is "
              "reloaded");
  } else {
    EXPECT_TRUE(h.dialogs.shown.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, RoverVersionBoundary,
                         ::testing::Values(RoverVersionCase{148, true},
                                           RoverVersionCase{149, false},
                                           RoverVersionCase{150, false}),
                         [](const auto& info) { return std::to_string(info.param.version); });

// With SVERZEL raised to 0x41, the same version that fails in VersionMismatch is accepted for type
// 0. events[2] is the caption, the third event of a type 0 run. The settings path is
// program/progsetting.ini under the harness folder.
TEST_F(Identify, ExpectedVersionsComeFromTheSettings) {
  h.settings.values.SVERZEL = 0x41;
  h.settings.values.ZIDUR = "6.1.2";
  script("1E9306", detect(0x1F, 0x23) + version(0x41));
  prog.Identify();
  EXPECT_EQ(h.observer.events[2], "caption Orvik USB Stanza Programmer v6.1.2");
  EXPECT_EQ(h.settings.paths.back(), (h.folders.path() / "program" / "progsetting.ini").string());
}

// A missing file shows one dialog and falls back to the defaults, so version 226 is accepted and
// type 0 is set.
TEST_F(Identify, MissingSettingsFileIsReportedAndDefaultsApply) {
  h.settings.present = false;
  script("1E9306", detect(0x1F, 0x23) + version(226));
  prog.Identify();
  ASSERT_EQ(h.dialogs.shown.size(), 1u);
  const std::string& text = h.dialogs.shown[0].text;
  // rfind with start position 0 can only match at the beginning, so a result of 0 is a starts-with
  // check.
  EXPECT_EQ(text.rfind("Cannot find settings files in\r" + (h.folders.path() / "program").string() +
                           "\rInstaller gives location of setting files folder on first page\r",
                       0),
            0u)
      << text;
  EXPECT_EQ(h.info.ProgrammerType, 0);
}

// A file that exists but cannot be read is fatal and names the full path.
TEST_F(Identify, UnreadableSettingsFile) {
  h.settings.unreadable = true;
  script("1E9306", detect(0x1F, 0x23) + version(226));
  EXPECT_EQ(failure<EISPException>(),
            "Error Opening Settings File\r" +
                (h.folders.path() / "program" / "progsetting.ini").string());
}

// The forced update throws before any D2XX call and leaves only the switch reset in the observer's
// events.
TEST_F(Identify, ForceUpdateSwitchAsksForTheUpdateWithoutTouchingTheLink) {
  h.observer.forceUpdate = true;
  EXPECT_EQ(failure<EFirmwareUpdate>(), "Programmer Firmware update Requested");
  EXPECT_EQ(h.observer.events, (std::vector<std::string>{"force update off"}));
  EXPECT_TRUE(h.recording.calls().empty());
}

// With LinkOpen preset, the fifth recorded call is FT_Close, right after a device listing.
TEST_F(Identify, AnOpenLinkIsClosedFirst) {
  prog.LinkOpen = true;
  script("1E9306", detect(0x1F, 0x23) + version(226));
  prog.Identify();
  EXPECT_EQ(h.recording.calls()[3].name(), "FT_ListDevices");
  EXPECT_EQ(h.recording.calls()[4].name(), "FT_Close");
}

}  // namespace
}  // namespace slotex::testing
