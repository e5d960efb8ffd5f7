// Consistency rules for the device database (data/DEVICES.INI).
//
// The loader trusts DEVICES.INI completely: a mask one pair short, a default that sets a bit
// the mask clears or a flash size that does not fit the family's layout programs a customer's
// chip wrongly without any message. These rules turn such typos into a failing build.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace slotex::data {

// The family lists of the family selector, decided by the section name as the loader does.
enum class Family { Pic18F, Pic12F16F, Pic18J, Pic18K, Pic24, DsPic30, Psd };

std::string_view familyName(Family family);

// Every family whose name filter accepts the section name (exactly one for a good name).
std::vector<Family> familiesOf(std::string_view sectionName);

// One broken rule: the section (empty for file-level faults), the key (empty when the fault
// is not tied to one key) and what is wrong.
struct Problem {
  std::string section;
  std::string key;
  std::string message;
};

std::string describe(const Problem& problem);

// What the database holds, in file order, for the coverage checks.
struct DeviceEntry {
  std::string name;
  Family family = Family::Pic18F;
  std::map<std::string, std::string> keys;  // canonical key name -> value text
};

struct CheckResult {
  std::vector<Problem> problems;
  std::vector<DeviceEntry> devices;
};

// Pairs of section names that may carry the same device ID within a family list: parts that
// every source gives one ID (a die sold under two names). Both orders are listed.
using SharedIds = std::set<std::pair<std::string, std::string>>;

// Checks the text of a device database against every rule and returns the devices it holds.
// Two sections of a family with one device ID are a fault unless `shared` holds the pair.
CheckResult checkDeviceDatabase(const std::string& iniText, const SharedIds& shared = {});

// Upper-case hex pairs as bytes; nullopt for anything else.
std::optional<std::vector<std::uint8_t>> hexPairs(std::string_view text);

// The section's configuration mask (Fuses + Lockbits) or defaults (FDefs + LDefault) as bytes;
// nullopt when a part is not hex pairs.
std::optional<std::vector<std::uint8_t>> configBytes(const DeviceEntry& device, bool defaults);

}  // namespace slotex::data
