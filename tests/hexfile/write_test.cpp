/*
 * Tests writing. FormatImage turns an image into text for a save code. Intel output is checked
 * character by character: an address record for each 64 KiB block up to the image end, one record
 * per 16-byte line, and trailing 0xFF dropped. The other writers' record shapes and Motorola's
 * choice of address width are checked too. Every writer with a reader must give back the same
 * image through a checksum-strict loader. SaveHexFile must return 1 on failure, leave the old file
 * and leave no temporary files.
 */
#include <gtest/gtest.h>

#include "support/test_files.h"
#include "hexfile/file_loader.h"

namespace slotex::hexfile {
namespace {

// The listed bytes are set and every other byte stays erased at 0xFF.
THexList imageWith(std::uint32_t size, std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes) {
  THexList image;
  image.SetSize(size);
  for (auto [a, v] : bytes) image.SetValue(a, v);
  return image;
}

// Every call here expects the ok flag that FormatImage reports to be true.
std::string format(const THexList& image, int saveCode) {
  bool ok = false;
  std::string text = TFileLoader().FormatImage(image, saveCode, ok);
  EXPECT_TRUE(ok) << "save code " << saveCode;
  return text;
}

TEST(IntelWriter, WritesExactlyTheRecordsOfTheLineWalk) {
  struct Case {
    const char* name;
    THexList image;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"all erased", imageWith(0x100, {}), ":00000001FF\r\n"},
      {"empty image", imageWith(0, {}), ":00000001FF\r\n"},
      {"leading and inner 0xFF kept, trailing dropped",
       imageWith(0x40, {{0x22, 0x12}, {0x23, 0x34}}), ":04002000FFFF123498\r\n:00000001FF\r\n"},
      {"above 64 KiB",
       imageWith(0x20000, {{0x12345, 0xAB}}),
       ":020000040000FA\r\n:020000040001F9\r\n:06234000FFFFFFFFFFABF1\r\n:00000001FF\r\n"},
      {"a block without data still gets its address record",
       imageWith(0x20010, {{0x0, 0x01}, {0x20000, 0x02}}),
       ":020000040000FA\r\n:0100000001FE\r\n:020000040001F9\r\n:020000040002F8\r\n"
       ":0100000002FD\r\n:00000001FF\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format(c.image, kSaveIntel), c.expected) << c.name;
}

TEST(IntelWriter, AddressRecordsBeyondSixteenMegabytesHaveValidChecksums) {
  THexList image = imageWith(0x1000010, {{0x1000000, 0x5A}});
  const std::string text = format(image, kSaveIntel);
  // Address 0x1000000 needs linear record 0x0100: 02+00+00+04+01+00 = 0x07, so the checksum is
  // 0xF9.
  EXPECT_NE(text.find(":020000040100F9\r\n:010000005AA5\r\n"), std::string::npos);
  // A checksum-strict reader accepts every record and finds the byte again.
  std::vector<std::string> lines;
  // Splits on CRLF; because the text ends with one, no empty piece is left at the end.
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(TFileLoader(false).DetectFormat(lines), kIntelLinear);
  THexList back;
  back.SetSize(0x1000010);
  ASSERT_EQ(TFileLoader(false).LoadHexLines(lines, back), 0);
  EXPECT_EQ(back.GetValue(0x1000000), 0x5A);
}

TEST(OtherWriters, WriteTheirRecordShapes) {
  const THexList image = imageWith(0x20, {{0x10, 0x12}});
  std::string bits;
  for (int i = 0; i < 32; ++i) bits += i == 16 ? "00010010\r\n" : "11111111\r\n";
  const std::vector<std::pair<int, std::string>> cases = {
      {kSaveIntel2, ":0100100012DD\r\n:00000001FF\r\n"},
      {kSaveMotorola, "S104001012D9\r\nS9030000FC\r\n"},
      {kSaveTekExtended, "%0D61C50001012\r\n%0E81E800000000\r\n"},
      {kSaveTektronix, "/001001021203\r\n/00000000\r\n"},
      {kSaveList, "0010:12\r\n"},
      {kSaveBits, bits},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(format(image, code), expected) << code;
  // The binary writer writes every byte of the image, 0xFF included.
  EXPECT_EQ(format(image, kSaveBinary), std::string(16, '\xFF') + '\x12' + std::string(15, '\xFF'));
}

TEST(OtherWriters, MotorolaSwitchesToLongerAddressesAboveEachLimit) {
  const THexList image = imageWith(0x1000010, {{0x10000, 0x01}, {0x1000000, 0x02}});
  const std::string text = format(image, kSaveMotorola);
  // 0x10000 needs 24 bits, so it is written as S2; 0x1000000 needs 32 bits, so it is written as
  // S3.
  EXPECT_NE(text.find("S20501000001F8\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("S3060100000002F6\r\n"), std::string::npos) << text;
}

TEST(OtherWriters, ListsWriteNothingForAnErasedImage) {
  const THexList image = imageWith(0x40, {});
  // On an erased image both list writers give empty text, while the Intel writer still writes its
  // end record.
  EXPECT_EQ(format(image, kSaveList), "");
  EXPECT_EQ(format(image, kSaveBits), "");
}

// Every writer that has a reader gives back the same image, with checksums checked.
TEST(RoundTrip, EveryWriterWithAReader) {
  THexList image;
  image.SetSize(0x30000);
  std::uint32_t x = 12345;
  for (std::uint32_t a = 0; a < 0x30000; ++a) {
    // A fixed seed makes the pseudo-random pattern the same on every run.
    x = x * 1103515245 + 12345;
    // Gaps of whole lines, erased bytes inside lines, and data in every 64 KiB block.
    if ((a / 256) % 3 == 1) continue;
    // About one value in five is forced to 0xFF, so erased bytes also occur inside written lines.
    image.SetValue(a, (x >> 16) % 5 == 0 ? 0xFF : static_cast<std::uint8_t>(x >> 16));
  }
  struct Case {
    int saveCode;
    int expectedFormat;
    std::uint32_t size;  // Tektronix reaches only 64 KiB
  };
  testing::TempDir dir;
  const TFileLoader strict(false);
  for (const Case& c :
       {Case{kSaveIntel, kIntelLinear, 0x30000}, Case{kSaveMotorola, kMotorola24, 0x30000},
        Case{kSaveTekExtended, kTekExtended, 0x30000}, Case{kSaveTektronix, kTektronix, 0x10000},
        Case{kSaveList, kWordList, 0x30000}, Case{kSaveBits, kBitList, 0x30000},
        Case{kSaveList, kByteList, 0x10000}}) {
    THexList source;
    source.SetSize(c.size);
    // Copies the first size bytes of the shared pattern into an image of that size.
    std::copy_n(image.DataPointer(0), c.size, source.DataPointer(0));
    const auto path = dir / ("out" + std::to_string(c.saveCode));
    ASSERT_EQ(strict.SaveHexFile(path, source, c.saveCode), 0) << c.saveCode;
    EXPECT_EQ(strict.DetectFormat(TFileLoader::ReadLines(path)), c.expectedFormat) << c.saveCode;
    THexList back;
    back.SetSize(c.size);
    ASSERT_EQ(strict.LoadHexFile(path, back), 0) << c.saveCode;
    EXPECT_TRUE(std::equal(source.DataPointer(0), source.DataPointer(0) + c.size, back.DataPointer(0)))
        << "save code " << c.saveCode;
  }
}

TEST(SaveHexFile, FailuresLeaveNoFileAndKeepTheOldOne) {
  testing::TempDir dir;
  const TFileLoader loader;
  const auto path = dir / "keep.hex";
  testing::writeAll(path, "old contents");

  // The last line of an image whose size is not a multiple of 16 reaches past its end.
  THexList partial = imageWith(20, {{17, 0x01}});
  // The failed save still sets the image's file name to the path.
  EXPECT_EQ(loader.SaveHexFile(path, partial, kSaveIntel), 1);
  EXPECT_EQ(partial.FileName(), path.string());
  // Tektronix addresses have 16 bits; data above would be lost.
  THexList high = imageWith(0x20000, {{0x10000, 0x01}});
  EXPECT_EQ(loader.SaveHexFile(path, high, kSaveTektronix), 1);
  // Save code 99 does not select any writer, so the save fails.
  EXPECT_EQ(loader.SaveHexFile(path, high, 99), 1);
  // After three failed saves the old file is untouched.
  EXPECT_EQ(testing::readAll(path), "old contents");

  EXPECT_EQ(loader.SaveHexFile(dir / "no-such-folder" / "x.hex", high, kSaveIntel), 1);
  // Nothing but the old file is left in the folder: no temporary files.
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(SaveHexFile, ReplacesAnExistingFile) {
  testing::TempDir dir;
  const auto path = dir / "out.bin";
  testing::writeAll(path, std::string(100, 'x'));
  THexList image = imageWith(4, {{1, 0x00}});
  ASSERT_EQ(TFileLoader().SaveHexFile(path, image, kSaveBinary), 0);
  // A 100-byte file is replaced by exactly four bytes, with nothing left from the old contents.
  EXPECT_EQ(testing::readAll(path), std::string("\xFF\x00\xFF\xFF", 4));
}

}  // namespace
}  // namespace slotex::hexfile
