/*
 * Reads the dongle's EEPROM and user area, and runs the product ID upgrade and downgrade, judging
 * each one from the product ID read before and after the offer.
 */
#include "session/dongle_session.h"

#include "connection/read_prog.h"
#include "maintenance/dongle_maintenance.h"
#include "util/text.h"

namespace slotex::session {

namespace {

using maintenance::kCurrentProductId;
using maintenance::kLegacyProductId;

DongleState readDongleState(link::D2XXUnit& link) {
  DongleState state;
  // A failed EEPROM read leaves eeprom unset, and the user area is still tried.
  if (link.FtEeRead() == link::FT_OK) state.eeprom = link.EepromData;
  // The user area must reach the capability byte; otherwise identity stays unset and capability
  // stays 0.
  if (link.FtEeUaRead() != link::FT_OK || link.UserAreaLength <= maintenance::kCapabilityByte)
    return state;
  std::string identity;
  for (std::size_t i = 0; i < maintenance::kCapabilityByte; ++i) {
    const char c = static_cast<char>(link.UserArea[i]);
    identity += util::isPrintableAscii(c) ? c : '.';
  }
  state.identity = identity;
  state.capability = link.UserArea[maintenance::kCapabilityByte];
  return state;
}

std::uint16_t productIdNow(link::D2XXUnit& link) {
  return link.FtEeRead() == link::FT_OK ? link.EepromData.productId : 0;
}

// How a switch from `from` to `to` went, from the product IDs before and after it.
DongleChangeOutcome judge(std::uint16_t from, std::uint16_t to, std::uint16_t before,
                          std::uint16_t after, const maintenance::DongleMaintenance& dongle) {
  // The result is judged on `before` first: a dongle that did not start at `from` is NotNeeded
  // whatever it reads afterwards. Otherwise SwitchRefused tells a failed write apart from a No.
  if (before != from) return DongleChangeOutcome::NotNeeded;
  if (after == to) return DongleChangeOutcome::Moved;
  return dongle.SwitchRefused ? DongleChangeOutcome::Refused : DongleChangeOutcome::Declined;
}

}  // namespace

DongleState showDongle(ProgrammerSession& session) {
  session.prog.OpenDongle();
  connection::OpenLinkCloser closer(session.prog);
  return readDongleState(session.link);
}

DongleChange upgradeDongle(ProgrammerSession& session) {
  maintenance::DongleMaintenance dongle(session.dialogs);
  session.prog.OpenDongle();
  connection::OpenLinkCloser closer(session.prog);
  DongleChange change;
  change.before = productIdNow(session.link);
  // The command is the request: offer the upgrade on this opening whatever the run said.
  dongle.UpgradeOfferPending = true;
  const std::uint16_t after = dongle.OfferUpgrade(session.link);
  change.outcome = judge(kLegacyProductId, kCurrentProductId, change.before, after, dongle);
  // The link stays open from the starting read, through the offer, to this final read.
  change.state = readDongleState(session.link);
  return change;
}

DongleChange downgradeDongle(ProgrammerSession& session) {
  maintenance::DongleMaintenance dongle(session.dialogs);
  DongleChange change;
  {
    session.prog.OpenDongle();
    connection::OpenLinkCloser closer(session.prog);
    change.before = productIdNow(session.link);
  }
  const std::uint16_t after = dongle.OfferDowngrade(session.prog, session.link);
  change.outcome = judge(kCurrentProductId, kLegacyProductId, change.before, after, dongle);
  change.state = showDongle(session);
  return change;
}

}  // namespace slotex::session
