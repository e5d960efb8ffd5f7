// Reading progsetting.ini.

#include "connection/prog_settings.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace slotex::testing {
namespace {

using connection::parseProgSettings;

// Only SVERZEL is given; every other key keeps the default checked here.
TEST(ProgSettings, MissingKeysKeepTheirDefaults) {
  auto s = parseProgSettings("[AppSetting]\nSVERZEL=200\n");
  EXPECT_EQ(s.SVERZEL, 200);
  EXPECT_EQ(s.SVERZEL162, 48);
  EXPECT_EQ(s.SVERZELMAGNA, 130);
  EXPECT_EQ(s.SVERMINNOWV3, 96);
  EXPECT_EQ(s.FirmwareZEL, "FirmWare\\zelpicusb.upd");
  EXPECT_EQ(s.FirmwareMinnowV3, "FirmWare\\minnowv3.upd");
  EXPECT_EQ(s.HVERZEL, "02");
  EXPECT_EQ(s.ZAZAVAZ, "5.0.0");
  EXPECT_EQ(s.ZIDUR, "5.0.0");
}

// Section and key names match without case, and a later [appsetting] is used while [Other]'s ZIDUR
// is ignored. Values are trimmed ("zidur = 5.2.1 " gives "5.2.1"). CRLF lines and ';' comment
// lines are accepted.
TEST(ProgSettings, NamesCompareWithoutCaseAndOtherSectionsAreIgnored) {
  auto s = parseProgSettings(
      "; installed by the setup\r\n[Other]\r\nZIDUR=9.9.9\r\n[appsetting]\r\n"
      "zidur = 5.2.1 "
      "\r\nsverzelmagna=0150abc\r\nSVERZEL162=x\r\nFirmwareZEL162=FirmWare/a.upd\r\n");
  EXPECT_EQ(s.ZIDUR, "5.2.1");
  EXPECT_EQ(s.SVERZELMAGNA, 150);  // leading digits, as the Windows reader takes them
  EXPECT_EQ(s.SVERZEL162, 48);     // no digits: the default
  EXPECT_EQ(s.FirmwareZEL162, "FirmWare/a.upd");
}

// A missing file reports false from exists but still reads as all defaults (SVERZEL 226) rather
// than failing.
TEST(ProgSettings, FileReader) {
  TempDir dir;
  connection::IniProgSettingsReader reader;
  EXPECT_FALSE(reader.exists(dir / "progsetting.ini"));
  EXPECT_EQ(reader.read(dir / "progsetting.ini").SVERZEL, 226);
  writeAll(dir / "progsetting.ini", "[AppSetting]\nSVERMINNOWV3=97\n");
  EXPECT_TRUE(reader.exists(dir / "progsetting.ini"));
  EXPECT_EQ(reader.read(dir / "progsetting.ini").SVERMINNOWV3, 97);
}

// Reads the shipped file from the source data folder.
TEST(ProgSettings, TheInstalledFileGivesTheExpectedValues) {
  connection::IniProgSettingsReader reader;
  auto s = reader.read(std::filesystem::path(SLOTEX_DATA_SOURCE_DIR) / "progsetting.ini");
  EXPECT_EQ(s.SVERZEL, 226);
  EXPECT_EQ(s.SVERZELMAGNA, 130);
  EXPECT_EQ(s.FirmwareZELMagna, "FirmWare\\magnapgm.upd");
}

}  // namespace
}  // namespace slotex::testing
