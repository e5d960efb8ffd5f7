// The tool's own options (--link, --yes, --no, --program-folder, --data-dir) are taken
// after the subcommand as well as before it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "support/test_files.h"

namespace slotex {
namespace {

const std::string kDevices =
    (std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "devices_fixture.ini").string();

// Registers the read and devices commands; the devices registration also brings in prepare, which
// the answers test uses.
testing::CliResult run(std::vector<std::string> args) {
  return testing::runCli(args, [](CLI::App& app, cli::CliContext& c) {
    cli::registerReadCommands(app, c);
    cli::registerDevicesCommands(app, c);
  });
}

TEST(GlobalOptions, LinkIsTakenBeforeAndAfterTheSubcommand) {
  // sim:3 links an emulated type-3 unit, so a successful read reports type 3 wherever --link
  // stands.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--link", "sim:3", "read", "--json"},
           {"read", "--link", "sim:3", "--json"},
           {"read", "--json", "--link", "sim:3"},
       }) {
    const auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << args[0] << ' ' << args[1] << ": " << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["type"], 3);
  }
  // 9 is not a programmer type, so the link text is refused with exit code 1.
  const auto wrong = run({"read", "--link", "sim:9"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find("slotex: --link sim:TYPE[:STATEFILE]: TYPE must be a programmer type"),
            std::string::npos)
      << wrong.err;
}

TEST(GlobalOptions, AnswersAndDataFolderAfterThePrepareSubcommand) {
  testing::TempDir dir;
  // No configuration words: preparing asks whether to take the device's defaults.
  testing::writeAll(dir / "code.hex", ":0400000000EF00F01D\n:00000001FF\n");
  // The answer and data-folder options are left off here and appended after the subcommand's own
  // options below.
  const std::vector<std::string> prepare = {"prepare",    "--devices", kDevices,
                                            "--family",   "PIC18F",    "--device",
                                            "PIC18F1220", "--hex",     (dir / "code.hex").string()};

  auto yes = prepare;
  yes.insert(yes.end(), {"--yes", "--data-dir", (dir / "after").string()});
  auto r = run(yes);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "after" / "vx_flash.hex"));

  auto no = prepare;
  // --no refuses the device-defaults question, so nothing is prepared and the exit code is 1.
  no.insert(no.end(), {"--data-dir", (dir / "refused").string(), "--no"});
  r = run(no);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("slotex: not prepared"), std::string::npos) << r.err;

  // --yes and --no exclude each other; the parser reports the exclusion even though the prepare
  // options are missing.
  r = run({"prepare", "--yes", "--no"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("excludes"), std::string::npos) << r.err;
}

TEST(GlobalOptions, ProgramFolderGivesTheDeviceDatabase) {
  testing::TempDir dir;
  // Without --devices the database is looked up as DEVICES.INI in the program folder.
  std::filesystem::copy_file(kDevices, dir / "DEVICES.INI");
  auto r = run({"devices", "--family", "PIC18F", "--program-folder", dir.path().string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("PIC18F1220"), std::string::npos) << r.out;

  // A folder without that file gives the usual cannot-open error and exit code 1.
  r = run({"devices", "--program-folder", (dir / "nowhere").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("slotex: Can not open Devices Inifile: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace slotex
