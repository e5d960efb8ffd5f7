// The firmware command through a session: identification decides whether the update runs,
// the view hears why before the update window starts, and the programmer is identified
// again afterwards; every path leaves the link closed.

#include "session/firmware_session.h"

#include <gtest/gtest.h>

#include "maintenance/firmware_file.h"
#include "maintenance/firmware_update.h"
#include "maintenance/update_bench.h"

namespace slotex::testing {
namespace {

using Outcome = session::FirmwareOutcome;

// Stands in for the window: it keeps each update reason and status text in order and ignores
// progress, so tests can tell whether an update was requested and why.
class RecordingView : public session::FirmwareUpdateView {
 public:
  std::vector<std::string> requests;
  std::vector<std::string> statuses;
  void updateRequested(const std::string& reason) override { requests.push_back(reason); }
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  void ShowProgress(int, int) override {}
};

struct FirmwareBench {
  explicit FirmwareBench(sim::UnitState unit, sim::DongleOptions options = {})
      : emu(std::move(unit), options) {}
  // Runs after every test body, so each path, the failing ones too, is checked for a closed link
  // and for zero timing violations counted by the emulator.
  ~FirmwareBench() {
    EXPECT_FALSE(emu.session.prog.LinkOpen);
    EXPECT_EQ(emu.dongle.timingViolations(), 0u);
  }
  const sim::ControllerModel& controller() { return *emu.unit().controller; }
  // Installs a firmware file of the expected version holding `image`.
  void install(const hexfile::THexList& image) {
    // Puts the file under FirmWare in the program folder, with the name and version the session
    // expects for this controller, so only the image inside decides what happens.
    maintenance::WriteFirmwareFile(
        emu.programFolder() / "FirmWare" / firmwareFileName(controller()),
        expectedVersion(controller()), image);
  }
  session::FirmwareReport run() { return session::checkAndUpdateFirmware(emu.session, view); }

  EmulatedUnit emu;
  RecordingView view;
};

TEST(FirmwareSession, AnUpToDateUnitIsLeftAsItIs) {
  // No firmware file is installed; the unit's version 48 already matches, so no update may be
  // requested and no status shown.
  FirmwareBench b(sim::blankUnit(4, 48));
  const auto report = b.run();
  EXPECT_EQ(report.outcome, Outcome::UpToDate);
  EXPECT_TRUE(b.view.requests.empty());
  EXPECT_TRUE(b.view.statuses.empty());
  // FirmwareCode shows that the identification ran and read the unit's version.
  EXPECT_EQ(b.emu.info.FirmwareCode, 48);
}

TEST(FirmwareSession, AnOutOfDateUnitIsUpdatedAndIdentifiedAgain) {
  FirmwareBench b(sim::blankUnit(4, 0x2F));
  b.install(firmwareImage(b.controller(), 48));

  const auto report = b.run();

  EXPECT_EQ(report.outcome, Outcome::Updated) << report.error;
  ASSERT_EQ(b.view.requests.size(), 1u);
  EXPECT_FALSE(b.view.statuses.empty());
  // The emulated controller now reports the version carried by the installed image.
  EXPECT_EQ(b.emu.unit().firmwareVersion(), 48);
  EXPECT_EQ(b.emu.info.FirmwareCode, 48);  // found by the identification afterwards
}

TEST(FirmwareSession, TheForceSwitchRewritesACurrentUnit) {
  FirmwareBench b(sim::blankUnit(4, 48));
  b.install(firmwareImage(b.controller(), 48));
  // The flag forces an update although the version matches; the session must clear it after one
  // use.
  b.emu.observer.forceUpdate = true;

  const auto report = b.run();

  EXPECT_EQ(report.outcome, Outcome::Updated) << report.error;
  EXPECT_EQ(b.view.requests, std::vector<std::string>{"Programmer Firmware update Requested"});
  EXPECT_FALSE(b.emu.observer.forceUpdate);
}

TEST(FirmwareSession, AFailedUpdateIsReportedByTheUpdateWindow) {
  FirmwareBench b(sim::blankUnit(4, 0x2F));  // no firmware file installed

  const auto report = b.run();

  EXPECT_EQ(report.outcome, Outcome::UpdateFailed);
  ASSERT_EQ(b.emu.dialogs.shown.size(), 1u);
  // rfind with position 0 tests for a prefix: the dialog text must start with this heading.
  EXPECT_EQ(b.emu.dialogs.shown[0].text.rfind("Firmware Update Problem\r", 0), 0u)
      << b.emu.dialogs.shown[0].text;
  EXPECT_EQ(b.emu.unit().firmwareVersion(), 0x2F);
}

TEST(FirmwareSession, FirmwareTheUnitDoesNotRunIsLostAfterTheUpdate) {
  FirmwareBench b(sim::blankUnit(4, 0x2F));
  // Code without the identity the running firmware answers with.
  hexfile::THexList image;
  // Only byte 0 is set and no identity is put into the image, so once it is flashed the unit
  // cannot answer identification.
  image.SetSize(b.controller().flashBytes);
  image.SetValue(0, 0x12);
  b.install(image);

  const auto report = b.run();

  EXPECT_EQ(report.outcome, Outcome::LostAfterUpdate);
  EXPECT_EQ(report.error.rfind("Still No Communication - Closing. Check battery\r", 0), 0u)
      << report.error;
}

TEST(FirmwareSession, AnUnreachableProgrammerIsNotUpdated) {
  sim::DongleOptions unplugged;
  unplugged.dongleAttached = false;
  FirmwareBench b(sim::blankUnit(4, 0x2F), unplugged);
  // Queues No for the question that the missing dongle brings up, so the session gives up without
  // identifying the programmer.
  b.emu.dialogs.answer(ui::Answer::No);  // no dongle plugged in

  const auto report = b.run();

  EXPECT_EQ(report.outcome, Outcome::NotIdentified);
  EXPECT_FALSE(report.error.empty());
  EXPECT_TRUE(b.view.requests.empty());
}

}  // namespace
}  // namespace slotex::testing
