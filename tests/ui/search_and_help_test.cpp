// The main window's helpers against the emulated programmer: Show Config with the prepared
// file, Quick Search, Find Name in the slot directory, the manuals and the grid's clipboard.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "loader_fixture.h"

namespace slotex::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// This 14-bit hex file carries a single configuration word, 3F72, and is used by the Show Config
// and file-loading tests.
const std::filesystem::path kBlink16 =
    std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink16.hex";

// Chooses a list entry by its text and runs the control's rule, as a click does.
void choose(ui::TMainForm& form, ui::Control& list, const std::string& item,
            void (ui::TMainForm::*rule)()) {
  // A failed ASSERT in this void helper returns before the index is set, so the rule never runs
  // for a missing entry.
  const auto it = std::find(list.items.begin(), list.items.end(), item);
  ASSERT_NE(it, list.items.end()) << item;
  list.itemIndex = static_cast<int>(it - list.items.begin());
  (form.*rule)();
}

// The family is chosen first so that the device is then looked up in that family's list.
void chooseDevice(ui::TMainForm& form, const std::string& familyName, const std::string& device) {
  choose(form, form.family, familyName, &ui::TMainForm::familyClick);
  choose(form, form.deviceList, device, &ui::TMainForm::deviceListChange);
}

// The grid's first row is skipped, leaving one row per configuration word.
Rows viewerRows(const ui::TMainForm& form) {
  const auto& cells = form.viewConfigForm.StringGrid1.cells;
  return Rows(cells.begin() + 1, cells.end());
}

// ---- Show Config ----

struct ShowConfig : ::testing::Test {
  // Each test starts a type 2 unit with PIC16F877A, a 14-bit device, selected. A failed ASSERT
  // here stops the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(f.start());
    chooseDevice(form(), "PIC12F-16F", "PIC16F877A");
  }
  ui::TMainForm& form() { return f.form(); }
  // The path is queued as the file dialog's answer before Button1Click, which loads and prepares
  // the file.
  void chooseFile(const std::filesystem::path& file) {
    f.dialogs.fileAnswers.push_back(file);
    form().Button1Click();
  }
  LoaderFixture f{2};
};

TEST_F(ShowConfig, WithoutAFileAsksForOne) {
  form().ShowConfigButtonClick();
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Load a File first"});
  EXPECT_EQ(f.dialogs.shown[0].kind, ui::MessageKind::Warning);
  EXPECT_FALSE(form().viewConfigForm.Visible);
}

// Only a file name is set, with Prepared false. Show Config prepares the file first and then fills
// the viewer, where 3F72 is shown as the 14-bit binary 11111101110010.
TEST_F(ShowConfig, PreparesTheFileFirst) {
  form().Data.HexFileName = kBlink16.string();
  form().Data.Prepared = false;
  form().ShowConfigButtonClick();
  EXPECT_TRUE(form().Data.Prepared);
  const ui::TviewConfigForm& v = form().viewConfigForm;
  EXPECT_TRUE(v.Visible);
  EXPECT_EQ(v.Label1.text, "Device : PIC16F877A");
  EXPECT_EQ(v.Label4.text, "Filename : " + kBlink16.string());
  EXPECT_EQ(v.Label2.text, "1 14-bit Configuration Words");
  EXPECT_EQ(viewerRows(form()), (Rows{{"Config1", "3F72", "11111101110010"}}));
}

// A missing file fails preparation with an Error box, and the viewer stays closed.
TEST_F(ShowConfig, APreparationErrorOpensNothing) {
  form().Data.HexFileName = (f.dir.path() / "missing.hex").string();
  form().Data.Prepared = false;
  form().ShowConfigButtonClick();
  EXPECT_FALSE(form().viewConfigForm.Visible);
  ASSERT_FALSE(f.dialogs.shown.empty());
  EXPECT_EQ(f.dialogs.shown.back().kind, ui::MessageKind::Error);
}

// Saved edits survive closing and reopening the viewer, while typed but unsaved edits are dropped
// on close. Reload, or loading the file again, brings back the file's own 3F72.
TEST_F(ShowConfig, EditsLastUntilReloadOrANewFile) {
  chooseFile(kBlink16);
  f.dialogs.shown.clear();
  ui::TMainForm& w = form();
  ui::TviewConfigForm& v = w.viewConfigForm;
  w.ShowConfigButtonClick();
  v.EditButtonClick();
  v.StringGrid1SetEditText(1, 1, "2072");
  v.SaveButtonClick();
  v.CloseButtonClick();
  EXPECT_FALSE(v.Visible);
  // The device's mask 3010 sets its unimplemented bits: 0x2072 | 0x1030.
  EXPECT_EQ(w.Data.ConfigBytes[0], 0x72);
  EXPECT_EQ(w.Data.ConfigBytes[1], 0x30);

  w.ShowConfigButtonClick();
  // 0x3072 in 14 bits is 11 0000 0111 0010.
  EXPECT_EQ(viewerRows(w), (Rows{{"Config1", "3072", "11000001110010"}}));
  v.CloseButtonClick();
  // Edit, typed but not saved, and closed: what was saved stays.
  w.ShowConfigButtonClick();
  v.EditButtonClick();
  v.StringGrid1SetEditText(1, 1, "0000");
  v.CloseButtonClick();
  w.ShowConfigButtonClick();
  EXPECT_EQ(viewerRows(w)[0][1], "3072");

  v.EditButtonClick();
  v.StringGrid1SetEditText(1, 1, "2072");
  v.SaveButtonClick();
  v.ReloadButtonClick();
  EXPECT_EQ(viewerRows(w), (Rows{{"Config1", "3F72", "11111101110010"}}));
  // Reload also restores the stored bytes, so the high byte is back to 0x3F.
  EXPECT_EQ(w.Data.ConfigBytes[1], 0x3F);

  v.EditButtonClick();
  v.StringGrid1SetEditText(1, 1, "2072");
  v.SaveButtonClick();
  v.CloseButtonClick();
  chooseFile(kBlink16);
  w.ShowConfigButtonClick();
  // Loading the same file again discards the saved edit.
  EXPECT_EQ(viewerRows(w)[0][1], "3F72");
}

// When showModal is set, the viewer is already visible when handed over and is hidden once it
// returns.
TEST_F(ShowConfig, RunsModallyWhenAViewIsThere) {
  chooseFile(kBlink16);
  bool shownModally = false;
  f.context.showModal = [&](ui::Window& w) {
    shownModally = &w == &form().viewConfigForm && w.Visible;
  };
  form().ShowConfigButtonClick();
  EXPECT_TRUE(shownModally);
  EXPECT_FALSE(form().viewConfigForm.Visible);
}

// ---- Quick Search ----

TEST(QuickSearch, ListsEveryNameThatContainsTheText) {
  // The search matches any device name containing the typed text, ignoring case. Empty text,
  // regex-like characters taken literally and a 200-character text all list nothing. The selection
  // is -1 on an empty list and 0 otherwise, and the label counts the matches.
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  ui::TQuickSearchForm& q = f.form().QuickSearchForm;
  EXPECT_EQ(q.Caption, "Quick Search");
  EXPECT_EQ(q.Label2.text, "Select From Possible Devices");
  struct Case {
    std::string typed;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"18f45j", {"PIC18F45J10", "PIC18F45J11", "PIC18F45J50"}},
      {"dspic30f4", {"dsPIC30F4011", "dsPIC30F4012", "dsPIC30F4013"}},
      {"", {}},
      {"PIC18F.*", {}},
      {"[(", {}},
      {std::string(200, 'F'), {}},
  };
  for (const Case& c : cases) {
    q.QuickSearch.text = c.typed;
    q.QuickSearchChange();
    EXPECT_EQ(q.possibleDevices.items, c.found) << c.typed;
    EXPECT_EQ(q.possibleDevices.itemIndex, c.found.empty() ? -1 : 0) << c.typed;
    EXPECT_EQ(q.Label2.text, "Possible Devices: " + std::to_string(c.found.size()));
  }
  q.QuickSearch.text = "18f45";
  q.QuickSearchChange();
  // After a change, the typed text is shown in upper case.
  EXPECT_EQ(q.QuickSearch.text, "18F45");
}

struct QuickRow {
  const char* name;
  int type;
  const char* typed;
  // The pick is an index into possibleDevices, with -1 meaning none selected.
  int pick;  // list position chosen before OK
  bool ok;   // OK, else Cancel
  const char* family;
  const char* device;
};

class QuickChoice : public ::testing::TestWithParam<QuickRow> {};

// The appended PIC10F200 section makes that device known without putting it in any family list.
// The dialog is worked directly, and the Quick Search button then applies whatever the dialog was
// left with, starting from PIC16F877A.
TEST_P(QuickChoice, SelectsFamilyAndDevice) {
  const QuickRow& row = GetParam();
  LoaderFixture f(row.type);
  f.addDevice("[PIC10F200]\r\nDeviceID=0000\r\nFlashSize=512\r\n");
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  chooseDevice(form, "PIC12F-16F", "PIC16F877A");
  ui::TQuickSearchForm& q = form.QuickSearchForm;
  q.QuickSearch.text = row.typed;
  q.QuickSearchChange();
  q.possibleDevices.itemIndex = row.pick;
  if (row.ok)
    q.OKButtonClick();
  else
    q.CancelButtonClick();
  form.QuickSearchButtonClick();
  EXPECT_EQ(form.family.selectedItem(), row.family);
  EXPECT_EQ(form.deviceList.selectedItem(), row.device);
  EXPECT_EQ(form.Data.DeviceName, row.device);
  EXPECT_FALSE(q.Visible);
  // The text stays for the next use.
  std::string shown = row.typed;
  // The expected text is the typed text in upper case, as the search field keeps it.
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(q.QuickSearch.text, shown);
  EXPECT_TRUE(f.dialogs.shown.empty()) << f.dialogs.shown[0].text;
}

// Cancel, or OK with nothing found, keeps PIC16F877A. "18f45k2" lists PIC18F45K22 second, hence
// pick 1.
INSTANTIATE_TEST_SUITE_P(
    Choices, QuickChoice,
    ::testing::Values(
        QuickRow{"Pic18K", 2, "18f45k2", 1, true, "PIC18 K ", "PIC18F45K22"},
        QuickRow{"Pic18J", 2, "45j50", 0, true, "PIC18J", "PIC18F45J50"},
        QuickRow{"Pic18F", 2, "f4520", 0, true, "PIC18F", "PIC18F4520"},
        QuickRow{"Pic12", 2, "12f675", 0, true, "PIC12F-16F", "PIC12F675"},
        QuickRow{"DsPic30", 4, "30f4013", 0, true, "dsPIC30", "dsPIC30F4013"},
        // A name no family lists: the family its name points at, with its first device.
        QuickRow{"NotInTheList", 2, "10f200", 0, true, "PIC18F", "PIC18F1220"},
        QuickRow{"Cancelled", 2, "18f45k2", 1, false, "PIC12F-16F", "PIC16F877A"},
        QuickRow{"NothingFound", 2, "zz", -1, true, "PIC12F-16F", "PIC16F877A"}),
    [](const auto& info) { return info.param.name; });

// In modal use the dialog is visible with focus on the search text when shown. A second showing
// still holds "16F628A", and Cancel keeps PIC18F452, which was chosen in between.
TEST(QuickSearch, ModalUseFocusesTheTextAndTakesTheChoice) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  ui::TQuickSearchForm& q = form.QuickSearchForm;
  f.context.showModal = [&](ui::Window& w) {
    ASSERT_EQ(&w, &q);
    EXPECT_TRUE(q.Visible);
    EXPECT_EQ(q.ActiveControl, "QuickSearch");
    q.QuickSearch.text = "16f628a";
    q.QuickSearchChange();
    q.OKButtonClick();
  };
  form.QuickSearchButtonClick();
  EXPECT_EQ(form.deviceList.selectedItem(), "PIC16F628A");
  // Shown again and closed with Cancel: nothing changes, the text is still there.
  f.context.showModal = [&](ui::Window&) {
    EXPECT_EQ(q.QuickSearch.text, "16F628A");
    q.CancelButtonClick();
  };
  chooseDevice(form, "PIC18F", "PIC18F452");
  form.QuickSearchButtonClick();
  EXPECT_EQ(form.deviceList.selectedItem(), "PIC18F452");
}

// ---- Find Name ----

struct FindRow {
  const char* name;
  std::string text;
  bool matchCase;
  bool wholeWord;
  // For example, {1, 2, 3, 0, 1} means three hits, a miss, then a hit on slot 1 again.
  std::vector<int> rows;  // the grid row after each Find Next; 0 for " Not Found"
};

class FindName : public ::testing::TestWithParam<FindRow> {};

// A type 3 unit holds slots "001 Job1" to "003 Job3" with files job1.hex to job3.hex. The dialog
// opens 35 right of and 55 below the form, so 100 and 200 give 135 and 255. Each Find Next either
// selects the next matching row or raises one "<text> Not Found" box, and the search after a miss
// restarts at the first slot.
TEST_P(FindName, SearchesForwardAndStartsAgainAfterAMiss) {
  const FindRow& row = GetParam();
  LoaderFixture f(3);
  f.putSlots(3);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  ASSERT_TRUE(form.FindButton.visible);
  form.FormLeft = 100;
  form.FormTop = 200;
  form.FindButtonClick();
  ui::TFindDialog& d = form.FindDialog1;
  EXPECT_TRUE(d.Visible);
  EXPECT_EQ(d.Left, 135);
  EXPECT_EQ(d.Top, 255);
  d.FindText.text = row.text;
  d.MatchCase.checked = row.matchCase;
  d.WholeWord.checked = row.wholeWord;
  int misses = 0;
  for (std::size_t i = 0; i < row.rows.size(); ++i) {
    d.FindNextClick();
    if (row.rows[i] == 0) {
      ++misses;
      // Every miss adds exactly one box and hits add none, so the box count always equals the
      // misses so far.
      ASSERT_EQ(f.dialogs.shown.size(), static_cast<std::size_t>(misses)) << "step " << i;
      EXPECT_EQ(f.dialogs.shown.back().text, row.text + " Not Found");
      EXPECT_EQ(f.dialogs.shown.back().kind, ui::MessageKind::Information);
    } else {
      EXPECT_EQ(form.StringGrid1.row, row.rows[i]) << "step " << i;
      char slot[8];
      // Label13 shows the selected slot as three digits, so row 2 gives "002".
      std::snprintf(slot, sizeof slot, "%03d", row.rows[i]);
      EXPECT_EQ(form.Label13.text, slot) << "step " << i;
    }
  }
  EXPECT_EQ(f.dialogs.shown.size(), static_cast<std::size_t>(misses));
}

// Matching ignores case unless MatchCase is set, and covers file names as well as descriptions.
// WholeWord requires the whole field to match, so "Job2" alone misses while "002 job2" hits. Regex
// characters are taken literally.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindName,
    ::testing::Values(FindRow{"ContainedText", "Job", false, false, {1, 2, 3, 0, 1}},
                      FindRow{"FileName", "JOB2.HEX", false, false, {2, 0, 2}},
                      FindRow{"MatchCase", "JOB", true, false, {0, 0}},
                      FindRow{"MatchCaseHit", "job3", true, false, {3, 0}},
                      FindRow{"WholeFileName", "job1.hex", false, true, {1, 0}},
                      FindRow{"WholeWordIsTheWholeField", "Job2", false, true, {0}},
                      FindRow{"WholeDescription", "002 job2", false, true, {2, 0}},
                      FindRow{"RegexCharacters", "Job.*", false, false, {0}},
                      FindRow{"VeryLong", std::string(200, 'J'), false, false, {0}}),
    [](const auto& info) { return info.param.name; });

// Opening the dialog again restarts the search at slot 1. With an empty text, Find Next neither
// moves the row nor raises a box.
TEST(FindNameDialog, OpeningAgainStartsFromTheFirstSlot) {
  LoaderFixture f(3);
  f.putSlots(3);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  form.FindButtonClick();
  form.FindDialog1.FindText.text = "Job";
  form.FindDialog1.FindNextClick();
  form.FindDialog1.FindNextClick();
  EXPECT_EQ(form.StringGrid1.row, 2);
  form.FindButtonClick();
  form.FindDialog1.FindNextClick();
  EXPECT_EQ(form.StringGrid1.row, 1);
  // Nothing typed: Find Next does nothing.
  form.FindDialog1.FindText.text.clear();
  form.FindDialog1.FindNextClick();
  EXPECT_EQ(form.StringGrid1.row, 1);
  EXPECT_TRUE(f.dialogs.shown.empty());
}

// ---- Manual ----

TEST(Manual, OneFilePerProgrammerType) {
  // Types 0, 1 and 5 share one guide, as do types 2 and 4. Types 7 and 255 give an empty name.
  const std::vector<std::pair<int, std::string>> table = {
      {0, "Quick_Start_Guide_New_USB_PIC_Stanza_v3.pdf"},
      {1, "Quick_Start_Guide_New_USB_PIC_Stanza_v3.pdf"},
      {2, "Quick_Start_Guide_USB_PIC_Stanza_8-way_v3.pdf"},
      {3, "Rover_Programmer_Quick_Start_Guide_v3.pdf"},
      {4, "Quick_Start_Guide_USB_PIC_Stanza_8-way_v3.pdf"},
      {5, "Quick_Start_Guide_New_USB_PIC_Stanza_v3.pdf"},
      {6, "Quick_Start_Guide_New_USB_PIC_Minnow.pdf"},
      {7, ""},
      {255, ""},
  };
  for (const auto& [type, file] : table)
    EXPECT_EQ(ui::TMainForm::ManualFile(static_cast<std::uint8_t>(type)), file) << type;
}

// The manual is requested for every code, and only the result code decides the message. Codes 2
// and 3 give "Can not find manual", 27 gives the PDF association text, and 4, 26, 28 and 32 give
// "System Error". Codes 0, 1, 33 and 42 raise nothing.
TEST(Manual, ShellResultsBecomeMessages) {
  LoaderFixture f(3);
  ASSERT_TRUE(f.start());
  const std::string path =
      (f.programFolder() / "docs" / "Rover_Programmer_Quick_Start_Guide_v3.pdf").string();
  const std::vector<std::pair<int, std::string>> table = {
      {2, "Can not find manual\r" + path + "\r\r"},
      {3, "Can not find manual\r" + path + "\r\r"},
      {27, "The filename association for PDF files is not set\r" + path + "\r\r"},
      {4, "System Error on opening file\r" + path + "\r\r"},
      {26, "System Error on opening file\r" + path + "\r\r"},
      {28, "System Error on opening file\r" + path + "\r\r"},
      {32, "System Error on opening file\r" + path + "\r\r"},
      {0, ""},
      {1, ""},
      {33, ""},
      {42, ""},
  };
  for (const auto& [code, message] : table) {
    f.dialogs.shown.clear();
    f.dialogs.openedDocuments.clear();
    f.dialogs.openDocumentResult = code;
    f.form().manualButtonClick();
    EXPECT_EQ(f.dialogs.openedDocuments, std::vector<std::filesystem::path>{path}) << code;
    if (message.empty()) {
      EXPECT_TRUE(f.dialogs.shown.empty()) << code;
    } else {
      ASSERT_EQ(f.dialogs.shown.size(), 1u) << code;
      EXPECT_EQ(f.dialogs.shown[0].text, message);
      EXPECT_EQ(f.dialogs.shown[0].kind, ui::MessageKind::Error);
    }
  }
}

// With an unknown type there is no file name, so nothing is opened and the message's path line is
// empty.
TEST(Manual, NoProgrammerOpensNothing) {
  LoaderFixture f(3);
  ASSERT_TRUE(f.start());
  f.info.ProgrammerType = connection::kTypeUnknown;
  f.form().manualButtonClick();
  EXPECT_TRUE(f.dialogs.openedDocuments.empty());
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Can not find manual\r\r\r"});
}

// A folder at the manual's path counts as a missing file and is never handed on to be opened.
TEST(Manual, AFolderInPlaceOfTheFileIsNotOpened) {
  LoaderFixture f(6);
  ASSERT_TRUE(f.start());
  const auto folder = f.programFolder() / "docs" / "Quick_Start_Guide_New_USB_PIC_Minnow.pdf";
  std::filesystem::create_directories(folder);
  f.form().manualButtonClick();
  EXPECT_TRUE(f.dialogs.openedDocuments.empty());
  EXPECT_EQ(f.dialogs.texts(),
            std::vector<std::string>{"Can not find manual\r" + folder.string() + "\r\r"});
}

// ---- clipboard ----

TEST(Clipboard, CopiesTheGridAndOneCell) {
  LoaderFixture f(3);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  ui::Control& grid = form.StringGrid1;

  // The grid's cells are set directly. A copy joins cells with tabs and rows with CR LF, with no
  // line ending after the last row.
  grid.cells = {{"Description", "Filename", "Device  "},
                {"001 Pump", "pump.hex", "PIC18F452"},
                {"002 Valve", "valve.hex", "PIC16F877A"}};
  form.CopyToClipboard1Click();
  EXPECT_EQ(f.dialogs.clipboard,
            "Description\tFilename\tDevice  \r\n001 Pump\tpump.hex\tPIC18F452\r\n"
            "002 Valve\tvalve.hex\tPIC16F877A");

  grid.row = 2;
  grid.col = 1;
  form.CopyCell1Click();
  EXPECT_EQ(f.dialogs.clipboard, "valve.hex");
  // A column past the row's end copies an empty string.
  grid.col = 5;
  form.CopyCell1Click();
  EXPECT_EQ(f.dialogs.clipboard, "");

  // A header-only grid copies just its header. An empty grid, or a row that no longer exists,
  // copies nothing.
  grid.cells.resize(1);
  form.CopyToClipboard1Click();
  EXPECT_EQ(f.dialogs.clipboard, "Description\tFilename\tDevice  ");
  grid.cells.clear();
  form.CopyToClipboard1Click();
  EXPECT_EQ(f.dialogs.clipboard, "");
  grid.row = 1;
  form.CopyCell1Click();
  EXPECT_EQ(f.dialogs.clipboard, "");
}

// The loader's window list must include the three helper windows, found by name.
TEST(Windows, TheLoaderListsTheHelperWindows) {
  LoaderFixture f(2);
  ASSERT_TRUE(f.start());
  std::vector<std::string> names;
  for (ui::Window* w : f.loader.Windows()) names.push_back(w->name());
  for (const char* name : {"viewConfigForm", "QuickSearchForm", "FindDialog1"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

}  // namespace
}  // namespace slotex::testing
