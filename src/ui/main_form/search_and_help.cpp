// The main window's helpers: Show Config, the device quick search, Find Name in the slot
// directory, the quick-start manuals, and copying the slot grid to the clipboard.

#include <algorithm>
#include <stdexcept>

#include "ui/main_form/main_form.h"
#include "ui/open_document.h"

namespace slotex::ui {

namespace {

constexpr const char* kNotFound = "Can not find manual";

// Position of the first exact, case-sensitive match, or -1 when absent or the list is empty.
int indexOf(const std::vector<std::string>& items, const std::string& item) {
  const auto it = std::find(items.begin(), items.end(), item);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

// Pointers to member windows, valid only while this form exists.
std::vector<Window*> TMainForm::SearchAndHelpWindows() {
  return {&viewConfigForm, &QuickSearchForm, &FindDialog1};
}

void TMainForm::ShowConfigButtonClick() {
  if (Data.HexFileName.empty()) {
    ctx_.dialogs.warning("Load a File first");
    return;
  }
  // An unprepared file is prepared on demand: an exception is shown and stops here, and a
  // preparation that returns without setting Prepared stops quietly.
  if (!Data.Prepared) {
    try {
      prepareChosenFile();
    } catch (const std::exception& e) {
      ctx_.dialogs.error(e.what());
      return;
    }
    // The preparation has shown why it failed.
    if (!Data.Prepared) return;
  }
  viewConfigForm.Fill();
  viewConfigForm.Visible = true;
  // Without a modal runner the config window stays visible after this returns.
  if (ctx_.showModal) {
    ctx_.showModal(viewConfigForm);
    viewConfigForm.Visible = false;
  }
}

void TMainForm::QuickSearchButtonClick() {
  QuickSearchForm.FormShow();
  if (ctx_.showModal) ctx_.showModal(QuickSearchForm);
  // Read before Accepted is reset; an empty name, from cancel or nothing typed, ends here.
  const std::string name = QuickSearchForm.Result();
  // Each use starts unanswered; the typed text stays.
  QuickSearchForm.Accepted = false;
  QuickSearchForm.Visible = false;
  if (name.empty()) return;

  // The family comes from the device name; a family not in the list leaves the current one
  // selected.
  const int position = indexOf(family.items, QuickSearchFamily(name));
  if (position >= 0) family.itemIndex = position;
  // The flag is cleared on a throw too, so it never stays set past this call.
  quickSearchSelecting_ = true;
  try {
    familyClick();
  } catch (...) {
    quickSearchSelecting_ = false;
    throw;
  }
  quickSearchSelecting_ = false;
  const int device = indexOf(deviceList.items, name);
  // An exact device name is selected; otherwise the first device, or none when the list is empty.
  deviceList.itemIndex = device >= 0 ? device : (deviceList.items.empty() ? -1 : 0);
  deviceListChange();
}

void TMainForm::FindButtonClick() {
  // Each new Find starts from the first directory entry.
  SearchPosition = 0;
  FindDialog1.Execute(FormLeft + 35, FormTop + 55);
}

void TMainForm::FindDialog1Show() {
  SearchPosition = 0;
}

void TMainForm::FindDialog1Find() {
  const std::string& text = FindDialog1.FindText.text;
  // The dialog offers Find Next only once something is typed.
  if (text.empty()) return;
  const int hit = Directory.Find(text, connection::kFindEither, true, FindDialog1.MatchCase.checked,
                                 !FindDialog1.WholeWord.checked, SearchPosition);
  if (hit < 0) {
    ctx_.dialogs.information(text + " Not Found");
    SearchPosition = 0;
    return;
  }
  // The next search starts after this hit; grid rows sit one above directory indexes, as in
  // editButtonClick, so hit 4 selects row 5.
  SearchPosition = hit + 1;
  const int row = hit + 1;
  // The row changes only when it differs, so StringGrid1Click is not repeated for the row already
  // shown.
  if (row < StringGrid1.rowCount() && row != StringGrid1.row) {
    StringGrid1.row = row;
    StringGrid1Click();
  }
}

// Types 0, 1 and 5 share one guide and 2 and 4 another; any other type gives an empty name that
// manualButtonClick reports.
std::string TMainForm::ManualFile(std::uint8_t type) {
  switch (type) {
    case 2:
    case 4:
      return "Quick_Start_Guide_USB_PIC_Stanza_8-way_v3.pdf";
    case 3:
      return "Rover_Programmer_Quick_Start_Guide_v3.pdf";
    case 6:
      return "Quick_Start_Guide_New_USB_PIC_Minnow.pdf";
    case 0:
    case 1:
    case 5:
      return "Quick_Start_Guide_New_USB_PIC_Stanza_v3.pdf";
    default:
      return {};
  }
}

void TMainForm::manualButtonClick() {
  const std::string file = ManualFile(programmerType());
  if (file.empty()) {
    // No programmer known: there is no manual to open.
    ctx_.dialogs.error(OpenDocumentMessage(kShellFileNotFound, kNotFound, ""));
    return;
  }
  OpenDocument(ctx_.dialogs, ProgramFolder / "docs" / file, kNotFound);
}

void TMainForm::CopyToClipboard1Click() {
  std::string text;
  // Rows are joined by CRLF with none after the last, cells by tabs, so a 2x2 grid gives
  // "a\tb\r\nc\td".
  for (std::size_t r = 0; r < StringGrid1.cells.size(); ++r) {
    if (r) text += "\r\n";
    const auto& cells = StringGrid1.cells[r];
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c) text += '\t';
      text += cells[c];
    }
  }
  ctx_.dialogs.setClipboardText(text);
}

// A selection outside the grid copies an empty string.
void TMainForm::CopyCell1Click() {
  const int row = StringGrid1.row, col = StringGrid1.col;
  std::string text;
  if (row >= 0 && row < StringGrid1.rowCount() && col >= 0 &&
      col < static_cast<int>(StringGrid1.cells[row].size()))
    text = StringGrid1.cells[row][col];
  ctx_.dialogs.setClipboardText(text);
}

void TMainForm::addSearchAndHelpControls() {
  add("CopyToClipboard1", CopyToClipboard1, ControlKind::Button, "Copy All To Clipboard");
  add("CopyCell1", CopyCell1, ControlKind::Button, "Copy Cell");
}

}  // namespace slotex::ui
