#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "support/test_files.h"

namespace slotex {
namespace {

const std::string kDevices =
    (std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "devices_fixture.ini").string();
const std::string kBlink18 =
    (std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink18.hex").string();

testing::CliResult run(std::vector<std::string> args) {
  return testing::runCli(
      args, [](CLI::App& app, cli::CliContext& c) { cli::registerDevicesCommands(app, c); });
}

TEST(DevicesCommand, FiltersByFamilyNameAndId) {
  auto r = run({"devices", "--devices", kDevices, "--family", "pic24", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["name"], "PIC24FJ64GA002");
  EXPECT_EQ(j[0]["flashSize"], 66048);
  EXPECT_EQ(j[1]["eepromSize"], 512);

  j = nlohmann::json::parse(run({"devices", "--devices", kDevices, "--id", "0e20", "--json"}).out);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0]["name"], "PIC16F877A");
  EXPECT_EQ(j[0]["family"], "PIC12F-16F");

  r = run({"devices", "--devices", kDevices, "--find", "k40"});
  EXPECT_NE(r.out.find("PIC18F26K40"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("PIC18F1220"), std::string::npos) << r.out;
}

TEST(DevicesCommand, UnreadableDatabaseOrFamilyIsAnError) {
  auto r = run({"devices", "--devices", "absent/DEVICES.INI"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can not open Devices Inifile"), std::string::npos) << r.err;
  r = run({"devices", "--devices", kDevices, "--family", "AVR"});
  EXPECT_EQ(r.exitCode, 1);
}

TEST(PrepareCommand, ReportsWhatThePreparationFound) {
  testing::TempDir dir;
  auto r = run({"prepare", "--devices", kDevices, "--family", "PIC18F", "--device", "PIC18F1220",
                "--hex", kBlink18, "--data-dir", dir.path().string(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["codeLength"], 6);
  EXPECT_EQ(j["eepromBytes"], 3);
  EXPECT_EQ(j["configBytes"], "00C20E1E0080810003C003E00340");
  EXPECT_EQ(j["userIdBytes"], "0102030405060708");
  EXPECT_EQ(j["otpPresent"], false);
  ASSERT_EQ(j["files"].size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir / "vx_flash.hex"));
  EXPECT_TRUE(std::filesystem::exists(dir / "vx_eeprom.hex"));

  r = run({"prepare", "--devices", kDevices, "--family", "PIC18F", "--device", "PIC18F1220",
           "--hex", kBlink18, "--data-dir", dir.path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("code length:    6 bytes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("configuration:  00 C2 0E 1E"), std::string::npos) << r.out;
}

TEST(PrepareCommand, QuestionsAreRefusedUnlessAnswered) {
  testing::TempDir dir;
  testing::writeAll(dir / "code.hex", ":0400000000EF00F01D\n:00000001FF\n");
  const std::vector<std::string> args = {"prepare",
                                         "--devices",
                                         kDevices,
                                         "--family",
                                         "PIC18F",
                                         "--device",
                                         "PIC18F1220",
                                         "--hex",
                                         (dir / "code.hex").string(),
                                         "--data-dir",
                                         (dir / "data").string()};
  auto r = run(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("File does not contain Configuration Words"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;

  auto yes = args;
  yes.insert(yes.begin(), "--yes");
  r = run(yes);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("(device defaults)"), std::string::npos) << r.out;
}

TEST(PrepareCommand, BadFileOrDeviceFails) {
  testing::TempDir dir;
  testing::writeAll(dir / "bad.hex", "nonsense\n");
  auto r =
      run({"prepare", "--devices", kDevices, "--family", "PIC12F-16F", "--device", "PIC16F877A",
           "--hex", (dir / "bad.hex").string(), "--data-dir", dir.path().string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Error in Hex file - bad format for PIC16 Devices"), std::string::npos)
      << r.out;

  r = run({"prepare", "--devices", kDevices, "--family", "PIC18F", "--device", "PIC18F9999",
           "--hex", kBlink18, "--data-dir", dir.path().string()});
  EXPECT_EQ(r.exitCode, 1);
  r = run({"prepare", "--devices", kDevices, "--family", "PIC18J", "--device", "PIC18F1220",
           "--hex", kBlink18, "--data-dir", dir.path().string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not listed in the PIC18J family"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace slotex
