/*
 * Tests for the text helpers: zero-padded upper-case hex, fixed-width hex fields, trimming,
 * printable-ASCII checks, ASCII-only upper-casing, escaping of control characters with U+FFFD for
 * bad UTF-8, UTF-8-safe prefixes, control-character detection and little-endian reads and writes.
 * Each test builds its own inputs and shares no state with the others.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/little_endian.h"

namespace slotex::util {
namespace {

// The width is a minimum: shorter values get leading zeros, and longer ones keep every digit, so
// 0xBEEF at width 2 gives four digits.
TEST(Text, HexDigitsPadsAndNeverCuts) {
  EXPECT_EQ(hexDigits(0, 2), "00");
  EXPECT_EQ(hexDigits(0xA, 2), "0A");
  EXPECT_EQ(hexDigits(0xBEEF, 2), "BEEF");
  EXPECT_EQ(hexDigits(0x12345, 6), "012345");
  EXPECT_EQ(hexDigits(0xFFFFFFFFFFFFFFFFull, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(hexByte(0xC3), "C3");
}

// Unlike hexDigits, the field width is exact: 0x12345 at width 4 keeps only its low digits "2345",
// and width 0 appends nothing.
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
  // The explicit length of 5 carries the NUL and the trailing blank into trimRight; a bare literal
  // read as a char pointer would end at its first NUL.
  EXPECT_EQ(trimRight(std::string_view("a b\0 ", 5)), "a b");
  EXPECT_EQ(trimRight("  x"), "  x");
  EXPECT_EQ(trimRight("   "), "");
}

TEST(Text, PrintableAsciiIsBlankToTilde) {
  for (const char c : {' ', 'A', '~'}) EXPECT_TRUE(isPrintableAscii(c)) << int(c);
  // Where char is signed, '\x80' and '\xFF' are negative and must still count as not printable.
  for (const char c : {'\x1F', '\x7F', '\x80', '\xFF', '\0'})
    EXPECT_FALSE(isPrintableAscii(c)) << int(c);
}

TEST(Text, TrimDropsTheGivenCharactersAtBothEndsOnly) {
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_EQ(trim("\t x \r", " \t\r"), "x");
  // Only the listed characters are trimmed, so with a blank-only set the tab stays.
  EXPECT_EQ(trim("\tx", " "), "\tx");
  EXPECT_EQ(trim("   "), "");
}

TEST(Text, UpperCaseLeavesNonAsciiBytesAlone) {
  EXPECT_EQ(upperCase("pic18f45k22"), "PIC18F45K22");
  EXPECT_EQ(upperCase("\xC3\xA9z"), "\xC3\xA9Z");
}

TEST(Text, PrintableEscapesControlsAndReplacesBadUtf8) {
  struct Case {
    std::string in, out;
  };
  // Every rejected byte becomes its own U+FFFD: the two-byte overlong form gives two, the
  // three-byte surrogate gives three. A C1 control sent as UTF-8 is escaped as its code point,
  // \x9B.
  const Case cases[] = {
      {"plain name.hex", "plain name.hex"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},            // é stays
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},      // € stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four-byte sequence stays
      {"a\x1B[2Jb", "a\\x1B[2Jb"},               // ESC
      {"line\nbreak\r\t", "line\\x0Abreak\\x0D\\x09"},
      {"del\x7F", "del\\x7F"},
      {"c1 \xC2\x9B", "c1 \\x9B"},                                       // C1 CSI as UTF-8
      {"bad \xFF end", "bad \xEF\xBF\xBD end"},                          // not UTF-8 at all
      {"cut \xC3", "cut \xEF\xBF\xBD"},                                  // sequence cut short
      {"over \xC0\xAF", "over \xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong '/'
      {"sur \xED\xA0\x80", "sur \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
  // With true, a newline passes through while ESC is still escaped.
  EXPECT_EQ(printable("two\nlines\x1B", true), "two\nlines\\x1B");
}

TEST(Text, Utf8PrefixNeverCutsASequence) {
  const std::string text = "ab\xC3\xA9\xE2\x82\xAC";  // a b é €: 2 + 2 + 3 bytes
  EXPECT_EQ(utf8Prefix(text, 100), text);
  EXPECT_EQ(utf8Prefix(text, 7), text);
  // A limit of 6 or 5 ends inside the three-byte €, so the cut falls back to 4; a limit of 3 ends
  // inside é and gives "ab".
  EXPECT_EQ(utf8Prefix(text, 6), "ab\xC3\xA9");
  EXPECT_EQ(utf8Prefix(text, 5), "ab\xC3\xA9");
  EXPECT_EQ(utf8Prefix(text, 4), "ab\xC3\xA9");
  EXPECT_EQ(utf8Prefix(text, 3), "ab");
  EXPECT_EQ(utf8Prefix(text, 0), "");
}

TEST(Text, ControlCharactersAreFound) {
  EXPECT_FALSE(hasControlCharacter("Blink test caf\xC3\xA9 \xE2\x82\xAC"));
  // The NUL case is built with std::string(1, '\0') because a literal would make an empty string.
  for (const std::string bad : std::vector<std::string>{"a\tb", "a\nb", "\x1B", "x\x7F",
                                                        "c1\xC2\x85", std::string(1, '\0')})
    EXPECT_TRUE(hasControlCharacter(bad)) << bad;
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
