// The dongle's USB identity switches against the emulated dongle EEPROM: the upgrade
// offered when the link opens (once per run when declined), the downgrade, and what each
// leaves in the EEPROM record and the user area.

#include <gtest/gtest.h>

#include <cstring>

#include "maintenance/dongle_maintenance.h"
#include "update_bench.h"

namespace slotex::testing {
namespace {

using maintenance::DongleMaintenance;
// The questions and notes the user reads.
constexpr const char* kAlreadyLegacy = "Dongle PID is already set to 0x6001";
// The dialog texts use "\r" as the line break and are compared exactly, so any change of wording
// fails these tests.
constexpr const char* kDowngradeQuestion =
    "Virera3 detected.\rClick Yes to downgrade dongle to work with older software "
    "versions.\r\rUpdated Dongle will no longer work with latest FTDI driver";
constexpr const char* kUpgradeQuestion =
    "Vidave2 detected.\r\rClick Yes to update dongle to work with latest FTDI driver "
    "(2.12.36+)\r\rDongle will still work with old software";

// The members are initialized in declaration order: emu first, because maintenance shows its
// questions through emu.dialogs. The observer wraps maintenance, and conn is built from parts that
// carry the observer, so opening the dongle can trigger the offer.
struct DongleFixture {
  explicit DongleFixture(std::uint16_t productId)
      : emu(unitWithDongle(productId)),
        maintenance(emu.dialogs),
        observer(maintenance),
        conn(emu.parts(&observer)) {}
  // Every queued answer must be used, so a test that queues a reply to a question never asked
  // fails on teardown.
  ~DongleFixture() { EXPECT_TRUE(emu.dialogs.answers.empty()) << "answers left unused"; }

  const sim::DongleEeprom& eeprom() { return emu.unit().dongle; }
  std::string identity() {
    return std::string(eeprom().userArea.begin(), eeprom().userArea.begin() + 8);
  }
  // The user area beyond the capability byte is never the loader's to change.
  void expectTailKept() {
    // Bytes 0 to 7 hold the identity and byte 8 the capability byte. Each later byte i must still
    // hold 0x40 + i, for example 0x49 at byte 9.
    for (std::size_t i = 9; i < eeprom().userArea.size(); ++i)
      ASSERT_EQ(eeprom().userArea[i], 0x40 + i) << "byte " << i;
  }
  // Opening and closing once gives the observer one chance to offer the upgrade.
  void openAndClose() {
    conn.OpenDongle();
    conn.CloseLink(false);
  }

  EmulatedUnit emu;
  DongleMaintenance maintenance;
  maintenance::DongleOfferObserver observer;
  connection::TReadProg conn;
};

// With the offer pending and Yes queued, OpenDongle alone puts the question and changes the
// product ID from 0x6001 to 0x6010.
TEST(DongleUpgrade, MovesALegacyDongleToTheNewProductIdWhenTheUserAgrees) {
  DongleFixture f(0x6001);
  f.maintenance.UpgradeOfferPending = true;
  f.emu.dialogs.answer(ui::Answer::Yes);

  f.conn.OpenDongle();

  ASSERT_EQ(f.emu.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.emu.dialogs.shown[0].kind, ui::MessageKind::Information);
  EXPECT_EQ(f.emu.dialogs.shown[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(f.emu.dialogs.shown[0].text, kUpgradeQuestion);
  EXPECT_EQ(f.eeprom().productId, 0x6010);
  EXPECT_EQ(f.identity(), "ZELLINK1");
  EXPECT_EQ(f.eeprom().userArea[8], '7');  // kept as it was
  f.expectTailKept();

  // Only the product ID of the record changed; the user area went back at its read length.
  const auto reads = f.emu.recording.callsOf(link::D2xxOp::EeRead);
  const auto programs = f.emu.recording.callsOf(link::D2xxOp::EeProgram);
  ASSERT_EQ(programs.size(), 1u);
  link::FtProgramData expected = *reads[0].eeprom;
  expected.productId = 0x6010;
  const link::FtProgramData& written = *programs[0].eeprom;
  EXPECT_EQ(written.vendorId, expected.vendorId);
  EXPECT_EQ(written.productId, expected.productId);
  EXPECT_EQ(written.manufacturer, expected.manufacturer);
  EXPECT_EQ(written.description, expected.description);
  EXPECT_EQ(written.serialNumber, expected.serialNumber);
  EXPECT_EQ(written.maxPower, expected.maxPower);
  const auto uaWrites = f.emu.recording.callsOf(link::D2xxOp::EeUaWrite);
  ASSERT_EQ(uaWrites.size(), 1u);
  EXPECT_EQ(uaWrites[0].args[1], 64u);

  // The link goes on to reach the programmer.
  f.conn.IspSync();
  EXPECT_EQ(f.conn.Signature, "1E9306");
  f.conn.CloseLink(false);
}

// Only one No is queued. Declining clears UpgradeOfferPending, so the second and third opens ask
// nothing, and the EEPROM is never programmed.
TEST(DongleUpgrade, DecliningSuppressesTheQuestionForTheRestOfTheRun) {
  DongleFixture f(0x6001);
  f.maintenance.UpgradeOfferPending = true;
  f.emu.dialogs.answer(ui::Answer::No);

  f.openAndClose();
  f.openAndClose();
  f.openAndClose();

  EXPECT_EQ(f.emu.dialogs.texts(), std::vector<std::string>{kUpgradeQuestion});
  EXPECT_FALSE(f.maintenance.UpgradeOfferPending);
  EXPECT_EQ(f.eeprom().productId, 0x6001);
  EXPECT_EQ(f.emu.recording.count(link::D2xxOp::EeProgram), 0u);

  // A new run asks again.
  DongleMaintenance nextRun(f.emu.dialogs);
  nextRun.UpgradeOfferPending = true;
  f.emu.dialogs.answer(ui::Answer::No);
  f.conn.OpenDongle();
  EXPECT_EQ(nextRun.OfferUpgrade(f.emu.link), 0x6001);
  f.conn.CloseLink(false);
  EXPECT_EQ(f.emu.dialogs.shown.size(), 2u);
}

// Two cases: with the flag unset nothing is asked; with the dongle already at 0x6010 nothing is
// asked either, and the flag stays pending.
TEST(DongleUpgrade, IsNotOfferedWithoutTheFlagNorForADongleThatIsNotLegacy) {
  {
    DongleFixture f(0x6001);
    f.openAndClose();
    EXPECT_TRUE(f.emu.dialogs.shown.empty());
  }
  DongleFixture f(0x6010);
  f.maintenance.UpgradeOfferPending = true;
  f.openAndClose();
  EXPECT_TRUE(f.emu.dialogs.shown.empty());
  EXPECT_TRUE(f.maintenance.UpgradeOfferPending);
  EXPECT_EQ(f.emu.recording.count(link::D2xxOp::EeProgram), 0u);
}

// The first Yes is used by the offer during OpenDongle. The refused write leaves the offer
// pending, so the direct OfferUpgrade asks again, uses the second Yes, and returns the old 0x6001.
TEST(DongleUpgrade, AnEepromThatRefusesTheWriteLeavesTheDongleAsItWas) {
  DongleFixture f(0x6001);
  f.maintenance.UpgradeOfferPending = true;
  f.emu.dongle.faults().eepromWriteFails = true;
  f.emu.dialogs.answer(ui::Answer::Yes);
  f.conn.OpenDongle();
  f.emu.dialogs.answer(ui::Answer::Yes);

  EXPECT_EQ(f.maintenance.OfferUpgrade(f.emu.link), 0x6001);
  f.conn.CloseLink(false);
  EXPECT_EQ(f.eeprom().productId, 0x6001);
  // The first user-area byte is still 0x00, so no identity was written either.
  EXPECT_EQ(f.eeprom().userArea[0], 0x00);
}

// OfferDowngrade returns the new product ID 0x6001 and writes the identity and capability byte
// '1'. It also closes the link and releases the programmer channel's pins.
TEST(DongleDowngrade, MovesTheDongleBackAndMarksTheCapabilityByte) {
  DongleFixture f(0x6010);
  f.emu.dialogs.answer(ui::Answer::Yes);

  EXPECT_EQ(f.maintenance.OfferDowngrade(f.conn, f.emu.link), 0x6001);

  EXPECT_EQ(f.emu.dialogs.texts(), std::vector<std::string>{kDowngradeQuestion});
  EXPECT_EQ(f.emu.dialogs.shown[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(f.eeprom().productId, 0x6001);
  EXPECT_EQ(f.identity(), "ZELLINK1");
  EXPECT_EQ(f.eeprom().userArea[8], '1');
  f.expectTailKept();
  EXPECT_FALSE(f.conn.LinkOpen);
  EXPECT_FALSE(f.emu.dongle.programmerChannelPins().has_value());
}

// After No the product ID stays 0x6010, the capability byte keeps '7', and the user area is not
// written.
TEST(DongleDowngrade, DecliningChangesNothing) {
  DongleFixture f(0x6010);
  f.emu.dialogs.answer(ui::Answer::No);
  EXPECT_EQ(f.maintenance.OfferDowngrade(f.conn, f.emu.link), 0x6010);
  EXPECT_EQ(f.eeprom().productId, 0x6010);
  EXPECT_EQ(f.eeprom().userArea[8], '7');
  EXPECT_EQ(f.emu.recording.count(link::D2xxOp::EeUaWrite), 0u);
}

// On a legacy dongle with the upgrade pending, OfferDowngrade first asks the upgrade question.
// After No it shows an OK note, and the link is still closed afterwards.
TEST(DongleDowngrade, ALegacyDongleIsAlreadyThereAndThePendingUpgradeAsksFirst) {
  DongleFixture f(0x6001);
  f.maintenance.UpgradeOfferPending = true;
  f.emu.dialogs.answer(ui::Answer::No);

  EXPECT_EQ(f.maintenance.OfferDowngrade(f.conn, f.emu.link), 0x6001);

  EXPECT_EQ(f.emu.dialogs.texts(), (std::vector<std::string>{kUpgradeQuestion, kAlreadyLegacy}));
  EXPECT_EQ(f.emu.dialogs.shown[1].buttons, ui::Buttons::Ok);
  EXPECT_EQ(f.eeprom().productId, 0x6001);
  EXPECT_EQ(f.emu.recording.count(link::D2xxOp::EeProgram), 0u);
  EXPECT_FALSE(f.conn.LinkOpen);
}

}  // namespace
}  // namespace slotex::testing
