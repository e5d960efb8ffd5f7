/*
 * Checks the text of a device-database INI and reports each fault as a Problem tagged with its
 * section and key. A raw line scan runs first and finds repeated or unclosed sections and stray
 * lines, which the INI library would hide. The text is then parsed and each section is visited in
 * file order. The family comes from the section name, known keys are gathered into a DeviceEntry,
 * and SectionChecker runs the checks for that family. Device IDs are tracked per family so that a
 * reused ID is reported unless the pair is listed in shared. hexPairs and configBytes apply the
 * same hex-pair rules outside the checker.
 */
#include "data/device_rules.h"

// The database is plain ASCII: no character conversion is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <sstream>

namespace slotex::data {
namespace {

// Key spellings of the database. The loader compares key names without regard to case, but a
// key written in another case is almost always a typo of another kind too, so the database
// keeps exactly these spellings.
constexpr std::array kKnownKeys = {
    "Fuses",     "Lockbits",  "FDefs",       "LDefault", "DeviceID", "EEPROMSIZE",
    "FlashSize", "BlockSize", "BufferSize",  "EraseCMD", "Type",     "EraseBlocks",
    "Column",    "ProgTime",  "EraseTime",   "noLVP",    "DAset",    "FuseCount",
    "is3Vonly",  "RowSize",   "ProgTime16F", "14bitID"};

// The size of the preparation images the families are split into.
constexpr long kPic18UserIdBase = 0x200000;    // PIC18 code ends below the user ID area
constexpr long kClassicConfigBase = 0x4000;    // PIC12/16 configuration at word 0x2000
constexpr long kEnhancedConfigBase = 0x10000;  // PIC12/16 enhanced configuration at 0x8000
// This is the upper bound of FlashSize for Family::Pic18J.
constexpr long kPic18JImage = 0x20000;
constexpr long kPic24SourceImage = 360000;    // PIC24FJ and dsPIC30 source image, 4 bytes/word
constexpr long kPic24FSourceImage = 0x10000;  // PIC24F (KA) source image
// The lower and upper bounds of FlashSize in checkPsd.
constexpr long kPsdUsedImage = 0x48000 + 13950 + 258;
constexpr long kPsdImage = 0x55000;
// The upper bound of FuseCount for the Pic18F and Pic18K families.
constexpr int kPic18ConfigBuffer = 30;
constexpr std::size_t kHeaderNameLength = 15;  // the slot header keeps 15 name characters

// Lower-case hex digits are rejected, so the database must spell hex in upper case.
bool isUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Empty text passes, because all_of is true over no characters.
bool isUpperHexText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), isUpperHex);
}

// At most 9 digits, so the value stays below 10^9 and fits a 32-bit long. Signs, spaces and empty
// text give nullopt, and "0042" gives 42.
std::optional<long> decimal(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stol(std::string(text));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Returns exactly four upper-case digits of the low 16 bits: 7 gives "0007", 0x12345 gives "2345".
std::string hex4(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return out;
}

bool isPowerOfTwo(long value) {
  // Zero and negative values are rejected before the bit test.
  return value > 0 && std::has_single_bit(static_cast<unsigned long>(value));
}

// Types whose configuration mask the loader ORs in (unimplemented bits forced to 1) rather
// than ANDs (unimplemented bits cleared).
bool isOrMaskType(std::string_view type) {
  return type == "K40" || type == "Q10" || type == "Q43" || type == "Q71";
}

// Holds references to one device and to a problem list, so it must not outlive either of them. run
// picks the checks for the device's family, and every fault is appended through fail under the
// device's name.
class SectionChecker {
 public:
  SectionChecker(DeviceEntry& device, std::vector<Problem>& problems)
      : device_(device), problems_(problems) {}

  void run() {
    switch (device_.family) {
      case Family::Pic12F16F:
        checkPic12F16F();
        break;
      case Family::Pic18F:
      case Family::Pic18K:
        checkPic18();
        break;
      case Family::Pic18J:
        checkPic18J();
        break;
      case Family::Pic24:
        checkPic24();
        break;
      case Family::DsPic30:
        checkDsPic30();
        break;
      case Family::Psd:
        checkPsd();
        break;
    }
  }

 private:
  void fail(std::string_view key, std::string message) {
    problems_.push_back({device_.name, std::string(key), std::move(message)});
  }

  bool has(std::string_view key) const { return device_.keys.count(std::string(key)) != 0; }

  // An absent key reads as empty text, so tests such as text("14bitID") != "1" treat a missing key
  // as not set.
  std::string text(std::string_view key) const {
    auto it = device_.keys.find(std::string(key));
    return it == device_.keys.end() ? std::string() : it->second;
  }

  // Limits which keys a family may carry: a key the family's loader path never reads is
  // either misplaced data or a section filed under the wrong name.
  void allowOnly(std::initializer_list<std::string_view> required,
                 std::initializer_list<std::string_view> optional) {
    // Each missing required key is reported once, and so is each present key found in neither
    // list.
    for (auto key : required) {
      if (!has(key))
        fail(key, "missing; required for family " + std::string(familyName(device_.family)));
    }
    for (const auto& [key, value] : device_.keys) {
      bool allowed = std::find(required.begin(), required.end(), key) != required.end() ||
                     std::find(optional.begin(), optional.end(), key) != optional.end();
      if (!allowed) fail(key, "not used by family " + std::string(familyName(device_.family)));
    }
  }

  // Returns nullopt if the key is missing, not decimal, or outside low..high. Only the last two
  // cases are reported. Callers skip the checks that depend on the value when it is nullopt.
  // Example: ProgTime "300" fails the range 1..255.
  std::optional<long> number(std::string_view key, long low, long high) {
    if (!has(key)) return std::nullopt;
    auto value = decimal(text(key));
    if (!value) {
      fail(key, "'" + text(key) + "' is not a decimal number");
      return std::nullopt;
    }
    if (*value < low || *value > high) {
      fail(key, std::to_string(*value) + " is outside " + std::to_string(low) + ".." +
                    std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  void flag(std::string_view key) {
    if (has(key) && text(key) != "0" && text(key) != "1")
      fail(key, "'" + text(key) + "' is not 0 or 1");
  }

  // A missing DeviceID is not reported here; each family decides whether it is required.
  void deviceId(std::size_t digits) {
    if (!has("DeviceID")) return;
    const std::string id = text("DeviceID");
    if (id.size() != digits || !isUpperHexText(id)) {
      fail("DeviceID", "'" + id + "' is not " + std::to_string(digits) + " upper-case hex digits");
    }
  }

  // Only 4-digit IDs give a value, so the 8-digit IDs of Family::Psd are never decoded.
  std::optional<unsigned> idValue() const {
    const std::string id = text("DeviceID");
    if (id.size() != 4 || !isUpperHexText(id)) return std::nullopt;
    return static_cast<unsigned>(std::stoul(id, nullptr, 16));
  }

  void eraseCommand() {
    if (has("EraseCMD") && (text("EraseCMD").size() != 4 || !isUpperHexText(text("EraseCMD")))) {
      fail("EraseCMD", "'" + text("EraseCMD") + "' is not 4 upper-case hex digits");
    }
  }

  void times() {
    number("ProgTime", 1, 255);
    number("EraseTime", 1, 255);
  }

  // Mask (Fuses + Lockbits) and defaults (FDefs + LDefault) as the loader joins them; both
  // must be hex pairs of exactly `bytes` bytes.
  struct Config {
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> defaults;
  };

  // Both joins always run, so faults in the mask and in the defaults are all reported in one pass.
  // A missing key reads as empty, and its hexPairs is an empty vector, so an absent Lockbits adds
  // no bytes. On success both vectors hold exactly `bytes` bytes.
  std::optional<Config> config(long bytes) {
    Config config;
    bool good = true;
    auto joined = [&](std::string_view first, std::string_view second,
                      std::vector<std::uint8_t>& out) {
      auto a = hexPairs(text(first));
      auto b = hexPairs(text(second));
      if (!a) {
        fail(first, "'" + text(first) + "' is not upper-case hex pairs");
        good = false;
      }
      if (!b) {
        fail(second, "'" + text(second) + "' is not upper-case hex pairs");
        good = false;
      }
      if (!a || !b) return;
      out = *a;
      out.insert(out.end(), b->begin(), b->end());
      if (static_cast<long>(out.size()) != bytes) {
        fail(first, std::string(first) + " + " + std::string(second) + " hold " +
                        std::to_string(out.size()) + " bytes, the family layout needs " +
                        std::to_string(bytes));
        good = false;
      }
    };
    joined("Fuses", "Lockbits", config.mask);
    joined("FDefs", "LDefault", config.defaults);
    if (!good) return std::nullopt;
    return config;
  }

  // AND families clear unimplemented bits, so a default with such a bit set would be written
  // and then fail its verify.
  void defaultsWithinMask(const Config& config) {
    // Indexing defaults by the mask's positions is in range because config returns only vectors of
    // equal length.
    for (std::size_t i = 0; i < config.mask.size(); ++i) {
      if ((config.defaults[i] & ~config.mask[i]) != 0) {
        fail("FDefs", "default byte " + std::to_string(i) + " sets bits outside mask byte " +
                          std::to_string(i));
      }
    }
  }

  // OR families force every bit of the mask to 1, so the defaults must hold those bits as 1.
  void defaultsCoverMask(const Config& config) {
    for (std::size_t i = 0; i < config.mask.size(); ++i) {
      if ((config.defaults[i] & config.mask[i]) != config.mask[i]) {
        fail("FDefs", "default byte " + std::to_string(i) + " clears a bit that the OR mask sets");
      }
    }
  }

  void checkPic12F16F() {
    // A part counts as baseline when its name contains "16F5".
    const bool baseline = contains(device_.name, "16F5");
    allowOnly({"FlashSize", "EEPROMSIZE", "Fuses", "FDefs", "FuseCount", "Column", "RowSize"},
              {"DeviceID", "14bitID", "noLVP", "is3Vonly", "ProgTime16F"});
    flag("14bitID");
    flag("noLVP");
    flag("is3Vonly");
    number("ProgTime16F", 1, 255);
    deviceId(4);
    const auto column = number("Column", 0, 20);
    // Column 12 or 15 marks an enhanced part, which raises the FlashSize limit to
    // kEnhancedConfigBase.
    const bool enhanced = column && (*column == 12 || *column == 15);
    const auto flash = number("FlashSize", 2, enhanced ? kEnhancedConfigBase : kClassicConfigBase);
    const auto eeprom = number("EEPROMSIZE", 0, 256);
    const auto rows = number("RowSize", 2, 128);
    const auto fuses = number("FuseCount", 2, 10);

    if (baseline) {
      if (has("DeviceID")) fail("DeviceID", "baseline parts have no device ID word");
      if (eeprom && *eeprom != 0) fail("EEPROMSIZE", "baseline parts have no data EEPROM");
    } else if (!has("DeviceID")) {
      fail("DeviceID", "missing; only baseline (16F5x) parts have no device ID");
    }
    // Parts with 14-bit IDs are exempt from the check that the revision bits are cleared.
    if (auto id = idValue(); id && text("14bitID") != "1" && (*id & 0x1F) != 0) {
      fail("DeviceID", "revision bits (low 5) must be masked off");
    }
    if (text("14bitID") == "1" && !enhanced)
      fail("14bitID", "only enhanced mid-range parts have 14-bit IDs");
    if (eeprom && *eeprom != 0 && !isPowerOfTwo(*eeprom)) fail("EEPROMSIZE", "not a power of two");
    if (rows && *rows % 2 != 0) fail("RowSize", "a row holds whole 14-bit words (2 bytes each)");
    if (flash && *flash % 2 != 0) fail("FlashSize", "not a whole number of 14-bit words");
    if (flash && rows && *flash % *rows != 0)
      fail("FlashSize", "not a whole number of rows of RowSize");
    if (fuses && *fuses % 2 != 0) fail("FuseCount", "configuration words are 2 bytes each");
    if (!fuses) return;
    auto cfg = config(*fuses);
    if (!cfg) return;
    // Baseline configuration words have 12 bits; the others have 14.
    const unsigned wordMask = baseline ? 0x0FFF : 0x3FFF;
    // Each word is built low byte first. Mask bytes FF 3F give 0x3FFF, which equals the 14-bit
    // wordMask and is reported as forcing every bit to 1.
    for (std::size_t i = 0; i + 1 < cfg->mask.size(); i += 2) {
      const unsigned mask = cfg->mask[i] | (cfg->mask[i + 1] << 8);
      const unsigned defaults = cfg->defaults[i] | (cfg->defaults[i + 1] << 8);
      const std::string word = "word " + std::to_string(i / 2 + 1);
      if ((mask & ~wordMask) != 0) fail("Fuses", word + " has bits above the configuration word");
      if ((defaults & ~wordMask) != 0)
        fail("FDefs", word + " has bits above the configuration word");
      if (mask == wordMask) fail("Fuses", word + " forces every bit to 1");
    }
    // This family is checked with the OR rule: the defaults must keep every bit of the mask set.
    defaultsCoverMask(*cfg);
  }

  void checkPic18() {
    const bool kFamily = device_.family == Family::Pic18K;
    allowOnly({"DeviceID", "Type", "FlashSize", "EEPROMSIZE", "Fuses", "FDefs", "FuseCount",
               "BlockSize", "BufferSize", "EraseCMD", "EraseBlocks", "ProgTime", "EraseTime"},
              {"Lockbits", "LDefault", "is3Vonly", "noLVP"});
    flag("is3Vonly");
    flag("noLVP");
    deviceId(4);
    eraseCommand();
    times();
    const std::string type = text("Type");
    static const std::set<std::string> kPic18FTypes = {"A",  "B", "B1",  "C",   "D",
                                                       "D1", "E", "Q10", "Q43", "Q71"};
    static const std::set<std::string> kPic18KTypes = {"B", "B1",  "C",   "D",  "D1",
                                                       "E", "K22", "K80", "K40"};
    const auto& types = kFamily ? kPic18KTypes : kPic18FTypes;
    if (has("Type") && types.count(type) == 0) {
      fail("Type",
           "'" + type + "' is not a type of family " + std::string(familyName(device_.family)));
    }
    // The Type decides between the OR-mask rules and the AND-mask rules for the rest of the
    // checks.
    const bool orMask = isOrMaskType(type);
    const auto flash = number("FlashSize", 1, kPic18UserIdBase);
    const auto eeprom = number("EEPROMSIZE", 0, 1024);
    const auto block = number("BlockSize", 1, 65535);
    const auto buffer = number("BufferSize", 1, 255);
    const auto blocks = number("EraseBlocks", 0, 255);
    const auto fuses = number("FuseCount", 1, kPic18ConfigBuffer);
    if (eeprom && *eeprom != 0 && !isPowerOfTwo(*eeprom)) fail("EEPROMSIZE", "not a power of two");
    if (block && !isPowerOfTwo(*block)) fail("BlockSize", "not a power of two");
    if (buffer && !isPowerOfTwo(*buffer)) fail("BufferSize", "not a power of two");
    if (flash && block && *flash % *block != 0)
      fail("FlashSize", "not a whole number of erase blocks");
    if (flash && buffer && *flash % *buffer != 0)
      fail("FlashSize", "not a whole number of write buffers");
    // OR-mask types are exempt from the revision-bit check.
    if (auto id = idValue(); id && !orMask && (*id & 0x0F) != 0) {
      fail("DeviceID", "revision bits (low 4) must be masked off");
    }
    if (!fuses) return;
    if (!orMask && *fuses != 14)
      fail("FuseCount", "4-bit-command PIC18 parts have 14 configuration bytes");
    auto cfg = config(*fuses);
    if (!cfg) return;
    if (orMask) {
      defaultsCoverMask(*cfg);
      // OR-mask types must use EraseCMD 1800 and return before the AND-only checks below.
      if (text("EraseCMD") != "1800") fail("EraseCMD", "8-bit-command PIC18 parts use 1800");
      return;
    }
    defaultsWithinMask(*cfg);
    if (cfg->mask.size() == 14) {
      // The debugger bit must survive the AND, or every programmed part starts in debug mode.
      if ((cfg->mask[6] & 0x80) == 0) fail("Fuses", "CONFIG4L bit 7 (DEBUG) missing from the mask");
      // The number of code blocks is the count of set bits in mask byte 8.
      const int codeBlocks = std::popcount(static_cast<unsigned>(cfg->mask[8]));
      if (blocks && *blocks != codeBlocks) {
        fail("EraseBlocks", "is " + std::to_string(*blocks) + " but CONFIG5L protects " +
                                std::to_string(codeBlocks) + " code blocks");
      }
      // Type A expects "8000". Other types expect "8F" followed by the low two hex digits of
      // 2^n-1. With 4 blocks: 15 gives hex4 "000F", which gives "8F0F"; 8 blocks give "8FFF".
      const std::string expected =
          type == "A" ? "8000" : "8F" + hex4((1u << codeBlocks) - 1).substr(2);
      if (has("EraseCMD") && text("EraseCMD") != expected) {
        fail("EraseCMD", "is " + text("EraseCMD") + ", type " + type + " with " +
                             std::to_string(codeBlocks) + " code blocks needs " + expected);
      }
    }
  }

  void checkPic18J() {
    allowOnly({"DeviceID", "FlashSize", "EEPROMSIZE", "Fuses", "FDefs", "FuseCount", "BlockSize",
               "BufferSize", "EraseCMD", "ProgTime", "EraseTime"},
              {"Type", "is3Vonly"});
    flag("is3Vonly");
    deviceId(4);
    eraseCommand();
    times();
    // Type is optional here. When it is absent, j94 is false and 8 configuration bytes are
    // expected.
    const bool j94 = text("Type") == "J94";
    if (has("Type") && text("Type") != "A" && !j94) fail("Type", "PIC18J parts are type A or J94");
    const auto flash = number("FlashSize", 1, kPic18JImage);
    // A range of 0..0 forces EEPROMSIZE to be zero.
    number("EEPROMSIZE", 0, 0);
    const auto block = number("BlockSize", 1, 65535);
    number("BufferSize", 1, 255);
    const auto fuses = number("FuseCount", 8, 16);
    if (flash && block && *flash % *block != 0)
      fail("FlashSize", "not a whole number of erase blocks");
    if (auto id = idValue(); id && (*id & 0x1F) != 0)
      fail("DeviceID", "revision bits (low 5) must be masked off");
    if (!fuses) return;
    if (*fuses != (j94 ? 16 : 8))
      fail("FuseCount", "the configuration words fill the last 8 (J94: 16) bytes");
    auto cfg = config(*fuses);
    if (!cfg) return;
    // Index 1 exists because config succeeded with at least 8 bytes, as FuseCount's lower bound
    // requires.
    if ((cfg->mask[1] & 0x08) != 0 || (cfg->defaults[1] & 0x08) != 0) {
      fail("Fuses", "CONFIG1H bit 3 must be 0 in mask and default");
    }
    // Odd positions are the high bytes of the little-endian 16-bit words.
    for (std::size_t i = 1; i < cfg->mask.size(); i += 2) {
      if ((cfg->mask[i] & 0xF0) != 0xF0) {
        fail("Fuses",
             "high byte " + std::to_string(i) + " must keep its upper nibble (reads 1111)");
      }
    }
  }

  void checkPic24() {
    allowOnly({"DeviceID", "Type", "FlashSize", "EEPROMSIZE", "Fuses", "FDefs", "FuseCount",
               "BlockSize", "BufferSize", "EraseCMD", "ProgTime", "EraseTime"},
              {"is3Vonly", "noLVP", "DAset"});
    flag("is3Vonly");
    flag("noLVP");
    flag("DAset");
    deviceId(4);
    eraseCommand();
    times();
    const std::string type = text("Type");
    // FJ parts are told apart from the others by "FJ" in the section name, and Type must agree
    // with the name.
    const bool fj = contains(device_.name, "FJ");
    if (fj && type != "24FJ" && type != "24FJ-GA4")
      fail("Type", "PIC24FJ names need type 24FJ or 24FJ-GA4");
    if (!fj && type != "24KA") fail("Type", "PIC24F names without FJ need type 24KA");
    const auto buffer = number("BufferSize", 1, 255);
    number("BlockSize", 1, 255);
    // Each 4-byte source word holds 3 flash bytes, so the limit is 360000/4*3 = 270000 for FJ
    // names and 0x10000/4*3 = 49152 otherwise.
    const auto flash =
        number("FlashSize", 3, fj ? kPic24SourceImage / 4 * 3 : kPic24FSourceImage / 4 * 3);
    const auto eeprom = number("EEPROMSIZE", 0, fj ? 0 : 2048);
    const auto fuses = number("FuseCount", 1, fj ? 8 : 20);
    if (flash && *flash % 3 != 0) fail("FlashSize", "not a whole number of 3-byte instructions");
    if (flash && buffer && *flash % (3 * *buffer) != 0)
      fail("FlashSize", "not a whole number of rows");
    if (eeprom && *eeprom % 2 != 0) fail("EEPROMSIZE", "not a whole number of 16-bit words");
    if (!fuses) return;
    // For FJ names the byte count is twice FuseCount, so FuseCount 4 needs 8 bytes of Fuses plus
    // Lockbits.
    auto cfg = config(fj ? 2 * *fuses : *fuses);
    if (!cfg) return;
    defaultsWithinMask(*cfg);
    if (fj) {
      // CW1 is the last word; its bit 11 is the debugger enable the loader asks about.
      if ((cfg->mask.back() & 0x08) == 0) fail("Fuses", "CW1 bit 11 (DEBUG) missing from the mask");
      if (flash && *flash < 3 * *fuses) fail("FlashSize", "smaller than the configuration words");
    } else {
      // The register checks below read bytes 1 and 7, so they run only when at least 8 bytes are
      // present.
      if (cfg->mask.size() < 8) return;
      if (cfg->mask[1] != 0) fail("Fuses", "the register at F80002 is not implemented (mask 00)");
      if ((cfg->mask[7] & 0x80) == 0) fail("Fuses", "FICD bit 7 (DEBUG) missing from the mask");
    }
  }

  void checkDsPic30() {
    allowOnly({"DeviceID", "Type", "FlashSize", "EEPROMSIZE", "Fuses", "FDefs", "FuseCount",
               "BlockSize", "BufferSize", "EraseCMD", "ProgTime", "EraseTime", "noLVP"},
              {"is3Vonly"});
    flag("is3Vonly");
    flag("noLVP");
    deviceId(4);
    eraseCommand();
    times();
    // Type and noLVP have fixed required values in this family; a missing key reads as empty and
    // is reported.
    if (text("Type") != "ds30") fail("Type", "dsPIC30 parts are type ds30");
    if (text("noLVP") != "1") fail("noLVP", "dsPIC30 parts have no low-voltage entry");
    const auto buffer = number("BufferSize", 1, 255);
    number("BlockSize", 1, 255);
    const auto flash = number("FlashSize", 3, kPic24SourceImage / 4 * 3);
    const auto eeprom = number("EEPROMSIZE", 0, 4096);
    const auto fuses = number("FuseCount", 2, 30);
    if (flash && *flash % 3 != 0) fail("FlashSize", "not a whole number of 3-byte instructions");
    if (flash && buffer && *flash % (3 * *buffer) != 0)
      fail("FlashSize", "not a whole number of rows");
    // Zero is allowed. Otherwise, with the 4096 upper bound, only 1024, 2048 and 4096 pass.
    if (eeprom && *eeprom != 0 && (!isPowerOfTwo(*eeprom) || *eeprom < 1024)) {
      fail("EEPROMSIZE", "dsPIC30 EEPROM is 1, 2 or 4 KB");
    }
    if (!fuses) return;
    if (*fuses % 2 != 0) fail("FuseCount", "configuration registers are 2 bytes each");
    auto cfg = config(*fuses);
    if (cfg) defaultsWithinMask(*cfg);
  }

  void checkPsd() {
    allowOnly({"DeviceID", "FlashSize", "EEPROMSIZE", "FuseCount"}, {"BlockSize", "BufferSize"});
    // This family alone uses 8-digit device IDs.
    deviceId(8);
    number("FlashSize", kPsdUsedImage, kPsdImage);
    number("EEPROMSIZE", 0, 0);
    number("FuseCount", 0, 0);
    number("BlockSize", 1, 65535);
    number("BufferSize", 1, 255);
  }

  DeviceEntry& device_;
  std::vector<Problem>& problems_;
};

std::string trim(std::string_view text) {
  // Only spaces, tabs and carriage returns are trimmed, and a line made only of these becomes
  // empty.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The INI library merges repeated sections silently, so the raw lines are read for the
// faults it hides: repeated sections and lines that are neither section, key nor comment.
void checkRawLines(const std::string& iniText, std::vector<Problem>& problems) {
  std::istringstream in(iniText);
  std::string line;
  std::map<std::string, int> firstLine;
  std::string section;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string t = trim(line);
    // Lines starting with ';' or '#' are comments and are skipped.
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[') {
      if (t.back() != ']') {
        problems.push_back({"", "", "line " + std::to_string(number) + ": unclosed section name"});
        // An unclosed section does not change the current section, so the keys after it are filed
        // under the previous one.
        continue;
      }
      section = t.substr(1, t.size() - 2);
      // Section names are compared without regard to case, and the first line where each one
      // appears is kept for the message.
      auto [it, added] = firstLine.emplace(lower(section), number);
      if (!added) {
        problems.push_back({section, "",
                            "repeated at line " + std::to_string(number) + " (first at line " +
                                std::to_string(it->second) + "); the loader would merge the two"});
      }
      continue;
    }
    if (t.find('=') == std::string::npos) {
      problems.push_back(
          {section, "", "line " + std::to_string(number) + " is not key=value: " + t});
    } else if (section.empty()) {
      // A key=value line before the first section is reported and belongs to no section.
      problems.push_back({"", "", "line " + std::to_string(number) + ": key outside any section"});
    }
  }
}

}  // namespace

// Empty text gives an empty vector, not nullopt. Odd length or a lower-case digit gives nullopt.
// "0A1B" gives {0x0A, 0x1B}.
std::optional<std::vector<std::uint8_t>> hexPairs(std::string_view text) {
  if (text.size() % 2 != 0 || !isUpperHexText(text)) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Joins Fuses and Lockbits, or FDefs and LDefault, the same way config does. An absent key adds
// nothing, an invalid value gives nullopt, and no length is checked.
std::optional<std::vector<std::uint8_t>> configBytes(const DeviceEntry& device, bool defaults) {
  auto part = [&](const char* key) -> std::optional<std::vector<std::uint8_t>> {
    auto it = device.keys.find(key);
    return it == device.keys.end() ? std::vector<std::uint8_t>{} : hexPairs(it->second);
  };
  auto first = part(defaults ? "FDefs" : "Fuses");
  auto second = part(defaults ? "LDefault" : "Lockbits");
  if (!first || !second) return std::nullopt;
  first->insert(first->end(), second->begin(), second->end());
  return first;
}

std::string_view familyName(Family family) {
  switch (family) {
    case Family::Pic18F:
      return "PIC18F";
    case Family::Pic12F16F:
      return "PIC12F-16F";
    case Family::Pic18J:
      return "PIC18J";
    case Family::Pic18K:
      return "PIC18K";
    case Family::Pic24:
      return "PIC24";
    case Family::DsPic30:
      return "dsPIC30";
    case Family::Psd:
      return "PSD";
  }
  // A Family value outside the switch gives "?".
  return "?";
}

// Matching is case-sensitive. A name can fall into several families, for example a PIC18 name
// containing both J and K gives Pic18J and Pic18K. It can also fall into none. The caller rejects
// both cases.
std::vector<Family> familiesOf(std::string_view name) {
  std::vector<Family> out;
  const bool pic18 = contains(name, "PIC18");
  if (pic18 && !contains(name, "J") && !contains(name, "K")) out.push_back(Family::Pic18F);
  if (contains(name, "PIC16") || contains(name, "PIC12")) out.push_back(Family::Pic12F16F);
  if (pic18 && contains(name, "J")) out.push_back(Family::Pic18J);
  if (pic18 && contains(name, "K")) out.push_back(Family::Pic18K);
  if (contains(name, "PIC24")) out.push_back(Family::Pic24);
  if (contains(name, "dsPIC30")) out.push_back(Family::DsPic30);
  if (contains(name, "PSD")) out.push_back(Family::Psd);
  return out;
}

std::string describe(const Problem& problem) {
  // Problems with no section, such as those from the raw line scan, are given the file name as a
  // prefix. Otherwise the result looks like "[name] Fuses: message".
  std::string out = problem.section.empty() ? "DEVICES.INI" : "[" + problem.section + "]";
  if (!problem.key.empty()) out += " " + problem.key;
  return out + ": " + problem.message;
}

CheckResult checkDeviceDatabase(const std::string& iniText, const SharedIds& shared) {
  CheckResult result;
  checkRawLines(iniText, result.problems);

  // With multiKey on, a repeated key keeps all of its values, so the check below can count them.
  CSimpleIniA ini(/*isUtf8=*/false, /*multiKey=*/true, /*multiLine=*/false);
  if (ini.LoadData(iniText) < 0) {
    result.problems.push_back({"", "", "the INI library cannot parse the file"});
    return result;
  }
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  // Sections are sorted into load order so that problems follow the order of the file.
  sections.sort(CSimpleIniA::Entry::LoadOrder());

  // The first section to claim each (family, ID) pair is recorded, so the same ID in two different
  // families is allowed.
  std::map<std::pair<Family, std::string>, std::string> idOwner;
  for (const auto& sectionEntry : sections) {
    const std::string name = sectionEntry.pItem;
    DeviceEntry device;
    device.name = name;
    std::vector<Problem> problems;

    const auto families = familiesOf(name);
    // A section with no family or with several families gets no checks and adds no DeviceEntry.
    if (families.size() != 1) {
      result.problems.push_back({name, "",
                                 families.empty() ? "the name matches no family list"
                                                  : "the name matches more than one family list"});
      continue;
    }
    device.family = families.front();
    if (name.size() > kHeaderNameLength) {
      // A slot stores the name cut to this length; a longer one could not be found again.
      problems.push_back({name, "",
                          "name longer than the " + std::to_string(kHeaderNameLength) +
                              " characters a slot header keeps"});
    }

    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(name.c_str(), keys);
    for (const auto& keyEntry : keys) {
      const std::string key = keyEntry.pItem;
      CSimpleIniA::TNamesDepend values;
      ini.GetAllValues(name.c_str(), key.c_str(), values);
      if (values.size() > 1) problems.push_back({name, key, "given more than once"});
      const bool known = std::find(kKnownKeys.begin(), kKnownKeys.end(), key) != kKnownKeys.end();
      if (!known) {
        problems.push_back({name, key, "unknown key (misspelt?)"});
        // Unknown keys are left out of device.keys, so allowOnly does not report them a second
        // time.
        continue;
      }
      device.keys[key] = trim(ini.GetValue(name.c_str(), key.c_str(), ""));
    }

    // The checker appends to this section's own list, which is merged into the result below.
    SectionChecker(device, problems).run();

    auto id = device.keys.find("DeviceID");
    // IDs made only of F are skipped by the duplicate check.
    if (id != device.keys.end() && id->second != "FFFF" && id->second != "FFFFFFFF") {
      auto [owner, added] = idOwner.emplace(std::make_pair(device.family, id->second), name);
      // shared is looked up only as the pair (first owner, this section), in that order.
      if (!added && shared.count({owner->second, name}) == 0) {
        problems.push_back(
            {name, "DeviceID",
             id->second + " is already the ID of " + owner->second + " in the same family"});
      }
    }
    result.problems.insert(result.problems.end(), problems.begin(), problems.end());
    // A device is added even when its section has problems.
    result.devices.push_back(std::move(device));
  }
  return result;
}

}  // namespace slotex::data
