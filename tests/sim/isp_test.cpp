// The AVR controller's serial programming as its datasheets describe it, driven by hand
// through the dongle's lines.
#include "sim_host.h"

namespace slotex::sim::testing {
namespace {

// Each case writes the low byte's value and direction with 0x80. The controller should be held
// only when bits 4 and 5 are both outputs and both low. For example, 0x16/0x33 has value bit 4
// set, 0x06/0x2B has direction bit 4 clear, and 0xCF/0x7B clears both value bits while driving
// both, so only that last one holds.
TEST(ResetLines, ControllerIsHeldOnlyWhileBothResetLinesAreDrivenLow) {
  struct Case {
    std::uint8_t value, direction;
    bool held;
  } const cases[] = {
      {0x02, 0x33, true},   // both driven low
      {0x32, 0x33, false},  // both driven high
      {0x16, 0x33, false},  // bit 4 high, bit 5 low
      {0x06, 0x2B, false},  // bit 4 an input, bit 5 low
      {0x00, 0x03, false},  // both inputs
      {0xCF, 0x7B, true},   // low with more lines driven (the clock pulse writes)
  };
  Host host(blankUnit(0));
  host.open();
  for (const auto& c : cases) {
    host.send({0x80, c.value, c.direction});
    EXPECT_EQ(host.dongle.programmer().inReset(), c.held)
        << std::hex << int{c.value} << "/" << int{c.direction};
  }
  // Reset is held again before closing, so the final check shows that close itself lets the
  // controller go.
  host.holdReset();
  ASSERT_EQ(host.dongle.close(host.handle), link::FT_OK);
  EXPECT_FALSE(host.dongle.programmer().inReset()) << "closing the dongle lets the controller go";
}

// Sends a four-byte read instruction with a zero pad and returns the fourth byte clocked back.
// at(3) throws if fewer than four bytes arrive.
std::uint8_t readByte(Host& host, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return host.spi({a, b, c, 0x00}).at(3);
}

// Instruction 0x30 reads the signature byte whose index is in the third byte. Zero violations
// shows that enterProgramming's 25 ms hold and the default SCK suit every listed type.
TEST(Isp, EachControllerEchoesTheEnableAndGivesItsSignature) {
  struct Case {
    int type;
    Signature signature;
  } const cases[] = {{0, {0x1E, 0x93, 0x06}},
                     {3, {0x1E, 0x97, 0x02}},
                     {4, {0x1E, 0x94, 0x04}},
                     {6, {0x1E, 0x95, 0x16}}};
  for (const auto& c : cases) {
    Host host(blankUnit(c.type));
    host.open();
    EXPECT_EQ(host.enterProgramming(), 0x53) << c.type;
    for (std::uint8_t i = 0; i < 3; ++i)
      EXPECT_EQ(readByte(host, 0x30, 0xFF, i), c.signature[i]) << c.type;
    EXPECT_EQ(host.dongle.timingViolations(), 0u);
  }
}

// The enable follows holdReset with no wait. After 20 ms, the same instruction gets its echo.
TEST(Isp, EnableTooSoonAfterResetIsIgnoredAndCounted) {
  Host host(blankUnit(5));
  host.open();
  host.holdReset();
  EXPECT_NE(host.spi({0xAC, 0x53, 0xFF, 0xFF}).at(2), 0x53);  // the echo only comes in step
  EXPECT_FALSE(host.dongle.programmer().programmingEnabled());
  EXPECT_EQ(host.dongle.timingViolations(), 1u);
  host.clock.sleepMs(20);
  EXPECT_EQ(host.spi({0xAC, 0x53, 0xFF, 0xFF}).at(2), 0x53);
}

// Attempts until the echo, with one positive SCK pulse (pins written high, then low)
// after each failed one; 0 when 40 attempts are not enough.
int attemptsToSync(Host& host) {
  // Reset is held for 50 ms first, so any failed attempt comes from being out of step, not from
  // enabling too soon.
  host.holdReset();
  host.clock.sleepMs(50);
  for (int attempt = 1; attempt <= 40; ++attempt) {
    if (host.spi({0xAC, 0x53, 0xFF, 0xFF}).at(2) == 0x53) return attempt;
    // One pulse on low bit 0 with the reset lines kept low: 0x03 raises it and 0x02 lowers it,
    // each level held 20 ms.
    host.send({0x80, 0x03, 0x33});
    host.clock.sleepMs(20);
    host.send({0x80, 0x02, 0x33});
    host.clock.sleepMs(20);
  }
  return 0;
}

TEST(Isp, ControllerOutOfStepComesIntoStepByClockPulses) {
  // The expected count is one attempt with no stray bits, otherwise 33 - stray. For example, 1
  // stray bit needs 32 attempts, 5 need 28 and 31 need 2, all within attemptsToSync's 40.
  for (std::uint8_t stray : {0, 1, 5, 31}) {
    Host host(blankUnit(4));
    host.dongle.programmerFaults().strayBits = stray;
    host.open();
    EXPECT_EQ(attemptsToSync(host), stray == 0 ? 1 : 33 - stray) << int{stray};
    // 0x94 is type 4's second signature byte, so reads stay aligned after the pulses.
    EXPECT_EQ(readByte(host, 0x30, 0xFF, 1), 0x94) << "in step afterwards";
  }
}

TEST(Isp, ControllerThatNeverSynchronises) {
  Host host(blankUnit(4));
  host.dongle.programmerFaults().neverSync = true;
  host.open();
  EXPECT_EQ(attemptsToSync(host), 0);
}

// The 0x50 0x00, 0x58 0x08 and 0x50 0x08 reads return the low, high and extended fuses. The 0xAC
// 0xA0 and 0xAC 0xA4 writes set the low and extended fuses, each followed by 45 ms so the next
// instruction does not arrive while busy.
TEST(Isp, FuseReadsWorkWithoutTheSelectFraming) {
  Host host(blankUnit(4, std::nullopt));
  host.open();
  ASSERT_EQ(host.enterProgramming(), 0x53);
  host.deselectSlave();  // select high, as after an instruction's framing
  EXPECT_EQ(readByte(host, 0x50, 0x00, 0xFF), 0x62);  // factory low fuse
  EXPECT_EQ(readByte(host, 0x58, 0x08, 0xFF), 0x99);
  EXPECT_EQ(readByte(host, 0x50, 0x08, 0x00), 0xFF);
  host.spi({0xAC, 0xA0, 0x00, 0xEF});
  host.clock.sleepMs(45);
  host.spi({0xAC, 0xA4, 0x00, 0xF9});
  host.clock.sleepMs(45);
  EXPECT_EQ(readByte(host, 0x50, 0x00, 0xFF), 0xEF);
  EXPECT_EQ(readByte(host, 0x50, 0x08, 0x00), 0xF9);
}

// One page through the page buffer: load instructions, then the write-page instruction.
Bytes pageTransfer(const ControllerModel& c, std::uint32_t page, std::uint8_t seed) {
  Bytes out;
  for (std::uint32_t i = 0; i < c.pageBytes; ++i) {
    // Byte i gets a load instruction: 0x40 for an even byte, 0x48 for an odd one. The word offset
    // i/2 is masked to the page, and the data is seed + i, wrapping at 256.
    out.insert(out.end(), {static_cast<std::uint8_t>(i % 2 ? 0x48 : 0x40), 0xFF,
                           static_cast<std::uint8_t>((i / 2) & (c.pageBytes / 2 - 1)),
                           static_cast<std::uint8_t>(seed + i)});
  }
  // This is the first word of the page, and the mask clears its in-page bits. For example, with
  // 128-byte pages, page 3 gives word 192, so the instruction is 0x4C 0x00 0xC0.
  const std::uint32_t word = page * c.pageBytes / 2;
  out.insert(out.end(), {0x4C, static_cast<std::uint8_t>(word >> 8),
                         static_cast<std::uint8_t>(word & 0xFF & ~(c.pageBytes / 2 - 1)), 0xFF});
  return out;
}

// A byte address becomes a word address. Even bytes are read with 0x20 and odd bytes with 0x28.
// For example, address 7 sends 0x28 0x00 0x03.
std::uint8_t readFlash(Host& host, std::uint32_t address) {
  const std::uint32_t word = address / 2;
  return readByte(host, address % 2 ? 0x28 : 0x20, static_cast<std::uint8_t>(word >> 8),
                  static_cast<std::uint8_t>(word & 0xFF));
}

TEST(Isp, EraseLoadWriteAndReadFlashOnEachController) {
  for (int type : {0, 3, 4, 6}) {
    Host host(blankUnit(type, 0x42));
    const ControllerModel& c = *host.dongle.unit().controller;
    host.open();
    ASSERT_EQ(host.enterProgramming(), 0x53);
    host.spi({0xAC, 0x80, 0xFF, 0xFF});
    host.clock.sleepMs(45);
    // This is the index of the last page. For example, 32768 flash bytes in 128-byte pages gives
    // page 255.
    const std::uint32_t last = c.flashBytes / c.pageBytes - 1;
    host.spi(pageTransfer(c, last, 0x10));
    host.clock.sleepMs(50);
    for (std::uint32_t i : {0u, 1u, c.pageBytes - 1})
      EXPECT_EQ(readFlash(host, last * c.pageBytes + i), static_cast<std::uint8_t>(0x10 + i))
          << c.name;
    // The byte just before the written page must still read 0xFF, as left by the chip erase.
    EXPECT_EQ(readFlash(host, last * c.pageBytes - 1), 0xFF) << c.name << ": page before";
    EXPECT_EQ(host.dongle.timingViolations(), 0u) << c.name;
  }
}

// Two single-byte loads go to word 0's low byte, each followed by a page write with no erase in
// between. The flash keeps 0xF0 & 0x3C = 0x30.
TEST(Isp, ProgrammingWithoutEraseOnlyClearsBits) {
  Host host(blankUnit(0, std::nullopt));
  host.open();
  ASSERT_EQ(host.enterProgramming(), 0x53);
  host.spi({0x40, 0xFF, 0x00, 0xF0, 0x4C, 0x00, 0x00, 0xFF});
  host.clock.sleepMs(50);
  host.spi({0x40, 0xFF, 0x00, 0x3C, 0x4C, 0x00, 0x00, 0xFF});
  host.clock.sleepMs(50);
  EXPECT_EQ(readFlash(host, 0), 0x30);
}

TEST(Isp, InstructionWhileBusyIsIgnoredAndCounted) {
  Host host(blankUnit(5));
  host.open();
  ASSERT_EQ(host.enterProgramming(), 0x53);
  host.spi({0xAC, 0x80, 0xFF, 0xFF});  // chip erase takes 9 ms
  // Sent with no wait after the erase, so the model drops it. The 0xFF reply, one violation and a
  // one-entry log all show it was not taken.
  EXPECT_EQ(readByte(host, 0x30, 0xFF, 0x00), 0xFF);
  EXPECT_EQ(host.dongle.timingViolations(), 1u);
  ASSERT_EQ(host.dongle.programmer().ispLog().size(), 1u) << "only the erase was taken";
  EXPECT_EQ(host.dongle.programmer().ispLog()[0].bytes[1], 0x80);
  host.clock.sleepMs(10);
  EXPECT_EQ(readByte(host, 0x30, 0xFF, 0x00), 0x1E);
}

// Writing lock bits 0xFC makes flash read 0xFF and leaves the low fuse at 0xEF rather than the
// 0x11 written. Chip erase then brings the lock bits back to 0xFF.
TEST(Isp, LockBitsStopReadingUntilChipErase) {
  Host host(blankUnit(6, 0x60));
  host.dongle.unit().lockBits = 0xFF;
  host.open();
  ASSERT_EQ(host.enterProgramming(), 0x53);
  const std::uint8_t before = readFlash(host, 0);
  EXPECT_NE(before, 0xFF);
  host.spi({0xAC, 0xFF, 0xFF, 0xFC});
  host.clock.sleepMs(45);
  EXPECT_EQ(readByte(host, 0x58, 0x00, 0xFF), 0xFC);
  EXPECT_EQ(readFlash(host, 0), 0xFF);
  host.spi({0xAC, 0xA0, 0x00, 0x11});  // fuses are locked too
  host.clock.sleepMs(45);
  EXPECT_EQ(readByte(host, 0x50, 0x00, 0xFF), 0xEF);
  host.spi({0xAC, 0x80, 0xFF, 0xFF});
  host.clock.sleepMs(45);
  EXPECT_EQ(readByte(host, 0x58, 0x00, 0xFF), 0xFF);
}

// Page 0 with seed 0 writes i to byte i. The fault mask 0x80 on byte 3 makes it read 0x03 | 0x80 =
// 0x83, while byte 2 reads its plain 0x02.
TEST(Isp, FlashBitsStuckHighFailVerify) {
  Host host(blankUnit(0, std::nullopt));
  host.dongle.programmerFaults().flashBitsStuckHigh[3] = 0x80;
  host.open();
  ASSERT_EQ(host.enterProgramming(), 0x53);
  const ControllerModel& c = *host.dongle.unit().controller;
  host.spi(pageTransfer(c, 0, 0x00));
  host.clock.sleepMs(50);
  EXPECT_EQ(readFlash(host, 2), 0x02);
  EXPECT_EQ(readFlash(host, 3), 0x83);
}

}  // namespace
}  // namespace slotex::sim::testing

namespace slotex::sim::testing {
namespace {

// The quarter limit for a 1 MHz controller is 250 kHz, so 2 MHz is rejected. Divisor 64 gives 6
// MHz / 65, about 92 kHz. Once reset is released, the new fuse makes the clock 8 MHz, whose
// quarter is 2 MHz, so the same divisor is then accepted.
TEST(IspClock, SckMustStayWithinAQuarterOfTheControllerClock) {
  Host host(blankUnit(4, std::nullopt));  // factory fuses: 1 MHz
  host.open();
  host.send({0x86, 2, 0x00});  // 2 MHz
  EXPECT_NE(host.enterProgramming(), 0x53);
  EXPECT_GT(host.dongle.timingViolations(), 0u);
  host.send({0x86, 64, 0x00});
  host.holdReset();
  host.clock.sleepMs(20);
  ASSERT_EQ(host.spi({0xAC, 0x53, 0x00, 0x00}).at(2), 0x53);
  host.spi({0xAC, 0xA0, 0x00, 0xEF});  // crystal, no prescaler
  host.clock.sleepMs(45);
  EXPECT_EQ(host.dongle.programmer().controllerClockHz(), 1'000'000u) << "fuses act after reset";
  host.releaseReset();
  host.clock.sleepMs(500);
  EXPECT_EQ(host.dongle.programmer().controllerClockHz(), 8'000'000u);
  // Clears the violations counted earlier, so the final check sees only the last enable.
  host.dongle.programmer().clearViolations();
  host.send({0x86, 2, 0x00});
  EXPECT_EQ(host.enterProgramming(), 0x53);
  EXPECT_EQ(host.dongle.timingViolations(), 0u);
}

}  // namespace
}  // namespace slotex::sim::testing
