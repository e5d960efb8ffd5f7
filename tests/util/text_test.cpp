#include "util/text.h"

#include <gtest/gtest.h>

#include "util/little_endian.h"

namespace slotex::util {
namespace {

TEST(Text, HexDigitsPadsAndNeverCuts) {
  EXPECT_EQ(hexDigits(0, 2), "00");
  EXPECT_EQ(hexDigits(0xA, 2), "0A");
  EXPECT_EQ(hexDigits(0xBEEF, 2), "BEEF");
  EXPECT_EQ(hexDigits(0x12345, 6), "012345");
  EXPECT_EQ(hexDigits(0xFFFFFFFFFFFFFFFFull, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(hexByte(0xC3), "C3");
}

TEST(Text, AppendHexFieldKeepsTheFieldWidth) {
  std::string out = ":";
  appendHexField(out, 0x2A, 2);
  appendHexField(out, 0x7, 4);
  appendHexField(out, 0x12345, 4);  // only the low four digits fit the field
  appendHexField(out, 0xAB, 0);
  EXPECT_EQ(out, ":2A00072345");
}

TEST(Text, TrimRightDropsBlanksAndNulsOnlyAtTheEnd) {
  EXPECT_EQ(trimRight("ab  \0\0 "), "ab");
  EXPECT_EQ(trimRight(std::string_view("a b\0 ", 5)), "a b");
  EXPECT_EQ(trimRight("  x"), "  x");
  EXPECT_EQ(trimRight("   "), "");
}

TEST(Text, PrintableAsciiIsBlankToTilde) {
  for (const char c : {' ', 'A', '~'}) EXPECT_TRUE(isPrintableAscii(c)) << int(c);
  for (const char c : {'\x1F', '\x7F', '\x80', '\xFF', '\0'})
    EXPECT_FALSE(isPrintableAscii(c)) << int(c);
}

TEST(Text, UpperCaseLeavesNonAsciiBytesAlone) {
  EXPECT_EQ(upperCase("pic18f45k22"), "PIC18F45K22");
  EXPECT_EQ(upperCase("\xC3\xA9z"), "\xC3\xA9Z");
}

TEST(LittleEndian, RoundTripsAndByteOrder) {
  std::uint8_t b[4] = {};
  writeLe32(b, 0x12345678);
  EXPECT_EQ(b[0], 0x78);
  EXPECT_EQ(b[3], 0x12);
  EXPECT_EQ(readLe32(b), 0x12345678u);
  writeLe16(b, 0xA55A);
  EXPECT_EQ(b[0], 0x5A);
  EXPECT_EQ(b[1], 0xA5);
  EXPECT_EQ(readLe16(b), 0xA55A);
}

}  // namespace
}  // namespace slotex::util
