#pragma once
// "Select Programmer Type": where the user says which programmer is attached when the
// loader cannot tell (a firmware update before any type is known, demonstration mode).

#include <cstdint>

#include "ui/controls.h"

namespace slotex::ui {

class TProgrammerTypeForm : public Window {
 public:
  TProgrammerTypeForm();

  // On show: the version group is shown, and outside demonstration mode the choice rule
  // runs at once.
  void FormShow(bool demoMode);
  // The choice rule: a Minnow has one version only, so its version group is disabled.
  void ProgsClick();
  void OKClick() { Visible = false; }

  Control Progs;        // "Programmer Choices"
  Control progVersion;  // "Programmer Version"
  Control OK;

  // Position of each choice in Progs.
  static constexpr int kSingle = 0, kEightWay = 1, kRover = 2, kMinnow = 3;
};

// The programmer type and version code the firmware-update path takes from the dialog's two
// choices; nullopt when the choice leaves the type unchanged (the Minnow among them: the
// update path never offered it).
struct TypeChoice {
  std::uint8_t type;
  std::uint32_t versionCode;
};
bool UpdateTypeChoice(int progs, int progVersion, TypeChoice& choice);

// The programmer type demonstration mode takes from the dialog; false leaves it unchanged.
bool DemoTypeChoice(int progs, int progVersion, std::uint8_t& type);

}  // namespace slotex::ui
