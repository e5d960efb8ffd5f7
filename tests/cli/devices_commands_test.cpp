/*
 * Drives the devices and prepare subcommands in process through testing::runCli, with the devices
 * and slot commands registered on one app. It checks exit codes, stdout and stderr text, JSON
 * output and the files a preparation leaves in its data folder. Every lookup reads the fixture
 * database kDevices unless a case writes its own DEVICES.INI. Preparation cases write into a fresh
 * TempDir, so the split files vx_flash.hex, vx_eeprom.hex and vx_otp.hex start absent in each
 * test. A failing command must exit with 1 and, where checked, leave no split file or output
 * behind.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "support/test_files.h"

namespace slotex {
namespace {

// Built from SLOTEX_TEST_DATA_DIR during static initialisation, so the tests do not depend on the
// working directory.
const std::string kDevices =
    (std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "devices_fixture.ini").string();
const std::string kBlink18 =
    (std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink18.hex").string();

// The slot commands are registered beside the devices ones because the split-file refusal test
// also runs slot build through the same parser.
testing::CliResult run(std::vector<std::string> args) {
  return testing::runCli(args, [](CLI::App& app, cli::CliContext& c) {
    cli::registerDevicesCommands(app, c);
    cli::registerSlotCommands(app, c);
  });
}

TEST(DevicesCommand, FiltersByFamilyNameAndId) {
  // The family is given in lower case and still selects two entries; the checks that follow rely
  // on the order in which they come back.
  auto r = run({"devices", "--devices", kDevices, "--family", "pic24", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["name"], "PIC24FJ64GA002");
  EXPECT_EQ(j[0]["flashSize"], 66048);
  EXPECT_EQ(j[1]["eepromSize"], 512);

  // A separate run whose exit code is not checked; if it wrote nothing, parsing its stdout as JSON
  // throws and fails the test.
  j = nlohmann::json::parse(run({"devices", "--devices", kDevices, "--id", "0e20", "--json"}).out);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0]["name"], "PIC16F877A");
  EXPECT_EQ(j[0]["family"], "PIC12F-16F");

  // Without --json the output is text, so it is judged by substring: the K40 part must appear and
  // PIC18F1220 must not, which shows --find filters the list.
  r = run({"devices", "--devices", kDevices, "--find", "k40"});
  EXPECT_NE(r.out.find("PIC18F26K40"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("PIC18F1220"), std::string::npos) << r.out;
}

TEST(DevicesCommand, UnreadableDatabaseOrFamilyIsAnError) {
  // A database path that does not exist gives exit code 1 and the open error on stderr; an unknown
  // family in a readable database also gives 1.
  auto r = run({"devices", "--devices", "absent/DEVICES.INI"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can not open Devices Inifile"), std::string::npos) << r.err;
  r = run({"devices", "--devices", kDevices, "--family", "AVR"});
  EXPECT_EQ(r.exitCode, 1);
}

TEST(PrepareCommand, ReportsWhatThePreparationFound) {
  testing::TempDir dir;
  // Prepares the blink18 fixture for PIC18F1220 into an empty temporary data folder; in JSON the
  // config and user-ID bytes come back as one unbroken upper-case hex string.
  auto r = run({"prepare", "--devices", kDevices, "--family", "PIC18F", "--device", "PIC18F1220",
                "--hex", kBlink18, "--data-dir", dir.path().string(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["codeLength"], 6);
  EXPECT_EQ(j["eepromBytes"], 3);
  EXPECT_EQ(j["configBytes"], "00C20E1E0080810003C003E00340");
  EXPECT_EQ(j["userIdBytes"], "0102030405060708");
  EXPECT_EQ(j["otpPresent"], false);
  // Two files because the fixture yields flash and EEPROM data but no OTP, in line with otpPresent
  // being false.
  ASSERT_EQ(j["files"].size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir / "vx_flash.hex"));
  EXPECT_TRUE(std::filesystem::exists(dir / "vx_eeprom.hex"));

  // The same preparation run again, now as text, rewrites the split files already there and prints
  // the configuration bytes separated by spaces.
  r = run({"prepare", "--devices", kDevices, "--family", "PIC18F", "--device", "PIC18F1220",
           "--hex", kBlink18, "--data-dir", dir.path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("code length:    6 bytes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("configuration:  00 C2 0E 1E"), std::string::npos) << r.out;
}

TEST(PrepareCommand, QuestionsAreRefusedUnlessAnswered) {
  testing::TempDir dir;
  // One data record and an end record with no configuration words, so the preparation has to ask
  // whether to continue.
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
  // With no answer given the question is refused: the question text goes to stdout, the refusal to
  // stderr, and the exit code is 1.
  auto r = run(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("File does not contain Configuration Words"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;

  auto yes = args;
  // Here --yes comes before the subcommand; the global options tests cover it after the
  // subcommand.
  yes.insert(yes.begin(), "--yes");
  r = run(yes);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("(device defaults)"), std::string::npos) << r.out;
}

TEST(PrepareCommand, BadFileOrDeviceFails) {
  testing::TempDir dir;
  // A line with no record start, loaded for a PIC16 part, fails with the loader's PIC16 format
  // message on stdout.
  testing::writeAll(dir / "bad.hex", "nonsense\n");
  auto r =
      run({"prepare", "--devices", kDevices, "--family", "PIC12F-16F", "--device", "PIC16F877A",
           "--hex", (dir / "bad.hex").string(), "--data-dir", dir.path().string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Error in Hex file - bad format for PIC16 Devices"), std::string::npos)
      << r.out;

  // An unknown device name fails, and so does a known device requested under a family that does
  // not list it.
  r = run({"prepare", "--devices", kDevices, "--family", "PIC18F", "--device", "PIC18F9999",
           "--hex", kBlink18, "--data-dir", dir.path().string()});
  EXPECT_EQ(r.exitCode, 1);
  r = run({"prepare", "--devices", kDevices, "--family", "PIC18J", "--device", "PIC18F1220",
           "--hex", kBlink18, "--data-dir", dir.path().string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not listed in the PIC18J family"), std::string::npos) << r.err;
}

// A preparation rewrites the split files in the data folder; when the user's own file is one
// of them, however it is spelt, it is refused and left as it was.
TEST(PrepareCommand, RefusesAnInputThatIsOneOfItsOwnSplitFiles) {
  testing::TempDir dir;
  const std::string blink = testing::readAll(kBlink18);
  // Each split name is tried with three spellings of the same file: the plain path, a path through
  // sub/.., and the symlink link.hex pointing at it. Each spelling is run through both prepare and
  // slot build.
  for (const std::string name : {"vx_flash.hex", "vx_eeprom.hex", "vx_otp.hex"}) {
    for (const std::string& spelt : {(dir / name).string(), (dir / "sub" / ".." / name).string(),
                                     (dir / "link.hex").string()}) {
      // sub must exist for sub/.. to resolve through the file system.
      std::filesystem::create_directories(dir / "sub");
      testing::writeAll(dir / name, blink);
      // create_symlink fails if link.hex is already there, so the link left by the previous round
      // is removed first.
      std::filesystem::remove(dir / "link.hex");
      std::filesystem::create_symlink(dir / name, dir / "link.hex");
      for (const std::string command : {"prepare", "slot"}) {
        std::vector<std::string> args = {"--devices",  kDevices,           "--family", "PIC18F",
                                         "--device",   "PIC18F1220",       "--hex",    spelt,
                                         "--data-dir", dir.path().string()};
        if (command == "prepare") {
          args.insert(args.begin(), "prepare");
        } else {
          // slot build needs a type, a description and an output; that output, out.hex, must not
          // appear when the input is refused.
          args.insert(args.begin(), {"slot", "build", "--type", "2", "--description", "x", "--out",
                                     (dir / "out.hex").string()});
        }
        const auto r = run(args);
        EXPECT_EQ(r.exitCode, 1) << command << ' ' << spelt;
        EXPECT_NE(r.out.find("The HEX file " + spelt + " is the preparation's own " + name +
                             " in the data folder and would be overwritten."),
                  std::string::npos)
            << r.out << r.err;
        // The input is rewritten before each run, so comparing it with the fixture shows that the
        // refused command left it untouched.
        EXPECT_EQ(testing::readAll(dir / name), blink) << command << ' ' << spelt;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.hex"));
      }
    }
  }
}

TEST(PrepareCommand, AnUnusableDeviceDatabaseIsAnError) {
  testing::TempDir dir;
  struct Case {
    std::string ini, message;
  };
  // A FlashSize outside 1 to 4194304, an empty file and a file with no section header each make
  // the database unusable.
  const Case cases[] = {
      {"[PIC18F1220]\nFlashSize=2147483647\nFuseCount=14\n",
       "[PIC18F1220] FlashSize=2147483647: not a whole number from 1 to 4194304"},
      {"", "no device section in the file"},
      {"garbage\x01\x02\nmore garbage\n", "no device section in the file"},
  };
  const std::string ini = (dir / "DEVICES.INI").string();
  for (const auto& c : cases) {
    testing::writeAll(ini, c.ini);
    // Both subcommands load the database and must print the identical single line on stderr.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"prepare", "--devices", ini, "--family", "PIC18F", "--device",
                                   "PIC18F1220", "--hex", kBlink18, "--data-dir",
                                   (dir / "data").string()},
          std::vector<std::string>{"devices", "--devices", ini}}) {
      const auto r = run(args);
      EXPECT_EQ(r.exitCode, 1) << args[0];
      EXPECT_EQ(r.err, "slotex: Device database " + ini + " is not usable: " + c.message + "\n");
    }
    // The failed prepare run must not have created any split file in the data folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "vx_flash.hex"));
  }
}

}  // namespace
}  // namespace slotex
