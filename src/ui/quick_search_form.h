#pragma once
// "Quick Search": find a device by all or part of its name. The window is made once and
// keeps what was typed between uses; its result is the chosen device name.

#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"

namespace slotex::ui {

// The device names, in database order, that contain `text`. Both sides compare in upper
// case, so "18f45" finds PIC18F452 and "dspic" the dsPIC30 devices. An empty text matches
// nothing.
std::vector<std::string> DeviceNameMatches(const std::vector<std::string>& names,
                                           std::string_view text);

// The family selector's entry for a device name the quick search returned.
std::string QuickSearchFamily(const std::string& deviceName);

class TQuickSearchForm : public Window {
 public:
  // `deviceNames`: every section of the device database, in file order; it outlives the
  // window.
  explicit TQuickSearchForm(const std::vector<std::string>& deviceNames);

  void FormShow();
  // Every change of the edit box.
  void QuickSearchChange();
  void OKButtonClick();
  void CancelButtonClick();

  // The chosen device after OK; empty otherwise.
  std::string Result() const;

  Control Label1;  // "Enter All or Part of Device Name"
  Control QuickSearch;
  Control possibleDevices;
  Control Label2;  // the count
  Control OKButton, CancelButton;

  // The control that has the keyboard focus.
  std::string ActiveControl;
  // OK closed the window. A script without a screen presses OK before the main window's
  // Quick Search button; each use of the window clears it again.
  bool Accepted = false;

 private:
  const std::vector<std::string>& names_;
};

}  // namespace slotex::ui
