// slotex dongle list: what the link sees, as the user reads it.
#include "maintenance/dongle_list.h"

#include <gtest/gtest.h>

#include "sim/dongle.h"
#include "sim/virtual_clock.h"

namespace slotex::testing {
namespace {

using namespace slotex::link;

// The emulated bus, with the names of one device unreadable (its node not ours).
class Unreadable : public sim::Dongle {
 public:
  using sim::Dongle::Dongle;
  // Set to 99 by default, so no device is unreadable unless a test picks an index.
  std::uint32_t locked = 99;
  // The locked index fails with FT_DEVICE_NOT_OPENED, as an unopenable device node would; every
  // other index goes to the ordinary emulated bus.
  FtStatus listDeviceByIndex(std::uint32_t index, std::uint32_t flag,
                             std::span<char> buffer) override {
    if (index == locked) return FT_DEVICE_NOT_OPENED;
    return sim::Dongle::listDeviceByIndex(index, flag, buffer);
  }
};

// The two extra devices come first, so the dongle's channels take indices 2 and 3, and only
// channel A is marked. The columns are fixed: the index takes 4 characters, the description 25,
// and the serial is padded to 17 only where a note follows.
TEST(DongleList, ShowsEveryDeviceAndWhichIsTheDongle) {
  sim::VirtualClock clock;
  sim::DongleOptions options;
  options.devicesBefore = {{"USB Serial Converter", "FT1X2Y3Z"}, {"Dual RS232 A", "QRSA"}};
  Unreadable bus(clock, sim::blankUnit(3), options);
  EXPECT_EQ(maintenance::FormatFtdiListing(maintenance::ListFtdiDevices(bus)),
            "0   USB Serial Converter     FT1X2Y3Z\n"
            "1   Dual RS232 A             QRSA\n"
            "2   Dual RS232 A             ZELA             the dongle\n"
            "3   Dual RS232 B             ZELB\n");
}

// With default options the bus holds only the dongle's two channels, so locking index 0 makes
// channel A unreadable. That row is not marked as the dongle, and the explanation is added once
// after all the rows.
TEST(DongleList, APermissionFailureIsExplainedInOneLine) {
  sim::VirtualClock clock;
  Unreadable bus(clock, sim::blankUnit(3));
  bus.locked = 0;
  const auto listing = maintenance::ListFtdiDevices(bus);
  ASSERT_EQ(listing.devices.size(), 2u);
  EXPECT_EQ(listing.devices[0].status, FT_DEVICE_NOT_OPENED);
  EXPECT_FALSE(listing.devices[0].isDongle);
  EXPECT_EQ(maintenance::FormatFtdiListing(listing),
            "0   (cannot be read)\n"
            "1   Dual RS232 B             ZELB\n"
            "slotex: an FTDI device could not be opened: no permission on its USB device node "
            "(install the udev rule, see the README, and replug the dongle) or another program "
            "holds it\n");
}

// With no dongle and no other device, a single line stands in for the whole table.
TEST(DongleList, NothingPluggedIn) {
  sim::VirtualClock clock;
  sim::DongleOptions options;
  options.dongleAttached = false;
  sim::Dongle bus(clock, sim::blankUnit(3), options);
  EXPECT_EQ(maintenance::FormatFtdiListing(maintenance::ListFtdiDevices(bus)),
            "no FTDI device found\n");
}

}  // namespace
}  // namespace slotex::testing
