// slotex slot new / replace / delete / batch and slotex unit copy / load / erase, run
// in-process on an emulated programmer kept in a state file between runs, as a production
// script would run them one after the other.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/cli/form_session.h"
#include "cli_runner.h"
#include "hexfile/file_loader.h"
#include "session/folders.h"
#include "settings/user_settings.h"
#include "sim/state_file.h"
#include "support/test_files.h"

namespace slotex {
namespace {

const std::string kBlink18 =
    (std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink18.hex").string();

// An emulated unit of one type whose state lives in unit.sim inside its temporary folder. Every
// run names that file in --link, so each command sees what earlier ones wrote.
struct Bench {
  explicit Bench(int type) : type(type) {}
  int type;
  testing::TempDir dir;
  std::string state() const { return (dir / "unit.sim").string(); }

  // Runs slotex with the emulated unit; `args` may carry global options anywhere.
  testing::CliResult run(std::vector<std::string> args) {
    // The link option goes first. fallthrough lets options a subcommand does not know, such as
    // --yes after "slot new", reach the top-level app.
    args.insert(args.begin(), {"--link", "sim:" + std::to_string(type) + ":" + state()});
    return testing::runCli(args, [this](CLI::App& app, cli::CliContext& c) {
      app.fallthrough();
      cli::registerSlotCommands(app, c);
      cli::registerSlotWriteCommands(app, c);
      cli::registerUnitCommands(app, c);
    });
  }
  // The options of one slot job. --json makes stdout parseable by descriptions, and the data
  // folder stays inside the temporary folder.
  std::vector<std::string> job(const std::string& description) const {
    return {"--family", "PIC18F",        "--device",  "PIC18F1220", "--hex",
            kBlink18,   "--description", description, "--data-dir", (dir / "data").string(),
            "--json"};
  }
  testing::CliResult newSlot(const std::string& description, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"slot", "new"};
    for (const auto& a : job(description)) args.push_back(a);
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }
  // Returns an empty vector before any run has created the state file, so a comparison taken then
  // still works.
  std::vector<std::uint8_t> dataflash() const {
    return std::filesystem::exists(state()) ? sim::loadUnit(state()).dataflashData
                                            : std::vector<std::uint8_t>{};
  }
  // Parses stdout as JSON and collects each slot's description in slot order; it throws when the
  // output is not JSON.
  static std::vector<std::string> descriptions(const testing::CliResult& r) {
    std::vector<std::string> d;
    const auto j = nlohmann::json::parse(r.out);
    for (const auto& s : j["slots"]) d.push_back(s["description"]);
    return d;
  }
};

TEST(WriteCommands, NewCopyEraseLoadRestoreTheUnitBetweenRuns) {
  // Type 3 is reported as a Rover unit.
  Bench b(3);
  auto r = b.newSlot("Blink", {"--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["message"], "Program loaded successfully");
  EXPECT_EQ(Bench::descriptions(r), std::vector<std::string>{"001 Blink"});

  // The same file again: the Rover asks, and --yes after the subcommand answers.
  r = b.newSlot("Second", {"--yes"});
  // The prompt about the existing file name goes to stderr, while the JSON result stays on stdout.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("This filename already exists"), std::string::npos);
  EXPECT_EQ(Bench::descriptions(r), (std::vector<std::string>{"001 Blink", "002 Second"}));
  // The dataflash after both writes, kept to check that the copy, erase and load below restore it
  // byte for byte.
  const auto written = b.dataflash();

  const std::string prg = (b.dir / "unit.prg").string();
  // Only the first line of the plain output is checked.
  r = b.run({"unit", "copy", prg, "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Programmer Copied successfully");
  ASSERT_TRUE(std::filesystem::exists(prg));

  // Here --yes comes before the subcommand, and the erase reports an empty slot list.
  r = b.run({"--yes", "unit", "erase", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["message"], "Programmer Erased");
  EXPECT_TRUE(Bench::descriptions(r).empty());

  r = b.run({"unit", "load", prg, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Bench::descriptions(r), (std::vector<std::string>{"001 Blink", "002 Second"}));
  EXPECT_TRUE(b.dataflash() == written);
}

TEST(WriteCommands, ADescriptionThatIsNotUtf8StillGivesValidJson) {
  Bench b(3);
  // "Blink" and a Latin-1 e-acute: one byte that is no UTF-8, shown as U+FFFD (EF BF BD).
  const auto r = b.newSlot("Blink\xE9", {"--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Bench::descriptions(r), std::vector<std::string>{"001 Blink\xEF\xBF\xBD"});
}

TEST(WriteCommands, ReplaceAndDeleteKeepThePlaceOfTheSlot) {
  // Type 4 holds eight slots; three are written in order.
  Bench b(4);
  ASSERT_EQ(b.newSlot("One").exitCode, 0);
  ASSERT_EQ(b.newSlot("Two").exitCode, 0);
  ASSERT_EQ(b.newSlot("Three").exitCode, 0);

  std::vector<std::string> replace{"slot", "replace", "--slot", "2"};
  for (const auto& a : b.job("Two again")) replace.push_back(a);
  // Replacing slot 2 keeps its number and leaves slots 1 and 3 unchanged.
  auto r = b.run(replace);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Bench::descriptions(r),
            (std::vector<std::string>{"001 One", "002 Two again", "003 Three"}));

  // Delete asks; without an answer the question is refused and nothing changes.
  const auto before = b.dataflash();
  // Without --yes or --no, the refusal is still reported on stdout as JSON, the exit code is 1 and
  // the dataflash stays as it was.
  r = b.run({"slot", "delete", "--slot", "1", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(nlohmann::json::parse(r.out)["message"],
            "a question was refused: answer it with --yes or --no");
  EXPECT_TRUE(b.dataflash() == before);

  r = b.run({"slot", "delete", "--slot", "1", "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The deleted slot stays in place as "001 Empty", so later slots keep their numbers.
  EXPECT_EQ(Bench::descriptions(r),
            (std::vector<std::string>{"001 Empty", "002 Two again", "003 Three"}));

  // Slot 7 lies past the three slots written, and the message names that count.
  r = b.run({"slot", "delete", "--slot", "7", "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the programmer has no slot 7 (it holds 3)"), std::string::npos) << r.err;
}

TEST(WriteCommands, BatchFillsTheUnitAndNewThenSaysItIsFull) {
  // Type 2 holds eight slots.
  Bench b(2);
  std::vector<std::string> batch{"slot", "batch", "--count", "3"};
  for (const auto& a : b.job("Lot")) batch.push_back(a);
  auto r = b.run(batch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["message"], "3 slots written");

  // Index 3 is the --count value. Asking for 20 writes only 5, the room left after 3, so the unit
  // then holds 8.
  batch[3] = "20";
  r = b.run(batch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["message"], "5 slots written");
  EXPECT_EQ(Bench::descriptions(r).size(), 8u);

  const auto before = b.dataflash();
  // With all eight slots taken, new exits 1 with "Programmer is full" and writes nothing.
  r = b.newSlot("Ninth");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(nlohmann::json::parse(r.out)["message"], "Programmer is full");
  EXPECT_TRUE(b.dataflash() == before);
}

TEST(WriteCommands, AProfileIsAppliedBeforeTheOptions) {
  Bench b(2);
  // PICFamily and Device hold list indices; 0 and 0 select the family and device noted beside
  // them.
  settings::JobProfile p;
  p.PICFamily = 0;  // PIC18F
  p.Device = 0;     // PIC18F1220
  p.FlashFile = kBlink18;
  p.Description = "From profile";
  const auto prj = b.dir / "job.prj";
  settings::WriteJobProfile(prj, p);
  const std::string data = (b.dir / "data").string();

  auto r = b.run({"slot", "new", "--profile", prj.string(), "--data-dir", data, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // An explicit --description wins over the profile's, since the profile is applied first.
  r = b.run({"slot", "new", "--profile", prj.string(), "--description", "Overridden", "--data-dir",
             data, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Bench::descriptions(r),
            (std::vector<std::string>{"001 From profile", "002 Overridden"}));
}

TEST(WriteCommands, RefusalsWriteNothingAndExitWithOne) {
  Bench b(2);
  ASSERT_EQ(b.newSlot("One").exitCode, 0);
  const auto before = b.dataflash();
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string data = (b.dir / "data").string();
  // Each row must exit 1 and leave the dataflash as it was. An empty message skips the stderr
  // check, as for erase answered with --no.
  const Row rows[] = {
      {{"slot", "new", "--family", "PIC18F", "--device", "PIC18F1220", "--description", "x",
        "--data-dir", data},
       "slotex: no HEX file chosen (--hex or --profile)"},
      {{"slot", "new", "--family", "PIC99", "--hex", kBlink18, "--data-dir", data},
       "slotex: family PIC99 is not offered for this programmer; one of: PIC18F, PIC12F-16F, "
       "PIC18J, PIC18 K "},
      {{"unit", "load", (b.dir / "missing.prg").string(), "--yes"},
       "slotex: no file " + (b.dir / "missing.prg").string()},
      {{"unit", "erase", "--no"}, ""},
  };
  for (const Row& row : rows) {
    const auto r = b.run(row.args);
    // args[1], the subcommand word, labels the failing row.
    EXPECT_EQ(r.exitCode, 1) << row.args[1];
    if (!row.message.empty()) {
      EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(b.dataflash() == before) << row.args[1];
  }
}

TEST(WriteCommands, AUnitFileOfAnotherTypeIsRefused) {
  // A unit file copied from a type 2 unit is then offered to a type 5 unit.
  Bench eight(2);
  ASSERT_EQ(eight.newSlot("One").exitCode, 0);
  const std::string prg = (eight.dir / "eight.prg").string();
  ASSERT_EQ(eight.run({"--yes", "unit", "copy", prg}).exitCode, 0);

  Bench single(5);
  ASSERT_EQ(single.newSlot("Single").exitCode, 0);
  const auto before = single.dataflash();
  const auto r = single.run({"unit", "load", prg, "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  // The message keeps its two carriage returns and its trailing space, and the single unit's
  // dataflash is untouched.
  EXPECT_EQ(nlohmann::json::parse(r.out)["message"],
            "PRG File Created With Different Programmer Type\r\rCan not load it. Closing... ");
  EXPECT_TRUE(single.dataflash() == before);
}

TEST(ProgressLine, ShowsTheBarAndTheTimeLeftAndMakesWayForTheMessage) {
  testing::TempDir dir;
  std::ostringstream out, err;
  // Drives FormSession directly on a context that writes into string streams, so the progress text
  // on stderr can be searched.
  cli::CliContext c{out, err};
  c.link = "sim:3";
  settings::Folders folders = session::programFolders();
  folders.dataFolder = dir / "data";
  cli::FormSession session(c, folders, true);
  ASSERT_TRUE(session.read());
  // Index 0 is PIC18F, and familyClick then selects its first device.
  session.form().family.itemIndex = 0;  // PIC18F, its first device PIC18F1220
  session.form().familyClick();
  // kBlink18 is queued in the session's dialogs before Button1Click.
  session.dialogs().files.push_back(kBlink18);
  session.form().Button1Click();
  session.form().ProgCaption.text = "Progress";
  session.form().NewButtonClick();
  // The bar is redrawn after a leading carriage return and shows the percentage, then "About" and
  // the seconds left.
  const std::string e = err.str();
  EXPECT_NE(e.find("\rLoading Programmer [#"), std::string::npos) << e.substr(0, 600);
  EXPECT_NE(e.find("%  About "), std::string::npos);
  EXPECT_NE(e.find(" s left"), std::string::npos);
  // The line is blanked before the box is printed on a line of its own.
  EXPECT_NE(e.find("\rinfo: Program loaded successfully\n"), std::string::npos);
}

}  // namespace
}  // namespace slotex
