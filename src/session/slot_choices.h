#pragma once
// The option boxes of a New or Replace as a plain value, and how they become the
// SlotOptions the builders read. The window model fills SlotOptions from its controls;
// a front end without controls (the command line) states its choices here instead.

#include <optional>
#include <string_view>

#include "slots/slot_options.h"

namespace slotex::session {

// The target supply box: shown and checked (3.3 V), shown and unchecked (5 V), or hidden.
enum class TargetSupply { Volts3_3, Volts5, Hidden };

struct SlotChoices {
  // The check boxes, the LED repeat count and the settings, taken as they stand.
  slots::SlotOptions boxes;
  TargetSupply supply = TargetSupply::Volts5;
  int programOps = slots::kProgramAll;
  int limit = 0;  // 0: the program count is not limited
};

slots::SlotOptions slotOptionsFrom(const SlotChoices& choices);

// "3.3", "5" or "hidden".
std::optional<TargetSupply> targetSupplyNamed(std::string_view name);
// "all", "data" or "code".
std::optional<int> programOpsNamed(std::string_view name);

}  // namespace slotex::session
