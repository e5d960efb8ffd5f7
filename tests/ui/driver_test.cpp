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

// Joins a Driver that writes to `out` with a LoaderFixture whose dialogs are the driver's own, so
// the script's answers reach the loader's boxes.
struct DriveBench {
  // f is built with driver.dialogs(), which works only because driver is declared before f and is
  // therefore constructed first.
  explicit DriveBench(int type, sim::DongleOptions options = {}) : f(type, options, &dialogs()) {}
  ui::DriveDialogs& dialogs() { return driver.dialogs(); }

  // Runs a script; the error text when it stops, else empty.
  std::string run(const std::string& script) {
    // Only a DriveError stops the run with a message; any other exception passes through to the
    // test.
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
    // Each dump starts with "{" on its own line, so the last "\n{\n" marks the last dump and start
    // + 1 skips the newline. If none is found, the text is taken to start with the only dump.
    const auto start = text.rfind("\n{\n");
    return Json::parse(start == std::string::npos ? text : text.substr(start + 1));
  }
  // Returns a null JSON value when the last dump has no MainForm window.
  Json mainControl(const std::string& name) {
    const Json dump = lastDump();
    for (const Json& w : dump["windows"])
      if (w["name"] == "MainForm") return w["controls"][name];
    return {};
  }

  std::ostringstream out;
  // Declared before f; see the constructor for why this order matters.
  ui::Driver driver{out};
  LoaderFixture f;
};

TEST(Drive, DumpStaysValidJsonForTextThatIsNotUtf8) {
  DriveBench b(3);
  // The two bytes 0xFF and 0xFE are not valid UTF-8.
  ASSERT_EQ(b.run("type ProgCaption Blink\xFF\xFE v2\ndump\n"), "");
  // Each byte that is not UTF-8 is shown as U+FFFD (EF BF BD).
  EXPECT_EQ(b.mainControl("ProgCaption")["text"], "Blink\xEF\xBF\xBD\xEF\xBF\xBD v2");
}

TEST(Drive, SelectingPic18JDisablesTheOptionsItCannotUse) {
  DriveBench b(3);
  ASSERT_EQ(b.run("select family PIC18J\ndump\n"), "");
  // Choosing PIC18J must both uncheck and disable each of these three boxes.
  for (const char* box : {"progUserID", "VerifyConfig", "DataSave"}) {
    const Json c = b.mainControl(box);
    EXPECT_EQ(c["checked"], false) << box;
    EXPECT_EQ(c["enabled"], false) << box;
  }
  const Json dump = b.lastDump();
  // The second window in the dump carries the loader's caption.
  EXPECT_EQ(dump["windows"][1]["caption"], "Orvik USB Rover Programmer Loader v5.0.0");
  EXPECT_EQ(dump["boxes"], Json::array());
  EXPECT_EQ(b.mainControl("family")["items"][2], "PIC18J");
}

TEST(Drive, StartUpAnswersServeTheStartUpRead) {
  sim::DongleOptions o;
  o.programmerConnected = false;
  DriveBench b(0, o);
  // The comment line is accepted. The answer line is used up by the Abort/Retry/Ignore box that
  // start-up raises when no programmer is connected, so the window goes into demo mode.
  ASSERT_EQ(b.run("# demonstration with a Minnow\nanswer Ignore\n"
                  "select ProgrammerTypeForm.Progs 3\ndump\n"),
            "");
  EXPECT_EQ(b.mainControl("Label9")["text"], "Demo Mode - No Programmer");
  const Json boxes = b.lastDump()["boxes"];
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"], "Programmer not Detected");
  EXPECT_EQ(boxes[0]["buttons"], "AbortRetryIgnore");
  EXPECT_EQ(boxes[0]["answer"], "Ignore");
  // Picking item 3 in ProgrammerTypeForm.Progs leaves ProgrammerType at 6.
  EXPECT_EQ(b.f.info.ProgrammerType, 6);
}

// A script together with the exact error text the run should stop with.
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
                      "line 2: the loader has closed"},
        FailingScript{"ReadOnlyGrid", true, "type viewConfigForm.StringGrid1 1 3F\n",
                      "line 1: viewConfigForm.StringGrid1 is read-only"},
        FailingScript{"ButtonSelected", true, "select viewConfigForm.EditButton 1\n",
                      "line 1: viewConfigForm.EditButton cannot be selected"},
        FailingScript{"NoSuchDevice", true,
                      "click QuickSearchButton\ntype QuickSearchForm.QuickSearch 16f877\n"
                      "select QuickSearchForm.possibleDevices PIC99\n",
                      "line 3: no item \"PIC99\" in QuickSearchForm.possibleDevices"},
        FailingScript{"LabelTyped", true, "type FindDialog1.MatchCase x\n",
                      "line 1: FindDialog1.MatchCase cannot be typed into"}),
    [](const auto& info) { return info.param.name; });

// The Shift+Ctrl+F1 and Shift+Ctrl+F2 keys must come before the lines that use Button4 and
// HalfDelay, because a click on a hidden control stops the script, as HiddenControl shows.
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
  // The typed 300 is limited to 255, and ProgCount's 99999 to 65535.
  EXPECT_EQ(b.mainControl("HalfDelay")["value"], 255);
  EXPECT_EQ(b.f.form().ReadProg.HalfPageDelay, 255u);
  EXPECT_EQ(b.mainControl("ProgCount")["value"], 65535);
  EXPECT_EQ(b.mainControl("ProgCount")["enabled"], true);
  // The program options group stays hidden once the first family has hidden it.
  EXPECT_EQ(b.mainControl("ProgramOps")["visible"], false);
  const std::string profile = readAll(prj);
  // The profile written to job.prj records the unchecked matchDeviceID and the chosen family.
  EXPECT_NE(profile.find("MatchDeviceID=0"), std::string::npos) << profile;
  EXPECT_NE(profile.find("PICFamily=1"), std::string::npos) << profile;
}

// slotex drive itself, as a script would run it.
class Environment {
 public:
  // Overwrites any existing value. Only the pointer to name is stored, so it must outlive the
  // object; the string literals used here do.
  Environment(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  // Removes the variable even if it was set before the object was made.
  ~Environment() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST(DriveCommand, ShowsTheWindowOfAnEmulatedRoverAndKeepsItsState) {
  TempDir dir;
  Environment program("SLOTEX_PROGRAM_DIR", SLOTEX_DATA_SOURCE_DIR);
  Environment data("SLOTEX_DATA_DIR", (dir.path() / "data").string());
  const std::string state = (dir.path() / "rover.sim").string();
  // The script dumps once, so the whole of standard output parses as one JSON document.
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
  // The run writes the emulated unit's state file and setting.ini under the data directory.
  EXPECT_TRUE(std::filesystem::exists(state));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "setting.ini"));
}

// Show Config, Quick Search and Find Name by their windows' control names; the two modal
// windows take the lines addressed to them.
TEST(Drive, ReachesTheHelperWindowsByControlName) {
  DriveBench b(3);
  b.f.putSlots(2);
  const std::filesystem::path docs = b.f.programFolder() / "docs";
  std::filesystem::create_directories(docs);
  // A minimal PDF where the Rover's manual button looks, so the click records a document instead
  // of an error box.
  writeAll(docs / "Rover_Programmer_Quick_Start_Guide_v3.pdf", "%PDF-1.4\n");
  const std::filesystem::path hex =
      std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink16.hex";
  // Each file line gives the path for the file dialog that the next click opens. Lines addressed
  // to viewConfigForm and FindDialog1 are handled inside their modal windows until those windows
  // close.
  ASSERT_EQ(b.run("click QuickSearchButton\n"
                  "type QuickSearchForm.QuickSearch 16f877\n"
                  "select QuickSearchForm.possibleDevices PIC16F877A\n"
                  "click QuickSearchForm.OKButton\n"
                  "file " +
                  hex.string() +
                  "\n"
                  "click Button1\n"
                  "click ShowConfigButton\n"
                  "click viewConfigForm.EditButton\n"
                  "type viewConfigForm.StringGrid1 1 2f72\n"
                  "dump\n"
                  "click viewConfigForm.SaveButton\n"
                  "click viewConfigForm.CloseButton\n"
                  "click FindButton\n"
                  "type FindDialog1.FindText JOB2\n"
                  "check FindDialog1.WholeWord\n"
                  "click FindDialog1.FindNextButton\n"
                  "uncheck FindDialog1.WholeWord\n"
                  "click FindDialog1.FindNextButton\n"
                  "click FindDialog1.CancelButton\n"
                  "click manualButton\n"
                  "click CopyCell1\n"
                  "dump\n"),
            "");
  ui::TMainForm& form = b.f.form();
  EXPECT_EQ(form.family.selectedItem(), "PIC12F-16F");
  EXPECT_EQ(form.deviceList.selectedItem(), "PIC16F877A");
  EXPECT_FALSE(form.QuickSearchForm.Visible);
  // "2f72" typed, upper-cased, and saved with the device's mask 3010 OR-ed in.
  EXPECT_EQ(form.viewConfigForm.StringGrid1.cells[1][1], "3F72");
  // The 16-bit value is stored low byte first: 0x3F72 becomes 0x72, 0x3F.
  EXPECT_EQ(form.Data.ConfigBytes[0], 0x72);
  EXPECT_EQ(form.Data.ConfigBytes[1], 0x3F);
  EXPECT_FALSE(form.viewConfigForm.Visible);
  EXPECT_FALSE(form.FindDialog1.Visible);
  // The selection stays on row 2, the slot whose description is "002 Job2", even though the last
  // box reports JOB2 Not Found.
  EXPECT_EQ(form.StringGrid1.row, 2);
  // What a script sees of the clipboard and the manual: the stored description is
  // blank-padded to its 32 characters.
  const Json last = b.lastDump();
  EXPECT_EQ(last["clipboard"], "002 Job2" + std::string(24, ' '));
  ASSERT_EQ(last["documents"].size(), 1u);
  EXPECT_EQ(std::filesystem::path(last["documents"][0].get<std::string>()).filename(),
            "Rover_Programmer_Quick_Start_Guide_v3.pdf");
  std::vector<std::string> boxes;
  for (const auto& box : b.dialogs().boxes) boxes.push_back(box.message.text);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "JOB2 Not Found");

  // The first dump was taken inside the viewer's modal loop, in edit mode.
  const std::string text = b.out.str();
  // The first dump ends at the first "\n}\n"; + 3 keeps its closing brace and newline.
  const Json first = Json::parse(text.substr(0, text.find("\n}\n") + 3));
  const Json& windows = first["windows"];
  const auto viewer = std::find_if(windows.begin(), windows.end(),
                                   [](const Json& w) { return w["name"] == "viewConfigForm"; });
  ASSERT_NE(viewer, windows.end());
  EXPECT_EQ((*viewer)["visible"], true);
  EXPECT_EQ((*viewer)["controls"]["StringGrid1"]["cells"][1][1], "2F72");
  EXPECT_EQ((*viewer)["controls"]["SaveButton"]["visible"], true);
}

// A type 6 unit with no docs folder: the click records no document and shows an error box naming
// the missing file.
TEST(Drive, AManualThatIsNotThereIsReportedAsTheDesktopReportsIt) {
  DriveBench b(6);
  ASSERT_EQ(b.run("click manualButton\ndump\n"), "");
  const Json dump = b.lastDump();
  EXPECT_EQ(dump["documents"], Json::array());
  ASSERT_FALSE(dump["boxes"].empty());
  const std::string manual =
      (b.f.programFolder() / "docs" / "Quick_Start_Guide_New_USB_PIC_Minnow.pdf").string();
  // The path is framed by carriage returns: one before it, two after.
  EXPECT_EQ(dump["boxes"].back()["text"], "Can not find manual\r" + manual + "\r\r");
  EXPECT_EQ(dump["boxes"].back()["kind"], "error");
}

TEST(DriveCommand, AMissingScriptIsReported) {
  const auto r =
      runCli({"--link", "sim:2", "drive", "/nonexistent/actions"},
             [](CLI::App& app, cli::CliContext& c) { cli::registerDriveCommands(app, c); });
  // Fails with exit code 1 and a one-line message on standard error.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "slotex: cannot read /nonexistent/actions\n");
}

}  // namespace
}  // namespace slotex::testing
