// Faults a test can inject, each seen from the host's side.
#include "sim_host.h"

namespace slotex::sim::testing {
namespace {

using namespace link;

// Each test starts from a type 4 unit with the link open and the firmware started. version() sends
// 'V' and clocks out the three reply bytes.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    host.open();
    host.startFirmware();
  }
  Bytes version() {
    host.exchange('V');
    return host.spi({0xFF, 0xFF, 0xFF});
  }
  Host host{blankUnit(4)};
};

TEST_F(Faults, CorruptedAndLostReplyBytes) {
  host.dongle.programmerFaults().corruptReplies = 1;
  host.dongle.programmerFaults().corruptMask = 0x40;
  // With mask 0x40 the first reply byte is XORed. The next fault drops one byte, so the rest move
  // up and 0xFF fills the end. The third read is clean because each count is used up.
  EXPECT_EQ(version(), (Bytes{'*' ^ 0x40, 48, '!'}));
  host.dongle.programmerFaults().loseReplies = 1;
  EXPECT_EQ(version(), (Bytes{48, '!', 0xFF}));
  EXPECT_EQ(version(), (Bytes{'*', 48, '!'}));
}

TEST_F(Faults, PageReadWithoutItsEndMarker) {
  host.dongle.programmerFaults().dropEndMarkers = 1;
  // The first page read, made while the fault is still set, ends without '!'; the second read gets
  // its marker.
  for (bool marker : {false, true}) {
    host.exchange('R');
    host.send({0x11, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00});
    host.clock.sleepMs(50);
    EXPECT_EQ(host.clockIn(2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(host.clockIn(1).at(0) == '!', marker);
  }
}

TEST_F(Faults, RxBytesThatNeverReachTheHost) {
  host.exchange('V');
  host.dongle.faults().dropRxBytes = 2;
  host.send({0x31, 0x02, 0x00, 0xFF, 0xFF, 0xFF});
  // Two of the three reply bytes are dropped on the way, so asking for three yields only the '!'.
  EXPECT_EQ(host.receive(3), Bytes{'!'});
}

TEST_F(Faults, SilentFirmware) {
  host.dongle.programmerFaults().firmwareSilent = true;
  host.exchange('D');
  EXPECT_EQ(host.exchange(0xFF), 0xFF);
}

TEST_F(Faults, UnplugMidOperationFailsEveryCallUntilReplugged) {
  host.dongle.faults().unplugAfterCalls = 2;
  std::uint32_t n = 0;
  EXPECT_EQ(host.dongle.write(host.handle, Bytes{0x31, 0x00, 0x00, 'V'}, n), FT_OK);
  EXPECT_EQ(host.dongle.read(host.handle, std::span<std::uint8_t>(), n), FT_IO_ERROR);
  Bytes buffer(4);
  // Once the unit is unplugged, reads fail with n set to 0, and writes and close fail the same
  // way.
  EXPECT_EQ(host.dongle.read(host.handle, buffer, n), FT_IO_ERROR);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(host.dongle.write(host.handle, Bytes{0x81}, n), FT_IO_ERROR);
  // Unplugging must not leave the programmer held in reset.
  EXPECT_FALSE(host.dongle.programmer().inReset());
  // count starts at 9 so that the 0 shows it was written, not left as it was.
  std::uint32_t count = 9;
  EXPECT_EQ(host.dongle.listDeviceCount(count), FT_OK);
  EXPECT_EQ(count, 0u);
  FtHandle other = 0;
  EXPECT_EQ(host.dongle.openBySerialNumber("ZELA", other), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(host.dongle.close(host.handle), FT_IO_ERROR);

  // Replugging, reopening and restarting the firmware bring back the normal version reply.
  host.dongle.replug();
  host.open();
  host.startFirmware();
  EXPECT_EQ(version(), (Bytes{'*', 48, '!'}));
}

TEST_F(Faults, EepromWritesThatFailChangeNothing) {
  host.dongle.faults().eepromWriteFails = true;
  FtProgramData data;
  ASSERT_EQ(host.dongle.eeRead(host.handle, data), FT_OK);
  // Reading still works, but both EEPROM writes fail, and the product id and the zeroed user area
  // stay as they were.
  data.productId = 0x6010;
  EXPECT_EQ(host.dongle.eeProgram(host.handle, data), FT_EEPROM_WRITE_FAILED);
  EXPECT_EQ(host.dongle.unit().dongle.productId, 0x6001);
  const Bytes area(64, 0x55);
  EXPECT_EQ(host.dongle.eeUaWrite(host.handle, area), FT_EEPROM_WRITE_FAILED);
  EXPECT_EQ(host.dongle.unit().dongle.userArea, Bytes(64, 0x00));
}

}  // namespace
}  // namespace slotex::sim::testing
