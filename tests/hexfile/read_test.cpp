/*
 * Tests reading. LoadHexLines must put each format's bytes at the right addresses and change
 * nothing else. An address past the image makes it return -1 with details of the failure. No lines
 * gives -2 and an unknown format gives -1, and in both cases the image is still erased. Records
 * that lack the bytes their type needs are handled without error. LoadHexFile must accept every
 * line ending and throw HexFileError for a missing file or a folder. HighestAddress finds the top
 * address and the format without an image.
 */
#include <gtest/gtest.h>

#include "support/test_files.h"
#include "hexfile/file_loader.h"

namespace slotex::hexfile {
namespace {

// One set of lines, with the bytes they must set and how many bytes the load may change.
struct ReadCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> expected;  // bytes that must be set
  int usedBytes;  // how many bytes differ from 0xFF after the load
};

// Intel address examples: segment record 0x0100 times 16 is 0x1000, plus offset 0x0010, gives
// 0x1010. Linear record 0x0001 shifted by 16 bits gives 0x10000, so 0x0010 gives 0x10010. With
// both records, 0x10000 + 0x0010*16 puts the byte at 0x10100. The S-record and Tektronix cases
// carry the address in the record itself.
const std::vector<ReadCase>& readCases() {
  // List examples: the word list line "000010:1234" is word 0x10, so the low byte 0x34 goes to
  // byte 0x20 and 0x12 goes to 0x21. Bit lines "10000001" give 0x81 at address 0, and the empty
  // line between them is skipped, so the next bit line fills address 1. In the Tek extended case
  // the symbol record adds nothing, which leaves two used bytes.
  static const std::vector<ReadCase> c = {
      {"intel data at offset", {":0400100001020304E2", ":00000001FF"},
       {{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x13, 4}}, 4},
      {"intel segment address", {":020000020100FB", ":020010001122BB", ":00000001FF"},
       {{0x1010, 0x11}, {0x1011, 0x22}}, 2},
      {"intel linear address", {":020000040001F9", ":020010001122BB", ":00000001FF"},
       {{0x10010, 0x11}, {0x10011, 0x22}}, 2},
      {"intel linear and segment add up",
       {":020000040001F9", ":020000020010EC", ":0100000000FF", ":00000001FF"}, {{0x10100, 0}}, 1},
      {"intel reading stops at end record", {":00000001FF", ":0100000055AA"}, {}, 0},
      {"intel lower case", {":0400100001020304e2", ":00000001ff"}, {{0x13, 4}}, 4},
      {"s1 record", {"S1050010ABCD72", "S9030000FC"}, {{0x10, 0xAB}, {0x11, 0xCD}}, 2},
      {"s2 record", {"S206010010ABCD70", "S804000000FB"}, {{0x10010, 0xAB}, {0x10011, 0xCD}}, 2},
      {"s3 record", {"S30700010010ABCD6F"}, {{0x10010, 0xAB}, {0x10011, 0xCD}}, 2},
      {"s-record reading stops at s9", {"S9030000FC", "S1050010ABCD72"}, {}, 0},
      {"tek extended five-digit address", {"%0F649500010ABCD"}, {{0x10, 0xAB}, {0x11, 0xCD}}, 2},
      {"tek extended symbol record skipped", {"%0E3000HELLO", "%0F649500010ABCD"},
       {{0x10, 0xAB}}, 2},
      {"tektronix", {"/00100203ABCD2E", "/00000000"}, {{0x10, 0xAB}, {0x11, 0xCD}}, 2},
      {"word list", {"000010:1234"}, {{0x20, 0x34}, {0x21, 0x12}}, 2},
      {"byte list", {"0010:AB", "0002:00"}, {{0x10, 0xAB}, {0x02, 0x00}}, 2},
      {"bit list", {"10000001", "", "00000000"}, {{0, 0x81}, {1, 0x00}}, 2},
  };
  return c;
}

// Counts bytes other than 0xFF; a load erases the image first, so this is how many bytes the file
// set to non-erased values.
int countUsed(const THexList& image) {
  int n = 0;
  for (std::uint32_t a = 0; a < image.Size(); ++a) n += image.GetValue(a) != 0xFF;
  return n;
}

TEST(LoadHexLines, PutsEachFormatsBytesAtTheirAddresses) {
  const TFileLoader loader;
  for (const auto& c : readCases()) {
    THexList image;
    // 0x20000 bytes covers the highest expected address, 0x10011.
    image.SetSize(0x20000);
    ASSERT_EQ(loader.LoadHexLines(c.lines, image), 0) << c.name;
    for (auto [address, value] : c.expected)
      EXPECT_EQ(image.GetValue(address), value) << c.name << " at " << address;
    EXPECT_EQ(countUsed(image), c.usedBytes) << c.name;
  }
}

TEST(LoadHexLines, DataBeyondTheImageFailsAndKeepsWhatWasRead) {
  const TFileLoader loader;
  THexList image;
  image.SetSize(0x10000);
  LoadDetails details;
  // After the linear record 0x0030, the third record targets 0x300000, beyond the 0x10000-byte
  // image.
  const std::vector<std::string> lines = {":0100000011EE", ":020000040030CA", ":0100000022DD",
                                          ":00000001FF"};
  EXPECT_EQ(loader.LoadHexLines(lines, image, &details), -1);
  EXPECT_EQ(details.format, kIntelLinear);
  EXPECT_EQ(details.error, "Set Value of Address: 00300000 out of range");
  EXPECT_EQ(details.failedAddress, 0x300000);
  // The failure does not undo what was read before it: the first record's byte stays.
  EXPECT_EQ(image.GetValue(0), 0x11);

  // Enlarging the image lets the same lines load in full.
  image.SetSize(0x400000);
  EXPECT_EQ(loader.LoadHexLines(lines, image), 0);
  EXPECT_EQ(image.GetValue(0x300000), 0x22);
}

TEST(LoadHexLines, AddressesBeyondFourGigabytesAreOutOfRangeNotWrapped) {
  // ELA 0xFFFF plus a segment of 0xFFFF reaches past 32 bits; it must not wrap to a low
  // address inside the image.
  const TFileLoader loader;
  THexList image;
  image.SetSize(0x100);
  // The loader returns -1, and a count of 0 shows that no byte landed in the image.
  EXPECT_EQ(loader.LoadHexLines({":02000004FFFFFC", ":02000002FFFFFE", ":0100000011EE"}, image),
            -1);
  EXPECT_EQ(countUsed(image), 0);
}

TEST(LoadHexLines, NoLinesAndUnknownFormats) {
  const TFileLoader loader;
  THexList image;
  image.SetSize(16);
  image.SetValue(0, 0);
  // -2 means no lines and -1 means unrecognised; both erase the image first, so the byte set just
  // before is gone.
  EXPECT_EQ(loader.LoadHexLines({}, image), -2);
  EXPECT_EQ(countUsed(image), 0);  // cleared all the same
  image.SetValue(0, 0);
  EXPECT_EQ(loader.LoadHexLines({"not a hex file"}, image), -1);
  EXPECT_EQ(countUsed(image), 0);
}

TEST(LoadHexLines, ShortRecordsDoNotReadPastTheirLine) {
  // Records that pass detection but carry too few bytes for what their type needs.
  const TFileLoader loader;
  THexList image;
  image.SetSize(0x100);
  // An Intel type 4 record with no data bytes is accepted, and the following record's byte still
  // lands at address 0.
  EXPECT_EQ(loader.LoadHexLines({":00000004FC", ":0100000011EE"}, image), 0);
  EXPECT_EQ(image.GetValue(0), 0x11);
  // An S1 record whose count 03 covers only the address and checksum loads with 0 and sets
  // nothing; the new load also erased the earlier 0x11.
  EXPECT_EQ(loader.LoadHexLines({"S1030010EC"}, image), 0);
  EXPECT_EQ(countUsed(image), 0);
}

TEST(LoadHexFile, ReadsTheFileWithAnyLineEnding) {
  testing::TempDir dir;
  const TFileLoader loader;
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    const auto path = dir / "f.hex";
    // A blank line sits between the records with each ending.
    testing::writeAll(path, std::string(":0100000055AA") + eol + eol + ":00000001FF" + eol);
    THexList image;
    image.SetSize(32);
    image.SetValue(5, 5);
    ASSERT_EQ(loader.LoadHexFile(path, image), 0);
    EXPECT_EQ(image.FileName(), path.string());
    EXPECT_EQ(image.GetValue(0), 0x55);
    // Byte 5 was set before the load and reads 0xFF after it, so the load erased the image.
    EXPECT_EQ(image.GetValue(5), 0xFF);
  }
}

TEST(LoadHexFile, EmptyFileAndMissingFile) {
  testing::TempDir dir;
  const TFileLoader loader;
  THexList image;
  image.SetSize(16);
  testing::writeAll(dir / "empty.hex", "");
  EXPECT_EQ(loader.LoadHexFile(dir / "empty.hex", image), -2);
  // A missing file throws instead of returning a code, yet the image already carries its path as
  // the file name; a folder path throws too.
  EXPECT_THROW(loader.LoadHexFile(dir / "missing.hex", image), HexFileError);
  EXPECT_EQ(image.FileName(), (dir / "missing.hex").string());
  EXPECT_THROW(loader.LoadHexFile(dir.path(), image), HexFileError);
}

TEST(HighestAddress, MeasuresWithoutAnImage) {
  const TFileLoader loader;
  int format = 0;
  // Linear record 0x0030 gives 0x300000, and two data bytes at 0x10 end at 0x300011. The format
  // comes back through the out parameter, and -1 means there is no data or the format is unknown.
  EXPECT_EQ(loader.HighestAddress({":020000040030CA", ":020010001122BB"}, format), 0x300011);
  EXPECT_EQ(format, kIntelLinear);
  EXPECT_EQ(loader.HighestAddress({":00000001FF"}, format), -1);
  EXPECT_EQ(loader.HighestAddress({"junk"}, format), -1);
  EXPECT_EQ(format, kNotRecognised);
}

}  // namespace
}  // namespace slotex::hexfile
