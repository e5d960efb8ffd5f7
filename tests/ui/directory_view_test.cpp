// How the window shows what the programmer holds: the slot grid of multi-slot units, the
// single program, the locked and full states, and one slot's stored settings taken back.

#include <gtest/gtest.h>

#include <functional>

#include "loader_fixture.h"

namespace slotex::testing {
namespace {

using namespace connection;

// The box text expected whenever the unit starts locked; it is compared whole with the dialog
// texts, including the carriage return that splits its two lines.
constexpr const char* kLocked = "Programmer is Locked\rUse Erase Button to Clear Lock";

// One row of the multi-slot table: the unit type for the fixture, the slot count, the lock byte
// given to putSlots, the lock byte written over slot 0's header, and the labels, button states and
// box texts expected once the window is up.
struct GridRow {
  const char* name;
  int type;
  int slots;
  std::uint8_t lastLock;
  // Only takes effect when there are two or more slots, because slot 0's header is rewritten only
  // in that case.
  std::uint8_t firstLock;
  const char* label9;
  const char* label13;
  bool newEnabled;
  bool editEnabled;
  std::vector<std::string> boxes;
};

class SlotGrid : public ::testing::TestWithParam<GridRow> {};

// Each row builds the unit's memory before start, so everything checked here is the state the
// window reaches on its own when first shown.
TEST_P(SlotGrid, ShowsTheDirectory) {
  const GridRow& row = GetParam();
  LoaderFixture f(row.type);
  f.putSlots(row.slots, row.lastLock);
  // With zero or one slot, no header is rewritten, so firstLock is ignored for those rows.
  if (row.slots > 1) {
    // The header is built with the unit type's page count for both of its first two arguments.
    auto h =
        slotHeader(slotPages(row.type), slotPages(row.type), "001 Job1", "job1.hex", "PIC18F452");
    h[offset::kLock] = row.firstLock;
    f.putHeader(0, h);
  }
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  EXPECT_EQ(form.Label9.text, row.label9);
  EXPECT_EQ(form.Label13.text, row.label13);
  EXPECT_EQ(form.Label16.text, "");  // cleared when the window is shown
  // One title row plus one row per slot: 3 slots give 4 rows, and an empty unit gives just the
  // title row.
  EXPECT_EQ(form.StringGrid1.rowCount(), row.slots + 1);
  // The selection lands on the last slot's row; with no slots it stays on row 0, the title row.
  EXPECT_EQ(form.StringGrid1.row, row.slots == 0 ? 0 : row.slots);
  EXPECT_EQ(form.NewButton.enabled, row.newEnabled);
  EXPECT_EQ(form.editButton.enabled, row.editEnabled);
  EXPECT_EQ(form.DeleteProgramButton.enabled, row.editEnabled);
  // Only the last slot's lock byte decides this. In OnlyTheLastSlotCounts, slot 0 holds 0x02 and
  // the last slot holds 0, so the form stays unlocked and no box is shown.
  EXPECT_EQ(form.ProgrammerLocked, row.lastLock == 0x02);
  EXPECT_EQ(f.dialogs.texts(), row.boxes);
}

// Label13 shows the slot count as three digits, for example 3 slots gives "003". An empty unit
// shows "001" with Edit and Delete disabled, and 8 slots is the full case where New is disabled. A
// lock adds " and Locked" to Label9 and raises the kLocked box.
INSTANTIATE_TEST_SUITE_P(
    Units, SlotGrid,
    ::testing::Values(
        GridRow{"Empty", 2, 0, 0, 0, "Empty, Use New Button", "001", true, false, {}},
        GridRow{"ThreeSlots", 4, 3, 0, 0, "Set up Files, Device etc then", "003", true, true, {}},
        GridRow{"Full", 2, 8, 0, 0, "Programmer is full", "008", false, true, {}},
        GridRow{"LockedLast",
                4,
                2,
                0x02,
                0,
                "Set up Files, Device etc then and Locked",
                "002",
                true,
                true,
                {kLocked}},
        GridRow{"OnlyTheLastSlotCounts",
                3,
                2,
                0x00,
                0x02,
                "Set up Files, Device etc then",
                "002",
                true,
                true,
                {}},
        GridRow{"FullAndLocked",
                4,
                8,
                0x02,
                0,
                "Programmer is full and Locked",
                "008",
                false,
                true,
                {kLocked}}),
    [](const auto& info) { return info.param.name; });

// Four slots, with the header at byte 2*512 replaced by one that holds only the description
// "Empty" and a blank file and device.
TEST(SlotGridCells, ShowNamesFilesDevicesAndNumberDeletedSlots) {
  LoaderFixture f(2);
  f.putSlots(4);
  f.putHeader(2 * 512, slotHeader(3 * 512, 512, "Empty", "", ""));
  ASSERT_TRUE(f.start());
  const auto& cells = f.form().StringGrid1.cells;
  ASSERT_EQ(cells.size(), 5u);
  // Row 0 holds the column titles; "Device  " keeps its two trailing blanks.
  EXPECT_EQ(cells[0], (std::vector<std::string>{"Description", "Filename", "Device  "}));
  const std::string blanks27(27, ' ');
  // Cells are blank-padded to fixed widths: description 32 (8+24), filename 21 (8+13) and device
  // 16 (9+7).
  EXPECT_EQ(cells[1][0], "001 Job1" + std::string(24, ' '));
  EXPECT_EQ(cells[1][1], "job1.hex" + std::string(13, ' '));
  EXPECT_EQ(cells[1][2], "PIC18F452" + std::string(7, ' '));
  // The stored description "Empty" has no number, so the grid puts the slot number in front of it:
  // "003 " + "Empty" + 27 blanks is 36 characters, the 32-wide description plus the prefix.
  EXPECT_EQ(cells[3][0], "003 Empty" + blanks27);
  // The caption drops the four-character number prefix from the last slot's description and pads
  // it to 28 characters: "Job4" + 24.
  EXPECT_EQ(f.form().ProgCaption.text, "Job4" + std::string(24, ' '));

  // A click in the grid follows the selected row.
  f.form().StringGrid1.row = 2;
  // The click reads StringGrid1.row, so the row must be set before the handler runs.
  f.form().StringGrid1Click();
  EXPECT_EQ(f.form().Label13.text, "002");
  EXPECT_EQ(f.form().ProgCaption2.text, "Job2" + std::string(24, ' '));
}

// A unit that holds a single program; slots is either 0 or 1.
struct SingleRow {
  const char* name;
  int slots;
  std::uint8_t lock;
  const char* label9;
  std::vector<std::string> boxes;
};

class SingleProgram : public ::testing::TestWithParam<SingleRow> {};

TEST_P(SingleProgram, ShowsTheOneProgram) {
  const SingleRow& row = GetParam();
  // Type 5 uses the single-program layout: New reads "Load", Edit and Delete are hidden, and
  // Label19 moves to 555.
  LoaderFixture f(5);
  if (row.slots) {
    auto h = slotHeader(0xFFFF, 1024, "001 Blinker", "blink.hex", "PIC16F628A");
    h[offset::kLock] = row.lock;
    f.putHeader(0, h);
  }
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  EXPECT_EQ(form.Label9.text, row.label9);
  EXPECT_EQ(form.NewButton.text, "Load");
  EXPECT_FALSE(form.editButton.visible);
  EXPECT_FALSE(form.DeleteProgramButton.visible);
  EXPECT_EQ(form.Label19.left, 555);
  // The title row plus the one program, if there is one.
  EXPECT_EQ(form.StringGrid1.rowCount(), 1 + row.slots);
  if (row.slots) {
    EXPECT_EQ(form.Label13.text, "001");
  }
  EXPECT_EQ(f.dialogs.texts(), row.boxes);
}

// The labels differ only by state: "Empty", "Loaded", and " and Locked" added when the lock byte
// is 0x02, which also raises kLocked.
INSTANTIATE_TEST_SUITE_P(Units, SingleProgram,
                         ::testing::Values(SingleRow{"Empty", 0, 0, "Empty", {}},
                                           SingleRow{"Loaded", 1, 0, "Loaded", {}},
                                           SingleRow{
                                               "Locked", 1, 0x02, "Loaded and Locked", {kLocked}}),
                         [](const auto& info) { return info.param.name; });

// --- one slot's stored settings ---

struct DetailsRow {
  // device is written into the header's device field; family and shownDevice are what the window
  // should select once the header is read back.
  const char* name;
  const char* device;
  // Runs after slotHeader has built the default header and before putHeader stores it, so it can
  // overwrite any raw byte.
  std::function<void(connection::SlotHeader&)> fill;
  const char* family;
  const char* shownDevice;
  // Checks that apply only to this row, run after the checks shared by every row.
  std::function<void(const ui::TMainForm&)> check;
};

class SlotDetails : public ::testing::TestWithParam<DetailsRow> {};

TEST_P(SlotDetails, SetTheWindowFromTheStoredHeader) {
  const DetailsRow& row = GetParam();
  LoaderFixture f(4);
  auto h = slotHeader(512, 512, "001 Stored job", "stored.hex", row.device);
  row.fill(h);
  f.putHeader(0, h);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  // Row 1 is slot 0, because row 0 holds the titles.
  form.StringGrid1.row = 1;
  form.ShowDetails1Click();
  EXPECT_EQ(form.family.selectedItem(), row.family);
  EXPECT_EQ(form.deviceList.text, row.shownDevice);
  // "001 Stored job" loses its number prefix and is padded to 28: 10 + 18.
  EXPECT_EQ(form.ProgCaption.text, "Stored job" + std::string(18, ' '));
  // The file name is padded to the grid's 21-wide filename column: "stored.hex" (10) plus 11
  // blanks.
  EXPECT_EQ(form.Label20.text, "Filename Read (No path) : stored.hex" + std::string(11, ' '));
  EXPECT_EQ(form.Label20.colour, ui::ColourRole::Red);
  EXPECT_FALSE(form.lockProgrammer1.checked);
  row.check(form);
  // gtest streams the message only when the check fails, so shown[0] is read only when at least
  // one box exists.
  EXPECT_TRUE(f.dialogs.shown.empty()) << f.dialogs.shown[0].text;
}

void pic18fJob(connection::SlotHeader& h) {
  h[offset::kOptions] = 0x80 | 0x10;  // match ID, bulk erase, verify (0x08 clear), low voltage
  // Comes back as SpinEdit1's value of 7.
  h[offset::kLedRepeat] = 7;
}

INSTANTIATE_TEST_SUITE_P(
    EveryFamily, SlotDetails,
    ::testing::Values(DetailsRow{"Pic18F", "PIC18F452", pic18fJob, "PIC18F", "PIC18F452",
                                 [](const ui::TMainForm& w) {
                                   EXPECT_TRUE(w.matchDeviceID.checked);
                                   EXPECT_TRUE(w.VerifyConfig.checked);
                                   EXPECT_TRUE(w.BulkErase.checked);
                                   EXPECT_EQ(w.progMode.itemIndex, 0);
                                   EXPECT_TRUE(w.Options.LowVoltage);
                                   EXPECT_FALSE(w.limitPrograms.checked);
                                   // With no limit flag set, ProgCount shows 10.
                                   EXPECT_EQ(w.ProgCount.value, 10);
                                   EXPECT_EQ(w.SpinEdit1.value, 7);
                                 }},
                      DetailsRow{
                          "Pic16DataOnly", "PIC16F628A",
                          [](connection::SlotHeader& h) {
                            // These options, together with algorithm 0x08, give progMode item 1
                            // and ProgramOps item 1, with VerifyConfig both unchecked and
                            // disabled.
                            h[offset::kOptions] = 0x04 | 0x40 | 0x08;
                            h[offset::kAlgorithm] = 0x08;
                          },
                          "PIC12F-16F", "PIC16F628A",
                          [](const ui::TMainForm& w) {
                            EXPECT_EQ(w.progMode.itemIndex, 1);
                            EXPECT_EQ(w.ProgramOps.itemIndex, 1);
                            EXPECT_FALSE(w.VerifyConfig.checked);
                            EXPECT_FALSE(w.VerifyConfig.enabled);
                            EXPECT_FALSE(w.progUserID.checked);
                            EXPECT_EQ(
                                w.Label5.text,
                                "Program Data Only will only work if Data Protection (CPD) is "
                                "disabled");
                          }},
                      DetailsRow{"Pic18JMasked", "PIC18F46J50",
                                 [](connection::SlotHeader& h) {
                                   // The mode byte and the eight config bytes together should make
                                   // unusedFuses visible and checked.
                                   h[offset::kMode] = 0x80;
                                   const std::uint8_t config[8] = {0xE0, 0xF7, 0xFF, 0xFF,
                                                                   0xFF, 0xFF, 0xFF, 0xFF};
                                   std::copy(config, config + 8, &h[offset::kConfig]);
                                 },
                                 "PIC18J", "PIC18F46J50",
                                 [](const ui::TMainForm& w) {
                                   EXPECT_TRUE(w.unusedFuses.visible);
                                   EXPECT_TRUE(w.unusedFuses.checked);
                                   EXPECT_FALSE(w.VerifyConfig.enabled);
                                 }},
                      DetailsRow{"Pic18KBootBlockAndLimit", "PIC18F46K22",
                                 [](connection::SlotHeader& h) {
                                   h[offset::kMode] = 0x20 | 0x02;
                                   // Together with the two limit bytes, this checks limitPrograms
                                   // and enables ProgCount.
                                   h[offset::kCount] = 0x80;
                                   // The limit is read high byte first: 0x01, 0x2C gives 0x012C =
                                   // 300.
                                   h[offset::kCountLimit] = 0x01;
                                   h[offset::kCountLimit + 1] = 0x2C;
                                 },
                                 "PIC18 K ", "PIC18F46K22",
                                 [](const ui::TMainForm& w) {
                                   EXPECT_TRUE(w.bootSave.visible);
                                   EXPECT_TRUE(w.bootSave.checked);
                                   EXPECT_TRUE(w.limitPrograms.checked);
                                   EXPECT_EQ(w.ProgCount.value, 300);
                                   EXPECT_TRUE(w.ProgCount.enabled);
                                 }},
                      DetailsRow{"Pic24", "PIC24FJ64GA002",
                                 [](connection::SlotHeader& h) { h[offset::kEraseBlocks] = 0x22; },
                                 "PIC24F", "PIC24FJ64GA002",
                                 [](const ui::TMainForm& w) {
                                   EXPECT_FALSE(w.VDD_Voltage.visible);
                                   EXPECT_EQ(w.Label2.text, "Programmer Powers Target at 3.6V");
                                 }},
                      DetailsRow{"DsPic30", "dsPIC30F4013",
                                 [](connection::SlotHeader& h) {
                                   // With the voltage byte set, dsPIC30 shows VDD_Voltage checked
                                   // and progUserID disabled.
                                   h[offset::kEraseBlocks] = 0x23;
                                   h[offset::kVoltage] = 0xA9;
                                 },
                                 "dsPIC30", "dsPIC30F4013",
                                 [](const ui::TMainForm& w) {
                                   EXPECT_TRUE(w.VDD_Voltage.checked);
                                   EXPECT_FALSE(w.progUserID.enabled);
                                 }},
                      DetailsRow{"DeviceFoundByItsId", "",
                                 [](connection::SlotHeader& h) {
                                   // The header's device name is left blank, so the window must
                                   // find the device from these two ID bytes. It then writes the
                                   // name it found back into both the grid cell and the directory
                                   // entry.
                                   h[offset::kDeviceId] = 0x07;
                                   h[offset::kDeviceId + 1] = 0xE0;
                                 },
                                 "PIC18F", "PIC18F1220",
                                 [](const ui::TMainForm& w) {
                                   EXPECT_EQ(w.StringGrid1.cells[1][2], "PIC18F1220");
                                   EXPECT_EQ(w.Directory.Get(0).Device(), "PIC18F1220");
                                 }}),
    [](const auto& info) { return info.param.name; });

// One locked slot. Show Details should only report the lock and the locked-programmer box, without
// filling in any settings.
TEST(SlotDetailsOfALockedUnit, OnlySayThatItCanBeErased) {
  LoaderFixture f(2);
  f.putSlots(1, 0x02);
  // Answers the start-up box for the lock.
  f.dialogs.answer(ui::Answer::Ok);
  ASSERT_TRUE(f.start());
  // Drops any leftover answers so the click is checked on its own boxes.
  f.dialogs.answers.clear();
  f.form().ShowDetails1Click();
  // kLocked comes from start-up; the second text comes from the click.
  EXPECT_EQ(f.dialogs.texts(),
            (std::vector<std::string>{kLocked, "Programmer Locked. Unit can only be erased"}));
  EXPECT_TRUE(f.form().lockProgrammer1.checked);
}

}  // namespace
}  // namespace slotex::testing
