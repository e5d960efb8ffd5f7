#pragma once
// The window the firmware update runs in ("Update Programmer"): its status line, the fixed
// line and the progress bar, fed by the update flow.

#include "maintenance/firmware_update.h"
#include "ui/controls.h"

namespace slotex::ui {

class UpdateWindow : public Window, public maintenance::UpdateView {
 public:
  UpdateWindow() : Window("UpdateWindow") {
    Caption = maintenance::kUpdateWindowCaption;
    add("messageLabel", messageLabel, ControlKind::Label);
    add("Label1", Label1, ControlKind::Label, maintenance::kUpdateWindowNotice);
    add("MainProgress", MainProgress, ControlKind::SpinEdit);
  }

  void ShowStatus(const std::string& text) override { messageLabel.text = text; }
  void ShowProgress(int position, int maximum) override {
    MainProgress.maxValue = maximum;
    MainProgress.value = position;
  }

  Control messageLabel;
  Control Label1;
  Control MainProgress;  // value of maxValue
};

}  // namespace slotex::ui
