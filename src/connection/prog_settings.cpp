/*
 * Fills ProgSettings from the AppSetting section of an INI file, parsed from text or loaded from
 * disk.
 */
#include "connection/prog_settings.h"

#include <system_error>

#include "settings/ini_file.h"

namespace slotex::connection {

namespace {

constexpr const char* kSection = "AppSetting";

ProgSettings fromIni(const settings::IniFile& ini) {
  ProgSettings s;
  // Each read passes the struct's current value as the fallback, so a missing key keeps its
  // default.
  auto integer = [&](const char* key, int& target) {
    target = ini.readInteger(kSection, key, target);
  };
  auto text = [&](const char* key, std::string& target) {
    target = ini.readString(kSection, key, target);
  };
  integer("SVERZEL", s.SVERZEL);
  integer("SVERZEL162", s.SVERZEL162);
  integer("SVERZELMAGNA", s.SVERZELMAGNA);
  integer("SVERMINNOWV3", s.SVERMINNOWV3);
  text("FirmwareZEL", s.FirmwareZEL);
  text("FirmwareZEL162", s.FirmwareZEL162);
  text("FirmwareZELMagna", s.FirmwareZELMagna);
  text("FirmwareMinnowV3", s.FirmwareMinnowV3);
  text("HVERZEL", s.HVERZEL);
  text("ZAZAVAZ", s.ZAZAVAZ);
  text("ZIDUR", s.ZIDUR);
  return s;
}

}  // namespace

ProgSettings parseProgSettings(const std::string& text) {
  return fromIni(settings::IniFile::fromText(text));
}

bool IniProgSettingsReader::exists(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overload keeps exists from throwing; a path that cannot be examined counts as
  // absent.
  return std::filesystem::is_regular_file(file, ec);
}

ProgSettings IniProgSettingsReader::read(const std::filesystem::path& file) {
  try {
    return fromIni(settings::IniFile::load(file));
  } catch (const settings::IniError& e) {
    throw ProgSettingsError(e.what());
  }
}

}  // namespace slotex::connection
