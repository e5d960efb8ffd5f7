/*
 * Builds the find window's controls and ties Find Next and Cancel to handlers; Execute positions
 * and shows it without modality, then calls the owner's show callback.
 */
#include "ui/find_dialog.h"

namespace slotex::ui {

TFindDialog::TFindDialog(std::function<void()> onShow, std::function<void()> onFind)
    : Window("FindDialog1"), onShow_(std::move(onShow)), onFind_(std::move(onFind)) {
  Caption = "Find";
  using K = ControlKind;
  add("FindText", FindText, K::Edit);
  add("MatchCase", MatchCase, K::CheckBox, "Match case");
  add("WholeWord", WholeWord, K::CheckBox, "Match whole word only");
  add("FindNextButton", FindNextButton, K::Button, "Find Next");
  add("CancelButton", CancelButton, K::Button, "Cancel");
  // The text and the two options are read when Find Next is pressed.
  on("FindText");
  on("MatchCase");
  on("WholeWord");
  on("FindNextButton", [this] { FindNextClick(); });
  on("CancelButton", [this] { CancelClick(); });
}

void TFindDialog::Execute(int left, int top) {
  Left = left;
  Top = top;
  Visible = true;
  // Runs after Visible is set, so the owner's callback sees the dialog shown.
  if (onShow_) onShow_();
}

}  // namespace slotex::ui
