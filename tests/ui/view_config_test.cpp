// The configuration viewer on a job record filled by hand: its layouts, Edit, Save with the
// masks and their messages, and a save that stops at a bad cell.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/tdata.h"
#include "scripted_dialogs.h"
#include "ui/view_config_form.h"

namespace slotex::testing {
namespace {

using devices::TData;
using Rows = std::vector<std::vector<std::string>>;

// Fills only the fields the viewer reads. Bytes go into ConfigBytes from index 0, and later
// entries keep their defaults. progType defaults to A and mask to empty.
TData job(int family, const std::string& device, int fuseCount,
          const std::vector<std::uint8_t>& bytes, const std::string& progType = "A",
          const std::string& mask = "") {
  TData d;
  d.Family = family;
  d.DeviceName = device;
  d.HexFileName = "/bench/job.hex";
  d.FuseCount = fuseCount;
  d.ProgType = progType;
  d.ConfigMask = mask;
  for (std::size_t i = 0; i < bytes.size(); ++i) d.ConfigBytes[i] = bytes[i];
  return d;
}

struct Viewer {
  // Fill runs in the body, after every member, form included, has been built.
  explicit Viewer(TData d, bool maskChecked = false) : data(std::move(d)), mask(maskChecked) {
    form.Fill();
  }
  // Edits the hex cells of rows 1.. as a person types them.
  void type(const std::vector<std::string>& cells) {
    // Row r + 1 is used because row 0 holds the headings.
    for (std::size_t r = 0; r < cells.size(); ++r)
      form.StringGrid1SetEditText(ui::TviewConfigForm::kHexColumn, static_cast<int>(r + 1),
                                  cells[r]);
  }
  Rows rows() const {
    // Drops the heading row, so rows() starts at the first configuration row.
    return Rows(form.StringGrid1.cells.begin() + 1, form.StringGrid1.cells.end());
  }

  TData data;
  bool mask;
  int prepares = 0;
  ScriptedDialogs dialogs;
  // form is declared last so that data, dialogs, prepares and mask exist before it takes them,
  // since members start in declaration order. The first callback counts preparations and reports
  // success. The second returns the mask setting.
  ui::TviewConfigForm form{data, dialogs,
                           [this] {
                             ++prepares;
                             return true;
                           },
                           [this] { return mask; }};
};

// ---- layouts ----

struct LayoutRow {
  const char* name;
  TData data;
  bool maskChecked;
  const char* title;
  const char* status;
  bool editOffered;
  Rows rows;
};

class Layouts : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(Layouts, ShowTheBytes) {
  const LayoutRow& row = GetParam();
  Viewer v(row.data, row.maskChecked);
  const ui::TviewConfigForm& f = v.form;
  // Every layout has the same caption and file label, and nothing is editable until Edit.
  EXPECT_EQ(f.Caption, "Configuration Bytes Fom Hex File");
  EXPECT_EQ(f.Label1.text, "Device : " + row.data.DeviceName);
  EXPECT_EQ(f.Label4.text, "Filename : /bench/job.hex");
  EXPECT_EQ(f.Label2.text, row.title);
  EXPECT_EQ(f.Label3.text, row.status);
  EXPECT_EQ(f.EditButton.visible, row.editOffered);
  EXPECT_FALSE(f.SaveButton.visible);
  EXPECT_FALSE(f.ReloadButton.visible);
  EXPECT_FALSE(f.GridEditable());
  EXPECT_EQ(f.StringGrid1.cells[0],
            (std::vector<std::string>{"Name", "Hex Value", "Binary Value "}));
  EXPECT_EQ(v.rows(), row.rows);
}

// Words14 pairs the bytes low first: 0x72 and 0x3F give 3F72, and 0x01 and 0xC0 give C001, whose
// binary column keeps only the low 14 bits. Only PIC18F shows the masked-fuse status unprompted.
// PIC18J offers no Edit and shows its status only with the mask checked. Q43 and Q20 rows are
// numbered, with Q20 skipping Config9, while Q10, with the same family and prog type, is shown in
// L/H pairs.
INSTANTIATE_TEST_SUITE_P(
    EveryFamily, Layouts,
    ::testing::Values(
        LayoutRow{"Words14",
                  job(devices::kFamilyPic16, "PIC16F877A", 4, {0x72, 0x3F, 0x01, 0xC0}),
                  false,
                  "2 14-bit Configuration Words",
                  "",
                  true,
                  // Only the low 14 bits of a word are configuration.
                  {{"Config1", "3F72", "11111101110010"}, {"Config2", "C001", "00000000000001"}}},
        LayoutRow{"BytePairs",
                  job(devices::kFamilyPic18F, "PIC18F1220", 4, {0xFF, 0xC2, 0x0E, 0x1E}),
                  false,
                  "4 8-bit Configuration Bytes",
                  "Unimplemented Fuses are Masked to 0",
                  true,
                  {{"Config1L", "FF", "11111111"},
                   {"Config1H", "C2", "11000010"},
                   {"Config2L", "0E", "00001110"},
                   {"Config2H", "1E", "00011110"}}},
        LayoutRow{"BytePairsK40",
                  job(devices::kFamilyPic18K, "PIC18F26K40", 2, {0x8C, 0x01}, "K40"),
                  false,
                  "2 8-bit Configuration Bytes",
                  "",
                  true,
                  {{"Config1L", "8C", "10001100"}, {"Config1H", "01", "00000001"}}},
        LayoutRow{"Pic18JWithoutEdit",
                  job(devices::kFamilyPic18J, "PIC18F46J11", 2, {0xE1, 0xF4}),
                  false,
                  "8-bit Configuration Bytes Config4L/4H may be unused",
                  "",
                  false,
                  {{"Config1L", "E1", "11100001"}, {"Config1H", "F4", "11110100"}}},
        LayoutRow{"Pic18JMasked",
                  job(devices::kFamilyPic18J, "PIC18F46J11", 2, {0xE1, 0xF4}),
                  true,
                  "8-bit Configuration Bytes Config4L/4H may be unused",
                  "Unimplemented Fuses are masked to 0",
                  false,
                  {{"Config1L", "E1", "11100001"}, {"Config1H", "F4", "11110100"}}},
        LayoutRow{"NumberedQ43",
                  job(devices::kFamilyPic18K, "PIC18F27Q43", 3, {0x88, 0xD4, 0x00}, "K40"),
                  false,
                  "3 8-bit Configuration Bytes",
                  "",
                  true,
                  {{"Config1", "88", "10001000"},
                   {"Config2", "D4", "11010100"},
                   {"Config3", "00", "00000000"}}},
        LayoutRow{"NumberedQ20SkipsNine",
                  job(devices::kFamilyPic18K, "PIC18F04Q20", 10,
                      {1, 2, 3, 4, 5, 6, 7, 8, 0xA9, 0xAA}, "K40"),
                  false,
                  "10 8-bit Configuration Bytes",
                  "",
                  true,
                  {{"Config1", "01", "00000001"},
                   {"Config2", "02", "00000010"},
                   {"Config3", "03", "00000011"},
                   {"Config4", "04", "00000100"},
                   {"Config5", "05", "00000101"},
                   {"Config6", "06", "00000110"},
                   {"Config7", "07", "00000111"},
                   {"Config8", "08", "00001000"},
                   {"Config10", "A9", "10101001"},
                   {"Config11", "AA", "10101010"}}},
        LayoutRow{"Q10AsPairs",
                  job(devices::kFamilyPic18K, "PIC18F27Q10", 2, {0x88, 0xD6}, "K40"),
                  false,
                  "2 8-bit Configuration Bytes",
                  "",
                  true,
                  {{"Config1L", "88", "10001000"}, {"Config1H", "D6", "11010110"}}}),
    [](const auto& info) { return info.param.name; });

// A count beyond the record's 40 bytes shows the 40 there are.
TEST(ViewConfigLayouts, FortyBytesAtMost) {
  Viewer v(job(devices::kFamilyPic18F, "PIC18F452", 90, {}));
  EXPECT_EQ(v.rows().size(), 40u);
  // The title keeps the count as given, even though the rows stop at 40.
  EXPECT_EQ(v.form.Label2.text, "90 8-bit Configuration Bytes");
}

// ---- Edit and Save ----

struct SaveRow {
  const char* name;
  TData data;
  std::vector<std::string> typed;
  std::vector<std::uint8_t> stored;  // ConfigBytes[0..] afterwards
  const char* message;
  const char* status;
};

class Saves : public ::testing::TestWithParam<SaveRow> {};

TEST_P(Saves, StoreTheTypedBytes) {
  const SaveRow& row = GetParam();
  Viewer v(row.data);
  // Edit prepares the record itself, hides the binary column and clears the title while the hex
  // column is edited.
  v.form.EditButtonClick();
  EXPECT_TRUE(v.data.Prepared) << "the main window must not prepare the file over the edits";
  EXPECT_TRUE(v.form.GridEditable());
  // Column 1 is the hex column, the only one taking edits. Column 2, the binary one, is hidden.
  EXPECT_EQ(v.form.StringGrid1.editColumn, 1);
  EXPECT_EQ(v.form.StringGrid1.hiddenColumns, std::vector<int>{2});
  EXPECT_EQ(v.form.Label2.text, "");
  EXPECT_TRUE(v.form.SaveButton.visible);
  EXPECT_FALSE(v.form.EditButton.visible);
  v.type(row.typed);
  v.form.SaveButtonClick();
  // Only the bytes the row lists are compared. Any later bytes are not checked.
  for (std::size_t i = 0; i < row.stored.size(); ++i)
    EXPECT_EQ(v.data.ConfigBytes[i], row.stored[i]) << "byte " << i;
  ASSERT_EQ(v.dialogs.shown.size(), 1u);
  EXPECT_EQ(v.dialogs.shown[0].kind, ui::MessageKind::Information);
  EXPECT_EQ(v.dialogs.shown[0].text, row.message);
  EXPECT_EQ(v.form.Label3.text, row.status);
  EXPECT_FALSE(v.form.GridEditable());
  EXPECT_EQ(v.form.StringGrid1.editColumn, -1);
  // Saving ends editing and shows the binary column again.
  EXPECT_TRUE(v.form.StringGrid1.hiddenColumns.empty());
  EXPECT_FALSE(v.form.SaveButton.visible);
  EXPECT_TRUE(v.form.EditButton.visible);
  EXPECT_TRUE(v.form.ReloadButton.visible);
  EXPECT_NE(v.form.Label2.text, "") << "the list is shown again with its title";
}

// Expected for PIC16 and PIC18K records, even when their mask ORs in nothing.
constexpr const char* kSetToOne =
    "All Unimplemented Fuses have been set to 1\r\rOnly changed in Programmer not Hex File";
// Expected for PIC18F, whose mask is ANDed in, and for PIC24, which takes no mask.
constexpr const char* kCleared =
    "All Unimplemented Fuses are Cleared to 0\r\rOnly changed in Programmer not Hex File";
// The word and byte statuses differ only in the case of For.
constexpr const char* kWordStatus =
    "Configuration Updated For Programmer - not changed in Hex File";
constexpr const char* kByteStatus =
    "Configuration Updated for Programmer - not changed in Hex File";

// Word cells are padded on the right, so 3F becomes 3F00, stored low byte first as 00, 3F, and an
// empty cell becomes 0000. FFFF keeps FF and 3F, and 123456 uses its first four digits, 12 and 34.
// Mask 011E pairs with the bytes in order, so 2000 gives 00 | 01 = 01 and 20 | 1E = 3E. Byte
// cells: 1 becomes 10, F7 & 0F = 07, and 1FF gives FF. K40's 8001 ORs 0C to 8C and 10 to 11.
INSTANTIATE_TEST_SUITE_P(
    EveryLayout, Saves,
    ::testing::Values(
        // 14-bit words: the text is completed to four digits, high byte first, and the high
        // byte keeps six bits. A mask of 00 ORs nothing in.
        SaveRow{
            "WordShortText",
            job(devices::kFamilyPic16, "PIC16F877A", 4, {0x72, 0x3F, 0x55, 0x15}, "A", "00000000"),
            {"3F", ""},
            {0x00, 0x3F, 0x00, 0x00},
            kSetToOne,
            kWordStatus},
        SaveRow{"WordHighByteSixBits",
                job(devices::kFamilyPic16, "PIC16F877A", 2, {0x72, 0x3F}, "A", "0000"),
                {"FFFF"},
                {0xFF, 0x3F},
                kSetToOne,
                kWordStatus},
        SaveRow{"WordLowerCaseAndOverlong",
                job(devices::kFamilyPic16, "PIC16F877A", 4, {0, 0, 0, 0}, "A", "00000000"),
                {"3f72", "123456"},
                {0x72, 0x3F, 0x34, 0x12},
                kSetToOne,
                kWordStatus},
        // The family's mask is ORed in: unimplemented bits read as 1.
        SaveRow{"WordMaskOredIn",
                job(devices::kFamilyPic16, "PIC16F628A", 2, {0xFF, 0x3F}, "A", "011E"),
                {"2000"},
                {0x01, 0x3E},
                kSetToOne,
                kWordStatus},
        // Bytes: the text is completed to two digits; the low byte of a longer value.
        SaveRow{"BytesPic18FMaskAnded",
                job(devices::kFamilyPic18F, "PIC18F1220", 4, {0, 0, 0, 0}, "A", "FFFF0FFF"),
                {"1", "ab", "F7", "1FF"},
                {0x10, 0xAB, 0x07, 0xFF},
                kCleared,
                kByteStatus},
        SaveRow{"BytesK40SetToOne",
                job(devices::kFamilyPic18K, "PIC18F26K40", 2, {0, 0}, "K40", "8001"),
                {"0C", "10"},
                {0x8C, 0x11},
                kSetToOne,
                kByteStatus},
        // The 16-bit families keep what is typed: no mask.
        SaveRow{"BytesPic24NoMask",
                job(devices::kFamilyPic24, "PIC24FJ64GA002", 2, {0, 0}, "24FJ", "0000"),
                {"7F", "FF"},
                {0x7F, 0xFF},
                kCleared,
                kByteStatus},
        SaveRow{"NumberedEmptyCell",
                job(devices::kFamilyPic18K, "PIC18F27Q43", 3, {0x11, 0x22, 0x33}, "K40", "000000"),
                {"88", "", "d4"},
                {0x88, 0x00, 0xD4},
                kSetToOne,
                kByteStatus}),
    [](const auto& info) { return info.param.name; });

TEST(ViewConfigEdit, TypedCharactersAreUpperCased) {
  Viewer v(job(devices::kFamilyPic18F, "PIC18F1220", 2, {0, 0}));
  v.type({"ab"});
  EXPECT_EQ(v.rows()[0][1], "00") << "a read-only grid takes no typing";
  v.form.EditButtonClick();
  v.type({"ab", "c"});
  EXPECT_EQ(v.rows()[0][1], "AB");
  EXPECT_EQ(v.rows()[1][1], "C");
  // Neither the name nor a row beyond the grid can be typed into.
  v.form.StringGrid1SetEditText(0, 1, "x");
  v.form.StringGrid1SetEditText(1, 9, "x");
  // Both stray edits are ignored, and the name cell keeps its text.
  EXPECT_EQ(v.rows()[0][0], "Config1L");
}

TEST(ViewConfigEdit, Pic18JOffersNoEdit) {
  Viewer v(job(devices::kFamilyPic18J, "PIC18F46J11", 2, {0xE1, 0xF4}));
  // Edit on a PIC18J record does nothing: no editing, no preparation and no Save button.
  v.form.EditButtonClick();
  EXPECT_FALSE(v.form.GridEditable());
  EXPECT_FALSE(v.data.Prepared);
  EXPECT_FALSE(v.form.SaveButton.visible);
}

struct BadCellRow {
  const char* name;
  TData data;
  std::vector<std::string> typed;
  std::vector<std::uint8_t> stored;
  const char* message;
};

class BadCells : public ::testing::TestWithParam<BadCellRow> {};

TEST_P(BadCells, StopTheSaveAtTheirRow) {
  const BadCellRow& row = GetParam();
  Viewer v(row.data);
  v.form.EditButtonClick();
  v.type(row.typed);
  v.form.SaveButtonClick();
  for (std::size_t i = 0; i < row.stored.size(); ++i)
    EXPECT_EQ(v.data.ConfigBytes[i], row.stored[i]) << "byte " << i;
  ASSERT_EQ(v.dialogs.shown.size(), 1u);
  EXPECT_EQ(v.dialogs.shown[0].kind, ui::MessageKind::Error);
  EXPECT_EQ(v.dialogs.shown[0].text, row.message);
  // A failed save shows this status in place of the updated one.
  EXPECT_EQ(v.form.Label3.text, "Configuration Save Failed");
  // Still editing: the person corrects the cell and saves again.
  EXPECT_TRUE(v.form.GridEditable());
  EXPECT_TRUE(v.form.SaveButton.visible);
  EXPECT_FALSE(v.form.ReloadButton.visible);
}

// A leading space, regex characters and nine digits are each refused as not hex, though the save
// rows accept three and six digits. A word cell is checked in halves, so 12G4 is reported by its
// low half, G4. Neither half of that word is stored, while the 3FFF before it is stored as FF, 3F.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadCells,
    ::testing::Values(
        // Rows before the bad one are already stored; the bad one and those after are not.
        BadCellRow{"NotHex",
                   job(devices::kFamilyPic18F, "PIC18F1220", 4, {1, 2, 3, 4}, "A", "FFFFFFFF"),
                   {"12", "ZZ", "34", "56"},
                   {0x12, 2, 3, 4},
                   "'ZZ' is not a valid hexadecimal value"},
        BadCellRow{"RegexCharacters",
                   job(devices::kFamilyPic18F, "PIC18F1220", 2, {1, 2}, "A", "FFFF"),
                   {".*", "00"},
                   {1, 2},
                   "'.*' is not a valid hexadecimal value"},
        BadCellRow{"Blank",
                   job(devices::kFamilyPic18F, "PIC18F1220", 2, {1, 2}, "A", "FFFF"),
                   {" 1", "00"},
                   {1, 2},
                   "' 1' is not a valid hexadecimal value"},
        BadCellRow{"TooLong",
                   job(devices::kFamilyPic18F, "PIC18F1220", 2, {1, 2}, "A", "FFFF"),
                   {"AA", "123456789"},
                   {0xAA, 2},
                   "'123456789' is not a valid hexadecimal value"},
        BadCellRow{"WordLowHalf",
                   job(devices::kFamilyPic16, "PIC16F877A", 4, {1, 2, 3, 4}, "A", "00000000"),
                   {"3FFF", "12G4"},
                   {0xFF, 0x3F, 3, 4},
                   "'G4' is not a valid hexadecimal value"}),
    [](const auto& info) { return info.param.name; });

TEST(ViewConfigReload, PreparesAgainAndShowsTheFile) {
  Viewer v(job(devices::kFamilyPic18F, "PIC18F1220", 2, {0x01, 0x02}, "A", "FFFF"));
  v.form.EditButtonClick();
  v.type({"AA", "BB"});
  v.form.SaveButtonClick();
  ASSERT_TRUE(v.form.ReloadButton.visible);
  // The preparation puts the file's bytes back into the record.
  v.data.ConfigBytes[0] = 0x01;
  v.data.ConfigBytes[1] = 0x02;
  // Reload runs the prepare callback once, clears Prepared and refills the grid from the record,
  // and the PIC18F status comes back with it.
  v.form.ReloadButtonClick();
  EXPECT_EQ(v.prepares, 1);
  EXPECT_FALSE(v.data.Prepared);
  EXPECT_EQ(v.rows(), (Rows{{"Config1L", "01", "00000001"}, {"Config1H", "02", "00000010"}}));
  EXPECT_EQ(v.form.Label3.text, "Unimplemented Fuses are Masked to 0");
  EXPECT_FALSE(v.form.ReloadButton.visible);
  EXPECT_TRUE(v.form.EditButton.visible);
}

TEST(ViewConfigClose, HidesTheWindow) {
  Viewer v(job(devices::kFamilyPic18F, "PIC18F1220", 2, {0x01, 0x02}));
  v.form.Visible = true;
  // Close only hides the form.
  v.form.CloseButtonClick();
  EXPECT_FALSE(v.form.Visible);
}

}  // namespace
}  // namespace slotex::testing
