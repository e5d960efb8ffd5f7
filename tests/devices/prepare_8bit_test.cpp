/*
 * Drives PrepareFile for the 8-bit families through the PrepareTest fixture. Each test picks a
 * device record, writes a hex file built from Intel HEX records and runs the preparation. It then
 * checks the written images, the job fields in data and the dialogs that were raised. PIC16 files
 * give byte addresses, so device word w sits at byte 2w: the classic user ID, configuration and
 * EEPROM words 0x2000, 0x2007 and 0x2100 appear at 0x4000, 0x400E and 0x4200. The PIC18 J tests
 * share pic18jFile, and the PSD tests check how the area from 0x50000 is rearranged in the flash
 * image.
 */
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

using Pic16Test = PrepareTest;
using Pic18JTest = PrepareTest;
using PsdTest = PrepareTest;

// Copies the first count elements of any range with begin(); count must not exceed its size.
std::vector<std::uint8_t> firstBytes(const auto& array, int count) {
  return {array.begin(), array.begin() + count};
}

TEST_F(Pic16Test, ClassicDeviceSplitsCodeEepromConfigurationAndUserId) {
  device("PIC16F877A", kFamilyPic16);
  // Words 0-1 of code, user ID words 0x2000-0x2003, configuration words 0x2007 and 0x2008,
  // EEPROM bytes at words 0x2100-0x2102 (byte address 0x4200).
  userFile(hexText({rec(0x0000, {0x83, 0x16, 0x8A, 0x01}),
                    rec(0x4000, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00}),
                    rec(0x400E, {0x72, 0x3F, 0xF4, 0xFF}),
                    rec(0x4200, {0xAB, 0x00, 0xCD, 0x00, 0xEF, 0x00}), eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());

  auto code = loadImage(out(kFlashFileName), 16384);
  // Words 0 and 1 come through as written, little-endian; word 2 has no data and reads erased, FF
  // 3F.
  EXPECT_EQ(bytesAt(code, 0, 6), (std::vector<std::uint8_t>{0x83, 0x16, 0x8A, 0x01, 0xFF, 0x3F}));
  // Erased words up to the end of code memory read 3FFF.
  EXPECT_EQ(bytesAt(code, 16382, 2), (std::vector<std::uint8_t>{0xFF, 0x3F}));

  auto eeprom = loadImage(out(kEepromFileName), 256);
  // Only the low byte of each EEPROM word is kept: AB 00 CD 00 EF 00 becomes AB CD EF, and the
  // fourth byte stays erased.
  EXPECT_EQ(bytesAt(eeprom, 0, 4), (std::vector<std::uint8_t>{0xAB, 0xCD, 0xEF, 0xFF}));
  EXPECT_EQ(data.EepromFile, "vx_eeprom.hex");

  // Second word: high byte masked to 6 bits.
  EXPECT_EQ(firstBytes(data.ConfigBytes, 6),
            (std::vector<std::uint8_t>{0x72, 0x3F, 0xF4, 0x3F, 0xFF, 0x3F}));
  // The four user ID words, eight bytes, are copied unchanged; the ninth byte lies past the data
  // and reads FF.
  EXPECT_EQ(firstBytes(data.UserIdBytes, 9),
            (std::vector<std::uint8_t>{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0xFF}));
  EXPECT_EQ(data.ProgramUserId, true);
  EXPECT_EQ(data.ProgramUserIdHint, "File contains User ID data");
}

TEST_F(Pic16Test, EnhancedDeviceUsesItsOwnAreas) {
  device("PIC16F1847", kFamilyPic16);
  // As byte addresses, 0x1000E is word 0x8007, the configuration words here, and 0x1E000 is word
  // 0xF000, where this device's EEPROM data is taken from.
  userFile(hexText({rec(0x0000, {0x00, 0x30}), ela(0x0001), rec(0x000E, {0xA4, 0x09, 0xFF, 0x1F}),
                    rec(0xE000, {0x5A, 0x00}), eof()}));
  ASSERT_TRUE(prepare());
  auto eeprom = loadImage(out(kEepromFileName), 256);
  EXPECT_EQ(bytesAt(eeprom, 0, 2), (std::vector<std::uint8_t>{0x5A, 0xFF}));
  // Both configuration words pass unchanged, A4 09 and FF 1F.
  EXPECT_EQ(firstBytes(data.ConfigBytes, 4), (std::vector<std::uint8_t>{0xA4, 0x09, 0xFF, 0x1F}));
  // No record falls in a user ID area, so the job is told not to program one.
  EXPECT_EQ(data.ProgramUserId, false);
  EXPECT_EQ(data.ProgramUserIdHint, "No User ID data in file");
}

TEST_F(Pic16Test, NoEepromDataMeansNoEepromFileUnlessPreserved) {
  device("PIC16F877A", kFamilyPic16);
  userFile(hexText({rec(0x0000, {0x83, 0x16}), eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_EQ(data.EepromFile, "");
  EXPECT_FALSE(std::filesystem::exists(out(kEepromFileName)));

  // prepare() returns at once while the job is marked prepared, so this is cleared to make the
  // second call write the files again.
  data.Prepared = false;
  options.PreserveDataMemory = true;
  ASSERT_TRUE(prepare());
  EXPECT_EQ(data.EepromFile, "vx_eeprom.hex");
  auto eeprom = loadImage(out(kEepromFileName), 256);
  // With no EEPROM data in the file, the preserved EEPROM image holds only the marker byte 0xAA,
  // the rest erased.
  EXPECT_EQ(bytesAt(eeprom, 0, 2), (std::vector<std::uint8_t>{0xAA, 0xFF}));
}

TEST_F(Pic16Test, CodeBeyondTheDeviceIsRefused) {
  struct Case {
    const char* device;
    std::uint16_t upper;
    std::uint16_t offset;
  };
  // PIC16F628A: 4096 bytes of code, data at word 0x0900. PIC16F1847 (enhanced, 16384
  // bytes): data at word 0x3000, below its configuration area.
  for (const Case& c : {Case{"PIC16F628A", 0, 0x1200}, Case{"PIC16F1847", 0, 0x6000}}) {
    // Both offsets are byte addresses: 0x1200 is word 0x900, past the 0x800 words of the
    // PIC16F628A, and 0x6000 is word 0x3000, past the 0x2000 words of the PIC16F1847.
    SCOPED_TRACE(c.device);
    dialogs.shown.clear();
    device(c.device, kFamilyPic16);
    // Cleared each pass so the second device is prepared rather than taking the prepared shortcut.
    data.Prepared = false;
    userFile(hexText({rec(0x0000, {0x00, 0x30}), rec(c.offset, {0x00, 0x30}), eof()}));
    EXPECT_FALSE(prepare());
    expectOneMessage("Code size is greater than Device code size\rQuitting", "File Size Warning");
  }
}

TEST_F(Pic16Test, BadOrMissingFileIsReported) {
  device("PIC16F877A", kFamilyPic16);
  userFile("this is not a hex file\n");
  EXPECT_FALSE(prepare());
  expectOneMessage("Error in Hex file - bad format for PIC16 Devices\rFile Load Failed",
                   "File Format Warning");

  dialogs.shown.clear();
  // An empty file fails with the same message as text that is not hex at all.
  userFile("");
  EXPECT_FALSE(prepare());
  expectOneMessage("Error in Hex file - bad format for PIC16 Devices\rFile Load Failed",
                   "File Format Warning");

  dialogs.shown.clear();
  // A file that does not exist is reported under its own title rather than as bad format.
  data.HexFileName = (dir / "absent.hex").string();
  EXPECT_FALSE(prepare());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "File Load Error");
  EXPECT_FALSE(data.Prepared);
}

TEST_F(Pic16Test, BaselineDeviceTakesItsConfigurationAndUserIdBytes) {
  device("PIC16F54", kFamilyPic16);
  // The configuration word is at word 0xFFF (byte 0x1FFE); user ID bytes are taken from
  // FlashSize + 1 on. Data beyond the code size is not checked for these devices.
  userFile(hexText({rec(0x0000, {0x25, 0x0C}), rec(0x0400, {0x01, 0x02, 0x03, 0x04, 0x05}),
                    rec(0x1FFE, {0xF9, 0x0F}), eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(data.ConfigBytes[0], 0xF9);
  // The byte at 0x0400 is skipped and the four after it become the user ID.
  EXPECT_EQ(firstBytes(data.UserIdBytes, 4), (std::vector<std::uint8_t>{0x02, 0x03, 0x04, 0x05}));
  EXPECT_EQ(data.ProgramUserId, true);
}

// PIC18F46J50: 65536 bytes, configuration in the last 8 bytes of code memory.
std::string pic18jFile(std::uint16_t extraUpper = 0) {
  // Code at 0 and eight configuration bytes at 0xFFF8; a non-zero extraUpper adds one byte at
  // extraUpper << 16, which for 1 is 0x10000, just past the 65536 bytes of flash.
  std::vector<std::string> lines = {rec(0x0000, {0x00, 0xEF, 0x00, 0xF0}),
                                    rec(0xFFF8, {0x21, 0xFC, 0xBF, 0xFF, 0xFF, 0xF9, 0xFF, 0xF1})};
  if (extraUpper) {
    lines.push_back(ela(extraUpper));
    lines.push_back(rec(0x0000, {0x12}));
  }
  lines.push_back(eof());
  std::string s;
  for (auto& l : lines) s += l + "\n";
  return s;
}

TEST_F(Pic18JTest, ConfigurationAtTheTopOfFlashIsMasked) {
  device("PIC18F46J50", kFamilyPic18J);
  userFile(pic18jFile());
  ASSERT_TRUE(prepare());
  // Without MaskUnusedFuses this mask only clears bit 3 of the second byte, turning the file's FC
  // into F4.
  EXPECT_EQ(data.ConfigMask, "FFF7FFFFFFFFFFFF");
  EXPECT_EQ(data.FuseCount, 8);
  EXPECT_EQ(firstBytes(data.ConfigBytes, 8),
            (std::vector<std::uint8_t>{0x21, 0xF4, 0xBF, 0xFF, 0xFF, 0xF9, 0xFF, 0xF1}));
  auto code = loadImage(out(kFlashFileName), 0x20000);
  // Bit 7 of the first configuration byte is set in the code image only.
  EXPECT_EQ(bytesAt(code, 0xFFF8, 8),
            (std::vector<std::uint8_t>{0xA1, 0xF4, 0xBF, 0xFF, 0xFF, 0xF9, 0xFF, 0xF1}));
  EXPECT_EQ(bytesAt(code, 0, 4), (std::vector<std::uint8_t>{0x00, 0xEF, 0x00, 0xF0}));
}

TEST_F(Pic18JTest, MaskUnimplementedFusesUsesTheDevicesMask) {
  device("PIC18F46J50", kFamilyPic18J);
  options.MaskUnusedFuses = true;
  userFile(pic18jFile());
  ASSERT_TRUE(prepare());
  // With MaskUnusedFuses set, the job carries the device's own mask instead.
  EXPECT_EQ(data.ConfigMask, "EF07DF0FFF09FF01");
  // Each byte ANDed with EF07DF0FFF09FF01 after bit 3 of the second one is cleared.
  EXPECT_EQ(firstBytes(data.ConfigBytes, 8),
            (std::vector<std::uint8_t>{0x21, 0x04, 0x9F, 0x0F, 0xFF, 0x09, 0xFF, 0x01}));
  auto code = loadImage(out(kFlashFileName), 0x20000);
  // The image byte is A1 under either mask: 21 AND EF stays 21, and bit 7 is set only in the
  // image.
  EXPECT_EQ(code.GetValue(0xFFF8), 0xA1);
}

TEST_F(Pic18JTest, CodeLargerThanTheDeviceAsksAndStillWritesTheFile) {
  for (auto answer : {ui::Answer::No, ui::Answer::Yes}) {
    dialogs.shown.clear();
    dialogs.answer(answer);
    device("PIC18F46J50", kFamilyPic18J);
    // Reset each pass so the preparation runs again instead of returning early.
    data.Prepared = false;
    userFile(pic18jFile(0x0001));
    EXPECT_EQ(prepare(), answer == ui::Answer::Yes);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Code Size is larger than device size - Continue?");
    EXPECT_EQ(dialogs.shown[0].title, "File Size Warning");
    EXPECT_EQ(dialogs.shown[0].buttons, ui::Buttons::YesNo);
    // The first pass answers No, and the flash file is there afterwards all the same.
    EXPECT_TRUE(std::filesystem::exists(out(kFlashFileName)));
  }
}

TEST_F(Pic18JTest, BadFileIsReported) {
  device("PIC18F46J50", kFamilyPic18J);
  userFile("nonsense\n");
  EXPECT_FALSE(prepare());
  // The message puts the hex file's name between the two other lines.
  expectOneMessage("Bad File Data\r" + data.HexFileName + "\rQuitting", "File Warning");
}

TEST_F(PsdTest, TableAreaIsStoredColumnByColumn) {
  device("PSD813F2", kFamilyPsd);
  userFile(hexText({rec(0x0100, {0x42}), ela(0x0005), rec(0x0000, {0x10, 0x11}),  // k = 0, 1
                    rec(0x0096, {0x20}),                                          // k = 150
                    rec(0x367D, {0x30}),                                          // k = 13949
                    rec(0x4000, {0x40}),  // first byte of the tail
                    rec(0x4101, {0x41}),  // last byte of the tail (k = 257)
                    eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());
  // Bytes from 0x50000 land at 0x48000: the first 13950, k = 0 to 13949, go to (k mod 150) * 93 +
  // k / 150, so k = 150 goes to 1 and k = 13949 to 149 * 93 + 92; the records from 0x54000 follow
  // straight after, at 13950 plus their offset.
  auto image = loadImage(out(kFlashFileName), 0x55000);
  EXPECT_EQ(image.GetValue(0x100), 0x42);
  EXPECT_EQ(image.GetValue(0x48000), 0x10);       // k 0: row 0, column 0
  EXPECT_EQ(image.GetValue(0x48000 + 93), 0x11);  // k 1: row 1, column 0
  EXPECT_EQ(image.GetValue(0x48000 + 1), 0x20);   // k 150: row 0, column 1
  EXPECT_EQ(image.GetValue(0x48000 + 149 * 93 + 92), 0x30);
  EXPECT_EQ(image.GetValue(0x48000 + 13950), 0x40);
  EXPECT_EQ(image.GetValue(0x48000 + 13950 + 257), 0x41);
  EXPECT_EQ(image.GetValue(0x50000), 0xFF);  // the source area itself is not copied
}

TEST_F(PsdTest, BadFileIsReported) {
  device("PSD813F2", kFamilyPsd);
  userFile("nonsense\n");
  EXPECT_FALSE(prepare());
  // Text that does not parse gets the not-found text, while an absent file below gets the other
  // message.
  expectOneMessage("File not found\r" + data.HexFileName + "\rQuitting", "File Warning");

  dialogs.shown.clear();
  data.HexFileName = (dir / "absent.obj").string();
  EXPECT_FALSE(prepare());
  expectOneMessage("Error in Hex file or file for different device or file not found",
                   "Bad File Error");
}

}  // namespace
}  // namespace slotex::devices
