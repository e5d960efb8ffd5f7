// Checks the shipped device database: every section against the family rules, and the
// coverage the loader promises (families, programming types, device count).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "data/device_rules.h"

namespace slotex::data {
namespace {

std::string readDatabase() {
  const std::string path = std::string(SLOTEX_DATA_SOURCE_DIR) + "/DEVICES.INI";
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const CheckResult& database() {
  static const CheckResult result = checkDeviceDatabase(readDatabase());
  return result;
}

std::string report(const std::vector<Problem>& problems) {
  std::string out;
  for (const auto& p : problems) out += describe(p) + "\n";
  return out;
}

int count(Family family, std::string_view key = {}, std::string_view value = {}) {
  const auto& devices = database().devices;
  return static_cast<int>(std::count_if(devices.begin(), devices.end(), [&](const DeviceEntry& d) {
    if (d.family != family) return false;
    if (key.empty()) return true;
    auto it = d.keys.find(std::string(key));
    return it != d.keys.end() && it->second == value;
  }));
}

TEST(DevicesDatabase, EverySectionFollowsItsFamilyRules) {
  const auto& result = database();
  ASSERT_FALSE(result.devices.empty()) << "DEVICES.INI holds no device";
  EXPECT_TRUE(result.problems.empty()) << result.problems.size() << " problem(s):\n"
                                       << report(result.problems);
}

TEST(DevicesDatabase, CoversEveryFamilyAndProgrammingType) {
  EXPECT_GE(database().devices.size(), 120u);

  struct Need {
    Family family;
    const char* key;
    const char* value;
    int atLeast;
  };
  const Need needs[] = {
      {Family::Pic18F, "Type", "A", 1},       {Family::Pic18F, "Type", "B", 1},
      {Family::Pic18F, "Type", "Q10", 1},     {Family::Pic18F, "Type", "Q43", 1},
      {Family::Pic18F, "Type", "Q71", 1},     {Family::Pic18K, "Type", "K22", 1},
      {Family::Pic18K, "Type", "K40", 1},     {Family::Pic18K, "Type", "K80", 1},
      {Family::Pic12F16F, "Column", "12", 1}, {Family::Pic12F16F, "Column", "15", 1},
      {Family::Pic24, "Type", "24FJ", 1},     {Family::Pic24, "Type", "24KA", 1},
      {Family::DsPic30, "Type", "ds30", 1},   {Family::Pic18J, nullptr, nullptr, 1},
      {Family::Psd, nullptr, nullptr, 2},
  };
  for (const auto& need : needs) {
    const int found = need.key ? count(need.family, need.key, need.value) : count(need.family);
    EXPECT_GE(found, need.atLeast) << familyName(need.family) << " "
                                   << (need.key ? std::string(need.key) + "=" + need.value : "");
  }

  // The loader falls back to this device when its list is empty.
  const auto& devices = database().devices;
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(),
                          [](const DeviceEntry& d) { return d.name == "PIC18F1220"; }));

  // Classic mid-range parts: any Column outside the enhanced ones.
  const int classic = count(Family::Pic12F16F) - count(Family::Pic12F16F, "Column", "12") -
                      count(Family::Pic12F16F, "Column", "13") -
                      count(Family::Pic12F16F, "Column", "15");
  EXPECT_GE(classic, 1);
}

TEST(DevicesDatabase, CoversPic24fjGa4Type) {
  if (count(Family::Pic24, "Type", "24FJ-GA4") == 0) {
    GTEST_SKIP() << "no PIC24FJ GA4-type device yet: none has sourced ID, sizes and masks";
  }
  SUCCEED();
}

// A small, valid section of each family: the rule tests below break one thing at a time.
constexpr const char* kGoodPic18 =
    "[PIC18F4520]\nDeviceID=1080\nType=B\nFlashSize=32768\nEEPROMSIZE=256\n"
    "Fuses=00CF1F1F0087C500\nLockbits=0FC00FE00F40\nFDefs=00071F1F00838500\n"
    "LDefault=0FC00FE00F40\nFuseCount=14\nBlockSize=64\nBufferSize=32\nEraseCMD=8F0F\n"
    "EraseBlocks=4\nProgTime=10\nEraseTime=50\n";
constexpr const char* kGoodPic16 =
    "[PIC16F877A]\nDeviceID=0E20\nFlashSize=16384\nEEPROMSIZE=256\nFuses=3010\nFDefs=FF3F\n"
    "FuseCount=2\nColumn=0\nRowSize=16\n";
constexpr const char* kGoodPic24 =
    "[PIC24FJ64GA002]\nDeviceID=0447\nType=24FJ\nFlashSize=66048\nEEPROMSIZE=0\n"
    "Fuses=F787DF7F\nFDefs=FFFFFFFF\nFuseCount=2\nBlockSize=8\nBufferSize=64\nEraseCMD=404F\n"
    "ProgTime=255\nEraseTime=255\nis3Vonly=1\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DeviceRules, ValidSectionsPass) {
  const auto result = checkDeviceDatabase(std::string(kGoodPic18) + kGoodPic16 + kGoodPic24);
  EXPECT_TRUE(result.problems.empty()) << report(result.problems);
  EXPECT_EQ(result.devices.size(), 3u);
}

struct FaultCase {
  const char* what;
  std::string ini;
  const char* section;
  const char* key;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.what;
}

class DeviceRulesFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DeviceRulesFault, IsReportedAtItsSectionAndKey) {
  const auto& c = GetParam();
  const auto result = checkDeviceDatabase(c.ini);
  const bool found =
      std::any_of(result.problems.begin(), result.problems.end(),
                  [&](const Problem& p) { return p.section == c.section && p.key == c.key; });
  EXPECT_TRUE(found) << c.what << ": expected a problem at [" << c.section << "] " << c.key
                     << ", got:\n"
                     << report(result.problems);
}

const std::string kPic18 = kGoodPic18;
const std::string kPic16 = kGoodPic16;
const std::string kPic24 = kGoodPic24;

INSTANTIATE_TEST_SUITE_P(
    Typos, DeviceRulesFault,
    ::testing::Values(
        FaultCase{"misspelt key", replaced(kPic18, "EEPROMSIZE", "EEPROMSIZ"), "PIC18F4520",
                  "EEPROMSIZ"},
        FaultCase{"key in another case", replaced(kPic18, "FlashSize", "Flashsize"), "PIC18F4520",
                  "Flashsize"},
        FaultCase{"mask one pair short",
                  replaced(kPic18, "Lockbits=0FC00FE00F40", "Lockbits=0FC00FE00F"), "PIC18F4520",
                  "Fuses"},
        FaultCase{"odd hex text",
                  replaced(kPic18, "FDefs=00071F1F00838500", "FDefs=00071F1F0083850"), "PIC18F4520",
                  "FDefs"},
        FaultCase{"lower-case hex",
                  replaced(kPic18, "Fuses=00CF1F1F0087C500", "Fuses=00cf1f1f0087c500"),
                  "PIC18F4520", "Fuses"},
        FaultCase{"default outside the AND mask",
                  replaced(kPic18, "FDefs=00071F1F00838500", "FDefs=00071F1F00838580"),
                  "PIC18F4520", "FDefs"},
        FaultCase{"debugger bit dropped from the mask",
                  replaced(kPic18, "Fuses=00CF1F1F0087C500", "Fuses=00CF1F1F00874500"),
                  "PIC18F4520", "Fuses"},
        FaultCase{"erase blocks disagree with CONFIG5L",
                  replaced(kPic18, "EraseBlocks=4", "EraseBlocks=3"), "PIC18F4520", "EraseBlocks"},
        FaultCase{"erase command typo", replaced(kPic18, "EraseCMD=8F0F", "EraseCMD=8F07"),
                  "PIC18F4520", "EraseCMD"},
        FaultCase{"flash not a whole number of blocks",
                  replaced(kPic18, "FlashSize=32768", "FlashSize=32760"), "PIC18F4520",
                  "FlashSize"},
        FaultCase{"number with junk", replaced(kPic18, "BufferSize=32", "BufferSize=32x"),
                  "PIC18F4520", "BufferSize"},
        FaultCase{"byte value too large", replaced(kPic18, "ProgTime=10", "ProgTime=300"),
                  "PIC18F4520", "ProgTime"},
        FaultCase{"device ID with revision bits",
                  replaced(kPic18, "DeviceID=1080", "DeviceID=1083"), "PIC18F4520", "DeviceID"},
        FaultCase{"device ID too short", replaced(kPic18, "DeviceID=1080", "DeviceID=108"),
                  "PIC18F4520", "DeviceID"},
        FaultCase{"type of another family", replaced(kPic18, "Type=B", "Type=K22"), "PIC18F4520",
                  "Type"},
        FaultCase{"required key missing", replaced(kPic18, "EraseTime=50\n", ""), "PIC18F4520",
                  "EraseTime"},
        FaultCase{"key repeated", kPic18 + "FlashSize=32768\n", "PIC18F4520", "FlashSize"},
        FaultCase{"section repeated", kPic18 + kPic18, "PIC18F4520", ""},
        FaultCase{"same device ID twice in a family",
                  kPic18 + replaced(kPic18, "[PIC18F4520]", "[PIC18F2520]"), "PIC18F2520",
                  "DeviceID"},
        FaultCase{"name in no family list", replaced(kPic18, "[PIC18F4520]", "[18F4520]"),
                  "18F4520", ""},
        FaultCase{"name too long for the slot header",
                  replaced(kPic18, "[PIC18F4520]", "[PIC18F4520-I/P-TQFP]"), "PIC18F4520-I/P-TQFP",
                  ""},
        FaultCase{"PIC16 column out of range", replaced(kPic16, "Column=0", "Column=21"),
                  "PIC16F877A", "Column"},
        FaultCase{"PIC16 default clears a forced bit", replaced(kPic16, "FDefs=FF3F", "FDefs=EF3F"),
                  "PIC16F877A", "FDefs"},
        FaultCase{"PIC16 mask above 14 bits", replaced(kPic16, "Fuses=3010", "Fuses=3050"),
                  "PIC16F877A", "Fuses"},
        FaultCase{"PIC16 flash beyond the configuration area",
                  replaced(kPic16, "FlashSize=16384", "FlashSize=32768"), "PIC16F877A",
                  "FlashSize"},
        FaultCase{"PIC16 flash not whole rows",
                  replaced(kPic16, "FlashSize=16384", "FlashSize=16376"), "PIC16F877A",
                  "FlashSize"},
        FaultCase{"PIC16 key of another family", kPic16 + "EraseCMD=8080\n", "PIC16F877A",
                  "EraseCMD"},
        FaultCase{"PIC24 flash not 3-byte units",
                  replaced(kPic24, "FlashSize=66048", "FlashSize=66049"), "PIC24FJ64GA002",
                  "FlashSize"},
        FaultCase{"PIC24FJ mask without CW1 DEBUG",
                  replaced(kPic24, "Fuses=F787DF7F", "Fuses=F787DF77"), "PIC24FJ64GA002", "Fuses"},
        FaultCase{"PIC24FJ mask sized as bytes, not words",
                  replaced(kPic24, "FuseCount=2", "FuseCount=4"), "PIC24FJ64GA002", "Fuses"},
        FaultCase{"PIC24FJ name with KA type", replaced(kPic24, "Type=24FJ", "Type=24KA"),
                  "PIC24FJ64GA002", "Type"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace slotex::data
