/*
 * Cross-checks device database sections against two outside sources and reports each mismatch as a
 * Problem naming the device, the key and a message. readDeviceFacts parses the reference CSV into
 * the FactsTable that sharedIds and checkAgainstFacts read, and parseGpasmProcessors parses
 * gpasm's listing into the map that checkAgainstGputils reads. For configuration bits,
 * checkAgainstGputils turns a section's mask and default bytes into Units, one per PIC12/16 word
 * or PIC18 byte, and compareUnits diffs each against gputils. Numeric keys go through number(), so
 * an absent or unreadable value becomes a mismatch rather than an exception.
 */
#include "data/reference_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

namespace slotex::data {
namespace {

// Splits on every comma with no quoting, so a cell can never contain a comma.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  // getline yields nothing after a final separator, so "a,b," would give two cells without this;
  // the extra empty cell makes it three, matching a header with three columns.
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Zero-pads to `digits` upper-case hex digits, for example hex(0x80, 2) gives "80" and hex(0x1000,
// 4) gives "1000".
std::string hex(unsigned value, int digits) {
  char out[16];
  std::snprintf(out, sizeof out, "%0*X", digits, value);
  return out;
}

// An absent key reads as the empty string, the same as a key present with no value.
std::string key(const DeviceEntry& d, const std::string& name) {
  auto it = d.keys.find(name);
  return it == d.keys.end() ? std::string() : it->second;
}

// An absent or empty key gives 0 and text that stol rejects gives -1; the fact counts compared
// against this are never negative, so -1 always mismatches and the key's text goes into the
// message.
long number(const DeviceEntry& d, const std::string& name) {
  const std::string text = key(d, name);
  try {
    return text.empty() ? 0 : std::stol(text);
  } catch (const std::exception&) {
    return -1;  // the family rules report the text itself
  }
}

// Matches "FJ" anywhere in the name, but only within the PIC24 family.
bool isPic24fj(const DeviceEntry& d) {
  return d.family == Family::Pic24 && d.name.find("FJ") != std::string::npos;
}

// These Type values mark PIC18 sections whose mask bytes use 1 for an unimplemented bit, so
// pic18Units inverts them.
bool isOrMaskPic18(const DeviceEntry& d) {
  const std::string type = key(d, "Type");
  return type == "K40" || type == "Q10" || type == "Q43" || type == "Q71";
}

// Prepared-image bytes per unit of the facts' flash count.
long flashBytesPerUnit(Family family) {
  // For example, a PIC18 row with flash 2048 must match FlashSize 4096, and a PIC24 row with 2048
  // must match 6144.
  return family == Family::Pic24 || family == Family::DsPic30 ? 3 : 2;
}

}  // namespace

// The header is the first line that is neither empty nor starts with '#'; columns are then found
// by name, so their order in the file does not matter.
FactsTable readDeviceFacts(const std::string& csvText, std::vector<Problem>& problems) {
  FactsTable facts;
  std::istringstream in(csvText);
  std::string line;
  std::vector<std::string> columns;
  // A column missing from the header reads as empty, which stol and stod reject, so every row is
  // then reported as unreadable.
  auto column = [&](const std::vector<std::string>& cells, const std::string& name) {
    auto at = std::find(columns.begin(), columns.end(), name);
    return at == columns.end() ? std::string()
                               : cells[static_cast<std::size_t>(at - columns.begin())];
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto cells = splitCsv(line);
    if (columns.empty()) {
      columns = cells;
      continue;
    }
    const std::string name = cells.empty() ? std::string() : cells[0];
    // Checking the count before any lookup keeps `column` from indexing past the end of `cells`.
    if (cells.size() != columns.size()) {
      problems.push_back({name, "",
                          "facts row has " + std::to_string(cells.size()) + " cells, the header " +
                              std::to_string(columns.size())});
      continue;
    }
    try {
      DeviceFacts f;
      f.deviceId = column(cells, "device_id");
      const std::string bits = column(cells, "id_revision_bits");
      // A blank id_revision_bits keeps -1, which checkAgainstFacts treats as not 0, so no 14bitID
      // flag is expected.
      f.revisionBits = bits.empty() ? -1 : std::stoi(bits);
      f.flash = std::stol(column(cells, "flash"));
      f.eepromBytes = std::stol(column(cells, "eeprom_bytes"));
      f.configBytes = std::stol(column(cells, "config_bytes"));
      f.vddMax = std::stod(column(cells, "vdd_max"));
      // emplace keeps the first row for a name; a later row with the same name is reported and
      // dropped.
      if (!facts.emplace(name, f).second) problems.push_back({name, "", "facts row repeated"});
    } catch (const std::exception&) {
      problems.push_back({name, "", "facts row with a number that does not read"});
    }
  }
  // An input holding only comments or blank lines reaches here with no header and an empty table.
  if (columns.empty()) problems.push_back({"", "", "the facts file has no header"});
  return facts;
}

// Only names that familiesOf places in exactly one family and that have a device ID take part;
// they are grouped by family and ID, so equal IDs in different families are never paired.
SharedIds sharedIds(const FactsTable& facts) {
  std::map<std::pair<Family, std::string>, std::vector<std::string>> owners;
  for (const auto& [name, f] : facts) {
    const auto families = familiesOf(name);
    if (families.size() == 1 && !f.deviceId.empty())
      owners[{families.front(), f.deviceId}].push_back(name);
  }
  SharedIds shared;
  // Each ordered pair goes in, in both directions: three names sharing an ID give six pairs.
  for (const auto& [id, names] : owners) {
    for (const auto& a : names) {
      for (const auto& b : names) {
        if (a != b) shared.insert({a, b});
      }
    }
  }
  return shared;
}

// Every message is written to name both the database value and the reference value.
std::vector<Problem> checkAgainstFacts(const std::vector<DeviceEntry>& devices,
                                       const FactsTable& facts) {
  std::vector<Problem> problems;
  for (const auto& d : devices) {
    if (d.family == Family::Psd) continue;
    auto fail = [&](const std::string& k, const std::string& message) {
      problems.push_back({d.name, k, message});
    };
    auto it = facts.find(d.name);
    // A section without a facts row gets only this one problem; none of its keys are checked.
    if (it == facts.end()) {
      fail("", "not in the reference facts: no sourced ID and sizes for this name");
      continue;
    }
    const DeviceFacts& f = it->second;
    const std::string id = key(d, "DeviceID");
    // A plain text comparison, so "07e0" does not match "07E0"; an absent key reads as empty and
    // matches only a row with no device ID.
    if (id != f.deviceId) {
      fail("DeviceID", "'" + id + "', the reference gives '" + f.deviceId + "'");
    }
    const long flash = f.flash * flashBytesPerUnit(d.family);
    if (number(d, "FlashSize") != flash) {
      fail("FlashSize", key(d, "FlashSize") + ", the reference gives " + std::to_string(f.flash) +
                            " words = " + std::to_string(flash) + " bytes");
    }
    if (number(d, "EEPROMSIZE") != f.eepromBytes) {
      fail("EEPROMSIZE",
           key(d, "EEPROMSIZE") + ", the reference gives " + std::to_string(f.eepromBytes));
    }
    // PIC24FJ counts configuration words, every other family bytes.
    const long fuses = isPic24fj(d) ? f.configBytes / 2 : f.configBytes;
    // For a PIC24FJ part whose row gives 8 configuration bytes, FuseCount must be 4; the message
    // quotes the reference bytes, not the expected count.
    if (number(d, "FuseCount") != fuses) {
      fail("FuseCount", key(d, "FuseCount") + ", the reference gives " +
                            std::to_string(f.configBytes) + " configuration bytes");
    }
    // Any value other than "1", absent included, counts as not set.
    const bool lowVoltage = f.vddMax <= 3.6;
    if ((key(d, "is3Vonly") == "1") != lowVoltage) {
      fail("is3Vonly", lowVoltage ? "missing: the part's maximum supply is 3.6 V"
                                  : "set, but the part takes a 5 V supply");
    }
    // Baseline rows carry no device ID and are skipped; otherwise revisionBits 0 requires
    // 14bitID=1, and any other value, -1 included, requires it not to be "1".
    if (d.family == Family::Pic12F16F && !f.deviceId.empty() &&
        (key(d, "14bitID") == "1") != (f.revisionBits == 0)) {
      fail("14bitID", f.revisionBits == 0 ? "missing: the whole DEVID word is the device ID"
                                          : "set, but the DEVID word holds revision bits");
    }
  }
  return problems;
}

// Each "Names" line opens a new entry, and the lines that follow until the next one fill it in;
// anything before the first "Names" line is ignored.
std::map<std::string, GpProcessor> parseGpasmProcessors(const std::string& gpasmOutput) {
  std::map<std::string, GpProcessor> processors;
  GpProcessor* current = nullptr;
  std::istringstream in(gpasmOutput);
  std::string line;
  // Takes the text after the first ':'; in a line without one, find returns npos and npos + 1
  // wraps to 0, so the whole line is returned.
  auto value = [](const std::string& l) { return l.substr(l.find(':') + 1); };
  while (std::getline(in, line)) {
    if (line.rfind("Names", 0) == 0) {
      std::string names = value(line);
      std::string first = names.substr(0, names.find(','));
      first.erase(0, first.find_first_not_of(' '));
      // Keyed by the first listed name with leading spaces trimmed; a name seen twice reuses its
      // entry, so its config words accumulate.
      current = &processors[first];
    } else if (current == nullptr) {
      continue;
    } else if (line.rfind("Program Size", 0) == 0) {
      std::istringstream v(value(line));
      std::string unit;
      // sizeInWords is true only when the unit after the number is exactly "words".
      v >> current->programSize >> unit;
      current->sizeInWords = unit == "words";
    } else if (line.rfind("EEPROM Range", 0) == 0) {
      unsigned long from = 0, to = 0;
      // The range is inclusive: for example F00000 - F000FF gives 256 bytes; a reversed or
      // unparsed range leaves the size at 0.
      if (std::sscanf(value(line).c_str(), " %lx - %lx", &from, &to) == 2 && to >= from)
        current->eepromBytes = static_cast<long>(to - from + 1);
    } else if (line.find("Config Word") != std::string::npos) {
      unsigned long address = 0;
      unsigned mask = 0, defaults = 0;
      // A line mentioning "Config Word" but not in this exact shape is skipped without a problem.
      if (std::sscanf(line.c_str(), " Config Word : address = %lx, mask = %x, default = %x",
                      &address, &mask, &defaults) == 3) {
        current->configWords.push_back({static_cast<long>(address), mask, defaults});
      }
    }
  }
  return processors;
}

namespace {

// The implemented bits and defaults of one configuration unit (a 12/14-bit word or a byte),
// as gputils lists them and as the section holds them, with the bits the database may add.
struct Unit {
  // Names the unit in messages, counting PIC12/16 words from 1 and PIC18 bytes from 0.
  std::string what;  // "word 2", "byte 6"
  // gp* come from gputils; mask and defaults come from the section, mask already in the form where
  // 1 marks an implemented bit; mayAdd holds bits the database may implement beyond gputils.
  unsigned gpMask, gpDefaults, mask, defaults, mayAdd;
  // Hex width used in messages: 4 for 14-bit words, 2 for bytes.
  int digits = 2;
};

// Each unit can yield up to three problems, two under "Fuses" and one under "FDefs".
void compareUnits(const DeviceEntry& d, const std::vector<Unit>& units,
                  std::vector<Problem>& problems) {
  for (const auto& u : units) {
    // For example, gpMask 0x3FFF with mask 0x2FFF gives missing 0x1000, reported as "1000".
    const unsigned extra = u.mask & ~u.gpMask & ~u.mayAdd;
    const unsigned missing = u.gpMask & ~u.mask;
    if (extra != 0)
      problems.push_back(
          {d.name, "Fuses",
           u.what + ": bits " + hex(extra, u.digits) + " implemented here, not in gputils"});
    if (missing != 0)
      problems.push_back(
          {d.name, "Fuses",
           u.what + ": gputils implements bits " + hex(missing, u.digits) + ", missing here"});
    // Defaults are compared only on bits both sides implement, so a bit already reported as extra
    // or missing never also fails here.
    const unsigned common = u.gpMask & u.mask;
    if ((u.defaults & common) != (u.gpDefaults & common)) {
      problems.push_back({d.name, "FDefs",
                          u.what + ": default " + hex(u.defaults & common, u.digits) +
                              ", gputils " + hex(u.gpDefaults & common, u.digits)});
    }
  }
}

// gputils 1.4.0 gives these parts half or a quarter of their program memory; every other
// source, and gputils' later tables, the size the database holds.
bool gputilsSizeIsWrong(const std::string& name) {
  static const std::set<std::string> kWrong = {"PIC16F1786", "PIC16LF1786", "PIC16F1787",
                                               "PIC16LF1787"};
  return kWrong.count(name) != 0;
}

// Linear search for the first gputils entry at this address; `absent` is returned when none
// matches.
unsigned gpWord(const GpProcessor& p, long address, bool defaults, unsigned absent) {
  for (const auto& w : p.configWords) {
    if (w.address == address) return defaults ? w.defaults : w.mask;
  }
  return absent;
}

// Database bytes are paired little-endian into words at consecutive addresses from gputils' first
// config word; an odd trailing byte is ignored, and a processor with no config words gives no
// units.
std::vector<Unit> pic16Units(const DeviceEntry& d, const GpProcessor& p,
                             const std::vector<std::uint8_t>& mask,
                             const std::vector<std::uint8_t>& defaults) {
  std::vector<Unit> units;
  if (p.configWords.empty()) return units;
  const long base = p.configWords.front().address;
  // 0xFFF is used only as the first-word address to tell 12-bit baseline parts from 14-bit ones.
  const unsigned wordBits = base == 0xFFF ? 0x0FFF : 0x3FFF;  // baseline: 12-bit word
  const bool bandGap = d.name == "PIC12F629" || d.name == "PIC12F675" || d.name == "PIC16F630" ||
                       d.name == "PIC16F676";
  // Each word compares the low byte mask[i] plus mask[i + 1] shifted up eight bits; a word gputils
  // lacks gets mask 0 and defaults 0xFFFF, cut to the word width.
  for (std::size_t i = 0; i + 1 < mask.size() && i + 1 < defaults.size(); i += 2) {
    const auto word = static_cast<long>(i / 2);
    Unit u{"word " + std::to_string(word + 1), gpWord(p, base + word, false, 0) & wordBits,
           gpWord(p, base + word, true, 0xFFFF) & wordBits,
           // The loader ORs: a 1 in the database marks a bit the part does not implement.
           ~static_cast<unsigned>(mask[i] | mask[i + 1] << 8) & wordBits,
           static_cast<unsigned>(defaults[i] | defaults[i + 1] << 8) & wordBits, 0, 4};
    if (word == 0 && bandGap) u.mayAdd = 0x3000;                   // factory band-gap calibration
    if (word == 1 && key(d, "Column") == "12") u.mayAdd = 0x1000;  // CONFIG2 DEBUG
    units.push_back(u);
  }
  return units;
}

// One unit per byte at 0x300000 onward; a byte gputils lacks has mask and defaults 0, so any bit
// the section implements there is reported as extra.
std::vector<Unit> pic18Units(const DeviceEntry& d, const GpProcessor& p,
                             const std::vector<std::uint8_t>& mask,
                             const std::vector<std::uint8_t>& defaults) {
  std::vector<Unit> units;
  const bool orMask = isOrMaskPic18(d);
  for (std::size_t i = 0; i < mask.size() && i < defaults.size(); ++i) {
    const long address = 0x300000 + static_cast<long>(i);
    units.push_back({"byte " + std::to_string(i), gpWord(p, address, false, 0),
                     gpWord(p, address, true, 0), orMask ? (~mask[i] & 0xFFu) : mask[i],
                     defaults[i], !orMask && i == 6 ? 0x80u : 0u});  // CONFIG4L DEBUG
  }
  return units;
}

// PIC18J configuration bytes sit at the top of program memory, so addresses count back from
// FlashSize: with FlashSize 65536 and 8 bytes, byte 0 is at 0xFFF8.
std::vector<Unit> pic18jUnits(const DeviceEntry& d, const GpProcessor& p,
                              const std::vector<std::uint8_t>& mask,
                              const std::vector<std::uint8_t>& defaults) {
  std::vector<Unit> units;
  const long base = number(d, "FlashSize") - static_cast<long>(mask.size());
  for (std::size_t i = 0; i < mask.size() && i < defaults.size(); ++i) {
    const long address = base + static_cast<long>(i);
    // The database also keeps the upper nibble of every high byte, which reads 1111, and
    // clears CONFIG1H bit 3, which the preparation programs 0.
    unsigned gpMask = gpWord(p, address, false, 0) | (i % 2 == 1 ? 0xF0u : 0u);
    // The high nibble added above and this cleared bit change only gputils' side, so the database
    // may keep them without an extra or missing report.
    if (i == 1) gpMask &= ~0x08u;
    units.push_back({"byte " + std::to_string(i), gpMask, gpWord(p, address, true, 0xFF), mask[i],
                     defaults[i], i == 0 ? 0x80u : 0u});  // CONFIG1L DEBUG
  }
  return units;
}

}  // namespace

// FlashSize and EEPROM size are checked first, so they are still reported when the configuration
// text cannot be read.
GputilsResult checkAgainstGputils(const std::vector<DeviceEntry>& devices,
                                  const std::map<std::string, GpProcessor>& processors) {
  GputilsResult result;
  for (const auto& d : devices) {
    const bool pic16 = d.family == Family::Pic12F16F;
    const bool pic18j = d.family == Family::Pic18J;
    // Only PIC12/16 and PIC18, PIC18J and PIC18K sections are compared; other families are neither
    // counted nor listed as unknown.
    if (!pic16 && !pic18j && d.family != Family::Pic18F && d.family != Family::Pic18K) continue;
    // gpasm keys are lower case, so "PIC16F877A" is looked up as "pic16f877a".
    auto it = processors.find(lowered(d.name));
    if (it == processors.end()) {
      result.unknown.push_back(d.name);
      continue;
    }
    ++result.compared;
    const GpProcessor& p = it->second;
    auto fail = [&](const std::string& k, const std::string& message) {
      result.problems.push_back({d.name, k, message});
    };

    // Word sizes double into bytes: a PIC16 listing of 8192 words becomes 16384.
    long flash = p.sizeInWords ? 2 * p.programSize : p.programSize;
    if (pic18j) flash += 8;  // gputils stops below the configuration bytes
    if (number(d, "FlashSize") != flash && !gputilsSizeIsWrong(d.name)) {
      fail("FlashSize", key(d, "FlashSize") + ", gputils gives " + std::to_string(flash));
    }
    if (number(d, "EEPROMSIZE") != p.eepromBytes) {
      fail("EEPROMSIZE", key(d, "EEPROMSIZE") + ", gputils gives " + std::to_string(p.eepromBytes));
    }
    const auto mask = configBytes(d, false);
    const auto defaults = configBytes(d, true);
    // Returning here skips only the bit comparison; size problems already recorded stay.
    if (!mask || !defaults) continue;  // the family rules report the text
    const auto units = pic16    ? pic16Units(d, p, *mask, *defaults)
                       : pic18j ? pic18jUnits(d, p, *mask, *defaults)
                                : pic18Units(d, p, *mask, *defaults);
    compareUnits(d, units, result.problems);
  }
  return result;
}

}  // namespace slotex::data
