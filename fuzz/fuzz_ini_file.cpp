// Feeds arbitrary text to the INI reader: every section and key must read without a crash,
// and the text the reader writes back must read again to the same sections, keys and
// values, since a settings file is saved and read back on every run.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_file.h"

namespace {

using slotex::settings::IniFile;

// Every value of the file, section by section, as the program reads them. Keys before any
// section header live in the nameless section, which a save always writes first (an "[]"
// further down moves there) and cannot write without a key: it is listed first, if at all.
std::vector<std::string> contents(const IniFile& ini) {
  std::vector<std::string> all;
  auto sections = ini.sections();
  std::stable_partition(sections.begin(), sections.end(),
                        [](const std::string& name) { return name.empty(); });
  for (const auto& section : sections) {
    const auto keys = ini.keys(section);
    if (section.empty() && keys.empty()) continue;
    all.push_back("[" + section + "]");
    for (const auto& key : keys) {
      all.push_back(key + "=" + ini.readString(section, key) + "|" +
                    std::to_string(ini.readInteger(section, key, -7)) + "|" +
                    (ini.readBool(section, key, false) ? "1" : "0"));
    }
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  slotex::settings::parseIniInteger(text, 0);

  IniFile ini = IniFile::fromText(text);
  const auto before = contents(ini);
  // The library drops a byte order mark at the start of any text it reads, so a name made
  // of those bytes that a save puts first cannot come back; only such texts are not compared.
  const bool innerMark = text.find("\xEF\xBB\xBF", 1) != std::string_view::npos;
  if (!innerMark && contents(IniFile::fromText(ini.text())) != before) std::abort();

  // A value written into the file reads back as written (trimmed), whatever it holds.
  if (!before.empty() && ini.sections().size() == 1) {
    const std::string section = ini.sections().front();
    ini.writeString(section, "FuzzKey", "value");
    if (ini.readString(section, "fuzzkey") != "value") std::abort();
    ini.eraseSection(section);
    if (ini.hasSection(section)) std::abort();
  }
  return 0;
}
