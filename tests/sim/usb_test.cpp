// The FTDI chip as the D2XX calls see it: listing, open and close, the MPSSE engine, the
// EEPROM. Expected bytes follow FTDI's published MPSSE command set.
#include <array>
#include <string>

#include "sim_host.h"

namespace slotex::sim::testing {
namespace {

using namespace link;

std::vector<std::pair<std::string, std::string>> listing(Dongle& dongle) {
  // Starts at 99 so that a call which leaves the count untouched shows up as 99 entries, not as an
  // empty list.
  std::uint32_t count = 99;
  EXPECT_EQ(dongle.listDeviceCount(count), FT_OK);
  std::vector<std::pair<std::string, std::string>> list;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Zero-filled so that data() is a terminated string even for texts cut to the buffer.
    std::array<char, 64> description{}, serial{};
    EXPECT_EQ(dongle.listDeviceByIndex(i, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, description),
              FT_OK);
    EXPECT_EQ(dongle.listDeviceByIndex(i, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, serial),
              FT_OK);
    // Each entry pairs the description and serial reported for the same index.
    list.emplace_back(description.data(), serial.data());
  }
  return list;
}

struct ListingCase {
  const char* name;
  DongleOptions options;
  std::vector<std::pair<std::string, std::string>> expected;
};

TEST(UsbListing, ShowsTheDongleChannelsAmongOtherDevices) {
  DongleOptions none;
  none.dongleAttached = false;
  DongleOptions crowded;
  crowded.devicesBefore = {{"USB Serial Converter", "FT1X2Y3Z"}, {"Dual RS232 A", "QRSA"}};
  crowded.devicesAfter = {{"Dual RS232 A", "ZELA"}};
  DongleOptions newDriver;
  newDriver.driverServesLegacyPid = false;  // and the dongle still has product ID 0x6001
  // Default options list channels A and B. Extra devices come before and after the dongle in the
  // given order, and duplicates stay. With the legacy product ID unserved, the dongle vanishes.
  const ListingCase cases[] = {
      {"just the dongle", {}, {{"Dual RS232 A", "ZELA"}, {"Dual RS232 B", "ZELB"}}},
      {"nothing plugged in", none, {}},
      {"several devices",
       crowded,
       {{"USB Serial Converter", "FT1X2Y3Z"},
        {"Dual RS232 A", "QRSA"},
        {"Dual RS232 A", "ZELA"},
        {"Dual RS232 B", "ZELB"},
        {"Dual RS232 A", "ZELA"}}},
      {"old product ID under a new driver", newDriver, {}},
  };
  for (const auto& c : cases) {
    // A fresh clock and dongle for each case, so no state carries over between cases.
    VirtualClock clock;
    Dongle dongle(clock, blankUnit(0), c.options);
    EXPECT_EQ(listing(dongle), c.expected) << c.name;
  }
}

TEST(UsbListing, CutsTextsToTheBufferAndRejectsBadIndexes) {
  VirtualClock clock;
  Dongle dongle(clock, blankUnit(0));
  std::array<char, 4> small{};
  EXPECT_EQ(dongle.listDeviceByIndex(0, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, small), FT_OK);
  // A four-byte buffer holds three characters and the terminator, so "Dual RS232 A" comes back as
  // "Dua".
  EXPECT_STREQ(small.data(), "Dua");
  // Index 2 lies past the two channels of the dongle.
  EXPECT_EQ(dongle.listDeviceByIndex(2, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, small),
            FT_DEVICE_NOT_FOUND);
}

TEST(UsbOpen, BySerialNumberOnceAtATime) {
  VirtualClock clock;
  Dongle dongle(clock, blankUnit(0));
  FtHandle a = 0, b = 0;
  // The serial must match in full; the prefix "ZEL" names no channel.
  EXPECT_EQ(dongle.openBySerialNumber("ZEL", a), FT_DEVICE_NOT_FOUND);
  ASSERT_EQ(dongle.openBySerialNumber("ZELA", a), FT_OK);
  // A channel already open refuses a second open, while channel B opens on its own.
  EXPECT_EQ(dongle.openBySerialNumber("ZELA", b), FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(dongle.openBySerialNumber("ZELB", b), FT_OK);
  EXPECT_EQ(dongle.close(a), FT_OK);
  // A handle is invalid once closed, both for close and for write, yet the channel can be opened
  // again.
  EXPECT_EQ(dongle.close(a), FT_INVALID_HANDLE);
  std::uint32_t written = 0;
  EXPECT_EQ(dongle.write(a, Bytes{0x81}, written), FT_INVALID_HANDLE);
  EXPECT_EQ(dongle.openBySerialNumber("ZELA", a), FT_OK);
}

class Mpsse : public ::testing::Test {
 protected:
  // Each test starts with the host already open.
  void SetUp() override { host.open(); }
  Host host{blankUnit(0)};
};

TEST_F(Mpsse, BadCommandIsAnsweredWith0xFAAndTheByteAndParsingGoesOn) {
  host.send({0xAB, 0x82, 0x03, 0x0F, 0x83, 0x8A});
  // 0xAB is unknown, so FA AB follows. 0x82 sets the high byte and 0x83 reads back 0x03. 0x8A is
  // refused too, which makes two bad commands in all, each parsed past.
  EXPECT_EQ(host.receive(5), (Bytes{0xFA, 0xAB, 0x03, 0xFA, 0x8A}));
  EXPECT_EQ(host.dongle.badCommands(), 2u);
}

TEST_F(Mpsse, PinReadsGiveDrivenOutputsAndPulledUpInputs) {
  // Low byte: SCK low, MOSI high, reset lines low, bits 2, 3, 6, 7 inputs (MISO idles high).
  host.send({0x80, 0x02, 0x33, 0x81});
  // Driven bit 1 gives 0x02, and pulled-up inputs 2, 3, 6 and 7 give 0xCC, so 0xCE.
  EXPECT_EQ(host.receive(1), Bytes{0xCE});
  // High byte: four lines; bits 0 and 1 high, 2 and 3 low.
  host.send({0x82, 0x03, 0x0F, 0x83});
  EXPECT_EQ(host.receive(1), Bytes{0x03});
  host.send({0x82, 0x00, 0x00, 0x83});
  // With direction 0x00 all four high lines are inputs and read pulled up, so 0x0F.
  EXPECT_EQ(host.receive(1), Bytes{0x0F});
}

TEST_F(Mpsse, LoopbackIsOnUntil0x85) {
  host.send({0x84, 0x80, 0x02, 0x0B});  // loopback on; programmer not in reset, not selected
  // Direction 0x0B drives bits 0, 1 and 3. In loopback MOSI feeds MISO, so the sent bytes return.
  EXPECT_EQ(host.spi({0x12, 0x34}), (Bytes{0x12, 0x34}));
  host.send({0x85});
  EXPECT_EQ(host.spi({0x12, 0x34}), (Bytes{0xFF, 0xFF}));  // nobody drives MISO
}

TEST_F(Mpsse, ReadsReturnExactlyWhatWasClockedInAndInOrder) {
  host.send({0x80, 0x02, 0x0B});
  // 0x11 clocks out only; 0x20 clocks in three; 0x81 adds the pins; a command cut in two
  // writes is completed by the second.
  host.send({0x11, 0x01, 0x00, 0xAA, 0x55, 0x20, 0x02, 0x00, 0x81, 0x31, 0x00});
  // Three clocked-in bytes and the pin byte are queued. The 0x31 command still waits for its
  // length and data.
  EXPECT_EQ(host.queued(), 4u);
  host.send({0x00, 0x99});
  // Pins: SCK low, MOSI high, MISO idle high, bit 3 driven low, the rest pulled up.
  EXPECT_EQ(host.receive(10), (Bytes{0xFF, 0xFF, 0xFF, 0xF6, 0xFF}));
  // Nothing is left once the replies are taken.
  EXPECT_EQ(host.receive(1), Bytes{});
}

TEST_F(Mpsse, ClockingTakesTimeByTheDivisorAndAReadWaitsForTheLatencyTimer) {
  host.send({0x80, 0x02, 0x0B, 0x86, 23, 0x00});  // 12 MHz / ((1 + 23) * 2) = 250 kHz
  const std::uint64_t start = host.clock.nowUs();
  // The length field is one less than the count: 99 means 100 bytes.
  host.send({0x20, 99, 0x00});  // 100 bytes: 800 bits of 4 us
  host.receive(100);
  // 800 bits at 4 us make 3200 us, plus 1000 us waited by the read.
  EXPECT_EQ(host.clock.nowUs() - start, 3200u + 1000u);
  host.send({0x86, 2, 0x00});  // 2 MHz
  const std::uint64_t again = host.clock.nowUs();
  host.send({0x20, 99, 0x00});
  host.receive(100);
  // 12 MHz / ((1 + 2) * 2) = 2 MHz, so 800 bits take 400 us, plus the same 1000 us.
  EXPECT_EQ(host.clock.nowUs() - again, 400u + 1000u);
}

TEST(UsbBitMode, WritesOutsideMpsseClockNothing) {
  Host host(blankUnit(0));
  ASSERT_EQ(host.dongle.openBySerialNumber("ZELA", host.handle), FT_OK);
  // Before setBitMode enables mode 2, the bytes are not parsed as commands and nothing is queued.
  host.send({0x81, 0x31, 0x00, 0x00, 0x12});
  EXPECT_EQ(host.queued(), 0u);
  ASSERT_EQ(host.dongle.setBitMode(host.handle, 0x3B, 2), FT_OK);
  host.send({0x81});
  EXPECT_EQ(host.queued(), 1u);
  ASSERT_EQ(host.dongle.setBitMode(host.handle, 0x3B, 0), FT_OK);
  // Returning to mode 0 leaves nothing queued; the unread pin byte is gone.
  EXPECT_EQ(host.queued(), 0u);
}

TEST(UsbEeprom, ReadsProgramsAndReenumeratesWithTheNewIdentity) {
  DongleOptions options;
  options.driverServesLegacyPid = false;
  UnitState unit = blankUnit(0);
  unit.dongle.productId = 0x6010;
  Host host(std::move(unit), options);
  host.open();
  FtProgramData data;
  ASSERT_EQ(host.dongle.eeRead(host.handle, data), FT_OK);
  EXPECT_EQ(data.vendorId, 0x0403);
  EXPECT_EQ(data.productId, 0x6010);
  EXPECT_EQ(data.description, "Dual RS232");
  // The EEPROM holds "Dual RS232" and "ZEL", while the listing shows the channels as "Dual RS232
  // A" and "ZELA".
  EXPECT_EQ(data.serialNumber, "ZEL");

  std::array<std::uint8_t, 64> area{};
  std::uint32_t n = 0;
  ASSERT_EQ(host.dongle.eeUaRead(host.handle, area, n), FT_OK);
  EXPECT_EQ(n, 64u);
  area[8] = '1';
  // Writing nine bytes updates the unit's user area; 65 bytes exceed the 64-byte area and are
  // refused.
  ASSERT_EQ(host.dongle.eeUaWrite(host.handle, std::span(area).first(9)), FT_OK);
  EXPECT_EQ(host.dongle.unit().dongle.userArea[8], '1');
  std::array<std::uint8_t, 65> tooLong{};
  EXPECT_EQ(host.dongle.eeUaWrite(host.handle, tooLong), FT_INVALID_PARAMETER);

  FtProgramData bad = data;
  // A 16-character serial number is refused and nothing is programmed.
  bad.serialNumber = std::string(16, 'X');
  EXPECT_EQ(host.dongle.eeProgram(host.handle, bad), FT_INVALID_PARAMETER);

  data.productId = 0x6001;
  ASSERT_EQ(host.dongle.eeProgram(host.handle, data), FT_OK);
  // The new product ID is stored, but the listing keeps the old identity until the port is cycled.
  EXPECT_EQ(listing(host.dongle).size(), 2u) << "the old identity shows only after enumeration";
  ASSERT_EQ(host.dongle.cyclePort(host.handle), FT_OK);
  std::uint32_t written = 0;
  // After cyclePort the old handle fails I/O but can still be closed.
  EXPECT_EQ(host.dongle.write(host.handle, Bytes{0x81}, written), FT_IO_ERROR);
  EXPECT_EQ(host.dongle.close(host.handle), FT_OK);
  // Once the port is cycled, product ID 0x6001 under this driver leaves nothing listed.
  EXPECT_TRUE(listing(host.dongle).empty()) << "a new driver does not serve product ID 0x6001";
}

}  // namespace
}  // namespace slotex::sim::testing

namespace slotex::sim::testing {
namespace {

TEST(UsbChannels, NothingAnswersOnChannelBOrWithoutTheProgrammerCable) {
  {
    Host host(blankUnit(0));
    host.open("ZELB");
    // The programming request returns 0xFF and the programmer stays out of reset.
    EXPECT_EQ(host.enterProgramming(), 0xFF);
    EXPECT_FALSE(host.dongle.programmer().inReset()) << "channel B is not wired to the unit";
  }
  {
    DongleOptions options;
    options.programmerConnected = false;
    Host host(blankUnit(0), options);
    host.open();
    EXPECT_EQ(host.enterProgramming(), 0xFF);
    host.startFirmware();
    // Without the programmer cable, nothing drives MISO, even after the firmware starts.
    EXPECT_EQ(host.spi({'D', 0xFF}), (Bytes{0xFF, 0xFF}));
  }
}

}  // namespace
}  // namespace slotex::sim::testing
