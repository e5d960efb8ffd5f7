#pragma once
// The window the firmware update runs in ("Update Programmer"): the operation window with
// the update's caption, fed by the update flow.

#include "maintenance/firmware_update.h"
#include "ui/operation_form.h"

namespace slotex::ui {

class UpdateWindow : public TForm1 {
 public:
  // With a clock the window shows the time left at the pace the update moves.
  explicit UpdateWindow(link::Clock* clock = nullptr) : TForm1(clock) {
    Caption = maintenance::kUpdateWindowCaption;
  }
};

}  // namespace slotex::ui
