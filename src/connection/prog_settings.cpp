#include "connection/prog_settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace slotex::connection {

namespace {

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

std::string trim(const std::string& s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// An integer as the Windows INI reader makes it: optional sign, leading digits; anything
// else keeps the default.
int toInteger(const std::string& text, int fallback) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    if (value > 0x7FFFFFFF) return fallback;
  }
  if (digits == 0) return fallback;
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

ProgSettings parseProgSettings(const std::string& text) {
  // Only the "AppSetting" section matters; names compare without regard to case, the first
  // occurrence of a key wins (as the Windows reader does).
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      auto close = line.find(']');
      inSection =
          close != std::string::npos && upper(trim(line.substr(1, close - 1))) == "APPSETTING";
      continue;
    }
    if (!inSection) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    values.emplace(upper(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
  }

  ProgSettings s;
  auto str = [&](const char* key, std::string& target) {
    if (auto it = values.find(upper(key)); it != values.end()) target = it->second;
  };
  auto integer = [&](const char* key, int& target) {
    if (auto it = values.find(upper(key)); it != values.end())
      target = toInteger(it->second, target);
  };
  integer("SVERZEL", s.SVERZEL);
  integer("SVERZEL162", s.SVERZEL162);
  integer("SVERZELMAGNA", s.SVERZELMAGNA);
  integer("SVERMINNOWV3", s.SVERMINNOWV3);
  str("FirmwareZEL", s.FirmwareZEL);
  str("FirmwareZEL162", s.FirmwareZEL162);
  str("FirmwareZELMagna", s.FirmwareZELMagna);
  str("FirmwareMinnowV3", s.FirmwareMinnowV3);
  str("HVERZEL", s.HVERZEL);
  str("ZAZAVAZ", s.ZAZAVAZ);
  str("ZIDUR", s.ZIDUR);
  return s;
}

bool IniProgSettingsReader::exists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

ProgSettings IniProgSettingsReader::read(const std::filesystem::path& file) {
  if (!exists(file)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ProgSettingsError("cannot open " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ProgSettingsError("cannot read " + file.string());
  return parseProgSettings(text.str());
}

}  // namespace slotex::connection
