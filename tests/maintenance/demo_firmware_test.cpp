// The demonstration firmware files of data/FirmWare: what make_demo_firmware writes, of the
// versions data/progsetting.ini expects, and an emulated programmer of every controller
// takes them through the whole update.

#include "demo_firmware.h"

#include <gtest/gtest.h>

#include "maintenance/firmware_update.h"
#include "update_bench.h"

namespace slotex::testing {
namespace {

// The data folder comes from SLOTEX_DATA_SOURCE_DIR, so both tests read progsetting.ini and the
// firmware files from the source tree itself.
const std::filesystem::path kData = SLOTEX_DATA_SOURCE_DIR;

// The settings are read with the program's own INI reader, so the expected versions come from
// progsetting.ini and not from constants in the test.
connection::ProgSettings installedSettings() {
  return connection::IniProgSettingsReader().read(kData / "progsetting.ini");
}

TEST(DemoFirmware, CommittedFilesAreTheDemoImagesOfTheExpectedVersions) {
  const auto demos = demoFirmware(installedSettings());
  // Four demo files are expected, so adding or dropping one in demoFirmware fails here before any
  // content is compared.
  ASSERT_EQ(demos.size(), 4u);
  for (const DemoFirmware& demo : demos) {
    SCOPED_TRACE(demo.file.string());
    // The whole file must match the packed image byte for byte; any change to the packer or to an
    // image means regenerating the file, as the failure message says.
    EXPECT_EQ(readAll(kData / demo.file), maintenance::PackFirmware(demo.version, demo.image))
        << "regenerate with: make_demo_firmware data";
  }
}

// Keeps only the last status text, so a failed update can print the step it stopped at; progress
// is ignored.
class NullView : public maintenance::UpdateView {
 public:
  std::string last;
  void ShowStatus(const std::string& text) override { last = text; }
  void ShowProgress(int, int) override {}
};

TEST(DemoFirmware, UpdatesEveryEmulatedControllerFromTheInstalledData) {
  const connection::ProgSettings settings = installedSettings();
  for (int type : {0, 4, 5, 6, 3}) {
    SCOPED_TRACE("type " + std::to_string(type));
    EmulatedUnit emu(sim::blankUnit(type, std::nullopt));
    emu.installation = kData;
    emu.settings.values = settings;
    connection::TReadProg conn(emu.parts());
    NullView view;

    ASSERT_EQ(maintenance::RunUpdateWindow(conn, emu.parts(), view),
              maintenance::UpdateOutcome::Updated)
        << view.last;
    // The unit is identified again before the link closes; the check below expects the model's
    // default firmware version in emu.info.
    conn.Identify();
    conn.CloseLink(false);
    EXPECT_EQ(emu.info.FirmwareCode, sim::programmerModel(type).defaultFirmwareVersion);
    // The emulated dongle must have counted no timing violation over the whole update.
    EXPECT_EQ(emu.dongle.timingViolations(), 0u);
  }
}

}  // namespace
}  // namespace slotex::testing
