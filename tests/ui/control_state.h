#pragma once
// Reading a window's control state by "control.field" through the window's registry, so
// that rule tables can list what they expect as plain text.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"

namespace slotex::testing {

// "visible", "enabled", "checked" as "1"/"0"; "text", "hint", "item" (the selected item)
// as they are; "index", "left", "value" in decimal; "colour" as "inactive"/"text"/"red".
inline std::string stateOf(const ui::Window& window, const std::string& what) {
  const auto dot = what.find('.');
  const std::string name = what.substr(0, dot), field = what.substr(dot + 1);
  const ui::Control* c = window.control(name);
  if (!c) {
    ADD_FAILURE() << "no control " << name;
    return {};
  }
  if (field == "visible") return c->visible ? "1" : "0";
  if (field == "enabled") return c->enabled ? "1" : "0";
  if (field == "checked") return c->checked ? "1" : "0";
  if (field == "text") return c->text;
  if (field == "hint") return c->hint;
  if (field == "item") return c->selectedItem();
  if (field == "index") return std::to_string(c->itemIndex);
  if (field == "left") return std::to_string(c->left);
  if (field == "value") return std::to_string(c->value);
  if (field == "colour")
    return c->colour == ui::ColourRole::InactiveCaption ? "inactive"
           : c->colour == ui::ColourRole::Red           ? "red"
                                                        : "text";
  ADD_FAILURE() << "no field " << field;
  return {};
}

using Expected = std::vector<std::pair<std::string, std::string>>;

inline void expectStates(const ui::Window& window, const Expected& expected) {
  for (const auto& [what, value] : expected) EXPECT_EQ(stateOf(window, what), value) << what;
}

}  // namespace slotex::testing
