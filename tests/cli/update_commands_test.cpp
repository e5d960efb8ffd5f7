// slotex update-firmware and slotex dongle on emulated units kept in state files.

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "support/test_files.h"

namespace slotex {
namespace {

// The installation folder given as --program-folder. The update reads its firmware file from
// there, and an empty folder yields "Firmware file not found".
const std::string kInstallation = SLOTEX_DATA_SOURCE_DIR;

// Registers the sim commands next to the update commands, so a test can create and show the
// emulated unit through the same runner.
testing::CliResult run(std::vector<std::string> args) {
  return testing::runCli(args, [](CLI::App& app, cli::CliContext& c) {
    cli::registerSimCommands(app, c);
    cli::registerUpdateCommands(app, c);
  });
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs sim create for the given unit type and firmware in the constructor. Members are set up in
// declaration order before the body runs, so dir and file already name unit.json in the temporary
// folder.
struct StateFile {
  StateFile(int unitType, const std::string& firmware) : type(unitType) {
    const auto r = run({"sim", "create", std::to_string(type), file, "--firmware", firmware});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  std::string link() const { return "sim:" + std::to_string(type) + ":" + file; }
  std::string show() { return run({"sim", "show", file}).out; }

  testing::TempDir dir;
  std::string file = (dir / "unit.json").string();
  int type = 0;
};

// Firmware 0x10 is out of date; after the update, sim show prints 226, the decimal form of 0xE2.
TEST(UpdateFirmwareCommand, UpdatesAnOutOfDateUnitFromTheInstalledFiles) {
  StateFile unit(0, "0x10");
  auto r = run({"--link", unit.link(), "update-firmware", "--program-folder", kInstallation});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "New Firmware version is 0xE2")) << r.out;
  EXPECT_TRUE(has(r.out, "Updating programmer... Verifying Firmware File")) << r.out;
  EXPECT_TRUE(has(r.out, "[####################] 100%")) << r.out;
  EXPECT_TRUE(has(r.out, "programmer runs firmware version 0xE2")) << r.out;
  EXPECT_TRUE(has(unit.show(), "Firmware version:  226"));

  // Up to date now: nothing is written unless forced.
  r = run({"--link", unit.link(), "update-firmware", "--program-folder", kInstallation});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "no update needed")) << r.out;
  EXPECT_FALSE(has(r.out, "Erasing")) << r.out;

  // --force rewrites the firmware even though the unit already runs 0xE2.
  r = run({"--link", unit.link(), "update-firmware", "--force", "--program-folder", kInstallation});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Programmer Firmware update Requested")) << r.out;
  EXPECT_TRUE(has(r.out, "Programmer Update... Completed!")) << r.out;
}

TEST(UpdateFirmwareCommand, AMissingFirmwareFileFailsAndLeavesTheUnitAsItWas) {
  StateFile unit(0, "0x10");
  testing::TempDir emptyInstallation;
  const auto r = run({"--link", unit.link(), "update-firmware", "--program-folder",
                      emptyInstallation.path().string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(r.err, "Firmware Update Problem")) << r.err;
  EXPECT_TRUE(has(r.err, "Firmware file not found")) << r.err;
  // 16 is 0x10, the version the unit was created with, so the failed update changed nothing.
  EXPECT_TRUE(has(unit.show(), "Firmware version:  16"));
}

TEST(UpdateFirmwareCommand, AnUnreachableProgrammerIsAnError) {
  // Type 9 with no state file; only exit 1 and the "slotex: " prefix on stderr are checked.
  const auto r = run({"--link", "sim:9", "update-firmware"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(r.err, "slotex: ")) << r.err;
}

TEST(DongleCommand, UpgradeShowAndDowngrade) {
  StateFile unit(4, "48");
  auto r = run({"--link", unit.link(), "dongle", "show"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "product ID:  0x6001")) << r.out;

  // --no, given before the subcommand, declines the upgrade, so the product ID stays 0x6001 while
  // exit is still 0.
  r = run({"--link", unit.link(), "--no", "dongle", "upgrade"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Vidave2 detected.")) << r.out;
  EXPECT_TRUE(has(r.out, "product ID:  0x6001")) << r.out;

  // With no answer option given, the upgrade goes ahead and moves the product ID.
  r = run({"--link", unit.link(), "dongle", "upgrade"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "dongle moved to product ID 0x6010")) << r.out;
  r = run({"--link", unit.link(), "dongle", "show"});
  EXPECT_TRUE(has(r.out, "product ID:  0x6010")) << r.out;
  EXPECT_TRUE(has(r.out, "identity:    ZELLINK1")) << r.out;

  r = run({"--link", unit.link(), "dongle", "downgrade"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Virera3 detected.")) << r.out;
  EXPECT_TRUE(has(r.out, "product ID:  0x6001")) << r.out;
  EXPECT_TRUE(has(r.out, "capability:  0x31")) << r.out;

  // A second downgrade finds 0x6001 already set, reports it and moves nothing.
  r = run({"--link", unit.link(), "dongle", "downgrade"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Dongle PID is already set to 0x6001")) << r.out;
  EXPECT_FALSE(has(r.out, "moved")) << r.out;
}

}  // namespace
}  // namespace slotex
