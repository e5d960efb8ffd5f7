// Files as an assembler writes them (see gpasm/README.md): the preparation must find in
// them what the sources declare.

#include <gtest/gtest.h>

#include "devices/prepare_fixture.h"

namespace slotex::devices {
namespace {

using slotex::testing::bytesAt;
using slotex::testing::loadImage;
using Bytes = std::vector<std::uint8_t>;

std::string assembled(const char* name) {
  return (std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / name).string();
}

using RealFileTest = PrepareTest;

TEST_F(RealFileTest, Pic16F877AProgram) {
  device("PIC16F877A", kFamilyPic16);
  data.HexFileName = assembled("blink16.hex");
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());

  // __config: HS, WDT off, PWRTE on, BODEN on, LVP off, CP off = 0x3F72.
  EXPECT_EQ(data.ConfigBytes[0], 0x72);
  EXPECT_EQ(data.ConfigBytes[1], 0x3F);
  // __idlocs 0x1234: one nibble per user ID word.
  EXPECT_EQ(Bytes(data.UserIdBytes.begin(), data.UserIdBytes.begin() + 8),
            (Bytes{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00}));
  EXPECT_EQ(data.ProgramUserId, true);

  auto eeprom = loadImage(out(kEepromFileName), 256);
  EXPECT_EQ(bytesAt(eeprom, 0, 4), (Bytes{0x5A, 0xA5, 0x42, 0xFF}));

  // Five instructions: bsf STATUS,RP0 = 0x1683, clrf TRISB = 0x0186, ...
  auto code = loadImage(out(kFlashFileName), 16384);
  EXPECT_EQ(bytesAt(code, 0, 4), (Bytes{0x83, 0x16, 0x86, 0x01}));
  EXPECT_EQ(bytesAt(code, 10, 2), (Bytes{0xFF, 0x3F}));
}

TEST_F(RealFileTest, Pic16F54Program) {
  device("PIC16F54", kFamilyPic16);
  data.HexFileName = assembled("blink54.hex");
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());
  // __config _XT_OSC & _WDT_OFF & _CP_OFF = 0xFF9.
  EXPECT_EQ(data.ConfigBytes[0], 0xF9);
  auto code = loadImage(out(kFlashFileName), 1024);
  EXPECT_EQ(bytesAt(code, 0, 4), (Bytes{0x40, 0x00, 0x06, 0x00}));
}

TEST_F(RealFileTest, Pic18F1220Program) {
  device("PIC18F1220", kFamilyPic18F);
  data.HexFileName = assembled("blink18.hex");
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());

  // CONFIG1L is not implemented (mask 00), 1H HS, 2L PWRT on, 2H WDT off, 3L not
  // implemented, 3H MCLRE on, 4L LVP off, 4H not implemented, 5L..7H no protection.
  EXPECT_EQ(
      Bytes(data.ConfigBytes.begin(), data.ConfigBytes.begin() + 14),
      (Bytes{0x00, 0xC2, 0x0E, 0x1E, 0x00, 0x80, 0x81, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40}));
  EXPECT_FALSE(data.NoConfigInFile);
  EXPECT_EQ(data.UserIdCount, 8);
  EXPECT_EQ(Bytes(data.UserIdBytes.begin(), data.UserIdBytes.begin() + 8),
            (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));

  EXPECT_EQ(data.EepromFile, "vx_eeprom.hex");
  auto eeprom = loadImage(out(kEepromFileName), 256);
  EXPECT_EQ(bytesAt(eeprom, 0, 4), (Bytes{0x11, 0x22, 0x33, 0xFF}));

  // Only the code is left in the code file: it loads into the device's 4 KB.
  auto code = loadImage(out(kFlashFileName), 4096);
  EXPECT_EQ(bytesAt(code, 0, 6), (Bytes{0x93, 0x6A, 0x8A, 0x2A, 0xFE, 0xD7}));
}

}  // namespace
}  // namespace slotex::devices
