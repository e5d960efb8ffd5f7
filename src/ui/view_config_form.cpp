/*
 * Backs the configuration-bytes viewer. Fill resets the controls and draws the grid from the job
 * record's ConfigBytes, in the layout LayoutFor picks from the family and the device name; row 0
 * is the header and each later row is one word or byte. EditButtonClick makes the hex column
 * editable and marks the record Prepared, and typed cells are stored upper-cased. SaveButtonClick
 * parses every row back into ConfigBytes, redraws the grid and leaves edit mode; on bad hex it
 * shows the error and stays in edit mode. ReloadButtonClick clears Prepared, runs the prepare
 * callback again and fills the window.
 */
#include "ui/view_config_form.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "devices/device_database.h"
#include "hexfile/hex_digits.h"
#include "util/text.h"

namespace slotex::ui {

namespace {

using util::contains;

// Most significant bit first, exactly `digits` characters, so bits above them are dropped:
// binary(5, 4) gives "0101".
std::string binary(unsigned value, int digits) {
  std::string s;
  for (int bit = digits - 1; bit >= 0; --bit) s += (value >> bit) & 1 ? '1' : '0';
  return s;
}

// A cell's text completed with "0" characters to at least `width` characters.
std::string padded(std::string text, std::size_t width) {
  // The zeros go on the right, so a short cell reads as its high digits: "3F" with width 4 becomes
  // "3F00". Longer text is left as it is.
  if (text.size() < width) text.append(width - text.size(), '0');
  return text;
}

// Hexadecimal digits of either case, at most eight of them (a 32-bit value); anything
// else is refused with the message the user sees.
std::uint32_t hexValue(const std::string& text) {
  // The digit check runs before stoul, so stoul never sees a sign, a prefix or a non-hex
  // character, and eight digits always fit in 32 bits.
  const bool valid =
      !text.empty() && text.size() <= 8 &&
      std::all_of(text.begin(), text.end(), [](char c) { return hexfile::hexDigit(c) >= 0; });
  if (!valid) throw std::invalid_argument("'" + text + "' is not a valid hexadecimal value");
  return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

constexpr const char* kSaveFailed = "Configuration Save Failed";
constexpr const char* kMaskedLabel = "Unimplemented Fuses are Masked to 0";
constexpr const char* kSetToOne =
    "All Unimplemented Fuses have been set to 1\r\rOnly changed in Programmer not Hex File";
constexpr const char* kClearedToZero =
    "All Unimplemented Fuses are Cleared to 0\r\rOnly changed in Programmer not Hex File";

}  // namespace

// The order matters. The PIC16 family always gets words. A name without "Q" gets byte pairs, which
// are read-only for the PIC18J family. A "Q" name gets numbered bytes unless it contains "Q10",
// which goes back to byte pairs.
ConfigLayout LayoutFor(const devices::TData& data) {
  const std::string& name = data.DeviceName;
  if (data.Family == devices::kFamilyPic16) return ConfigLayout::Words14;
  if (!contains(name, "Q"))
    return data.Family == devices::kFamilyPic18J ? ConfigLayout::BytePairs18J
                                                 : ConfigLayout::BytePairs;
  if (!contains(name, "Q10")) return ConfigLayout::NumberedBytes;
  return ConfigLayout::BytePairs;
}

TviewConfigForm::TviewConfigForm(devices::TData& data, Dialogs& dialogs,
                                 std::function<bool()> prepare,
                                 std::function<bool()> maskUnusedFuses)
    : Window("viewConfigForm"),
      data_(data),
      dialogs_(dialogs),
      prepare_(std::move(prepare)),
      maskUnusedFuses_(std::move(maskUnusedFuses)) {
  Caption = "Configuration Bytes Fom Hex File";
  using K = ControlKind;
  add("Label1", Label1, K::Label);
  add("Label4", Label4, K::Label);
  add("Label2", Label2, K::Label);
  add("Label3", Label3, K::Label);
  add("StringGrid1", StringGrid1, K::Grid);
  // Row 0 is this header; showLayout keeps it and rebuilds only the rows below it.
  StringGrid1.cells = {{"Name", "Hex Value", "Binary Value "}};
  add("CloseButton", CloseButton, K::Button, "Close");
  add("EditButton", EditButton, K::Button, "Edit");
  add("SaveButton", SaveButton, K::Button, "Save");
  add("ReloadButton", ReloadButton, K::Button, "Reload From File");
  // Save and Reload stay hidden until Edit and Save reveal them.
  SaveButton.visible = ReloadButton.visible = false;

  on("EditButton", [this] { EditButtonClick(); });
  on("SaveButton", [this] { SaveButtonClick(); });
  on("ReloadButton", [this] { ReloadButtonClick(); });
  on("CloseButton", [this] { CloseButtonClick(); });
  // A typed cell: the view has put the text into the grid's editable column.
  on("StringGrid1", [this] {
    // Row 0 is the header and is never stored. Passing the cell through StringGrid1SetEditText
    // upper-cases it and ignores it outside edit mode.
    const int row = StringGrid1.row;
    if (row >= 1 && row < StringGrid1.rowCount())
      StringGrid1SetEditText(kHexColumn, row, StringGrid1.cells[row][kHexColumn]);
  });
}

// Clamping also turns a negative database value into 0, so every index into ConfigBytes stays in
// range.
int TviewConfigForm::fuseCount() const {
  // The job record holds 40 configuration bytes; a database value beyond them shows what
  // there is.
  return std::clamp(data_.FuseCount, 0, static_cast<int>(devices::kConfigByteCount));
}

void TviewConfigForm::Fill() {
  Label1.text = "Device : " + data_.DeviceName;
  Label4.text = "Filename : " + data_.HexFileName;
  // The edit state is reset before showLayout, because showLayout hides EditButton again for the
  // BytePairs18J layout.
  SaveButton.visible = ReloadButton.visible = false;
  EditButton.visible = true;
  StringGrid1.editColumn = -1;
  StringGrid1.hiddenColumns.clear();
  Label3.text.clear();
  showLayout();
  const ConfigLayout layout = Layout();
  // Set after showLayout, so this status line replaces the one cleared above.
  if (layout == ConfigLayout::BytePairs && data_.ProgType != "K40") Label3.text = kMaskedLabel;
  if (layout == ConfigLayout::BytePairs18J && maskUnusedFuses_ && maskUnusedFuses_())
    Label3.text = "Unimplemented Fuses are masked to 0";
}

void TviewConfigForm::showLayout() {
  const auto& bytes = data_.ConfigBytes;
  const int count = fuseCount();
  StringGrid1.cells.resize(1);
  auto row = [&](std::string name, std::string hex, std::string bits) {
    StringGrid1.cells.push_back({std::move(name), std::move(hex), std::move(bits)});
  };
  const ConfigLayout layout = Layout();
  switch (layout) {
    case ConfigLayout::Words14: {
      // Two bytes per word, and an odd last byte is not shown: a count of 2 gives one word.
      const int words = count / 2;
      Label2.text = std::to_string(words) + " 14-bit Configuration Words";
      for (int k = 0; k < words; ++k) {
        // The high byte sits at the odd index. With bytes[1]=0x3F and bytes[0]=0x72 the hex shows
        // "3F72" and the binary shows the low 14 bits, "11111101110010".
        const unsigned word = bytes[2 * k + 1] * 256u + bytes[2 * k];
        row("Config" + std::to_string(k + 1),
            util::hexByte(bytes[2 * k + 1]) + util::hexByte(bytes[2 * k]),
            binary(word & 0x3FFF, 14));
      }
      break;
    }
    case ConfigLayout::BytePairs:
    case ConfigLayout::BytePairs18J:
      // The title uses the database's FuseCount unclamped, while the rows use the clamped count in
      // pairs: 14 gives Config1L through Config7H.
      Label2.text = layout == ConfigLayout::BytePairs18J
                        ? "8-bit Configuration Bytes Config4L/4H may be unused"
                        : std::to_string(data_.FuseCount) + " 8-bit Configuration Bytes";
      for (int k = 1; k <= count / 2; ++k) {
        const std::uint8_t low = bytes[2 * k - 2], high = bytes[2 * k - 1];
        row("Config" + std::to_string(k) + "L", util::hexByte(low), binary(low, 8));
        row("Config" + std::to_string(k) + "H", util::hexByte(high), binary(high, 8));
      }
      if (layout == ConfigLayout::BytePairs18J) EditButton.visible = false;
      break;
    case ConfigLayout::NumberedBytes: {
      Label2.text = std::to_string(data_.FuseCount) + " 8-bit Configuration Bytes";
      // The Q20 devices have no ninth configuration byte: their numbering skips it.
      const bool q20 = contains(data_.DeviceName, "Q20");
      for (int i = 1; i <= count; ++i) {
        // From the ninth byte on, the number is one higher: i = 9 is shown as Config10.
        const int number = q20 && i > 8 ? i + 1 : i;
        row("Config" + std::to_string(number), util::hexByte(bytes[i - 1]),
            binary(bytes[i - 1], 8));
      }
      break;
    }
  }
}

void TviewConfigForm::EditButtonClick() {
  if (!EditButton.visible || !EditButton.enabled) return;
  StringGrid1.editColumn = kHexColumn;
  // The binary column is hidden because it would no longer match typed hex until a save redraws
  // it.
  StringGrid1.hiddenColumns = {kBinaryColumn};
  Label2.text.clear();
  // The main window must not prepare the file again and overwrite the edits.
  data_.Prepared = true;
  SaveButton.visible = true;
  EditButton.visible = false;
}

void TviewConfigForm::StringGrid1SetEditText(int col, int row, const std::string& text) {
  if (!GridEditable() || col != kHexColumn || row < 1 || row >= StringGrid1.rowCount()) return;
  StringGrid1.cells[row][col] = util::upperCase(text);
}

void TviewConfigForm::saveWords14() {
  for (int r = 1; r < StringGrid1.rowCount(); ++r) {
    const int k = r - 1;
    // Stops before a word whose high byte would lie outside the 40-byte record.
    if (2 * k + 1 >= static_cast<int>(devices::kConfigByteCount)) break;
    // Only the first four characters count: "3F72" gives high 0x3F and low 0x72, "3F" gives 0x3F
    // and 0x00.
    const std::string text = padded(StringGrid1.cells[r][kHexColumn], 4);
    const std::uint32_t high = hexValue(text.substr(0, 2));
    const std::uint32_t low = hexValue(text.substr(2, 2));
    // A configuration word has 14 bits.
    data_.ConfigBytes[2 * k + 1] = static_cast<std::uint8_t>(high & 0x3F);
    data_.ConfigBytes[2 * k] = static_cast<std::uint8_t>(low);
  }
}

void TviewConfigForm::saveBytes() {
  // Stores no more rows than the grid has and no more bytes than fuseCount allows.
  const int rows = std::min(StringGrid1.rowCount() - 1, fuseCount());
  for (int i = 1; i <= rows; ++i) {
    // "A" is read as 0xA0. Up to eight digits are accepted, keeping the low byte: "1FF" gives
    // 0xFF.
    const std::string text = padded(StringGrid1.cells[i][kHexColumn], 2);
    data_.ConfigBytes[i - 1] = static_cast<std::uint8_t>(hexValue(text) & 0xFF);
  }
}

void TviewConfigForm::leaveEditMode() {
  StringGrid1.editColumn = -1;
  StringGrid1.hiddenColumns.clear();
  SaveButton.visible = false;
  EditButton.visible = ReloadButton.visible = true;
}

void TviewConfigForm::SaveButtonClick() {
  if (!SaveButton.visible) return;
  const bool words = Layout() == ConfigLayout::Words14;
  try {
    if (words)
      saveWords14();
    else
      saveBytes();
  } catch (const std::exception& e) {
    dialogs_.error(e.what());
    Label3.text = kSaveFailed;
    return;
  }
  if (words) {
    // For words this always runs; for bytes it runs only in the PIC18F and PIC18K families.
    devices::ApplyConfigText(data_, data_.ConfigMask, data_.FuseCount);
    dialogs_.information(kSetToOne);
    // Redrawing from the job record shows the stored values, such as a masked high byte, rather
    // than what was typed.
    showLayout();
    Label3.text = "Configuration Updated For Programmer - not changed in Hex File";
  } else {
    Label3.text = "Configuration Updated for Programmer - not changed in Hex File";
    if (data_.Family == devices::kFamilyPic18F || data_.Family == devices::kFamilyPic18K)
      devices::ApplyConfigText(data_, data_.ConfigMask, data_.FuseCount);
    dialogs_.information(data_.ProgType != "K40" ? kClearedToZero : kSetToOne);
    showLayout();
  }
  leaveEditMode();
}

void TviewConfigForm::ReloadButtonClick() {
  if (!ReloadButton.visible) return;
  // Clears the flag the edit set, so the prepare step may rebuild the record from the file.
  data_.Prepared = false;
  try {
    if (prepare_) prepare_();
  } catch (const std::exception& e) {
    dialogs_.error(e.what());
  }
  // Runs whether prepare succeeded, returned false or threw.
  Fill();
}

}  // namespace slotex::ui
