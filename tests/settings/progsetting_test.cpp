#include <gtest/gtest.h>

#include <filesystem>

#include "settings/ini_file.h"

namespace slotex::settings {
namespace {

// The installed file must carry exactly what the installed loader expects: a typo here
// would send every programmer into a firmware update.
TEST(ProgSettingTest, InstalledValues) {
  auto ini = IniFile::open(std::filesystem::path(SLOTEX_DATA_SOURCE_DIR) / "progsetting.ini");
  ASSERT_TRUE(ini.has_value());
  EXPECT_EQ(ini->sections(), (std::vector<std::string>{"AppSetting"}));
  const int absent = -1;
  EXPECT_EQ(ini->readInteger("AppSetting", "SVERZEL", absent), 226);
  EXPECT_EQ(ini->readInteger("AppSetting", "SVERZEL162", absent), 48);
  EXPECT_EQ(ini->readInteger("AppSetting", "SVERZELMAGNA", absent), 130);
  EXPECT_EQ(ini->readInteger("AppSetting", "SVERMINNOWV3", absent), 96);
  EXPECT_EQ(ini->readString("AppSetting", "FirmwareZEL"), "FirmWare\\zelpicusb.upd");
  EXPECT_EQ(ini->readString("AppSetting", "FirmwareZEL162"), "FirmWare\\zelpic162.upd");
  EXPECT_EQ(ini->readString("AppSetting", "FirmwareZELMagna"), "FirmWare\\magnapgm.upd");
  EXPECT_EQ(ini->readString("AppSetting", "FirmwareMinnowV3"), "FirmWare\\minnowv3.upd");
  EXPECT_EQ(ini->readString("AppSetting", "HVERZEL"), "02");
  EXPECT_EQ(ini->readString("AppSetting", "ZIDUR"), "5.0.0");
  EXPECT_EQ(ini->readString("AppSetting", "ZAZAVAZ"), "5.0.0");
}

}  // namespace
}  // namespace slotex::settings
