#pragma once
// The dongle's USB identity. Older dongles enumerate with product ID 0x6001; FTDI drivers
// from 2.12.36 on no longer serve those, so the loader can move a dongle to 0x6010 and, on
// request, back. Only the product ID of the EEPROM record changes; everything else is
// written back as read. The user area keeps the dongle's identity text in bytes 0 to 7.

#include <cstdint>

#include "connection/connection_observer.h"
#include "connection/read_prog.h"
#include "link/d2xx_unit.h"
#include "ui/dialogs.h"

namespace slotex::maintenance {

inline constexpr std::uint16_t kLegacyProductId = 0x6001;   // "Vidave2"
inline constexpr std::uint16_t kCurrentProductId = 0x6010;  // "Virera3"
// The identity text both switches store in bytes 0 to 7 of the user area.
inline constexpr char kDongleIdentity[9] = "ZELLINK1";
inline constexpr std::size_t kCapabilityByte = 8;

inline constexpr const char* kUpgradeQuestion =
    "Vidave2 detected.\r\rClick Yes to update dongle to work with latest FTDI driver "
    "(2.12.36+)\r\rDongle will still work with old software";
inline constexpr const char* kDowngradeQuestion =
    "Virera3 detected.\rClick Yes to downgrade dongle to work with older software "
    "versions.\r\rUpdated Dongle will no longer work with latest FTDI driver";
inline constexpr const char* kAlreadyLegacy = "Dongle PID is already set to 0x6001";

class DongleMaintenance {
 public:
  explicit DongleMaintenance(ui::Dialogs& dialogs) : dialogs_(dialogs) {}

  // Set once before the start-up Read; while set, every opening of the link offers the
  // upgrade. Declining clears it for the rest of the run.
  bool UpgradeOfferPending = false;

  // Whether the EEPROM refused the product ID after the last question the user answered
  // Yes; tells a refusal from a No, which leave the same product ID behind.
  bool SwitchRefused = false;

  // Offers the upgrade on the dongle just opened on `link`. Returns the product ID found,
  // or the one set when the dongle was moved (0 when the EEPROM could not be read).
  std::uint16_t OfferUpgrade(link::D2XXUnit& link);

  // Opens the dongle through `connection` (the upgrade offer may run inside), and offers to
  // move a 0x6010 dongle back to 0x6001; closes the link. Raises what OpenDongle raises.
  // Returns the product ID the dongle has afterwards.
  std::uint16_t OfferDowngrade(connection::TReadProg& connection, link::D2XXUnit& link);

 private:
  // Programs the EEPROM record with `productId` and the user area with the identity text
  // and `capability` in byte 8. False when the EEPROM refused the new product ID.
  bool switchIdentity(link::D2XXUnit& link, std::uint16_t productId, std::uint8_t capability);

  ui::Dialogs& dialogs_;
};

// The connection observer the command line uses: nothing on a window, but the dongle
// upgrade offer when the link opens.
class DongleOfferObserver : public connection::QuietConnectionObserver {
 public:
  explicit DongleOfferObserver(DongleMaintenance& dongle) : dongle_(dongle) {}
  void offerDongleUpgrade(link::D2XXUnit& link) override { dongle_.OfferUpgrade(link); }

 private:
  DongleMaintenance& dongle_;
};

}  // namespace slotex::maintenance
