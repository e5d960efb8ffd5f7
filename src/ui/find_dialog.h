#pragma once
// The find dialog of "Find Name": the text to look for, match case, whole word and Find
// Next. It searches forward only, so it offers no direction. What a find-next does is the
// owner's handler.

#include <functional>

#include "ui/controls.h"

namespace slotex::ui {

class TFindDialog : public Window {
 public:
  TFindDialog(std::function<void()> onShow, std::function<void()> onFind);

  // Shows the dialog (not modal) at a screen position.
  void Execute(int left, int top);
  void FindNextClick() {
    if (onFind_) onFind_();
  }
  void CancelClick() { Visible = false; }

  Control FindText;  // "Find what:"
  Control MatchCase, WholeWord;
  Control FindNextButton, CancelButton;

  int Left = 0, Top = 0;

 private:
  std::function<void()> onShow_;
  std::function<void()> onFind_;
};

}  // namespace slotex::ui
