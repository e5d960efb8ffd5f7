#include "settings/ini_file.h"

#include "hexfile/replace_file.h"
#include "util/bounded_read.h"

// Plain bytes: the files are ASCII, and no conversion means any file loads.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <system_error>

namespace slotex::settings {

namespace fs = std::filesystem;

struct IniFile::Impl {
  // Names compare without regard to case (the library's default mode); raw bytes (no UTF-8
  // conversion, so any file loads); duplicate keys kept so that the first one wins on reading,
  // and a hand-edited file that repeats a key keeps the value it has always given.
  CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/true, /*multiLine=*/false};
  Impl() { ini.SetSpaces(false); }
};

namespace {

std::string str(std::string_view s) {
  return std::string(s);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Loads `text` into the library. A section line without its closing bracket is taken as a
// comment, so the keys after it stay in the section before it: the library skips such a
// line but then files the next key under a section named from that line and the next one,
// a name that a saved file no longer reads back to.
bool loadText(CSimpleIniA& ini, std::string_view text) {
  std::string checked;
  checked.reserve(text.size() + 16);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // The library passes over a UTF-8 byte order mark at the start of the text.
    std::size_t first = start == 0 && line.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    if (first < line.size() && line[first] == '[' && line.find(']') == std::string_view::npos)
      checked += ';';
    checked += line;
    if (end == text.size()) break;
    checked += text[end];
    start = end + 1;
  }
  return ini.LoadData(checked.data(), checked.size()) >= 0;
}

}  // namespace

int parseIniInteger(std::string_view text, int fallback) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) return fallback;
    ++i;
    ++digits;
  }
  if (digits == 0) return fallback;
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return fallback;
  return static_cast<int>(value);
}

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

IniFile IniFile::fromText(std::string_view text) {
  IniFile f;
  if (!loadText(f.impl_->ini, text)) throw IniError("Cannot read settings text");
  return f;
}

std::optional<IniFile> IniFile::open(const fs::path& file) {
  // A folder of that name opens on some systems and reads as nothing, a device may never
  // end: neither is a settings file.
  if (!util::unreadableKind(file).empty()) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The device database is about 100 KB; a settings file far beyond this is not one.
  constexpr std::size_t kMaxIniBytes = 16u * 1024 * 1024;
  const auto text = util::readAtMost(in, kMaxIniBytes);
  if (!text || in.bad()) return std::nullopt;
  IniFile f;
  if (!loadText(f.impl_->ini, *text)) return std::nullopt;
  f.path_ = file;
  return f;
}

IniFile IniFile::load(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    IniFile f;
    f.path_ = file;
    return f;
  }
  auto f = open(file);
  if (!f) throw IniError("Cannot read " + file.string());
  return std::move(*f);
}

std::vector<std::string> IniFile::sections() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  CSimpleIniA::TNamesDepend names;
  if (!impl_->ini.GetAllKeys(str(section).c_str(), names)) return {};
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  // Keys written twice are listed once by the library.
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

bool IniFile::hasSection(std::string_view section) const {
  return impl_->ini.GetSection(str(section).c_str()) != nullptr;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
  return impl_->ini.GetValue(str(section).c_str(), str(key).c_str(), nullptr) != nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  const char* v = impl_->ini.GetValue(str(section).c_str(), str(key).c_str(), nullptr);
  if (!v) return str(fallback);
  // The library trims already; trailing carriage returns of mixed line ends are not
  // trimmed by it on every path, so trim once more.
  std::string_view s(v);
  while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return str(s);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int fallback) const {
  const char* v = impl_->ini.GetValue(str(section).c_str(), str(key).c_str(), nullptr);
  if (!v) return fallback;
  return parseIniInteger(v, fallback);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
  return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  // An existing key keeps the spelling the file gives it.
  std::string name = str(key);
  CSimpleIniA::TNamesDepend names;
  if (impl_->ini.GetAllKeys(str(section).c_str(), names)) {
    const CSimpleIniA::Entry wanted(name.c_str());
    for (const auto& n : names) {
      if (!CSimpleIniA::Entry::KeyOrder()(n, wanted) &&
          !CSimpleIniA::Entry::KeyOrder()(wanted, n)) {
        name = n.pItem;
        break;
      }
    }
  }
  const auto rc = impl_->ini.SetValue(str(section).c_str(), name.c_str(), str(value).c_str(),
                                      nullptr, /*forceReplace=*/true);
  if (rc < 0) throw IniError("Cannot store " + str(key));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseKey(std::string_view section, std::string_view key) {
  impl_->ini.Delete(str(section).c_str(), str(key).c_str(), /*removeEmpty=*/false);
}

void IniFile::eraseSection(std::string_view section) {
  impl_->ini.Delete(str(section).c_str(), nullptr);
}

std::string IniFile::text() const {
  std::string out;
  if (impl_->ini.Save(out) < 0) throw IniError("Cannot format settings");
  return out;
}

void IniFile::save() const {
  if (path_.empty()) throw IniError("No file to save settings to");
  replaceFileAtomically(path_, text());
}

void IniFile::save(const fs::path& file) {
  path_ = file;
  save();
}

void replaceFileAtomically(const fs::path& file, std::string_view text) {
  const std::string why = hexfile::ReplaceFile(file, text);
  if (!why.empty()) throw IniError("Cannot write " + file.string() + ": " + why);
}

}  // namespace slotex::settings
