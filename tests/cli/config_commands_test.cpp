// slotex config show and the quick-search matching of slotex devices --find.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "support/test_files.h"

namespace slotex {
namespace {

// The directory comes from the SLOTEX_TEST_DATA_DIR build definition.
const std::filesystem::path kTestData(SLOTEX_TEST_DATA_DIR);
const std::string kDevices = (kTestData / "devices" / "devices_fixture.ini").string();
// The installed database, so the find cases see real device names in its order.
const std::string kInstalledDevices =
    (std::filesystem::path(SLOTEX_DATA_SOURCE_DIR) / "DEVICES.INI").string();
const std::string kBlink18 = (kTestData / "devices" / "gpasm" / "blink18.hex").string();
const std::string kBlink16 = (kTestData / "devices" / "gpasm" / "blink16.hex").string();

// Both command families are registered, so any test can call either one through the same runner.
testing::CliResult run(std::vector<std::string> args) {
  return testing::runCli(args, [](CLI::App& app, cli::CliContext& c) {
    cli::registerDevicesCommands(app, c);
    cli::registerConfigCommands(app, c);
  });
}

// Fourteen bytes appear as seven L/H pairs. The last line is the status that Fill sets for the
// byte-pair layout.
TEST(ConfigShow, PrintsTheViewersRows) {
  testing::TempDir dir;
  auto r = run({"config", "show", "--devices", kDevices, "--family", "PIC18F", "--device",
                "PIC18F1220", "--hex", kBlink18, "--data-dir", dir.path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(r.out,
            "Device : PIC18F1220\n"
            "Filename : " +
                kBlink18 +
                "\n"
                "14 8-bit Configuration Bytes\n"
                "\n"
                "Name      Hex Value  Binary Value\n"
                "Config1L  00         00000000\n"
                "Config1H  C2         11000010\n"
                "Config2L  0E         00001110\n"
                "Config2H  1E         00011110\n"
                "Config3L  00         00000000\n"
                "Config3H  80         10000000\n"
                "Config4L  81         10000001\n"
                "Config4H  00         00000000\n"
                "Config5L  03         00000011\n"
                "Config5H  C0         11000000\n"
                "Config6L  03         00000011\n"
                "Config6H  E0         11100000\n"
                "Config7L  03         00000011\n"
                "Config7H  40         01000000\n"
                "\n"
                "Unimplemented Fuses are Masked to 0\n");
}

// One word from two bytes: the hex shows both full bytes, the binary only their low 14 bits. The
// status is empty because Fill sets none for words, and editable stays true.
TEST(ConfigShow, Json14BitWords) {
  testing::TempDir dir;
  auto r = run({"config", "show", "--devices", kDevices, "--family", "PIC12F-16F", "--device",
                "PIC16F877A", "--hex", kBlink16, "--data-dir", dir.path().string(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["caption"], "Configuration Bytes Fom Hex File");
  EXPECT_EQ(j["device"], "Device : PIC16F877A");
  EXPECT_EQ(j["title"], "1 14-bit Configuration Words");
  EXPECT_EQ(j["status"], "");
  EXPECT_EQ(j["editable"], true);
  ASSERT_EQ(j["rows"].size(), 1u);
  EXPECT_EQ(j["rows"][0]["name"], "Config1");
  EXPECT_EQ(j["rows"][0]["hex"], "3F72");
  EXPECT_EQ(j["rows"][0]["binary"], "11111101110010");
}

// A missing HEX file exits with 1 and prints no rows. A run without --devices or --hex must also
// fail.
TEST(ConfigShow, BadInputIsAnError) {
  testing::TempDir dir;
  auto r =
      run({"config", "show", "--devices", kDevices, "--family", "PIC18F", "--device", "PIC18F1220",
           "--hex", (dir / "missing.hex").string(), "--data-dir", dir.path().string()});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(r.out.find("Config1"), std::string::npos) << r.out;
  r = run({"config", "show", "--family", "PIC18F", "--device", "PIC18F1220"});
  EXPECT_NE(r.exitCode, 0);
}

// The command line finds what the window's Quick Search lists, in the database's order.
TEST(DevicesFind, MatchesAsTheQuickSearch) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  // A lower-case text matches by upper-casing. "PIC18F.*" finds nothing because matching is a
  // plain substring test, not a pattern. A 200-character text is longer than any name, so it finds
  // nothing.
  const std::vector<Case> cases = {
      {"18f45j", {"PIC18F45J10", "PIC18F45J11", "PIC18F45J50"}},
      {"DSPIC30F2", {"dsPIC30F2010", "dsPIC30F2011", "dsPIC30F2012"}},
      {"PIC18F.*", {}},
      {std::string(200, '8'), {}},
  };
  for (const Case& c : cases) {
    auto r = run({"devices", "--devices", kInstalledDevices, "--find", c.text, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> names;
    // Collects the names in output order, so the comparison also checks the database order.
    for (const auto& d : nlohmann::json::parse(r.out)) names.push_back(d["name"]);
    EXPECT_EQ(names, c.names) << c.text;
  }
}

}  // namespace
}  // namespace slotex
