#pragma once
// The dongle's USB identity from a front end's side: what the dongle holds, and the upgrade
// and downgrade of its product ID, each on a link opened for it and closed afterwards. The
// questions go to the session's Dialogs.

#include <cstdint>
#include <optional>
#include <string>

#include "link/d2xx.h"
#include "session/programmer_session.h"

namespace slotex::session {

// What the dongle's EEPROM and user area hold.
struct DongleState {
  // The EEPROM record; nullopt when it could not be read.
  std::optional<link::FtProgramData> eeprom;
  // The user area's identity text (bytes 0 to 7, '.' for what cannot be printed) and
  // capability byte; nullopt when the user area could not be read or is too short.
  std::optional<std::string> identity;
  std::uint8_t capability = 0;
};

enum class DongleChangeOutcome {
  NotNeeded,  // the dongle does not have the product ID the switch starts from
  Declined,   // the user answered No
  Moved,      // the EEPROM took the new product ID; the dongle needs replugging
  Refused,    // the user agreed, but the EEPROM did not take the new product ID
};

struct DongleChange {
  DongleChangeOutcome outcome = DongleChangeOutcome::NotNeeded;
  // The product ID before the switch (0 when the EEPROM could not be read).
  std::uint16_t before = 0;
  // The dongle afterwards.
  DongleState state;
};

// Opens the dongle, reads what it holds, closes the link.
DongleState showDongle(ProgrammerSession& session);

// Offers to move a 0x6001 dongle to 0x6010.
DongleChange upgradeDongle(ProgrammerSession& session);

// Offers to move a 0x6010 dongle back to 0x6001.
DongleChange downgradeDongle(ProgrammerSession& session);

}  // namespace slotex::session
