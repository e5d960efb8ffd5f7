// Cross-checks of the device database against sources it was not written from.
//
// The family rules (device_rules.h) catch a section that contradicts itself; they cannot see a
// device ID of the wrong part or a mask bit that the chip does not have. These checks compare
// every section with the team's reference facts (device ID, sizes, configuration count,
// supply class) and every PIC12/16/18 section with gputils' processor tables (implemented
// configuration bits and their defaults), so that a wrong fact fails the build by name.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/device_rules.h"

namespace slotex::data {

// One row of tests/data/device_facts.csv, in the units the file gives.
struct DeviceFacts {
  std::string deviceId;   // empty: no device ID word (baseline parts)
  int revisionBits = -1;  // low DEVID bits holding the revision; 0: a separate REVID word
  long flash = 0;         // words (PIC12/16/18) or instructions (PIC24/dsPIC30)
  long eepromBytes = 0;
  long configBytes = 0;
  double vddMax = 0;
};

using FactsTable = std::map<std::string, DeviceFacts>;

// Reads the facts CSV: '#' lines are comments, the first other line names the columns. A
// malformed row is reported in `problems` and left out.
FactsTable readDeviceFacts(const std::string& csvText, std::vector<Problem>& problems);

// Pairs of device names that every source gives the same device ID, within one family list:
// the database may list both with that ID.
SharedIds sharedIds(const FactsTable& facts);

// Every PIC section (PSD excluded) must be a row of the facts, with the same device ID, sizes,
// configuration count, supply class and, for PIC12/16, the same kind of ID word.
std::vector<Problem> checkAgainstFacts(const std::vector<DeviceEntry>& devices,
                                       const FactsTable& facts);

// What `gpasm -s` prints about one processor.
struct GpConfigWord {
  long address = 0;
  unsigned mask = 0;
  unsigned defaults = 0;
};

struct GpProcessor {
  long programSize = 0;
  bool sizeInWords = false;  // PIC12/16 give words, PIC18 bytes
  long eepromBytes = 0;
  std::vector<GpConfigWord> configWords;
};

// Processor name (lower case, with the "pic" prefix, as gpasm's first name) -> properties.
std::map<std::string, GpProcessor> parseGpasmProcessors(const std::string& gpasmOutput);

struct GputilsResult {
  std::vector<Problem> problems;
  int compared = 0;                  // sections found in gputils' tables
  std::vector<std::string> unknown;  // PIC12/16/18 sections gputils does not know
};

// Compares each PIC12/16/18 section's code and EEPROM size, implemented configuration bits
// and their defaults with gputils. The database may add only the debugger-enable bit (which
// must survive an AND mask) and the factory band-gap bits of the PIC12F629/675 and
// PIC16F630/676, which the programmer must keep.
GputilsResult checkAgainstGputils(const std::vector<DeviceEntry>& devices,
                                  const std::map<std::string, GpProcessor>& processors);

}  // namespace slotex::data
