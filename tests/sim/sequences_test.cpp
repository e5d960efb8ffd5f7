// The line sequences a host is prescribed for this programmer (dongle start, reset and
// synchronisation with clock pulses, select framing, firmware start), written out by hand
// as MPSSE bytes, must work on the emulated unit as they do on the real one.
#include <array>
#include <string>

#include "sim_host.h"

namespace slotex::sim::testing {
namespace {

using namespace link;

// Each test creates the host itself. Every helper needs the unit opened by startDongle first.
class Sequences : public ::testing::Test {
 protected:
  void startDongle() {
    std::uint32_t count = 0;
    ASSERT_EQ(host->dongle.listDeviceCount(count), FT_OK);
    bool found = false;
    // Only a device whose description is "Dual RS232 A" and whose serial is "ZELA" is accepted,
    // and the loop stops at the first match.
    for (std::uint32_t i = 0; i < count && !found; ++i) {
      std::array<char, 64> text{};
      host->dongle.listDeviceByIndex(i, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, text);
      if (std::string(text.data()) != "Dual RS232 A") continue;
      host->dongle.listDeviceByIndex(i, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, text);
      found = std::string(text.data()) == "ZELA";
    }
    ASSERT_TRUE(found);
    ASSERT_EQ(host->dongle.openBySerialNumber("ZELA", host->handle), FT_OK);
    ASSERT_EQ(host->dongle.setLatencyTimer(host->handle, 1), FT_OK);
    ASSERT_EQ(host->dongle.setBitMode(host->handle, 0x3B, 0), FT_OK);
    ASSERT_EQ(host->dongle.setBitMode(host->handle, 0x3B, 2), FT_OK);
    // Same divisor and loopback-off command as Host::open. Then come six pulses on high bits 0 and
    // 1 with the high byte's low four lines as outputs, after which those bits are left high for
    // 20 ms.
    host->send({0x86, 23, 0x00, 0x85});
    for (int i = 0; i < 6; ++i) {
      host->send({0x82, 0x03, 0x0F});
      host->clock.sleepMs(8);
      host->send({0x82, 0x00, 0x0F});
    }
    host->send({0x82, 0x03, 0x0F});
    host->clock.sleepMs(20);
    highByte(0x08, 0x02);  // link indicator on
  }
  // Read-modify-write of the high byte: clear and set the given bits.
  void highByte(std::uint8_t clear, std::uint8_t set) {
    // 0x83 reads the high byte's pins, and the result is written back with direction 0x0F. For
    // example, pins 0x07 with clear 0x04 and set 0x02 gives 0x03.
    host->send({0x83});
    const std::uint8_t h = static_cast<std::uint8_t>((host->receive(1).at(0) & ~clear) | set);
    host->send({0x82, h, 0x0F});
  }
  Bytes framedInstruction(const Bytes& instruction) {
    highByte(0x04, 0x02);  // select low
    const Bytes reply = host->spi(instruction);
    host->queued();
    highByte(0x00, 0x06);  // select high
    return reply;
  }
  // The clock line driven by hand, reset line 5 kept low, at the fastest divisor.
  void driveClock(bool high) {
    // Divisor 1 is set, then 0x81 reads the low byte's pins. Bit 5 is cleared to keep reset low,
    // bit 0 carries the clock level, and the result is written with direction 0x7B before divisor
    // 23 is restored. A high level is written twice.
    host->send({0x86, 0x01, 0x00, 0x81});
    std::uint8_t l = static_cast<std::uint8_t>(host->receive(1).at(0) & ~0x20);
    l = high ? (l | 0x01) : (l & ~0x01);
    host->send({0x80, l, 0x7B, 0x86, 23, 0x00});
    if (high) host->send({0x80, l, 0x7B});
  }
  int synchronise() {
    // Reset is released briefly with 0x32 and held again, 50 ms each. Then come up to 34 framed
    // enables, with a hand-driven clock pulse after each failure.
    host->send({0x80, 0x02, 0x33});
    host->send({0x80, 0x32, 0x33});
    host->clock.sleepMs(50);
    host->send({0x80, 0x02, 0x33});
    host->clock.sleepMs(50);
    for (int attempt = 1; attempt <= 34; ++attempt) {
      if (framedInstruction({0xAC, 0x53, 0xFF, 0xFF}).at(2) == 0x53) return attempt;
      driveClock(true);
      host->clock.sleepMs(20);
      driveClock(false);
      host->clock.sleepMs(20);
    }
    return 0;
  }
  std::string signature() {
    std::string text;
    for (std::uint8_t i = 0; i < 3; ++i) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", framedInstruction({0x30, 0xFF, i, 0xFF}).at(3));
      text += digits;
    }
    return text;
  }
  void startFirmware() {
    ASSERT_EQ(host->dongle.setLatencyTimer(host->handle, 5), FT_OK);
    host->send({0x80, 0x16, 0x33});
    host->clock.sleepMs(750);
    host->send({0x82, 0x02, 0x0F});
    host->clock.sleepMs(300);
    host->send({0x80, 0x06, 0x2B});
    host->clock.sleepMs(100);
  }

  std::unique_ptr<Host> host;
};

TEST_F(Sequences, DetectionOfEveryTypeFromDongleStartToDetect) {
  const char* signatures[] = {"1E9306", "1E9306", "1E9306", "1E9702", "1E9404", "1E9404", "1E9516"};
  for (int type = 0; type < kProgrammerTypes; ++type) {
    host = std::make_unique<Host>(blankUnit(type));
    // Type t gets 3t stray bits, so type 0 syncs on the first attempt and type 6, with 18 stray
    // bits, needs 33 - 18 = 15.
    host->dongle.programmerFaults().strayBits = static_cast<std::uint8_t>(type * 3);
    startDongle();
    EXPECT_EQ(synchronise(), type == 0 ? 1 : 33 - type * 3) << type;
    EXPECT_EQ(signature(), signatures[type]);
    // Reset is released for 500 ms before the firmware start. After 'D', four 0xFF bytes bring
    // back '*' first and the dataflash device ID third.
    host->send({0x80, 0x32, 0x33});
    host->clock.sleepMs(500);
    startFirmware();
    EXPECT_EQ(host->exchange('D'), 0xFF);
    const Bytes detect = host->spi({0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(detect.at(0), '*') << type;
    EXPECT_EQ(detect.at(2), programmerModel(type).dataflash->deviceId) << type;
    EXPECT_EQ(host->dongle.timingViolations(), 0u) << type;
  }
}

TEST_F(Sequences, FuseReadsWithoutFramingAfterFramedInstructions) {
  host = std::make_unique<Host>(blankUnit(3, std::nullopt));
  startDongle();
  ASSERT_EQ(synchronise(), 1);
  framedInstruction({0xAC, 0x80, 0xFF, 0xFF});
  host->clock.sleepMs(45);
  const std::pair<Bytes, std::uint8_t> fuses[] = {{{0x50, 0x00, 0xFF, 0xFF}, 0xE1},
                                                  {{0x58, 0x08, 0xFF, 0xFF}, 0x99},
                                                  {{0x50, 0x08, 0x00, 0xFF}, 0xFD}};
  for (const auto& [instruction, value] : fuses) {
    // Each fuse read is a raw 0x31 block with length byte 3 (four bytes) and no change to select.
    // Its reply is read after 45 ms.
    Bytes block{0x31, 0x03, 0x00};
    block.insert(block.end(), instruction.begin(), instruction.end());
    host->send(block);
    host->clock.sleepMs(45);
    EXPECT_EQ(host->receive(4).at(3), value);
  }
  EXPECT_EQ(host->dongle.timingViolations(), 0u);
}

TEST_F(Sequences, ClosingTheDongleLetsNewFirmwareRun) {
  host = std::make_unique<Host>(blankUnit(6, std::nullopt));
  startDongle();
  ASSERT_EQ(synchronise(), 1);
  // Closing the dongle lets the controller go, so after a fresh start the firmware answers 'V'
  // with the identity just put in flash.
  putFirmwareIdentity(host->dongle.unit().flash, 0x61);  // as if just written over ISP
  highByte(0x00, 0x06);
  std::uint32_t count = 0;
  host->dongle.listDeviceCount(count);
  ASSERT_EQ(host->dongle.close(host->handle), FT_OK);
  host->clock.sleepMs(500);
  startDongle();
  startFirmware();
  host->exchange('V');
  EXPECT_EQ(host->spi({0xFF, 0xFF, 0xFF}), (Bytes{'*', 0x61, '!'}));
}

}  // namespace
}  // namespace slotex::sim::testing
