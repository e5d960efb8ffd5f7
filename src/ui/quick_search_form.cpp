/*
 * Backs the Quick Search window. Each edit of the box upper-cases the typed text, lists the device
 * names that contain it and selects the first match. OK or Cancel hides the window and sets
 * Accepted, which Result reads to return the selected name or an empty string. QuickSearchFamily
 * maps a returned name to an entry of the family selector.
 */
#include "ui/quick_search_form.h"

#include "util/text.h"

namespace slotex::ui {

using util::contains;

std::vector<std::string> DeviceNameMatches(const std::vector<std::string>& names,
                                           std::string_view text) {
  std::vector<std::string> found;
  // An empty text gives an empty list rather than every name, so a cleared box shows "Possible
  // Devices: 0".
  if (text.empty()) return found;
  const std::string wanted = util::upperCase(text);
  for (const std::string& name : names)
    if (util::upperCase(name).find(wanted) != std::string::npos) found.push_back(name);
  return found;
}

std::string QuickSearchFamily(const std::string& n) {
  // The tests run in order and the first match wins: a PIC18 name holding both "J" and "K" gives
  // PIC18J, and a name that matches none of the tests falls back to PIC18F.
  if (contains(n, "PIC18") && contains(n, "J")) return "PIC18J";
  if (contains(n, "PIC18") && contains(n, "K")) return "PIC18 K ";
  if (contains(n, "PIC16") || contains(n, "PIC12")) return "PIC12F-16F";
  if (contains(n, "PIC24")) return "PIC24F";
  if (contains(n, "dsPIC30")) return "dsPIC30";
  return "PIC18F";
}

TQuickSearchForm::TQuickSearchForm(const std::vector<std::string>& deviceNames)
    : Window("QuickSearchForm"), names_(deviceNames) {
  Caption = "Quick Search";
  using K = ControlKind;
  add("Label1", Label1, K::Label, "Enter All or Part of Device Name");
  add("QuickSearch", QuickSearch, K::Edit);
  add("possibleDevices", possibleDevices, K::ComboBox);  // a list: items and the selection
  add("Label2", Label2, K::Label, "Select From Possible Devices");
  add("OKButton", OKButton, K::Button, "OK");
  add("CancelButton", CancelButton, K::Button, "Cancel");
  on("QuickSearch", [this] { QuickSearchChange(); });
  on("possibleDevices");
  on("OKButton", [this] { OKButtonClick(); });
  on("CancelButton", [this] { CancelButtonClick(); });
}

void TQuickSearchForm::FormShow() {
  Visible = true;
  ActiveControl = "QuickSearch";
}

void TQuickSearchForm::QuickSearchChange() {
  QuickSearch.text = util::upperCase(QuickSearch.text);
  possibleDevices.items = DeviceNameMatches(names_, QuickSearch.text);
  // With no matches nothing is selected (-1); otherwise the first match in database order is.
  possibleDevices.itemIndex = possibleDevices.items.empty() ? -1 : 0;
  Label2.text = "Possible Devices: " + std::to_string(possibleDevices.items.size());
}

void TQuickSearchForm::OKButtonClick() {
  Accepted = true;
  Visible = false;
}

void TQuickSearchForm::CancelButtonClick() {
  Accepted = false;
  Visible = false;
}

std::string TQuickSearchForm::Result() const {
  return Accepted ? possibleDevices.selectedItem() : std::string();
}

}  // namespace slotex::ui
