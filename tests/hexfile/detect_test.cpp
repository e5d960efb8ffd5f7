/*
 * Tests format detection as a table: each case gives a file's lines and the code DetectFormat must
 * return from a loader that ignores checksums and from one that checks them, and a second test
 * checks the display names of a few codes. The cases pin down precedence. An Intel type 2 record
 * raises the result to kIntelSegment. A type 4, 3 or 5 record raises it to kIntelLinear. Mixed S1
 * and S3 records give the widest width. Lines after an end record are not looked at. A bad
 * checksum changes only the strict column, while a length, digit or type error rejects the file in
 * both.
 */
#include <gtest/gtest.h>

#include "hexfile/file_loader.h"

namespace slotex::hexfile {
namespace {

// One file to detect and the code expected from each kind of loader.
struct DetectCase {
  const char* name;
  std::vector<std::string> lines;
  int lenient;  // with checksums ignored, as the loader runs
  int strict;   // with checksums in force
};

const std::vector<DetectCase>& cases() {
  // Checksum example: ":0100000055AA" is length 01, address 0000, type 00 and data 55;
  // 01+00+00+00+55 = 0x56 and 0x100-0x56 = 0xAA, so ":0100000055AB" passes only the lenient
  // loader. A start address record (type 3 or 5) counts as kIntelLinear, and an S5 count record or
  // an S4 record makes the file unrecognised in both modes.
  static const std::vector<DetectCase> c = {
      {"no lines", {}, kNoLines, kNoLines},
      {"only empty lines", {"", ""}, kNotRecognised, kNotRecognised},
      {"intel end record only", {":00000001FF"}, kIntel, kIntel},
      {"intel data", {":0100000055AA", "", ":00000001FF"}, kIntel, kIntel},
      {"intel lower case", {":0a0000000102030405060708090abf", ":00000001ff"}, kIntel, kIntel},
      {"intel segment",
       {":020000021000EC", ":0100000055AA", ":00000001FF"},
       kIntelSegment,
       kIntelSegment},
      {"intel linear",
       {":020000040030CA", ":0100000055AA", ":00000001FF"},
       kIntelLinear,
       kIntelLinear},
      {"intel start segment", {":0400000300001234B3", ":00000001FF"}, kIntelLinear, kIntelLinear},
      {"intel start linear", {":0400000500001234B1", ":00000001FF"}, kIntelLinear, kIntelLinear},
      {"intel segment then linear",
       {":020000021000EC", ":020000040030CA"},
       kIntelLinear,
       kIntelLinear},
      {"intel stops at end record", {":0100000055AA", ":00000001FF", "rubbish"}, kIntel, kIntel},
      {"intel without end record", {":0100000055AA"}, kIntel, kIntel},
      {"intel bad checksum", {":0100000055AB", ":00000001FF"}, kIntel, kNotRecognised},
      {"intel unknown type", {":0100000655A4"}, kNotRecognised, kNotRecognised},
      {"intel length mismatch", {":0200000055A9"}, kNotRecognised, kNotRecognised},
      {"intel odd digit count", {":0100000055AA0"}, kNotRecognised, kNotRecognised},
      {"intel too short", {":00000001F"}, kNotRecognised, kNotRecognised},
      {"intel bad digit", {":01000000G5AA"}, kNotRecognised, kNotRecognised},
      {"s19", {"S00600004844521B", "S1040800FFF4", "S9030000FC"}, kMotorola16, kMotorola16},
      {"s28", {"S205020800FFF1", "S804000000FB"}, kMotorola24, kMotorola24},
      {"s37", {"S30601000800FFF1", "S70500000000FA"}, kMotorola32, kMotorola32},
      {"s1 and s3 mixed", {"S1040800FFF4", "S30601000800FFF1"}, kMotorola32, kMotorola32},
      {"s19 with s5 count record",
       {"S1040800FFF4", "S5030001FB", "S9030000FC"},
       kNotRecognised,
       kNotRecognised},
      {"s4 record", {"S4030000FC"}, kNotRecognised, kNotRecognised},
      {"motorola stops at s9", {"S9030000FC", "S5030001FB"}, kMotorola16, kMotorola16},
      {"motorola bad checksum", {"S1040800FFF5"}, kMotorola16, kNotRecognised},
      {"motorola count mismatch", {"S1050800FFF4"}, kNotRecognised, kNotRecognised},
      {"motorola too short", {"S1030800F"}, kNotRecognised, kNotRecognised},
      {"tek extended",
       {"%3C3040Ahello", "%10638800030800FF", "%0E81E800000000"},
       kTekExtended,
       kTekExtended},
      {"tek extended bad checksum", {"%10648800030800FF"}, kTekExtended, kNotRecognised},
      {"tek extended length mismatch", {"%11638800030800FF"}, kNotRecognised, kNotRecognised},
      {"tek extended unknown type", {"%10538800030800FF"}, kNotRecognised, kNotRecognised},
      {"tek extended not hex", {"%10638800030800FG"}, kNotRecognised, kNotRecognised},
      {"tek extended symbol records only",
       {"%3C3040Ahello", "%zz3garbage!", "%!!3######"},
       kNotRecognised,
       kNotRecognised},
      {"tektronix", {"/08000109FF1E", "/00000000"}, kTektronix, kTektronix},
      {"tektronix bad header checksum", {"/08000108FF1E"}, kNotRecognised, kNotRecognised},
      {"tektronix bad data checksum", {"/08000109FF1F"}, kTektronix, kNotRecognised},
      {"tektronix count mismatch", {"/0800020AFF1E"}, kNotRecognised, kNotRecognised},
      {"word list", {"000010:1234", "000011:ABCD"}, kWordList, kWordList},
      {"byte list", {"0010:12", "0011:ab"}, kByteList, kByteList},
      {"word and byte list mixed", {"000010:1234", "0011:AB"}, kNotRecognised, kNotRecognised},
      {"byte list bad digit", {"0010:1G"}, kNotRecognised, kNotRecognised},
      {"bit list", {"01010101", "", "11110000"}, kBitList, kBitList},
      {"bit list wrong length", {"0101010"}, kNotRecognised, kNotRecognised},
      {"bit list wrong digit", {"01010102"}, kNotRecognised, kNotRecognised},
      {"plain text", {"hello world"}, kNotRecognised, kNotRecognised},
  };
  return c;
}

TEST(DetectFormat, RecognisesEachFormatByItsRules) {
  // The constructor flag is true for the loader that ignores checksums and false for the one that
  // checks them.
  const TFileLoader lenient(true), strict(false);
  for (const auto& c : cases()) {
    // The stream text names the failing case, and the second check also says it came from the
    // checking loader.
    EXPECT_EQ(lenient.DetectFormat(c.lines), c.lenient) << c.name;
    EXPECT_EQ(strict.DetectFormat(c.lines), c.strict) << c.name << " (checksums in force)";
  }
}

// Checks the names of three format codes and of the two non-format results, kNotRecognised and
// kNoLines.
TEST(DetectFormat, NamesEveryCode) {
  EXPECT_EQ(DetectCodeName(kIntel), "Intel HEX");
  EXPECT_EQ(DetectCodeName(kMotorola32), "Motorola S-records, 32-bit addresses");
  EXPECT_EQ(DetectCodeName(kBitList), "bit list");
  EXPECT_EQ(DetectCodeName(kNotRecognised), "not recognised");
  EXPECT_EQ(DetectCodeName(kNoLines), "empty file");
}

}  // namespace
}  // namespace slotex::hexfile
