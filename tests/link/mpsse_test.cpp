#include "link/mpsse.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace slotex::link::mpsse {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sent(const Block& b) {
  return Bytes(b.bytes().begin(), b.bytes().end());
}

// Opcodes and operand order as the FT2232 MPSSE command set defines them; lengths travel as
// length - 1, low byte first.
TEST(MpsseBlock, ComposesCommandsAndCountsTheBytesReadBack) {
  std::array<std::uint8_t, 64> buffer{};
  Block b(buffer);
  const std::uint8_t two[] = {0xA5, 0x5A};
  const std::uint8_t five[] = {1, 2, 3, 4, 5};
  b.setLow(0x32, 0x33)
      .setHigh(0x03, 0x0F)
      .readLow()
      .readHigh()
      .divisor(0x0120)
      .loopbackOff()
      .bytesOut(five)
      .bytesOutIn(two)
      .bytesIn(3)
      .sendImmediate();
  EXPECT_EQ(sent(b), (Bytes{0x80, 0x32, 0x33, 0x82, 0x03, 0x0F, 0x81, 0x83, 0x86, 0x20,
                            0x01, 0x85, 0x11, 0x04, 0x00, 1,    2,    3,    4,    5,
                            0x31, 0x01, 0x00, 0xA5, 0x5A, 0x20, 0x02, 0x00, 0x87}));
  // two pin reads, two bytes exchanged, three clocked in; bytes clocked out read nothing
  EXPECT_EQ(b.readCount(), 7u);
}

TEST(MpsseBlock, HeaderWithDataWrittenAfterwards) {
  std::array<std::uint8_t, 300> buffer{};
  Block b(buffer);
  b.bytesOutInHeader(257);
  for (int i = 0; i < 257; ++i) b.out(static_cast<std::uint8_t>(i));
  ASSERT_EQ(b.size(), 260u);
  EXPECT_EQ(sent(b)[0], 0x31);
  EXPECT_EQ(sent(b)[1], 0x00);  // 256 = 0x0100
  EXPECT_EQ(sent(b)[2], 0x01);
  EXPECT_EQ(sent(b)[259], 0x00);  // 256 & 0xFF
  EXPECT_EQ(b.readCount(), 257u);
}

TEST(MpsseBlock, RefusesWhatCannotBeSent) {
  std::array<std::uint8_t, 4> buffer{};
  Block b(buffer);
  const std::uint8_t two[] = {1, 2};
  EXPECT_THROW(b.bytesIn(0), std::length_error);
  // The length goes out as 16 bits less one: 65536 bytes is the most one command clocks.
  EXPECT_THROW(b.bytesIn(65537), std::length_error);
  b.bytesIn(1);                                      // 3 bytes of 4
  EXPECT_THROW(b.bytesOut(two), std::length_error);  // would need 5 more
  EXPECT_EQ(b.size(), 3u);
  EXPECT_NO_THROW(b.loopbackOff());
  EXPECT_THROW(b.loopbackOff(), std::length_error);
}

}  // namespace
}  // namespace slotex::link::mpsse
