#include <gtest/gtest.h>

#include "devices/prepare_fixture.h"

namespace slotex::devices {
namespace {

using slotex::testing::bytesAt;
using slotex::testing::ela;
using slotex::testing::eof;
using slotex::testing::hexText;
using slotex::testing::loadImage;
using slotex::testing::rec;

using Pic24FJTest = PrepareTest;
using Pic24FTest = PrepareTest;
using DsPic30Test = PrepareTest;

using Bytes = std::vector<std::uint8_t>;

Bytes firstBytes(const auto& array, int count) {
  return {array.begin(), array.begin() + count};
}

// PIC24FJ64GA002: 22016 instructions (66048 packed bytes); its two configuration words
// are the last two instructions, at 0x157F8 in the file.
const std::string kFJCode = rec(0x0000, {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x00});
const std::string kFJConfig = rec(0x57F8, {0xFF, 0xFF, 0x7F, 0x00, 0x9F, 0x3F, 0xFF, 0x00});

TEST_F(Pic24FJTest, PacksCodeAndMasksTheConfigurationWordsAtTheTop) {
  device("PIC24FJ64GA002", kFamilyPic24);
  userFile(hexText({kFJCode, ela(0x0001), kFJConfig, eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());
  auto code = loadImage(out(kFlashFileName), 66048);
  EXPECT_EQ(bytesAt(code, 0, 7), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF}));
  // Mask F787DF7F: each word's two bytes ANDed, its third byte 0.
  EXPECT_EQ(bytesAt(code, 66042, 6), (Bytes{0xF7, 0x87, 0x00, 0x9F, 0x3F, 0x00}));
  // The job carries the mask.
  EXPECT_EQ(firstBytes(data.ConfigBytes, 4), (Bytes{0xF7, 0x87, 0xDF, 0x7F}));
  EXPECT_FALSE(data.NoConfigInFile);
  EXPECT_FALSE(data.OtpPresent);
  EXPECT_FALSE(std::filesystem::exists(out(kOtpFileName)));
  EXPECT_EQ(data.EepromFile, "");
}

TEST_F(Pic24FJTest, OtpSectionIsReaddressedAndPacked) {
  device("PIC24FJ64GA002", kFamilyPic24);
  // Two 16-byte records at 0x1000B80 and 0x1000B90: far beyond the small OTP image unless
  // re-addressed from 0.
  Bytes first;
  Bytes second;
  for (int i = 0; i < 16; ++i) {
    first.push_back(static_cast<std::uint8_t>((i % 4 == 3) ? 0 : 0x10 + i));
    second.push_back(static_cast<std::uint8_t>((i % 4 == 3) ? 0 : 0x20 + i));
  }
  userFile(hexText({kFJCode, ela(0x0100), rec(0x0B80, first), rec(0x0B90, second), ela(0x0001),
                    kFJConfig, eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(data.OtpPresent);
  auto otp = loadImage(out(kOtpFileName), 64 * 3);
  EXPECT_EQ(bytesAt(otp, 0, 7), (Bytes{0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x18}));
  EXPECT_EQ(bytesAt(otp, 12, 3), (Bytes{0x20, 0x21, 0x22}));
  // The OTP records are not code.
  auto code = loadImage(out(kFlashFileName), 66048);
  EXPECT_EQ(bytesAt(code, 0, 7), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF}));
  EXPECT_EQ(bytesAt(code, 66042, 3), (Bytes{0xF7, 0x87, 0x00}));
}

TEST_F(Pic24FJTest, BlankOtpSectionIsNotWritten) {
  device("PIC24FJ64GA002", kFamilyPic24);
  userFile(hexText({kFJCode, ela(0x0100), rec(0x0000, {0xFF, 0xFF, 0xFF, 0xFF}), eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_FALSE(data.OtpPresent);
}

TEST_F(Pic24FJTest, BadFileAndShortMaskAreReported) {
  device("PIC24FJ64GA002", kFamilyPic24);
  userFile("nonsense\n");
  EXPECT_FALSE(prepare());
  expectOneMessage("Error in Hex file - bad format for PIC24 Devices\rQuitting",
                   "File Format Warning");

  dialogs.shown.clear();
  data.ConfigMask = "F787";  // two words need four pairs
  userFile(hexText({kFJCode, eof()}));
  EXPECT_FALSE(prepare());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Device Data Error");
}

// PIC24F16KA101: 5632 instructions (16896 packed bytes), 512 bytes of EEPROM at 0xFFFC00,
// nine configuration registers at 0x1F00000 (one byte each).
std::string kaFile(bool withConfig) {
  std::vector<std::string> lines = {rec(0x0000, {0x04, 0x00, 0x04, 0x00}),
                                    // The last instruction of code memory, 0x57FC in the file.
                                    rec(0x57FC, {0xAA, 0xBB, 0xCC, 0x00}), ela(0x00FF),
                                    rec(0xFC00, {0x11, 0x22, 0x00, 0x00, 0x33, 0x44, 0x00, 0x00})};
  if (withConfig) {
    lines.push_back(ela(0x01F0));
    lines.push_back(rec(0x0000, {0x0F, 0, 0, 0, 0xAA, 0, 0, 0, 0x03, 0, 0, 0, 0x87, 0, 0, 0}));
    lines.push_back(rec(0x0010, {0xFF, 0, 0, 0, 0x5F, 0, 0, 0, 0xFB, 0, 0, 0, 0xC3, 0, 0, 0}));
    lines.push_back(rec(0x0020, {0x1E, 0, 0, 0}));
  }
  lines.push_back(eof());
  std::string s;
  for (auto& l : lines) s += l + "\n";
  return s;
}

TEST_F(Pic24FTest, SplitsCodeEepromAndConfiguration) {
  device("PIC24F16KA101", kFamilyPic24);
  userFile(kaFile(true));
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());

  auto code = loadImage(out(kFlashFileName), 16896);
  EXPECT_EQ(bytesAt(code, 0, 3), (Bytes{0x04, 0x00, 0x04}));
  // The top of code memory is packed as well.
  EXPECT_EQ(bytesAt(code, 16893, 3), (Bytes{0xAA, 0xBB, 0xCC}));

  auto eeprom = loadImage(out(kEepromFileName), 1024);
  EXPECT_EQ(bytesAt(eeprom, 0, 5), (Bytes{0x11, 0x22, 0x33, 0x44, 0xFF}));
  EXPECT_EQ(data.EepromFile, "vx_eeprom.hex");

  // One byte per register, ANDed with the mask 0F000387FFDFFBC3 for the first eight; the
  // second register is not implemented.
  EXPECT_FALSE(data.NoConfigInFile);
  EXPECT_EQ(firstBytes(data.ConfigBytes, 9),
            (Bytes{0x0F, 0x00, 0x03, 0x87, 0xFF, 0x5F, 0xFB, 0xC3, 0x1E}));
  EXPECT_TRUE(data.Prepared);
}

// The second configuration byte is cleared whatever the mask says: here a mask whose second
// byte would keep the file's 0xAA.
TEST_F(Pic24FTest, SecondConfigurationByteIsClearedEvenWhereTheMaskKeepsIt) {
  device("PIC24F16KA101", kFamilyPic24);
  data.ConfigMask = "0FFF0387FFDFFBC3FF";
  userFile(kaFile(true));
  ASSERT_TRUE(prepare());
  EXPECT_EQ(firstBytes(data.ConfigBytes, 9),
            (Bytes{0x0F, 0x00, 0x03, 0x87, 0xFF, 0x5F, 0xFB, 0xC3, 0x1E}));
}

TEST_F(Pic24FTest, PreserveDataMemoryWritesOnlyTheMarkerByte) {
  device("PIC24F16KA101", kFamilyPic24);
  options.PreserveDataMemory = true;
  userFile(kaFile(true));
  ASSERT_TRUE(prepare());
  auto eeprom = loadImage(out(kEepromFileName), 1024);
  EXPECT_EQ(bytesAt(eeprom, 0, 3), (Bytes{0xAA, 0xFF, 0xFF}));
}

TEST_F(Pic24FTest, MissingConfigurationAsksForTheDefaults) {
  for (auto answer : {ui::Answer::No, ui::Answer::Yes}) {
    dialogs.shown.clear();
    dialogs.answer(answer);
    device("PIC24F16KA101", kFamilyPic24);
    userFile(kaFile(false));
    EXPECT_EQ(prepare(), answer == ui::Answer::Yes);
    EXPECT_EQ(data.Prepared, answer == ui::Answer::Yes);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "File Data Warning");
    EXPECT_TRUE(data.NoConfigInFile);
    if (answer == ui::Answer::Yes) {
      EXPECT_EQ(firstBytes(data.ConfigBytes, 8),
                (Bytes{0x0F, 0x00, 0x03, 0x87, 0xFF, 0xDF, 0xFB, 0xC3}));
    }
  }
}

TEST_F(Pic24FTest, FailedPreparationDoesNotKeepAnEarlierSuccess) {
  device("PIC24F16KA101", kFamilyPic24);
  userFile(kaFile(true));
  ASSERT_TRUE(prepare());
  userFile("nonsense\n");
  EXPECT_FALSE(prepare());
  EXPECT_FALSE(data.Prepared);
  expectOneMessage("Error in Hex file - bad format for PIC24F Devices\rQuitting",
                   "File Format Warning");
}

TEST_F(Pic24FTest, NextFileWithoutEepromDropsThePreviousEepromFile) {
  device("PIC24F16KA101", kFamilyPic24);
  userFile(kaFile(true));
  ASSERT_TRUE(prepare());
  ASSERT_EQ(data.EepromFile, "vx_eeprom.hex");
  // The job stays prepared (these families prepare again every time), so the old EEPROM
  // file is not deleted first: the job must stop naming it.
  userFile(hexText(
      {rec(0x0000, {0x04, 0x00, 0x04, 0x00}), ela(0x01F0), rec(0x0000, {0x0F, 0, 0, 0}), eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_EQ(data.EepromFile, "");
}

// dsPIC30F4011: 16384 instructions (49152 packed bytes), 1 KB of EEPROM at 0xFFF800,
// seven configuration registers at 0x1F00000, unit ID (OTP) at 0x1000B80.
std::string dsFile() {
  return hexText(
      {rec(0x0000, {0x00, 0x00, 0x04, 0x00}), ela(0x0100), rec(0x0B80, {0x01, 0x02, 0x03, 0x00}),
       ela(0x00FF), rec(0xF800, {0xAB, 0xCD, 0x00, 0x00, 0xEF, 0x01, 0x00, 0x00}), ela(0x01F0),
       rec(0x0000, {0x07, 0xC3, 0, 0, 0x3F, 0x80, 0, 0, 0xB3, 0x87, 0, 0, 0x0F, 0x31, 0, 0}),
       rec(0x0010, {0x0F, 0x33, 0, 0, 0x07, 0x00, 0, 0, 0x03, 0xC0, 0, 0}),
       // Code again after the configuration section.
       ela(0x0000), rec(0x0100, {0x77, 0x88, 0x99, 0x00}), eof()});
}

TEST_F(DsPic30Test, SplitsEveryAreaAndKeepsCodeAfterTheConfiguration) {
  device("dsPIC30F4011", kFamilyDsPic30);
  userFile(dsFile());
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());

  auto code = loadImage(out(kFlashFileName), 49152);
  EXPECT_EQ(bytesAt(code, 0, 3), (Bytes{0x00, 0x00, 0x04}));
  EXPECT_EQ(bytesAt(code, 0xC0, 3), (Bytes{0x77, 0x88, 0x99}));

  auto eeprom = loadImage(out(kEepromFileName), 1024);
  EXPECT_EQ(bytesAt(eeprom, 0, 5), (Bytes{0xAB, 0xCD, 0xEF, 0x01, 0xFF}));
  EXPECT_EQ(data.EepromFile, out(kEepromFileName).string());

  EXPECT_FALSE(data.NoConfigInFile);
  EXPECT_EQ(firstBytes(data.ConfigBytes, 14), (Bytes{0x07, 0xC3, 0x3F, 0x80, 0xB3, 0x87, 0x0F, 0x31,
                                                     0x0F, 0x33, 0x07, 0x00, 0x03, 0xC0}));

  EXPECT_TRUE(data.OtpPresent);
  auto otp = loadImage(out(kOtpFileName), 32 * 3);
  EXPECT_EQ(bytesAt(otp, 0, 4), (Bytes{0x01, 0x02, 0x03, 0xFF}));
}

TEST_F(DsPic30Test, LargerEepromEndsAtTheTopOfItsBlock) {
  device("dsPIC30F6014A", kFamilyDsPic30);
  // 4 KB of EEPROM from 0x7FF000, 0xFFE000 in the file.
  userFile(hexText({rec(0x0000, {0x00, 0x00, 0x04, 0x00}), ela(0x00FF),
                    rec(0xE000, {0x12, 0x34, 0x00, 0x00}), rec(0xFFFC, {0x56, 0x78, 0x00, 0x00}),
                    eof()}));
  ASSERT_TRUE(prepare());
  auto eeprom = loadImage(out(kEepromFileName), 4096);
  EXPECT_EQ(bytesAt(eeprom, 0, 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(bytesAt(eeprom, 4094, 2), (Bytes{0x56, 0x78}));
  EXPECT_TRUE(data.NoConfigInFile);
  EXPECT_FALSE(data.OtpPresent);
}

TEST_F(DsPic30Test, BadFileIsReported) {
  device("dsPIC30F4011", kFamilyDsPic30);
  data.HexFileName = (dir / "absent.hex").string();
  EXPECT_FALSE(prepare());
  expectOneMessage("Error in Hex file - bad format for dsPIC30 Devices\rQuitting",
                   "File Format Warning");
}

}  // namespace
}  // namespace slotex::devices
