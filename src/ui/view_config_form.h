#pragma once
// "Configuration Bytes Fom Hex File": the configuration bytes (fuses) the prepared HEX file
// gives for the selected device, in hexadecimal and binary. The user may edit them; the
// edited bytes go into the job record, and so into the next program written, while the
// file on disk stays as it is.

#include <functional>
#include <string>

#include "devices/tdata.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

namespace slotex::ui {

// How the bytes are laid out in the grid.
enum class ConfigLayout {
  Words14,        // PIC12F/16F: one 14-bit word per row
  BytePairs,      // "Config1L", "Config1H", ...
  BytePairs18J,   // as BytePairs, not editable
  NumberedBytes,  // "Config1", "Config2", ... (Q devices)
};

ConfigLayout LayoutFor(const devices::TData& data);

class TviewConfigForm : public Window {
 public:
  // `prepare` loads the device record and prepares the HEX file again, with the main
  // window's options; false after a failure whose message it has shown.
  // `maskUnusedFuses` tells whether the main window's "Mask Unimplemented Fuses to 0" is
  // checked.
  TviewConfigForm(devices::TData& data, Dialogs& dialogs, std::function<bool()> prepare,
                  std::function<bool()> maskUnusedFuses);

  // Fills every control from the job record, read-only.
  void Fill();
  void EditButtonClick();
  void SaveButtonClick();
  void ReloadButtonClick();
  void CloseButtonClick() { Visible = false; }
  // What the grid's editor stores for a typed cell: every character in upper case.
  void StringGrid1SetEditText(int col, int row, const std::string& text);

  ConfigLayout Layout() const { return LayoutFor(data_); }

  Control Label1;  // "Device : " + name
  Control Label2;  // title of the list
  Control Label3;  // status line
  Control Label4;  // "Filename : " + file
  Control StringGrid1;
  Control CloseButton, EditButton, SaveButton, ReloadButton;

  // In edit mode the grid's hex column accepts typing and the binary column is hidden.
  bool GridEditable() const { return StringGrid1.editColumn == kHexColumn; }

  static constexpr int kHexColumn = 1;
  static constexpr int kBinaryColumn = 2;

 private:
  // Title and rows of the layout.
  void showLayout();
  // Stores every row of the grid; throws on a cell that is not hexadecimal, after the rows
  // before it have been stored.
  void saveWords14();
  void saveBytes();
  void leaveEditMode();
  int fuseCount() const;

  devices::TData& data_;
  Dialogs& dialogs_;
  std::function<bool()> prepare_;
  std::function<bool()> maskUnusedFuses_;
};

}  // namespace slotex::ui
