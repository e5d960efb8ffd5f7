// The firmware update end to end against the emulated programmer: every controller is
// rewritten from a packed firmware file and identifies with the new version afterwards;
// every failure leaves the unit safe (untouched before the erase, erased after it) with
// the update's message, and the emulator never sees a wait that was too short.

#include "maintenance/firmware_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "maintenance/controllers.h"
#include "maintenance/firmware_file.h"
#include "update_bench.h"

namespace slotex::testing {
namespace {

// The last status, and the dialog text after "Firmware Update Problem\r", once a failure happens
// after the flash was erased; the verification and unplug tests compare against it.
constexpr const char* kUpdateFailedText =
    "Firmware Update failed - try again or contact Orvik Support";

using connection::EFirmwareUpdate;
using maintenance::UpdateOutcome;

// Keeps every status and progress report of the update window in order. onStatus runs after the
// text is stored, inside the update's own call, so a test can inject a fault at the moment a given
// step is announced.
class RecordingView : public maintenance::UpdateView {
 public:
  std::vector<std::string> statuses;
  std::vector<std::pair<int, int>> progress;
  std::function<void(const std::string&)> onStatus;

  void ShowStatus(const std::string& text) override {
    statuses.push_back(text);
    if (onStatus) onStatus(text);
  }
  void ShowProgress(int position, int maximum) override {
    progress.emplace_back(position, maximum);
  }
};

// The exact status sequence of a successful run; the second entry joins the opening step and the
// new version, as HexVersionText renders it, with a carriage return.
const std::vector<std::string> kSuccessSteps(const std::string& version) {
  return {"Programming... New Configuration File",
          "Updating programmer... Opening Hardware\rNew Firmware version is 0x" + version,
          "Updating programmer... Erasing Firmware File",
          "Updating programmer... Programming Fuses",
          "Updating programmer... Programming Firmware File",
          "Updating programmer... Verifying Firmware File",
          "Updating programmer... Programming Lockbits",
          "Updating programmer... Closing Hardware",
          "Programmer Update... Completed!",
          "Now reading Programmer"};
}

// Members are built in declaration order, so emu must stay declared before conn, which is built
// from emu.parts().
struct UpdateFixture {
  explicit UpdateFixture(sim::UnitState unit) : emu(std::move(unit)), conn(emu.parts()) {}
  // Runs after every test, failing or not, so any too-short wait or programmer violation the
  // emulator saw fails that test.
  ~UpdateFixture() {
    EXPECT_EQ(emu.dongle.timingViolations(), 0u);
    for (const auto& v : emu.dongle.programmer().violationLog()) ADD_FAILURE() << v.what;
  }

  const sim::ControllerModel& controller() { return *emu.unit().controller; }
  // Only the default location: FirmWare under the program folder, with the name firmwareFileName
  // picks for the controller's model.
  std::filesystem::path firmwarePath() {
    return emu.programFolder() / "FirmWare" / firmwareFileName(controller());
  }
  // Installs the firmware file for the unit's controller.
  hexfile::THexList install(std::uint8_t version) {
    // The image is returned so a test can compare the flash against bytesOf(image) after the
    // update.
    hexfile::THexList image = firmwareImage(controller(), version);
    maintenance::WriteFirmwareFile(firmwarePath(), version, image);
    return image;
  }
  // Takes a fresh parts() each time, so a program folder or settings changed by the test are seen
  // by the update.
  UpdateOutcome run() { return maintenance::RunUpdateWindow(conn, emu.parts(), view); }
  // Erased flash reads 0xFF in every byte, as ChipErase leaves it; an empty flash also counts as
  // erased.
  bool flashErased() {
    return std::all_of(emu.flash().begin(), emu.flash().end(),
                       [](std::uint8_t b) { return b == 0xFF; });
  }
  // Counts the chip-erase instructions the controller took (first byte 0xAC, second 0x80).
  // ChipErase sends each erase twice, so one erase adds 2.
  std::size_t erases() {
    std::size_t n = 0;
    for (const auto& i : emu.taken(0xAC)) n += i.bytes[1] == 0x80;
    return n;
  }

  EmulatedUnit emu;
  connection::TReadProg conn;
  RecordingView view;
};

// --- end to end ---

struct ControllerCase {
  const char* name;
  // Passed to sim::blankUnit to build the unit.
  int type;
  std::optional<std::uint8_t> installed;  // the firmware the unit has (none: erased flash)
  std::uint8_t typeAfter;                 // the programmer type identified afterwards
};

class UpdateEndToEnd : public ::testing::TestWithParam<ControllerCase> {};

TEST_P(UpdateEndToEnd, WritesTheFirmwareAndTheUnitIdentifiesWithTheNewVersion) {
  const ControllerCase& c = GetParam();
  UpdateFixture f(sim::blankUnit(c.type, c.installed));
  const std::uint8_t version = expectedVersion(f.controller());
  const hexfile::THexList image = f.install(version);

  // Detection must refuse the old or missing firmware by throwing; the dialogs it showed are then
  // cleared so only the update's own dialogs are checked below.
  EXPECT_THROW(f.conn.Identify(), EFirmwareUpdate);
  f.emu.dialogs.shown.clear();  // what detection said about the old firmware

  // On failure the last status shows where the update stopped.
  ASSERT_EQ(f.run(), UpdateOutcome::Updated) << f.view.statuses.back();
  EXPECT_EQ(f.view.statuses, kSuccessSteps(maintenance::HexVersionText(version)));
  EXPECT_TRUE(f.emu.dialogs.shown.empty());

  // The controller holds the image, its fuses and locked flash, and runs it.
  const sim::UnitState& unit = f.emu.unit();
  EXPECT_EQ(unit.flash, bytesOf(image));
  const auto* wanted = maintenance::FindController(sim::signatureText(f.controller().signature));
  ASSERT_NE(wanted, nullptr);
  EXPECT_EQ(unit.lowFuse, wanted->lowFuse);
  EXPECT_EQ(unit.highFuse, wanted->highFuse);
  // Both lock bits programmed reads as the low two bits clear, as the ProgramLockBits test shows.
  EXPECT_EQ(unit.lockBits & 0x03, 0x00);
  EXPECT_FALSE(f.emu.dongle.programmer().inReset());
  EXPECT_EQ(f.emu.info.ProgrammerVersionCode, wanted->versionCode);

  // Progress was reported for the pages and the verification, and the window kept
  // repainting.
  const int pages = static_cast<int>(wanted->flashSize / wanted->pageSize);
  EXPECT_NE(
      std::find(f.view.progress.begin(), f.view.progress.end(), std::make_pair(pages - 1, pages)),
      f.view.progress.end());
  // (0, 64) is the first report of the verification, which reads the flash in 64 chunks.
  EXPECT_NE(std::find(f.view.progress.begin(), f.view.progress.end(), std::make_pair(0, 64)),
            f.view.progress.end());
  // More repaint calls than pages means the window was kept responsive at least once per page.
  EXPECT_GT(f.emu.dialogs.processMessagesCalls, pages);

  // A second detection must now succeed, and it reports the new version and the type the
  // controller decides.
  f.conn.Identify();
  f.conn.CloseLink(false);
  EXPECT_EQ(f.emu.info.FirmwareCode, version);
  EXPECT_EQ(f.emu.info.ProgrammerType, c.typeAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, UpdateEndToEnd,
    ::testing::Values(ControllerCase{"atmega8515_old_version", 0, 0xE0, 0},
                      // Without firmware a version-3 controller passes for type 0 at
                      // detection; its signature makes it type 5.
                      ControllerCase{"atmega162_no_firmware", 5, std::nullopt, 5},
                      ControllerCase{"atmega162_eight_slots_old_version", 4, 0x2F, 4},
                      ControllerCase{"atmega328pb_old_version", 6, 0x50, 6},
                      ControllerCase{"atmega128_old_version", 3, 0x60, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Flipping one flash bit lets the test tell a real rewrite from a unit left as it was. With
// forceUpdate set, detection throws even for a current unit.
TEST(FirmwareUpdate, AForcedUpdateRewritesACurrentUnit) {
  UpdateFixture f(sim::blankUnit(4));
  const hexfile::THexList image = f.install(48);
  f.emu.flash()[5] ^= 0x01;  // so that the rewrite shows
  f.emu.observer.forceUpdate = true;
  EXPECT_THROW(f.conn.Identify(), EFirmwareUpdate);

  ASSERT_EQ(f.run(), UpdateOutcome::Updated) << f.view.statuses.back();
  EXPECT_EQ(f.emu.unit().flash, bytesOf(image));
}

// The settings name a relative path with backslashes and a version of 0x61. The update must find
// the file below the program folder and accept that version instead of the default.
TEST(FirmwareUpdate, TakesTheFileNamedByTheInstallationSettings) {
  UpdateFixture f(sim::blankUnit(6, 0x50));
  f.emu.settings.values.FirmwareMinnowV3 = "FirmWare\\beta\\minnow-test.upd";
  f.emu.settings.values.SVERMINNOWV3 = 0x61;
  std::filesystem::create_directories(f.emu.programFolder() / "FirmWare" / "beta");
  const hexfile::THexList image = firmwareImage(f.controller(), 0x61);
  maintenance::WriteFirmwareFile(f.emu.programFolder() / "FirmWare" / "beta" / "minnow-test.upd",
                                 0x61, image);

  ASSERT_EQ(f.run(), UpdateOutcome::Updated) << f.view.statuses.back();
  EXPECT_EQ(f.emu.unit().firmwareVersion(), 0x61);
}

// --- failures before the erase: nothing on the controller changes ---

struct EarlyFailure {
  const char* name;
  // Runs after the default file is installed, to break one thing.
  std::function<void(UpdateFixture&)> setup;
  // Computed after the run, from the same path helpers the update uses.
  std::function<std::string(UpdateFixture&)> message;
};

// Controllers with signatures the update does not know.
const sim::ControllerModel kUnknownController = [] {
  sim::ControllerModel c = sim::atmega328pb();
  c.name = "ATmega328P";
  c.signature = {0x1E, 0x95, 0x0F};
  return c;
}();
const sim::ControllerModel kForeignController = [] {
  sim::ControllerModel c = sim::atmega8515();
  c.name = "not an AVR";
  c.signature = {0x58, 0x10, 0x06};
  return c;
}();

// Starts from a type-0 unit at version 226, swaps in the controller and refills the flash for its
// size. Writing the identity for 226 lets detection see that version.
sim::UnitState unitWith(const sim::ControllerModel& controller) {
  sim::UnitState u = sim::blankUnit(0, 226);
  u.controller = &controller;
  u.flash.assign(controller.flashBytes, 0x00);
  sim::putFirmwareIdentity(u.flash, 226);
  return u;
}

class UpdateRefused : public ::testing::TestWithParam<EarlyFailure> {};

TEST_P(UpdateRefused, BeforeAnythingIsErased) {
  const EarlyFailure& c = GetParam();
  const std::string name = c.name;
  // The case name picks the unit; every other case uses type 0 with firmware 0xE0.
  UpdateFixture f(name == "unknown_signature"   ? unitWith(kUnknownController)
                  : name == "foreign_signature" ? unitWith(kForeignController)
                                                : sim::blankUnit(0, 0xE0));
  // 226 is the version expected for this controller's file, so only what setup changes makes the
  // run fail.
  f.install(226);
  c.setup(f);
  // Snapshots are taken after setup so only the update's own effects are compared.
  const auto flashBefore = f.emu.flash();
  const auto lockBefore = f.emu.unit().lockBits;

  ASSERT_EQ(f.run(), UpdateOutcome::Failed);
  const std::string message = c.message(f);
  EXPECT_EQ(f.view.statuses.back(), message);
  ASSERT_EQ(f.emu.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.emu.dialogs.shown[0].kind, ui::MessageKind::Error);
  // The error dialog repeats the final status after a "Firmware Update Problem" line.
  EXPECT_EQ(f.emu.dialogs.shown[0].text, "Firmware Update Problem\r" + message);

  // No chip erase and no page write reached the controller.
  EXPECT_EQ(f.erases(), 0u);
  EXPECT_TRUE(f.emu.taken(0x4C).empty());
  EXPECT_EQ(f.emu.flash(), flashBefore);
  EXPECT_EQ(f.emu.unit().lockBits, lockBefore);
  // The link is closed and the controller released to run what it has.
  EXPECT_FALSE(f.emu.dongle.programmer().inReset());
  EXPECT_FALSE(f.emu.dongle.programmerChannelPins().has_value());
}

std::string pathOf(UpdateFixture& f) {
  return f.firmwarePath().string();
}

INSTANTIATE_TEST_SUITE_P(
    Checks, UpdateRefused,
    ::testing::Values(
        EarlyFailure{"file_missing",
                     [](UpdateFixture& f) { std::filesystem::remove(f.firmwarePath()); },
                     [](UpdateFixture& f) { return maintenance::FirmwareNotFoundText(pathOf(f)); }},
        EarlyFailure{
            "one_character_changed",
            [](UpdateFixture& f) {
              std::string text = readAll(f.firmwarePath());
              const auto at = text.find('\n', text.find('\n') + 1) + 5;
              // Toggling between 'A' and 'B' always changes the character, even when it already
              // was 'A'.
              text[at] = text[at] == 'A' ? 'B' : 'A';
              writeAll(f.firmwarePath(), text);
            },
            [](UpdateFixture& f) { return maintenance::FirmwareCorruptedText(pathOf(f)); }},
        EarlyFailure{
            "integrity_line_changed",
            [](UpdateFixture& f) {
              std::string text = readAll(f.firmwarePath());
              // Changes the fourth character of the file, in its first line, the same way.
              text[3] = text[3] == 'A' ? 'B' : 'A';
              writeAll(f.firmwarePath(), text);
            },
            [](UpdateFixture& f) { return maintenance::FirmwareCorruptedText(pathOf(f)); }},
        EarlyFailure{
            "not_a_firmware_file",
            [](UpdateFixture& f) { writeAll(f.firmwarePath(), ":00000001FF\r\n"); },
            [](UpdateFixture& f) { return maintenance::FirmwareCorruptedText(pathOf(f)); }},
        EarlyFailure{
            "wrong_version", [](UpdateFixture& f) { f.install(0x30); },
            [](UpdateFixture&) {
              return std::string(
                  "Firmware File version is incorrect\ror wrong programmer selected\rClosing...");
            }},
        EarlyFailure{
            "image_larger_than_the_flash",
            [](UpdateFixture& f) {
              // A correctly packed file at version 226 whose only data record is at address
              // 0x2000, one byte past an 8192-byte flash.
              writeAll(f.firmwarePath(),
                       maintenance::PackFirmwareLines(
                           226, {":020000040000FA", ":04200000DEADBEEFE4", ":00000001FF"}));
            },
            [](UpdateFixture& f) { return maintenance::FirmwareCorruptedText(pathOf(f)); }},
        EarlyFailure{
            "programmer_type_changed", [](UpdateFixture& f) { f.conn.Signature = "1E9404"; },
            [](UpdateFixture&) {
              return std::string("Programmer Type has changed. Unable to do firmware update");
            }},
        EarlyFailure{"controller_never_syncs",
                     [](UpdateFixture& f) { f.emu.dongle.programmerFaults().neverSync = true; },
                     [](UpdateFixture&) { return std::string("Unable to enter ISP Mode"); }},
        EarlyFailure{"unknown_signature", [](UpdateFixture&) {},
                     [](UpdateFixture& f) {
                       // With no known controller, the update looks for an empty file name under
                       // the program folder.
                       return maintenance::FirmwareNotFoundText(
                           maintenance::InstalledFile(f.emu.programFolder(), "").string());
                     }},
        EarlyFailure{"foreign_signature", [](UpdateFixture&) {},
                     [](UpdateFixture&) {
                       return std::string("Unable to read correct device signature\rClosing...");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- failures after the erase: the controller is left erased ---

TEST(FirmwareUpdate, AnEraseThatFailsIsReportedAndWritesNothing) {
  // The link is set to fail right after the erase step is announced, so the erase never reaches
  // the controller and the flash stays as it was.
  UpdateFixture f(sim::blankUnit(0, 0xE0));
  f.install(226);
  const auto flashBefore = f.emu.flash();
  f.view.onStatus = [&](const std::string& text) {
    if (text == "Updating programmer... Erasing Firmware File")
      f.emu.dongle.faults().unplugAfterCalls = 1;
  };

  ASSERT_EQ(f.run(), UpdateOutcome::Failed);
  EXPECT_EQ(f.view.statuses.back(), "Device Erase Failed\rClosing...");
  EXPECT_EQ(f.emu.dialogs.texts(),
            std::vector<std::string>{"Firmware Update Problem\rDevice Erase Failed\rClosing..."});
  EXPECT_EQ(f.emu.flash(), flashBefore);
  EXPECT_TRUE(f.emu.taken(0x4C).empty());
}

TEST(FirmwareUpdate, AFailedVerificationLeavesTheControllerErased) {
  UpdateFixture f(sim::blankUnit(5, 0x2F));
  const hexfile::THexList image = f.install(48);
  // Bit 7 stuck high in byte 1 then makes exactly one mismatch, which gives the "1 errors found"
  // status.
  ASSERT_EQ(image.GetValue(1), 10);  // 0x0A: bit 7 clear
  f.emu.dongle.programmerFaults().flashBitsStuckHigh[1] = 0x80;

  ASSERT_EQ(f.run(), UpdateOutcome::Failed);
  // The last three statuses: the verify step, its failure and the closing failure text.
  const std::vector<std::string> tail(f.view.statuses.end() - 3, f.view.statuses.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "Updating programmer... Verifying Firmware File",
                      "Flash Failed Verify - 1 errors found : Check Setup button for options",
                      kUpdateFailedText}));
  EXPECT_EQ(f.emu.dialogs.texts(),
            std::vector<std::string>{std::string("Firmware Update Problem\r") + kUpdateFailedText});

  EXPECT_TRUE(f.flashErased());
  // Each erase is two chip-erase instructions, so two erases give 4.
  EXPECT_EQ(f.erases(), 4u);  // the update's erase and the one after the failure
  // The erase left the lock bits unprogrammed, and ProgramLockBits never ran after the failed
  // verify.
  EXPECT_EQ(f.emu.unit().lockBits, 0xFF);
  EXPECT_FALSE(f.emu.unit().firmwareVersion().has_value());
  EXPECT_FALSE(f.emu.dongle.programmer().inReset());

  // The next detection finds a programmer without firmware, not a half-written one.
  try {
    f.conn.Identify();
    ADD_FAILURE() << "identified";
  } catch (const EFirmwareUpdate& e) {
    EXPECT_STREQ(e.what(), "Programmer Needs Firmware update");
  }
  f.conn.CloseLink(false);
}

// Four received bytes are dropped once the verify failure is announced. The update must reopen the
// link, which shows as a second OpenBySerialNumber, and still leave the flash erased.
TEST(FirmwareUpdate, WhenTheEraseAfterAFailureGoesUnansweredTheLinkIsOpenedAfresh) {
  UpdateFixture f(sim::blankUnit(0, 0xE0));
  f.install(226);
  f.emu.dongle.programmerFaults().flashBitsStuckHigh[1] = 0x80;
  f.view.onStatus = [&](const std::string& text) {
    // The reply to the first erase after the failure is lost on its way to the host.
    if (text.rfind("Flash Failed Verify", 0) == 0) f.emu.dongle.faults().dropRxBytes = 4;
  };

  ASSERT_EQ(f.run(), UpdateOutcome::Failed);
  EXPECT_EQ(f.view.statuses.back(), kUpdateFailedText);
  EXPECT_EQ(f.emu.recording.count(link::D2xxOp::OpenBySerialNumber), 2u);
  EXPECT_TRUE(f.flashErased());
  EXPECT_FALSE(f.emu.unit().firmwareVersion().has_value());
}

// The link dies 200 calls into programming, after the erase, while pages are being written.
TEST(FirmwareUpdate, ADonglePulledOutWhileWritingEndsInTheUpdateFailure) {
  UpdateFixture f(sim::blankUnit(3, 0x60));
  f.install(130);
  f.view.onStatus = [&](const std::string& text) {
    if (text == "Updating programmer... Programming Firmware File")
      f.emu.dongle.faults().unplugAfterCalls = 200;
  };

  ASSERT_EQ(f.run(), UpdateOutcome::Failed);
  EXPECT_EQ(f.view.statuses.back(), kUpdateFailedText);
  // Nothing can reach the controller any more; what it holds is not a firmware it runs.
  EXPECT_FALSE(f.emu.unit().firmwareVersion().has_value());
  // At least the erase's two instructions reached the controller before the unplug.
  EXPECT_TRUE(f.emu.taken(0xAC).size() >= 2u);
}

// Each case is a type before, a controller signature and the type expected after. For example,
// type 2 and type 0 with "1E9404" become 4 and 5, type 3 stays 3, and type 255 is kept.
TEST(FirmwareUpdate, TheControllerDecidesTheProgrammerType) {
  struct Case {
    std::uint8_t before;
    const char* signature;
    std::uint8_t after;
  };
  for (const Case& c :
       {Case{2, "1E9404", 4}, Case{0, "1E9404", 5}, Case{4, "1E9306", 2}, Case{5, "1E9306", 0},
        Case{3, "1E9404", 3}, Case{4, "1E9404", 4}, Case{2, "1E9702", 2}, Case{255, "1E9306", 255}})
    EXPECT_EQ(maintenance::AdjustedProgrammerType(c.before, c.signature), c.after)
        << int(c.before) << " with " << c.signature;
}

}  // namespace
}  // namespace slotex::testing
