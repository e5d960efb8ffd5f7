/*
 * Converts an emulated unit to and from a line-based text file. unitText writes the magic line,
 * every scalar item and the memory chunks that are not all 0xFF. parseUnit first gathers every
 * line up to "end" into UnitLines, which bounds the sizes, rejects unknown or repeated keys and
 * keeps memory lines aside. It then builds the unit in a fixed order: the type's blank unit, the
 * parts and memory sizes, the settings, the dongle, and only then the memory chunks, so each chunk
 * is checked against the sizes of the parts the file names. Every parse error is a StateFileError
 * that names the file and line through Reader.
 */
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
// Flash and EEPROM are written in chunks of this many bytes; the dataflash is written one physical
// page per chunk instead.
constexpr std::size_t kChunk = 256;
// No unit file comes near these: the longest line is a dataflash page of 1056 bytes in hex,
// the largest unit (8 MB of dataflash, every byte used) about 17 MB. They bound what a
// damaged file or a device name given by mistake (/dev/zero) can make us read.
constexpr std::size_t kMaxLineBytes = 8192;
constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;

// At most a short, printable excerpt of text from the file for a message.
std::string excerpt(const std::string& text) {
  constexpr std::size_t kLength = 24;
  std::string out;
  // Takes at most kLength bytes and turns each byte outside printable ASCII into \xHH, so a binary
  // file cannot put control characters into a message; a longer text ends in "...", e.g. 30 zero
  // bytes give 24 \x00 groups and then "...".
  for (std::size_t i = 0; i < text.size() && i < kLength; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) {
      out += "\\x" + hexNumber(c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > kLength) out += "...";
  return out;
}

// The inverse of Reader::unescape: a backslash is doubled, and control characters and DEL become
// \xHH, so a value never holds a line break; bytes 0x80 and up pass through unchanged, e.g. a tab
// becomes \x09.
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
    // Skipping an all-0xFF chunk loses nothing, because the loader starts every memory erased; the
    // last chunk may be shorter, e.g. 1000 bytes in 256-byte chunks end with 232 bytes at 0x300.
    if (std::all_of(data, data + n, [](std::uint8_t b) { return b == 0xFF; })) continue;
    out << key << ' ' << hexNumber(static_cast<std::uint32_t>(at), addressWidth) << ' '
        << hexBytes(data, n) << '\n';
  }
}

// Parses one field's text and reports any failure at a fixed file line; it holds a reference to
// the path, so it must not outlive the path it was made with.
class Reader {
 public:
  Reader(const std::filesystem::path& path, int line) : path_(path), line_(line) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw StateFileError(path_.string() + ": line " + std::to_string(line_) + ": " + what);
  }

  std::uint32_t number(const std::string& text, int base, std::uint32_t max) const {
    // Only bare digits of the base are accepted, with no sign or prefix; at most eight digits keep
    // the sum inside 32 bits even in hex, and the range check follows. E.g. "1F" in base 16 gives
    // 31, while in base 10 it fails on the F.
    if (text.empty() || text.size() > 8) fail("bad number \"" + excerpt(text) + "\"");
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
        fail("bad number \"" + excerpt(text) + "\"");
      }
      value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    if (value > max) fail("value " + excerpt(text) + " out of range");
    return value;
  }

  std::vector<std::uint8_t> bytes(const std::string& text) const {
    // Empty text gives an empty vector, which lets dongle-opaque be empty; each pair of digits
    // becomes one byte, so "0C94" gives 0x0C, 0x94.
    if (text.size() % 2 != 0) fail("odd number of hex digits");
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<std::uint8_t>(number(text.substr(i * 2, 2), 16, 0xFF));
    return out;
  }

  std::string unescape(const std::string& text) const {
    std::string out;
    // Only two escapes are accepted, a doubled backslash and \x with two hex digits in either
    // case; a lone trailing backslash or any other character after one fails.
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

  // Address and data are split at the first space, and the end check is done in size_t so that a
  // large address cannot wrap. Chunks need not be aligned, and where two overlap the later line in
  // the file wins.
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

// The scalar items a unit file must give, once each.
constexpr const char* kItemKeys[] = {"type",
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

bool isMemoryKey(const std::string& key) {
  return key == "flash" || key == "eeprom" || key == "dataflash";
}

// A memory line, kept until the parts and so the memory sizes are known.
struct MemoryChunk {
  std::string key;
  std::string value;
  int line;
};

// The lines of a unit file between the first and "end", each with its line number: the
// scalar items by key, the memory chunks in file order.
class UnitLines {
 public:
  UnitLines(std::istream& file, const std::filesystem::path& path) : path_(path) {
    // The first line must equal the magic text exactly, with a trailing '\r' already stripped;
    // nothing after "end" is read, and a file without "end" is rejected rather than loaded in
    // part.
    if (!next(file) || line_ != kMagic)
      throw StateFileError(path.string() + ": not an emulated unit file");
    bool ended = false;
    while (next(file)) {
      if (line_ == "end") {
        ended = true;
        break;
      }
      take();
    }
    if (!ended) throw StateFileError(path.string() + ": file is cut short (no \"end\" line)");
  }

  // The item's text and a reader that reports errors at its line.
  std::pair<std::string, Reader> get(const char* key) const {
    auto it = items_.find(key);
    if (it == items_.end()) throw StateFileError(path_.string() + ": \"" + key + "\" is missing");
    return {it->second.first, Reader(path_, it->second.second)};
  }
  std::uint32_t number(const char* key, int base, std::uint32_t max) const {
    auto [value, reader] = get(key);
    return reader.number(value, base, max);
  }
  bool flag(const char* key) const { return number(key, 10, 1) == 1; }
  std::string text(const char* key) const {
    auto [value, reader] = get(key);
    return reader.unescape(value);
  }
  std::vector<std::uint8_t> bytes(const char* key) const {
    auto [value, reader] = get(key);
    return reader.bytes(value);
  }

  const std::vector<MemoryChunk>& chunks() const { return chunks_; }

 private:
  bool next(std::istream& file) {
    // Leaves room for kMaxLineBytes characters, a trailing '\r' and the terminating null, since
    // getline stores at most size - 1 characters.
    buffer_.resize(kMaxLineBytes + 2);
    file.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const auto n = static_cast<std::size_t>(file.gcount());
    // gcount also counts the newline that was extracted, so zero means the stream is exhausted,
    // while an empty line still gives 1.
    if (n == 0) return false;
    ++number_;
    // Stopped with the buffer full rather than at a line end or the end of the file.
    if (file.fail() && !file.eof())
      Reader(path_, number_)
          .fail("line longer than " + std::to_string(kMaxLineBytes) +
                " bytes; not an emulated unit file");
    read_ += n;
    if (read_ > kMaxFileBytes)
      Reader(path_, number_)
          .fail("more than " + std::to_string(kMaxFileBytes) + " bytes; not an emulated unit file");
    // The newline is extracted but not stored, so it is taken off the count, except on a last line
    // that reaches the end of the file without one.
    line_.assign(buffer_.data(), file.eof() ? n : n - 1);
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    return true;
  }

  // Splits at the first space, so a text value keeps its inner spaces. An empty line gives an
  // empty key and fails as an unknown item. Memory keys may repeat, but every other key may appear
  // only once.
  void take() {
    const Reader reader(path_, number_);
    const auto space = line_.find(' ');
    const std::string key = line_.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line_.substr(space + 1);
    if (isMemoryKey(key)) {
      chunks_.push_back({key, value, number_});
      return;
    }
    if (std::find(std::begin(kItemKeys), std::end(kItemKeys), key) == std::end(kItemKeys))
      reader.fail("unknown item \"" + excerpt(key) + "\"");
    if (items_.count(key)) reader.fail("\"" + key + "\" given twice");
    items_[key] = {value, number_};
  }

  const std::filesystem::path& path_;
  std::string buffer_;
  std::string line_;
  int number_ = 0;
  std::size_t read_ = 0;
  std::map<std::string, std::pair<std::string, int>> items_;
  std::vector<MemoryChunk> chunks_;
};

// The AVR controller and the dataflash part, and memories of their sizes, all erased.
void readParts(const UnitLines& lines, UnitState& unit) {
  {
    // The signature is six hex digits for three bytes, e.g. 1E9404.
    auto [value, reader] = lines.get("controller");
    const auto sig = reader.bytes(value);
    if (sig.size() != 3) reader.fail("signature must be three bytes");
    unit.controller = findController({sig[0], sig[1], sig[2]});
    if (!unit.controller) reader.fail("unknown controller " + value);
  }
  {
    auto [value, reader] = lines.get("dataflash-id");
    // Needs exactly two hex bytes with one space between them, e.g. "1F 27"; they are joined to
    // four digits before parsing.
    if (value.size() != 5 || value[2] != ' ') reader.fail("dataflash ID expected as two bytes");
    const auto id = reader.bytes(value.substr(0, 2) + value.substr(3));
    unit.dataflash = findDataflash(id[0], id[1]);
    if (!unit.dataflash) reader.fail("unknown dataflash " + value);
  }
  // The memories are sized from the parts the file names, which may differ from the type's model,
  // and are left erased; readMemories later bounds every chunk by these sizes.
  unit.flash.assign(unit.controller->flashBytes, 0xFF);
  unit.eeprom.assign(unit.controller->eepromBytes, 0xFF);
  unit.dataflashData.assign(std::size_t{unit.dataflash->pages} * unit.dataflash->standardPageBytes,
                            0xFF);
}

// Page size setting, firmware revision, fuses and lock bits.
void readSettings(const UnitLines& lines, UnitState& unit) {
  unit.binaryPages = lines.flag("binary-pages");
  unit.binaryPagesPending = lines.flag("binary-pages-pending");
  unit.roverRevision = static_cast<std::uint8_t>(lines.number("rover-revision", 10, 255));
  {
    auto [value, reader] = lines.get("fuses");
    // Only the form "LL HH EE" is taken. Any other length is passed on as "x", whose odd digit
    // count fails at this item's line, so the three bytes read below are always there.
    const auto fuses = reader.bytes(
        value.size() == 8 ? value.substr(0, 2) + value.substr(3, 2) + value.substr(6, 2) : "x");
    unit.lowFuse = fuses[0];
    unit.highFuse = fuses[1];
    unit.extendedFuse = fuses[2];
  }
  unit.lockBits = static_cast<std::uint8_t>(lines.number("lock", 16, 0xFF));
}

// The dongle's EEPROM contents.
void readDongle(const UnitLines& lines, DongleEeprom& d) {
  d.vendorId = static_cast<std::uint16_t>(lines.number("dongle-vid", 16, 0xFFFF));
  d.productId = static_cast<std::uint16_t>(lines.number("dongle-pid", 16, 0xFFFF));
  d.manufacturer = lines.text("dongle-manufacturer");
  d.manufacturerId = lines.text("dongle-manufacturer-id");
  d.description = lines.text("dongle-description");
  d.serialNumber = lines.text("dongle-serial");
  d.maxPower = static_cast<std::uint16_t>(lines.number("dongle-max-power", 10, 500));
  d.selfPowered = lines.flag("dongle-self-powered");
  d.remoteWakeup = lines.flag("dongle-remote-wakeup");
  {
    auto [value, reader] = lines.get("dongle-user-area");
    d.userArea = reader.bytes(value);
    if (d.userArea.size() > 256) reader.fail("user area longer than the EEPROM");
  }
  d.opaque = lines.bytes("dongle-opaque");
}

void readMemories(const UnitLines& lines, const std::filesystem::path& path, UnitState& unit) {
  // Runs after readParts, so each chunk meets the memories' final sizes. Any key that is neither
  // flash nor eeprom here is dataflash, since UnitLines keeps only the three memory keys as
  // chunks.
  for (const auto& [key, value, line] : lines.chunks()) {
    Reader reader(path, line);
    if (key == "flash") {
      reader.chunk(value, unit.flash);
    } else if (key == "eeprom") {
      reader.chunk(value, unit.eeprom);
    } else {
      reader.chunk(value, unit.dataflashData);
    }
  }
}

}  // namespace

// Expects controller and dataflash to be set, since both are dereferenced. Every key of kItemKeys
// is written once, so parseUnit accepts the output; dataflash chunks are whole physical pages,
// including any bytes beyond the binary page size.
std::string unitText(const UnitState& unit) {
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
  return out.str();
}

UnitState loadUnit(const std::filesystem::path& path) {
  // Opened in binary mode; UnitLines strips a trailing '\r' itself, so a file with CRLF line ends
  // reads the same.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw StateFileError("cannot open " + path.string());
  return parseUnit(file, path);
}

UnitState parseUnit(std::istream& text, const std::filesystem::path& name) {
  const UnitLines lines(text, name);

  // The type is decimal and must name a known programmer model. blankUnit without a firmware
  // version starts from the factory state, and every field the file holds is overwritten below.
  const int type = static_cast<int>(lines.number("type", 10, kProgrammerTypes - 1));
  UnitState unit = blankUnit(type, std::nullopt);
  readParts(lines, unit);
  readSettings(lines, unit);
  readDongle(lines, unit.dongle);
  readMemories(lines, name, unit);
  return unit;
}

}  // namespace slotex::sim
