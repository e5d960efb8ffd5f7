/*
 * Lists the FTDI devices the D2XX backend sees and formats the list for the command line.
 * ListFtdiDevices gets the count, then reads each index's description and serial number and marks
 * the device whose two texts match the dongle's. FormatFtdiListing turns that into one line per
 * device, followed by a hint for the first failure.
 */
#include "maintenance/dongle_list.h"

#include <array>
#include <cstdio>
#include <optional>

#include "connection/read_prog.h"

namespace slotex::maintenance {

namespace {

std::string textOf(const std::array<char, 64>& buffer) {
  // Both arrays start zeroed, so a buffer the backend never wrote reads as empty.
  return std::string(buffer.data());
}

std::string statusHint(link::FtStatus status) {
  switch (status) {
    case link::FT_DEVICE_NOT_OPENED:
      return "an FTDI device could not be opened: no permission on its USB device node "
             "(install the udev rule, see the README, and replug the dongle) or another "
             "program holds it";
    case link::FT_DEVICE_NOT_FOUND:
      return "the USB library found no FTDI driver or library to ask";
    default:
      return "an FTDI device could not be read (status " + std::to_string(status) + ")";
  }
}

}  // namespace

FtdiListing ListFtdiDevices(link::D2xx& d2xx) {
  FtdiListing listing;
  std::uint32_t count = 0;
  listing.status = d2xx.listDeviceCount(count);
  // After a failed count no device is listed; the formatter then prints only the hint.
  if (listing.status != link::FT_OK) return listing;
  for (std::uint32_t i = 0; i < count; ++i) {
    FtdiDevice device;
    device.index = i;
    std::array<char, 64> description{}, serial{};
    device.status = d2xx.listDeviceByIndex(i, link::FT_LIST_BY_INDEX | link::FT_OPEN_BY_DESCRIPTION,
                                           description);
    // The serial is asked for only after the description read succeeded, so the status kept is the
    // first failure.
    if (device.status == link::FT_OK)
      device.status = d2xx.listDeviceByIndex(
          i, link::FT_LIST_BY_INDEX | link::FT_OPEN_BY_SERIAL_NUMBER, serial);
    device.description = textOf(description);
    device.serial = textOf(serial);
    // Both reads must succeed and both texts match exactly.
    device.isDongle = device.status == link::FT_OK &&
                      device.description == connection::TReadProg::kDongleDescription &&
                      device.serial == connection::TReadProg::kDongleSerial;
    listing.devices.push_back(std::move(device));
  }
  return listing;
}

std::string FormatFtdiListing(const FtdiListing& listing) {
  // A failed count becomes a single hint line, with no device lines.
  if (listing.status != link::FT_OK) return "slotex: " + statusHint(listing.status) + "\n";
  if (listing.devices.empty()) return "no FTDI device found\n";
  std::string text;
  std::optional<link::FtStatus> failure;
  for (const auto& d : listing.devices) {
    char line[160];
    if (d.status != link::FT_OK) {
      // The index is padded to three columns; an unreadable device prints no texts.
      std::snprintf(line, sizeof line, "%-3u (cannot be read)\n", d.index);
      // Only the first unreadable device's status is kept for the closing hint.
      if (!failure) failure = d.status;
    } else {
      if (d.isDongle) {
        std::snprintf(line, sizeof line, "%-3u %-24s %-16s the dongle\n", d.index,
                      d.description.c_str(), d.serial.c_str());
      } else {
        std::snprintf(line, sizeof line, "%-3u %-24s %s\n", d.index, d.description.c_str(),
                      d.serial.c_str());
      }
    }
    text += line;
  }
  if (failure) text += "slotex: " + statusHint(*failure) + "\n";
  return text;
}

}  // namespace slotex::maintenance
