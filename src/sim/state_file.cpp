#include "sim/state_file.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sim/hex_format.h"

namespace slotex::sim {

namespace {

constexpr const char* kMagic = "SLOTEX-SIM-UNIT 1";
constexpr std::size_t kChunk = 256;

std::string escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x" + hexNumber(c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void writeChunks(std::ostream& out, const char* key, const std::vector<std::uint8_t>& memory,
                 std::size_t chunk, int addressWidth) {
  for (std::size_t at = 0; at < memory.size(); at += chunk) {
    const std::size_t n = std::min(chunk, memory.size() - at);
    const auto* data = memory.data() + at;
    if (std::all_of(data, data + n, [](std::uint8_t b) { return b == 0xFF; })) continue;
    out << key << ' ' << hexNumber(static_cast<std::uint32_t>(at), addressWidth) << ' '
        << hexBytes(data, n) << '\n';
  }
}

class Reader {
 public:
  Reader(const std::filesystem::path& path, int line) : path_(path), line_(line) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw StateFileError(path_.string() + ": line " + std::to_string(line_) + ": " + what);
  }

  std::uint32_t number(const std::string& text, int base, std::uint32_t max) const {
    if (text.empty() || text.size() > 8) fail("bad number \"" + text + "\"");
    std::uint32_t value = 0;
    for (char c : text) {
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        fail("bad number \"" + text + "\"");
      }
      value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    if (value > max) fail("value " + text + " out of range");
    return value;
  }

  std::vector<std::uint8_t> bytes(const std::string& text) const {
    if (text.size() % 2 != 0) fail("odd number of hex digits");
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<std::uint8_t>(number(text.substr(i * 2, 2), 16, 0xFF));
    return out;
  }

  std::string unescape(const std::string& text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        out += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '\\') {
        out += '\\';
        ++i;
      } else if (i + 3 < text.size() && text[i + 1] == 'x') {
        out += static_cast<char>(number(text.substr(i + 2, 2), 16, 0xFF));
        i += 3;
      } else {
        fail("bad escape in text");
      }
    }
    return out;
  }

  void chunk(const std::string& value, std::vector<std::uint8_t>& memory) const {
    const auto space = value.find(' ');
    if (space == std::string::npos) fail("address and data expected");
    const std::uint32_t at = number(value.substr(0, space), 16, 0xFFFFFF);
    const auto data = bytes(value.substr(space + 1));
    if (std::size_t{at} + data.size() > memory.size()) fail("data beyond the end of the memory");
    std::copy(data.begin(), data.end(), memory.begin() + at);
  }

 private:
  const std::filesystem::path& path_;
  int line_;
};

}  // namespace

void saveUnit(const UnitState& unit, const std::filesystem::path& path) {
  std::ostringstream out;
  const auto& d = unit.dongle;
  out << kMagic << '\n';
  out << "type " << unit.type << '\n';
  out << "controller " << signatureText(unit.controller->signature) << '\n';
  out << "dataflash-id " << hexNumber(unit.dataflash->manufacturerId, 2) << ' '
      << hexNumber(unit.dataflash->deviceId, 2) << '\n';
  out << "binary-pages " << (unit.binaryPages ? 1 : 0) << '\n';
  out << "binary-pages-pending " << (unit.binaryPagesPending ? 1 : 0) << '\n';
  out << "rover-revision " << int{unit.roverRevision} << '\n';
  out << "fuses " << hexNumber(unit.lowFuse, 2) << ' ' << hexNumber(unit.highFuse, 2) << ' '
      << hexNumber(unit.extendedFuse, 2) << '\n';
  out << "lock " << hexNumber(unit.lockBits, 2) << '\n';
  out << "dongle-vid " << hexNumber(d.vendorId, 4) << '\n';
  out << "dongle-pid " << hexNumber(d.productId, 4) << '\n';
  out << "dongle-manufacturer " << escape(d.manufacturer) << '\n';
  out << "dongle-manufacturer-id " << escape(d.manufacturerId) << '\n';
  out << "dongle-description " << escape(d.description) << '\n';
  out << "dongle-serial " << escape(d.serialNumber) << '\n';
  out << "dongle-max-power " << d.maxPower << '\n';
  out << "dongle-self-powered " << (d.selfPowered ? 1 : 0) << '\n';
  out << "dongle-remote-wakeup " << (d.remoteWakeup ? 1 : 0) << '\n';
  out << "dongle-user-area " << hexBytes(d.userArea.data(), d.userArea.size()) << '\n';
  out << "dongle-opaque " << hexBytes(d.opaque.data(), d.opaque.size()) << '\n';
  writeChunks(out, "flash", unit.flash, kChunk, 6);
  writeChunks(out, "eeprom", unit.eeprom, kChunk, 4);
  writeChunks(out, "dataflash", unit.dataflashData, unit.dataflash->standardPageBytes, 6);
  out << "end\n";

  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) throw StateFileError("cannot write " + temporary.string());
    const std::string text = out.str();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw StateFileError("cannot write " + temporary.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw StateFileError("cannot replace " + path.string());
  }
}

UnitState loadUnit(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw StateFileError("cannot open " + path.string());

  std::string line;
  int number = 0;
  auto next = [&]() {
    if (!std::getline(file, line)) return false;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  if (!next() || line != kMagic)
    throw StateFileError(path.string() + ": not an emulated unit file");

  // First pass: the scalar items; memory lines are kept until the parts are known.
  std::map<std::string, std::pair<std::string, int>> items;
  std::vector<std::tuple<std::string, std::string, int>> chunks;
  bool ended = false;
  while (next()) {
    Reader reader(path, number);
    if (line == "end") {
      ended = true;
      break;
    }
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "flash" || key == "eeprom" || key == "dataflash") {
      chunks.emplace_back(key, value, number);
      continue;
    }
    static const char* const known[] = {"type",
                                        "controller",
                                        "dataflash-id",
                                        "binary-pages",
                                        "binary-pages-pending",
                                        "rover-revision",
                                        "fuses",
                                        "lock",
                                        "dongle-vid",
                                        "dongle-pid",
                                        "dongle-manufacturer",
                                        "dongle-manufacturer-id",
                                        "dongle-description",
                                        "dongle-serial",
                                        "dongle-max-power",
                                        "dongle-self-powered",
                                        "dongle-remote-wakeup",
                                        "dongle-user-area",
                                        "dongle-opaque"};
    if (std::find(std::begin(known), std::end(known), key) == std::end(known))
      reader.fail("unknown item \"" + key + "\"");
    if (items.count(key)) reader.fail("\"" + key + "\" given twice");
    items[key] = {value, number};
  }
  if (!ended) throw StateFileError(path.string() + ": file is cut short (no \"end\" line)");

  auto get = [&](const char* key) -> std::pair<std::string, Reader> {
    auto it = items.find(key);
    if (it == items.end()) throw StateFileError(path.string() + ": \"" + key + "\" is missing");
    return {it->second.first, Reader(path, it->second.second)};
  };
  auto flag = [&](const char* key) {
    auto [value, reader] = get(key);
    return reader.number(value, 10, 1) == 1;
  };

  auto [typeText, typeReader] = get("type");
  const int type = static_cast<int>(typeReader.number(typeText, 10, kProgrammerTypes - 1));
  UnitState unit = blankUnit(type, std::nullopt);

  {
    auto [value, reader] = get("controller");
    const auto sig = reader.bytes(value);
    if (sig.size() != 3) reader.fail("signature must be three bytes");
    unit.controller = findController({sig[0], sig[1], sig[2]});
    if (!unit.controller) reader.fail("unknown controller " + value);
  }
  {
    auto [value, reader] = get("dataflash-id");
    if (value.size() != 5 || value[2] != ' ') reader.fail("dataflash ID expected as two bytes");
    const auto id = reader.bytes(value.substr(0, 2) + value.substr(3));
    unit.dataflash = findDataflash(id[0], id[1]);
    if (!unit.dataflash) reader.fail("unknown dataflash " + value);
  }
  unit.flash.assign(unit.controller->flashBytes, 0xFF);
  unit.eeprom.assign(unit.controller->eepromBytes, 0xFF);
  unit.dataflashData.assign(std::size_t{unit.dataflash->pages} * unit.dataflash->standardPageBytes,
                            0xFF);
  unit.binaryPages = flag("binary-pages");
  unit.binaryPagesPending = flag("binary-pages-pending");
  {
    auto [value, reader] = get("rover-revision");
    unit.roverRevision = static_cast<std::uint8_t>(reader.number(value, 10, 255));
  }
  {
    auto [value, reader] = get("fuses");
    const auto fuses = reader.bytes(
        value.size() == 8 ? value.substr(0, 2) + value.substr(3, 2) + value.substr(6, 2) : "x");
    unit.lowFuse = fuses[0];
    unit.highFuse = fuses[1];
    unit.extendedFuse = fuses[2];
  }
  {
    auto [value, reader] = get("lock");
    unit.lockBits = static_cast<std::uint8_t>(reader.number(value, 16, 0xFF));
  }
  auto& d = unit.dongle;
  {
    auto [value, reader] = get("dongle-vid");
    d.vendorId = static_cast<std::uint16_t>(reader.number(value, 16, 0xFFFF));
  }
  {
    auto [value, reader] = get("dongle-pid");
    d.productId = static_cast<std::uint16_t>(reader.number(value, 16, 0xFFFF));
  }
  {
    auto [value, reader] = get("dongle-manufacturer");
    d.manufacturer = reader.unescape(value);
  }
  {
    auto [value, reader] = get("dongle-manufacturer-id");
    d.manufacturerId = reader.unescape(value);
  }
  {
    auto [value, reader] = get("dongle-description");
    d.description = reader.unescape(value);
  }
  {
    auto [value, reader] = get("dongle-serial");
    d.serialNumber = reader.unescape(value);
  }
  {
    auto [value, reader] = get("dongle-max-power");
    d.maxPower = static_cast<std::uint16_t>(reader.number(value, 10, 500));
  }
  d.selfPowered = flag("dongle-self-powered");
  d.remoteWakeup = flag("dongle-remote-wakeup");
  {
    auto [value, reader] = get("dongle-user-area");
    d.userArea = reader.bytes(value);
    if (d.userArea.size() > 256) reader.fail("user area longer than the EEPROM");
  }
  {
    auto [value, reader] = get("dongle-opaque");
    d.opaque = reader.bytes(value);
  }
  for (const auto& [key, value, line] : chunks) {
    Reader reader(path, line);
    if (key == "flash") {
      reader.chunk(value, unit.flash);
    } else if (key == "eeprom") {
      reader.chunk(value, unit.eeprom);
    } else {
      reader.chunk(value, unit.dataflashData);
    }
  }
  return unit;
}

}  // namespace slotex::sim
