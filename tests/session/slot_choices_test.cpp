// How the choices of a front end without controls become the builders' SlotOptions.

#include "session/slot_choices.h"

#include <gtest/gtest.h>

namespace slotex::session {
namespace {

// In each row, Volts3_3 shows and checks the supply, Volts5 shows it unchecked, and Hidden does
// neither. A limit of 0 turns limiting off with a count of 1, while 250 or 65535 limits to that
// count.
TEST(SlotChoices, TargetSupplyAndProgramCount) {
  struct Case {
    TargetSupply supply;
    int limit;
    bool visible, checked, limited;
    int count;
  };
  for (const Case& c : {
           Case{TargetSupply::Volts3_3, 0, true, true, false, 1},
           Case{TargetSupply::Volts5, 250, true, false, true, 250},
           Case{TargetSupply::Hidden, 65535, false, false, true, 65535},
       }) {
    SCOPED_TRACE(c.limit);
    // The braces fill SlotChoices in order: boxes left at their defaults, then supply, program
    // operations and limit.
    const slots::SlotOptions o = slotOptionsFrom({{}, c.supply, slots::kProgramAll, c.limit});
    EXPECT_EQ(o.VddVoltageVisible, c.visible);
    EXPECT_EQ(o.VddVoltageChecked, c.checked);
    EXPECT_EQ(o.LimitPrograms, c.limited);
    EXPECT_EQ(o.ProgCount, c.count);
  }
}

TEST(SlotChoices, BoxesAreKeptAndUserIdIsCheckedWhenUsed) {
  SlotChoices choices;
  choices.boxes.MatchDeviceId = true;
  choices.boxes.ProgramUserId = true;
  choices.boxes.LedErrorRepeat = 7;
  choices.boxes.E2SkipFF = true;
  choices.programOps = slots::kProgramCodeOnly;
  const slots::SlotOptions o = slotOptionsFrom(choices);
  EXPECT_TRUE(o.MatchDeviceId);
  EXPECT_TRUE(o.ProgUserIdChecked);
  EXPECT_EQ(o.LedErrorRepeat, 7);
  EXPECT_TRUE(o.E2SkipFF);
  // kProgramCodeOnly arrives as 2, the same number programOpsNamed gives for "code".
  EXPECT_EQ(o.ProgramOps, 2);
  // Default choices leave the user id unchecked, so the checked value above comes from
  // ProgramUserId.
  EXPECT_FALSE(slotOptionsFrom({}).ProgUserIdChecked);
}

TEST(SlotChoices, Names) {
  EXPECT_EQ(targetSupplyNamed("3.3"), TargetSupply::Volts3_3);
  EXPECT_EQ(targetSupplyNamed("5"), TargetSupply::Volts5);
  EXPECT_EQ(targetSupplyNamed("hidden"), TargetSupply::Hidden);
  EXPECT_EQ(targetSupplyNamed("3V3"), std::nullopt);
  EXPECT_EQ(programOpsNamed("all"), 0);
  EXPECT_EQ(programOpsNamed("data"), 1);
  EXPECT_EQ(programOpsNamed("code"), 2);
  // Names must match exactly: another case or spelling gives nullopt.
  EXPECT_EQ(programOpsNamed("ALL"), std::nullopt);
}

}  // namespace
}  // namespace slotex::session
