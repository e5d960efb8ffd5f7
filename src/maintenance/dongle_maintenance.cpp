/*
 * Reads and rewrites the dongle's EEPROM product ID through the D2XX link, asking the user before
 * any change. OfferUpgrade moves a legacy dongle to the current product ID while the pending flag
 * is set. OfferDowngrade opens the dongle itself and moves a current dongle back. Both moves go
 * through switchIdentity, which programs the EEPROM record first and then the user area.
 */
#include "maintenance/dongle_maintenance.h"

#include <algorithm>

namespace slotex::maintenance {

bool DongleMaintenance::switchIdentity(link::D2XXUnit& link, std::uint16_t productId,
                                       std::uint8_t capability) {
  link.EepromData.productId = productId;
  // The EEPROM record is programmed before the user area is written, and only this status decides
  // the return value.
  const bool programmed = link.FtEeProgram() == link::FT_OK;
  std::copy_n(kDongleIdentity, 8, link.UserArea.begin());
  link.UserArea[kCapabilityByte] = capability;
  link.FtEeUaWrite();
  link.FtEeUaRead();
  return programmed;
}

std::uint16_t DongleMaintenance::OfferUpgrade(link::D2XXUnit& link) {
  if (!UpgradeOfferPending) return 0;
  // The user area is read before the EEPROM record, so the upgrade writes back the dongle's own
  // capability byte rather than a fixed one.
  link.FtEeUaRead();
  const std::uint8_t capability = link.UserArea[kCapabilityByte];
  if (link.FtEeRead() != link::FT_OK) return 0;
  const std::uint16_t found = link.EepromData.productId;
  // A dongle already at any other product ID, the current one included, is left untouched and its
  // ID returned.
  if (found != kLegacyProductId) return found;
  if (dialogs_.information(kUpgradeQuestion, ui::Buttons::YesNo) != ui::Answer::Yes) {
    UpgradeOfferPending = false;
    return found;
  }
  return switchIdentity(link, kCurrentProductId, capability) ? kCurrentProductId : found;
}

std::uint16_t DongleMaintenance::OfferDowngrade(connection::TReadProg& connection,
                                                link::D2XXUnit& link) {
  connection.OpenDongle();
  connection::OpenLinkCloser closer(connection);
  std::uint16_t result = 0;
  if (link.FtEeRead() == link::FT_OK) result = link.EepromData.productId;
  if (result != kCurrentProductId) {
    dialogs_.information(kAlreadyLegacy);
  } else if (dialogs_.information(kDowngradeQuestion, ui::Buttons::YesNo) == ui::Answer::Yes) {
    // Read the user area now, so that what is written back beyond the identity is what the
    // dongle holds, with the byte count of this read.
    link.FtEeUaRead();
    // A downgrade always writes the character '1' as the capability byte.
    if (switchIdentity(link, kLegacyProductId, '1')) result = kLegacyProductId;
  }
  return result;
}

}  // namespace slotex::maintenance
