// slotex slot build and slotex prg inspect, run in-process on the shipped device database.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "hexfile/file_loader.h"
#include "support/test_files.h"

namespace slotex {
namespace {

// Path of the device database in the source data folder. Every build made through SlotCli passes
// it with --devices, so the device names checked below must exist in that file.
const std::string kDevices =
    (std::filesystem::path(SLOTEX_DATA_SOURCE_DIR) / "DEVICES.INI").string();
// The PIC18F hex file that every build here loads; inspect reports its file name as "blink18.hex".
const std::string kBlink18 =
    (std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink18.hex").string();

// Registers only the slot commands on each call, so a test can reach slot build and prg inspect
// but no other command. The result carries the exit code and the captured out and err text.
testing::CliResult run(std::vector<std::string> args) {
  return testing::runCli(
      args, [](CLI::App& app, cli::CliContext& c) { cli::registerSlotCommands(app, c); });
}

// Each SlotCli owns its own temporary folder, and build writes slot.hex there for inspect to read.
// So inspect needs a successful build first.
struct SlotCli {
  testing::TempDir dir;
  std::string out() const { return (dir / "slot.hex").string(); }
  // `global`: options before the subcommand (--yes, --no); `extra`: build options.
  testing::CliResult build(int type, std::vector<std::string> extra = {},
                           std::vector<std::string> global = {}) {
    // Global options are placed first so that they come before the subcommand words, where the
    // top-level parser reads them.
    std::vector<std::string> args = global;
    for (std::string a : {"slot", "build", "--type"}) args.push_back(a);
    args.push_back(std::to_string(type));
    for (const std::string& a :
         {std::string("--family"), std::string("PIC18F"), std::string("--device"),
          std::string("PIC18F1220"), std::string("--hex"), kBlink18, std::string("--out"), out(),
          std::string("--devices"), kDevices, std::string("--data-dir"), dir.path().string()})
      args.push_back(a);
    // A default description is added only when extra has none, so a test can pass an empty or bad
    // one without a second --description. For example, build(2, {"--description", ""}) sends just
    // the empty one.
    bool described = false;
    for (const auto& e : extra) described |= e == "--description";
    if (!described) extra.insert(extra.end(), {"--description", "Blink test"});
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }
  // Fails the test when inspect exits non-zero, and parse throws if stdout is not JSON, so callers
  // can index the result directly.
  nlohmann::json inspect(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"prg", "inspect", out(), "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::json::parse(r.out);
  }
};

TEST(SlotBuildCommand, BuildsASlotThatInspectReadsBack) {
  SlotCli cli;
  // Type 2 gives the eight-slot layout, and the description gains the "001 " prefix of the first
  // slot.
  const auto r = cli.build(2, {"--match-id", "--limit", "300", "--led-repeat", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("001 Blink test"), std::string::npos) << r.out;

  const auto j = cli.inspect();
  EXPECT_EQ(j["layout"], "eight-slot unit");
  ASSERT_EQ(j["slots"].size(), 1u);
  const auto& s = j["slots"][0];
  EXPECT_EQ(s["slot"], 1);
  EXPECT_EQ(s["name"], "001 Blink test");
  EXPECT_EQ(s["file"], "blink18.hex");
  EXPECT_EQ(s["device"], "PIC18F1220");
  EXPECT_EQ(s["family"], "PIC18F");
  EXPECT_EQ(s["nextPage"], 512);
  EXPECT_EQ(s["pageCount"], 512);
  EXPECT_EQ(s["dataLength"], 3);
  EXPECT_EQ(s["countLimit"], 300);
  EXPECT_EQ(s["ledRepeat"], 4);
  // The config string, both checksum flags and the option texts are read back from the built file
  // through inspect, not taken from the build output.
  EXPECT_EQ(s["config"], "00C20E1E0080810003C003E00340");
  EXPECT_TRUE(s["headerChecksumOk"]);
  EXPECT_TRUE(s["codeChecksumOk"]);
  const auto options = s["options"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(options.begin(), options.end(), "match device ID"), options.end());
  EXPECT_NE(std::find(options.begin(), options.end(), "count limited to 300"), options.end());
}

TEST(SlotBuildCommand, EveryLayoutGetsItsPlacement) {
  // Each case pairs a --type value with the layout name inspect reports and the first slot's
  // nextPage and pageCount. Type 0 reports nextPage 0xFFFF, and types 2 and 4 both give 512 and
  // 512.
  const struct {
    int type;
    const char* layout;
    int next, pages;
  } cases[] = {{0, "single-program unit", 0xFFFF, 1024},
               {4, "eight-slot unit", 512, 512},
               {3, "Rover unit", 1032, 1032}};
  for (const auto& c : cases) {
    // A fresh SlotCli per case keeps each build in its own folder, so inspect reads only that
    // case's file.
    SlotCli cli;
    ASSERT_EQ(cli.build(c.type).exitCode, 0);
    const auto j = cli.inspect();
    EXPECT_EQ(j["layout"], c.layout);
    EXPECT_EQ(j["slots"][0]["nextPage"], c.next);
    EXPECT_EQ(j["slots"][0]["pageCount"], c.pages);
  }
}

TEST(SlotBuildCommand, TheLockQuestionNeedsYes) {
  SlotCli refused;
  // --lock raises a question; with neither --yes nor --no it is refused, the exit code is 1 and no
  // output file is left.
  auto r = refused.build(2, {"--lock"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("a question was refused"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(refused.out()));

  SlotCli yes;
  // --yes is passed as a global option, before the subcommand, and answers the lock question.
  r = yes.build(2, {"--lock"}, {"--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(yes.inspect()["slots"][0]["locked"]);
}

TEST(SlotBuildCommand, BadInputEndsWithAMessage) {
  SlotCli cli;
  // Written out in full rather than through build so that it can name a device absent from the
  // database; this failure is reported on stderr.
  auto r = run({"slot", "build", "--type", "2", "--family", "PIC18F", "--device", "PIC99X", "--hex",
                kBlink18, "--description", "x", "--out", cli.out(), "--devices", kDevices,
                "--data-dir", cli.dir.path().string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no device 'PIC99X'"), std::string::npos) << r.err;
  // An empty description is reported on stdout, not stderr, and again nothing is written.
  r = cli.build(2, {"--description", ""});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Please enter a Program Description"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(cli.out()));
  // An unknown type 9, given without --devices or --data-dir; only a non-zero exit is required.
  r = run({"slot", "build", "--type", "9", "--family", "PIC18F", "--device", "PIC18F1220", "--hex",
           kBlink18, "--description", "x", "--out", cli.out()});
  EXPECT_NE(r.exitCode, 0);
}

TEST(SlotBuildCommand, DescriptionsWithControlCharactersAreRefused) {
  // Line feed, escape, tab and DEL (0x7F) are each refused with exit 1 and the same message on
  // stdout, and no file is written.
  for (const std::string description : {"two\nlines", "\x1B[31mred", "tab\there", "del\x7F"}) {
    SlotCli cli;
    const auto r = cli.build(2, {"--description", description});
    EXPECT_EQ(r.exitCode, 1) << description;
    EXPECT_NE(r.out.find("The Program Description must not contain control characters (line "
                         "breaks, tabs, escapes)"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(cli.out()));
  }
}

// Descriptions are stored in a 32-byte field; what is cut is cut between characters, and
// bytes that are not UTF-8 reach the JSON reports as U+FFFD, never as invalid JSON.
TEST(SlotBuildCommand, DescriptionsAreCutByCharactersAndReportedAsValidText) {
  struct Case {
    std::string description, stored;
  };
  const std::string x27(27, 'x');
  // The stored name is "001 " plus the description in a 32-byte field: 4 + 27 + 2 = 33 bytes, so
  // the two-byte é is dropped whole. With 26 x's, 4 + 26 + 2 = 32 and it stays; the lone 0xFF
  // becomes EF BF BD.
  const Case cases[] = {
      {x27 + "\xC3\xA9", "001 " + x27},                                   // é would end at byte 33
      {x27.substr(1) + "\xC3\xA9", "001 " + x27.substr(1) + "\xC3\xA9"},  // é fits exactly
      {"Caf\xFF mix", "001 Caf\xEF\xBF\xBD mix"},
  };
  for (const auto& c : cases) {
    SlotCli cli;
    auto r = cli.build(2, {"--description", c.description, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The --json build output must itself parse, whatever bytes the description held.
    EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    const auto j = cli.inspect();
    EXPECT_EQ(j["slots"][0]["name"], c.stored);

    // The plain-text inspect report must not carry the raw 0xFF byte either.
    r = run({"prg", "inspect", cli.out()});
    EXPECT_EQ(r.out.find('\xFF'), std::string::npos);
  }
}

TEST(PrgInspectCommand, FlagsABrokenCodeChecksum) {
  SlotCli cli;
  ASSERT_EQ(cli.build(2).exitCode, 0);
  hexfile::THexList image;
  // The buffer is sized to 262144 bytes before the built file is loaded into it.
  image.SetSize(262144);
  const hexfile::TFileLoader loader;
  ASSERT_EQ(loader.LoadHexFile(cli.out(), image), 0);
  // Flipping the low bit of byte 160 must change only the code checksum. The report keeps the
  // header column "ok", shows "BAD", and inspect exits with 2 rather than 1.
  image.SetValue(160, image.GetValue(160) ^ 0x01);
  // Saved back as Intel hex over the same file, so inspect reads the altered image.
  ASSERT_EQ(loader.SaveHexFile(cli.out(), image, hexfile::kSaveIntel), 0);

  auto r = run({"prg", "inspect", cli.out()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("ok      BAD"), std::string::npos) << r.out;
}

TEST(PrgInspectCommand, UnreadableFilesAreReported) {
  testing::TempDir dir;
  // A missing file and a text file that is not hex both end with exit 1 and something on stderr.
  auto r = run({"prg", "inspect", (dir / "absent.prg").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.empty());
  testing::writeAll(dir / "text.prg", "hello\n");
  r = run({"prg", "inspect", (dir / "text.prg").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.empty());

  // A hex file, but no slot header where the first slot starts.
  testing::writeAll(dir / "plain.hex", ":0100000055AA\n:00000001FF\n");
  // Runs with and without --json. In both cases the error goes only to stderr with the exact
  // message, and stdout stays empty.
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {"prg", "inspect", (dir / "plain.hex").string()};
    if (json) args.push_back("--json");
    r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "slotex: " + (dir / "plain.hex").string() +
                         ": holds no unit image (no slot header where the first slot starts)\n");
  }
}

}  // namespace
}  // namespace slotex
