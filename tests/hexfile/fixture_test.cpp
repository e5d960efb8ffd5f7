// Files written by independent tools (srec_cat, gpasm); fixtures/make_fixtures.sh made them.

#include <gtest/gtest.h>

#include "support/test_files.h"
#include "hexfile/file_loader.h"

namespace slotex::hexfile {
namespace {

// Fixture folder, built from the data directory that the build passes in as SLOTEX_TEST_DATA_DIR.
const std::filesystem::path kFixtures = std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "hexfile" / "fixtures";

// Each file must decode to base.bin placed at its case's offset, with every other address in the
// image still 0xFF.
TEST(Fixtures, PeerToolFilesLoadTheReferenceBytesAtTheirOffsets) {
  const std::string reference = testing::readAll(kFixtures / "base.bin");
  ASSERT_EQ(reference.size(), 0x801u);
  struct Case {
    const char* file;
    int format;
    std::uint32_t offset;
  };
  const TFileLoader strict(false);
  for (const Case& c : {Case{"base_s19.s19", kMotorola16, 0}, Case{"base_s28.s28", kMotorola24, 0x20000},
                        Case{"base_s37.s37", kMotorola32, 0x1000000}, Case{"base_tek.tek", kTektronix, 0},
                        Case{"base_tekext.tex", kTekExtended, 0x30000},
                        Case{"base_intel_ela.hex", kIntelLinear, 0x12340}}) {
    const auto lines = TFileLoader::ReadLines(kFixtures / c.file);
    EXPECT_EQ(strict.DetectFormat(lines), c.format) << c.file;
    THexList image;
    // The image is offset + 0x1000 bytes, so the 0x7FF bytes after the 0x801 reference bytes are
    // checked to stay erased.
    image.SetSize(c.offset + 0x1000);
    ASSERT_EQ(strict.LoadHexFile(kFixtures / c.file, image), 0) << c.file;
    bool same = true;
    for (std::uint32_t a = 0; a < image.Size(); ++a) {
      // Example for the S28 file at 0x20000: address 0x20005 must hold reference[5], while 0x1FFFF
      // and 0x20801 must hold 0xFF.
      const std::uint8_t want = a >= c.offset && a - c.offset < reference.size()
                                    ? static_cast<std::uint8_t>(reference[a - c.offset])
                                    : 0xFF;
      if (image.GetValue(a) != want) {
        ADD_FAILURE() << c.file << ": address " << std::hex << a << " holds "
                      << int(image.GetValue(a)) << ", expected " << int(want);
        same = false;
        // Stops at the first mismatch, so a bad file reports one address instead of thousands of
        // failures.
        break;
      }
    }
    EXPECT_TRUE(same) << c.file;
  }
}

TEST(Fixtures, AnSRecordFileWithACountRecordIsNotRecognised) {
  THexList image;
  image.SetSize(0x1000);
  // A default-built loader returns -1 for a file whose format is not recognised, as the S5 count
  // record makes it.
  EXPECT_EQ(TFileLoader().LoadHexFile(kFixtures / "base_s19_with_s5.s19", image), -1);
}

TEST(Fixtures, AssembledPic16ProgramKeepsConfigurationIdsAndEeprom) {
  // Word-addressed parts: byte address = 2 x word address, low byte first.
  THexList image;
  image.SetSize(0x4400);
  ASSERT_EQ(TFileLoader(false).LoadHexFile(kFixtures / "pic16f628a.hex", image), 0);
  EXPECT_EQ(image.GetValue(0x0000), 0x05);  // goto start
  EXPECT_EQ(image.GetValue(0x0001), 0x28);
  // __config: word 0x2007 = 0x3F70.
  EXPECT_EQ(image.GetValue(0x400E), 0x70);
  EXPECT_EQ(image.GetValue(0x400F), 0x3F);
  // __idlocs 0x1234: one nibble per ID word.
  for (int i = 0; i < 4; ++i) {
    // ID word i sits at byte 0x4000 + 2i, so for i = 0 the byte 0x4000 holds 1 and 0x4001 holds 0.
    EXPECT_EQ(image.GetValue(0x4000 + 2 * i), i + 1);
    EXPECT_EQ(image.GetValue(0x4001 + 2 * i), 0x00);
  }
  // de 0x11, 0x22, 0x33, 0x44 at word 0x2100.
  EXPECT_EQ(image.GetValue(0x4200), 0x11);
  // Word 0x2100 is byte 0x4200; each data byte takes a word, so the fourth value 0x44 lands at
  // 0x4200 + 2*3 = 0x4206.
  EXPECT_EQ(image.GetValue(0x4206), 0x44);
}

TEST(Fixtures, AssembledPic18ProgramKeepsConfigurationIdsAndEeprom) {
  THexList image;
  // The size reaches just past 0xF00000, the highest address checked.
  image.SetSize(0xF00010);
  ASSERT_EQ(TFileLoader(false).LoadHexFile(kFixtures / "pic18f452.hex", image), 0);
  EXPECT_EQ(image.GetValue(0x000000), 0x10);  // goto start
  EXPECT_EQ(image.GetValue(0x000020), 0x93);  // clrf TRISB
  EXPECT_EQ(image.GetValue(0x200000), 0x01);  // user IDs
  EXPECT_EQ(image.GetValue(0x200001), 0x02);
  // An address the file never writes reads as erased 0xFF.
  EXPECT_EQ(image.GetValue(0x300000), 0xFF);  // CONFIG1L is not written
  EXPECT_EQ(image.GetValue(0x300001), 0x22);  // OSC = HS
  EXPECT_EQ(image.GetValue(0x300006), 0x81);  // LVP off
  EXPECT_EQ(image.GetValue(0xF00000), 0xA1);  // EEPROM
  EXPECT_EQ(image.GetValue(0xF00002), 0xC3);
}

}  // namespace
}  // namespace slotex::hexfile
