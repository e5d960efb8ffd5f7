/*
 * Turns SlotChoices into the SlotOptions the builders read, and maps the command line's words to a
 * TargetSupply or a program operation value, giving nullopt for any other word.
 */
#include "session/slot_choices.h"

namespace slotex::session {

slots::SlotOptions slotOptionsFrom(const SlotChoices& choices) {
  slots::SlotOptions o = choices.boxes;
  o.ProgramOps = choices.programOps;
  // Volts3_3 gives a shown, checked box; Volts5 gives a shown, unchecked one; Hidden gives
  // neither.
  o.VddVoltageVisible = choices.supply != TargetSupply::Hidden;
  o.VddVoltageChecked = choices.supply == TargetSupply::Volts3_3;
  // A limit of 0 or below leaves both fields as boxes holds them; a limit of 3 sets them to true
  // and 3.
  if (choices.limit > 0) {
    o.LimitPrograms = true;
    o.ProgCount = choices.limit;
  }
  // Without a window the User ID box is checked exactly when it is in use.
  o.ProgUserIdChecked = o.ProgramUserId;
  return o;
}

std::optional<TargetSupply> targetSupplyNamed(std::string_view name) {
  if (name == "3.3") return TargetSupply::Volts3_3;
  if (name == "5") return TargetSupply::Volts5;
  if (name == "hidden") return TargetSupply::Hidden;
  return std::nullopt;
}

std::optional<int> programOpsNamed(std::string_view name) {
  if (name == "all") return slots::kProgramAll;
  if (name == "data") return slots::kProgramDataOnly;
  if (name == "code") return slots::kProgramCodeOnly;
  return std::nullopt;
}

}  // namespace slotex::session
