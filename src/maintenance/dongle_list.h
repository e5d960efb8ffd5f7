#pragma once
// Every FTDI device the link can see, with its description and serial number and whether
// it is the programmer's dongle: what a user looks at first when the loader cannot find
// the dongle (another adapter in the way, a dongle the driver does not serve, a device
// node the user may not open).

#include <cstdint>
#include <string>
#include <vector>

#include "link/d2xx.h"

namespace slotex::maintenance {

struct FtdiDevice {
  std::uint32_t index = 0;
  std::string description;
  std::string serial;
  // The names could not be read: FT_DEVICE_NOT_OPENED mostly means no permission.
  link::FtStatus status = link::FT_OK;
  bool isDongle = false;  // the dongle's programmer channel
};

struct FtdiListing {
  link::FtStatus status = link::FT_OK;  // of the count itself
  std::vector<FtdiDevice> devices;
};

FtdiListing ListFtdiDevices(link::D2xx& d2xx);

// One line per device, then, when something could not be read, one line that says why
// and what to do. Empty listing: one line that says so.
std::string FormatFtdiListing(const FtdiListing& listing);

}  // namespace slotex::maintenance
