// The dongle commands through a session: each switch is judged from what the EEPROM holds
// before and after it and from the user's answer, and every command leaves the link closed.

#include "session/dongle_session.h"

#include <gtest/gtest.h>

#include "maintenance/dongle_maintenance.h"
#include "maintenance/update_bench.h"

namespace slotex::testing {
namespace {

using Outcome = session::DongleChangeOutcome;

// The identity is the dongle's user area shown as text; the control bytes 0x01 and 0x7F come back
// as '.'. Showing must also close the link and raise no dialog.
TEST(DongleSession, ShowsTheRecordAndThePrintableIdentity) {
  sim::UnitState unit = unitWithDongle(0x6001);
  // The literal is split in two so that the escape \x01 ends before C. Written as one piece,
  // \x01CDEF would be read as one long hex escape.
  const std::string identity =
      "AB\x01"
      "CDEF\x7F";
  std::copy(identity.begin(), identity.end(), unit.dongle.userArea.begin());
  EmulatedUnit emu(std::move(unit));

  const session::DongleState state = session::showDongle(emu.session);

  ASSERT_TRUE(state.eeprom);
  EXPECT_EQ(state.eeprom->productId, 0x6001);
  EXPECT_EQ(state.identity, "AB.CDEF.");
  EXPECT_EQ(state.capability, '7');
  EXPECT_FALSE(emu.session.prog.LinkOpen);
  EXPECT_TRUE(emu.dialogs.shown.empty());
}

// Each row gives the command to run, the product id the dongle starts with, the answer to queue
// and whether EEPROM writes fail. It also gives the outcome, product id and capability the switch
// must leave behind.
struct SwitchCase {
  const char* name;
  bool upgrade;
  std::uint16_t productId;
  std::optional<ui::Answer> answer;  // none: no question may come
  bool eepromWriteFails;
  Outcome outcome;
  std::uint16_t productIdAfter;
  std::uint8_t capabilityAfter;
};

class DongleSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(DongleSwitch, ReportsWhatTheSwitchDid) {
  const SwitchCase& c = GetParam();
  EmulatedUnit emu(unitWithDongle(c.productId));
  // With this fault set, programming the EEPROM reports failure and leaves the record unchanged,
  // which is what the refused rows expect.
  emu.dongle.faults().eepromWriteFails = c.eepromWriteFails;
  if (c.answer) emu.dialogs.answer(*c.answer);

  const session::DongleChange change =
      c.upgrade ? session::upgradeDongle(emu.session) : session::downgradeDongle(emu.session);

  EXPECT_EQ(change.outcome, c.outcome);
  // before is the product id read ahead of the switch, so it must equal the starting id whatever
  // the outcome.
  EXPECT_EQ(change.before, c.productId);
  ASSERT_TRUE(change.state.eeprom);
  EXPECT_EQ(change.state.eeprom->productId, c.productIdAfter);
  // Checks the emulated dongle itself as well as the state the command read back, so a change that
  // was reported but never reached the EEPROM is caught.
  EXPECT_EQ(emu.unit().dongle.productId, c.productIdAfter);
  EXPECT_EQ(change.state.capability, c.capabilityAfter);
  // Where an answer was queued, an empty queue shows that the question consumed it. The not-needed
  // rows queue nothing, so a question asked there would find no answer.
  EXPECT_TRUE(emu.dialogs.answers.empty()) << "the question was not asked";
  EXPECT_FALSE(emu.session.prog.LinkOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DongleSwitch,
    ::testing::Values(
        SwitchCase{"upgrade", true, 0x6001, ui::Answer::Yes, false, Outcome::Moved, 0x6010, '7'},
        SwitchCase{"upgrade_declined", true, 0x6001, ui::Answer::No, false, Outcome::Declined,
                   0x6001, '7'},
        SwitchCase{"upgrade_refused", true, 0x6001, ui::Answer::Yes, true, Outcome::Refused, 0x6001,
                   '7'},
        SwitchCase{"upgrade_not_needed", true, 0x6010, std::nullopt, false, Outcome::NotNeeded,
                   0x6010, '7'},
        SwitchCase{"downgrade", false, 0x6010, ui::Answer::Yes, false, Outcome::Moved, 0x6001, '1'},
        SwitchCase{"downgrade_declined", false, 0x6010, ui::Answer::No, false, Outcome::Declined,
                   0x6010, '7'},
        SwitchCase{"downgrade_refused", false, 0x6010, ui::Answer::Yes, true, Outcome::Refused,
                   0x6010, '7'},
        SwitchCase{"downgrade_not_needed", false, 0x6001, std::nullopt, false, Outcome::NotNeeded,
                   0x6001, '7'}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace slotex::testing
