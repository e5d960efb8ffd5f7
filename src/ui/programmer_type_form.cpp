/*
 * Builds the programmer-type dialog (two radio groups and an OK button), keeps the version group
 * disabled while the Minnow is chosen, and turns the two chosen indices into values for two
 * callers: a type and version code for the firmware-update path, or a type alone for demonstration
 * mode. The two mapping functions take plain indices, so they work without the window.
 */
#include "ui/programmer_type_form.h"

namespace slotex::ui {

TProgrammerTypeForm::TProgrammerTypeForm() : Window("ProgrammerTypeForm") {
  Caption = "Select Programmer Type";
  add("Progs", Progs, ControlKind::RadioGroup, "Programmer Choices");
  Progs.items = {"Single way Programmer: PIC-ST1100 ", "8-way Programmer:        PIC-ST1800  ",
                 "Rover Programmer:     PIC-RV300 (With LCD)",
                 "Minnow Programmer:       PIC-MN30(X)"};
  Progs.itemIndex = 0;
  add("progVersion", progVersion, ControlKind::RadioGroup, "Programmer Version");
  progVersion.items = {"Version 1 Programmer", "Version 3 Programmer (see Programmer label)"};
  progVersion.itemIndex = 0;
  add("OK", OK, ControlKind::Button, "OK");
  on("Progs", [this] { ProgsClick(); });
  on("progVersion");
  on("OK", [this] { OKClick(); });
}

void TProgrammerTypeForm::FormShow(bool demoMode) {
  Visible = true;
  progVersion.visible = true;
  // In demonstration mode the choice rule is not run here, so the version group keeps whatever
  // enabled state it already had.
  if (!demoMode) ProgsClick();
}

void TProgrammerTypeForm::ProgsClick() {
  progVersion.enabled = Progs.itemIndex != kMinnow;
}

bool UpdateTypeChoice(int progs, int progVersion, TypeChoice& choice) {
  // Only index 1 of the version group counts as the second version; any other index gives the
  // first-version pair.
  const bool v3 = progVersion == 1;
  switch (progs) {
    case TProgrammerTypeForm::kSingle:
      choice = v3 ? TypeChoice{5, 1} : TypeChoice{0, 0};
      return true;
    case TProgrammerTypeForm::kEightWay:
      // Example: Progs at kEightWay with progVersion 1 gives {4, 1}; with progVersion 0 it gives
      // {2, 0}.
      choice = v3 ? TypeChoice{4, 1} : TypeChoice{2, 0};
      return true;
    case TProgrammerTypeForm::kRover:
      // The Rover ignores the version group and always gets the same pair.
      choice = TypeChoice{3, 3};
      return true;
    default:
      // The Minnow and any index outside the four choices return false and leave `choice` as it
      // was.
      return false;
  }
}

bool DemoTypeChoice(int progs, int progVersion, std::uint8_t& type) {
  // Demonstration mode also offers the Minnow, which is never updated from this choice.
  if (progs == TProgrammerTypeForm::kMinnow) {
    type = 6;
    return true;
  }
  TypeChoice choice{};
  // Example: kSingle with version 0 yields type 0; the version code is dropped here.
  if (!UpdateTypeChoice(progs, progVersion, choice)) return false;
  type = choice.type;
  return true;
}

}  // namespace slotex::ui
