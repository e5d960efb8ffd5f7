// The headless driver: a script of user actions replayed on the loader's windows against
// the emulated programmer, and `slotex drive` on an emulated unit with a state file.

#include "ui/driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/commands.h"
#include "cli_runner.h"
#include "loader_fixture.h"

namespace slotex::testing {
namespace {

using Json = nlohmann::json;

struct DriveBench {
  explicit DriveBench(int type, sim::DongleOptions options = {}) : f(type, options, &dialogs()) {}
  ui::DriveDialogs& dialogs() { return driver.dialogs(); }

  // Runs a script; the error text when it stops, else empty.
  std::string run(const std::string& script) {
    std::istringstream in(script);
    try {
      driver.run(f.loader, in);
    } catch (const ui::DriveError& e) {
      return e.what();
    }
    return {};
  }
  // The last JSON document the script dumped.
  Json lastDump() {
    const std::string text = out.str();
    const auto start = text.rfind("\n{\n");
    return Json::parse(start == std::string::npos ? text : text.substr(start + 1));
  }
  Json mainControl(const std::string& name) {
    const Json dump = lastDump();
    for (const Json& w : dump["windows"])
      if (w["name"] == "MainForm") return w["controls"][name];
    return {};
  }

  std::ostringstream out;
  ui::Driver driver{out};
  LoaderFixture f;
};

TEST(Drive, DumpStaysValidJsonForTextThatIsNotUtf8) {
  DriveBench b(3);
  ASSERT_EQ(b.run("type ProgCaption Blink\xFF\xFE v2\ndump\n"), "");
  // Each byte that is not UTF-8 is shown as U+FFFD (EF BF BD).
  EXPECT_EQ(b.mainControl("ProgCaption")["text"], "Blink\xEF\xBF\xBD\xEF\xBF\xBD v2");
}

TEST(Drive, SelectingPic18JDisablesTheOptionsItCannotUse) {
  DriveBench b(3);
  ASSERT_EQ(b.run("select family PIC18J\ndump\n"), "");
  for (const char* box : {"progUserID", "VerifyConfig", "DataSave"}) {
    const Json c = b.mainControl(box);
    EXPECT_EQ(c["checked"], false) << box;
    EXPECT_EQ(c["enabled"], false) << box;
  }
  const Json dump = b.lastDump();
  EXPECT_EQ(dump["windows"][1]["caption"], "Orvik USB Rover Programmer Loader v5.0.0");
  EXPECT_EQ(dump["boxes"], Json::array());
  EXPECT_EQ(b.mainControl("family")["items"][2], "PIC18J");
}

TEST(Drive, StartUpAnswersServeTheStartUpRead) {
  sim::DongleOptions o;
  o.programmerConnected = false;
  DriveBench b(0, o);
  ASSERT_EQ(b.run("# demonstration with a Minnow\nanswer Ignore\n"
                  "select ProgrammerTypeForm.Progs 3\ndump\n"),
            "");
  EXPECT_EQ(b.mainControl("Label9")["text"], "Demo Mode - No Programmer");
  const Json boxes = b.lastDump()["boxes"];
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"], "Programmer not Detected");
  EXPECT_EQ(boxes[0]["buttons"], "AbortRetryIgnore");
  EXPECT_EQ(boxes[0]["answer"], "Ignore");
  EXPECT_EQ(b.f.info.ProgrammerType, 6);
}

struct FailingScript {
  const char* name;
  bool programmerConnected;
  const char* script;
  const char* error;
};

class DriveStops : public ::testing::TestWithParam<FailingScript> {};

TEST_P(DriveStops, WithAMessageNamingTheLine) {
  const FailingScript& row = GetParam();
  sim::DongleOptions o;
  o.programmerConnected = row.programmerConnected;
  DriveBench b(2, o);
  EXPECT_EQ(b.run(row.script), row.error);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, DriveStops,
    ::testing::Values(
        FailingScript{"UnscriptedQuestion", false, "dump\n",
                      "start-up: unscripted question: Programmer not Detected"},
        FailingScript{"UnknownVerb", true, "select family PIC18J\n\nfrobnicate x\n",
                      "line 3: unknown action \"frobnicate\""},
        FailingScript{"UnknownControl", true, "click Nothing\n",
                      "line 1: unknown control \"Nothing\""},
        FailingScript{"UnknownItem", true, "select family PIC99\n",
                      "line 1: no item \"PIC99\" in family"},
        FailingScript{"HiddenControl", true, "click Button4\n", "line 1: Button4 is not visible"},
        FailingScript{"DisabledControl", true, "select family PIC18J\nselect progMode 0\n",
                      "line 2: progMode is disabled"},
        FailingScript{"NotACheckBox", true, "check family\n", "line 1: family is not a check box"},
        FailingScript{"UnknownAnswer", true, "answer Maybe\n", "line 1: unknown answer \"Maybe\""},
        FailingScript{"UnscriptedFileDialog", true, "click SaveProfileButton\n",
                      "line 1: unscripted file dialog: Save Profile"},
        FailingScript{"AnswersLeftOver", true, "answer Yes\nclose\n", "1 answer(s) left unused"},
        FailingScript{"ActionAfterClose", true, "close\nclick ReadProgButton\n",
                      "line 2: the loader has closed"}),
    [](const auto& info) { return info.param.name; });

TEST(Drive, KeysRevealControlsAndInputReachesTheRules) {
  DriveBench b(2);
  const std::filesystem::path prj = b.f.dir.path() / "job.prj";
  ASSERT_EQ(b.run("key Shift+Ctrl+F1\nclick Button4\nkey Shift+Ctrl+F2\ntype HalfDelay 300\n"
                  "check limitPrograms\ntype ProgCount 99999\nselect family PIC12F-16F\n"
                  "select deviceList PIC16F628A\nuncheck matchDeviceID\n"
                  "file " +
                  prj.string() + "\nclick SaveProfileButton\ndump\n"),
            "");
  EXPECT_EQ(b.mainControl("Button4")["text"], "Force Update On");
  EXPECT_EQ(b.mainControl("HalfDelay")["value"], 255);
  EXPECT_EQ(b.f.form().ReadProg.HalfPageDelay, 255u);
  EXPECT_EQ(b.mainControl("ProgCount")["value"], 65535);
  EXPECT_EQ(b.mainControl("ProgCount")["enabled"], true);
  // The program options group stays hidden once the first family has hidden it.
  EXPECT_EQ(b.mainControl("ProgramOps")["visible"], false);
  const std::string profile = readAll(prj);
  EXPECT_NE(profile.find("MatchDeviceID=0"), std::string::npos) << profile;
  EXPECT_NE(profile.find("PICFamily=1"), std::string::npos) << profile;
}

// slotex drive itself, as a script would run it.
class Environment {
 public:
  Environment(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~Environment() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST(DriveCommand, ShowsTheWindowOfAnEmulatedRoverAndKeepsItsState) {
  TempDir dir;
  Environment program("SLOTEX_PROGRAM_DIR", SLOTEX_DATA_SOURCE_DIR);
  Environment data("SLOTEX_DATA_DIR", (dir.path() / "data").string());
  const std::string state = (dir.path() / "rover.sim").string();
  writeAll(dir.path() / "actions", "answer No\nselect family PIC18J\ndump\nclose\n");
  const auto r =
      runCli({"--link", "sim:3:" + state, "drive", (dir.path() / "actions").string()},
             [](CLI::App& app, cli::CliContext& c) { cli::registerDriveCommands(app, c); });
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json dump = Json::parse(r.out);
  const Json& form = dump["windows"][1];
  EXPECT_EQ(form["caption"], "Orvik USB Rover Programmer Loader v5.0.0");
  for (const char* box : {"progUserID", "VerifyConfig", "DataSave"}) {
    EXPECT_EQ(form["controls"][box]["checked"], false) << box;
    EXPECT_EQ(form["controls"][box]["enabled"], false) << box;
  }
  EXPECT_TRUE(std::filesystem::exists(state));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "setting.ini"));
}

TEST(DriveCommand, AMissingScriptIsReported) {
  const auto r =
      runCli({"--link", "sim:2", "drive", "/nonexistent/actions"},
             [](CLI::App& app, cli::CliContext& c) { cli::registerDriveCommands(app, c); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "slotex: cannot read /nonexistent/actions\n");
}

}  // namespace
}  // namespace slotex::testing
