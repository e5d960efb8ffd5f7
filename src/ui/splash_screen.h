#pragma once
// The splash window shown while the start-up Read runs: borderless, centred, with the
// loader's title and the "please wait" line.

#include "ui/controls.h"

namespace slotex::ui {

class TsplashScreen : public Window {
 public:
  TsplashScreen() : Window("splashScreen") {
    Caption = "Programmer Loader";
    add("Panel1", Panel1, ControlKind::Panel, "Reading Programmer... Please Wait");
    add("Label1", Label1, ControlKind::Label, "Orvik Programmer Loader");
  }

  Control Panel1;  // "Reading Programmer... Please Wait"
  Control Label1;  // the title
};

}  // namespace slotex::ui
