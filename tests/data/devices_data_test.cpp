// Checks the shipped device database: every section against the family rules, against the
// reference facts and gputils, and the coverage the loader promises (families, programming
// types, device count).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "data/device_rules.h"
#include "data/reference_checks.h"

namespace slotex::data {
namespace {

// Reads the whole file in binary mode, so line endings reach the parsers unchanged. A file that
// cannot be opened is recorded as a failure of the current test, which then goes on with whatever
// text was read.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parses the reference facts once per test run, in a function-local static, and every later test
// reuses the table. A parse problem is therefore reported only in the first test that calls this.
// The message after EXPECT_TRUE is built only when the check fails, so problems.front() is never
// taken on an empty vector.
const FactsTable& facts() {
  static const FactsTable table = [] {
    std::vector<Problem> problems;
    auto read = readDeviceFacts(
        readFile(std::string(SLOTEX_TEST_DATA_DIR) + "/data/device_facts.csv"), problems);
    EXPECT_TRUE(problems.empty()) << describe(problems.front());
    return read;
  }();
  return table;
}

// Checks DEVICES.INI once and caches the result for all tests. The shared-ID pairs come from the
// facts, so two sections that the facts give one device ID are not reported as duplicates. This
// means facts() is always built before the database.
const CheckResult& database() {
  static const CheckResult result = checkDeviceDatabase(
      readFile(std::string(SLOTEX_DATA_SOURCE_DIR) + "/DEVICES.INI"), sharedIds(facts()));
  return result;
}

// Formats problems one per line for failure messages.
std::string report(const std::vector<Problem>& problems) {
  std::string out;
  for (const auto& p : problems) out += describe(p) + "\n";
  return out;
}

// Counts the database devices of one family. With no key, every device of the family counts. With
// a key, only devices whose value for that key equals `value` as exact text count, so "01" does
// not match "1".
int count(Family family, std::string_view key = {}, std::string_view value = {}) {
  const auto& devices = database().devices;
  return static_cast<int>(std::count_if(devices.begin(), devices.end(), [&](const DeviceEntry& d) {
    if (d.family != family) return false;
    if (key.empty()) return true;
    auto it = d.keys.find(std::string(key));
    return it != d.keys.end() && it->second == value;
  }));
}

// The assert stops the test first, because a file that was not read would otherwise yield no
// devices, no problems and a pass.
TEST(DevicesDatabase, EverySectionFollowsItsFamilyRules) {
  const auto& result = database();
  ASSERT_FALSE(result.devices.empty()) << "DEVICES.INI holds no device";
  EXPECT_TRUE(result.problems.empty()) << result.problems.size() << " problem(s):\n"
                                       << report(result.problems);
}

// An empty facts table stops the test here instead of leaving nothing to compare against.
TEST(DevicesDatabase, AgreesWithTheReferenceFacts) {
  ASSERT_FALSE(facts().empty());
  const auto problems = checkAgainstFacts(database().devices, facts());
  EXPECT_TRUE(problems.empty()) << problems.size() << " problem(s):\n" << report(problems);
}

// SLOTEX_GPASM_TABLE is a path fixed at build time. An empty path means gpasm was not found, so
// the test is skipped rather than failed.
TEST(DevicesDatabase, AgreesWithGputils) {
  const std::string table = SLOTEX_GPASM_TABLE;
  if (table.empty()) GTEST_SKIP() << "gpasm not found (Debian package gputils)";
  const auto processors = parseGpasmProcessors(readFile(table));
  const auto result = checkAgainstGputils(database().devices, processors);
  EXPECT_TRUE(result.problems.empty()) << result.problems.size() << " problem(s):\n"
                                       << report(result.problems);
  // gputils 1.4.0 predates the 8-bit-command parts and some enhanced mid-range parts; those
  // rest on the reference facts alone. A section of a part gputils knows must be found by
  // its name, so most of the 8-bit sections are compared.
  const int eightBit = count(Family::Pic12F16F) + count(Family::Pic18F) + count(Family::Pic18J) +
                       count(Family::Pic18K);
  // Integer arithmetic multiplies before dividing, so the floor is taken once. For example, 300
  // eight-bit sections need at least 300 * 2 / 3 = 200 compared, and 4 sections need 8 / 3 = 2.
  EXPECT_GE(result.compared, eightBit * 2 / 3)
      << result.compared << " of " << eightBit
      << " compared; not in gputils: " << result.unknown.size();
  // A section that gputils does not know must at least be in the facts, so no section escapes both
  // references.
  for (const auto& name : result.unknown) {
    EXPECT_TRUE(facts().count(name)) << name << " is neither in gputils nor in the facts";
  }
}

TEST(DevicesDatabase, CoversEveryFamilyAndProgrammingType) {
  // The bound is written as an unsigned literal to match the unsigned size().
  EXPECT_GE(database().devices.size(), 300u);

  // One coverage demand: at least `atLeast` devices of `family` whose `key` has `value`. A null
  // key means any device of the family counts.
  struct Need {
    Family family;
    const char* key;
    const char* value;
    int atLeast;
  };
  const Need needs[] = {
      {Family::Pic18F, "Type", "A", 1},       {Family::Pic18F, "Type", "B", 1},
      {Family::Pic18F, "Type", "Q10", 1},     {Family::Pic18F, "Type", "Q43", 1},
      {Family::Pic18F, "Type", "Q71", 1},     {Family::Pic18K, "Type", "B1", 1},
      {Family::Pic18K, "Type", "K22", 1},     {Family::Pic18K, "Type", "K40", 1},
      {Family::Pic18K, "Type", "K80", 1},     {Family::Pic12F16F, "Column", "1", 1},
      {Family::Pic12F16F, "Column", "7", 1},  {Family::Pic12F16F, "Column", "12", 1},
      {Family::Pic12F16F, "Column", "15", 1}, {Family::Pic24, "Type", "24FJ", 1},
      {Family::Pic24, "Type", "24KA", 1},     {Family::DsPic30, "Type", "ds30", 1},
      {Family::Pic18J, nullptr, nullptr, 1},  {Family::Psd, nullptr, nullptr, 2},
  };
  for (const auto& need : needs) {
    // Null keys take the family-only overload, because building a std::string_view from a null
    // pointer is undefined.
    const int found = need.key ? count(need.family, need.key, need.value) : count(need.family);
    EXPECT_GE(found, need.atLeast) << familyName(need.family) << " "
                                   << (need.key ? std::string(need.key) + "=" + need.value : "");
  }

  // The devices users ask for most.
  const auto& devices = database().devices;
  // Section names must match exactly, case included, which is why the dsPIC names keep their
  // lower-case prefix.
  for (const char* name :
       {"PIC16F882",     "PIC16F883",    "PIC16F884",    "PIC16F1508",     "PIC16F1824",
        "PIC16F1828",    "PIC18F23K22",  "PIC18F24K22",  "PIC18F43K22",    "PIC18F44K22",
        "PIC18F13K50",   "PIC18F14K50",  "PIC18F24K50",  "PIC18F45K50",    "PIC18F26K50",
        "PIC18F46K50",   "PIC18F45K40",  "PIC18F27K42",  "PIC18F46Q10",    "PIC18F57Q43",
        "PIC18F45Q71",   "PIC18F46J11",  "PIC18F47J53",  "PIC24FJ64GA004", "PIC24FJ32GB004",
        "PIC24F08KA102", "dsPIC30F3012", "dsPIC30F6012A"}) {
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const DeviceEntry& d) {
      return d.name == name;
    })) << name;
  }

  // The loader falls back to this device when its list is empty.
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(),
                          [](const DeviceEntry& d) { return d.name == "PIC18F1220"; }));

  // Classic mid-range parts: any Column outside the enhanced ones.
  const int classic = count(Family::Pic12F16F) - count(Family::Pic12F16F, "Column", "12") -
                      count(Family::Pic12F16F, "Column", "13") -
                      count(Family::Pic12F16F, "Column", "15");
  // Counts the classic parts as the family total minus Columns 12, 13 and 15. For example, 120
  // devices with 40, 5 and 30 in those columns leave 45 classic parts. Any other Column value,
  // including one that is not a number, counts as classic.
  EXPECT_GE(classic, 1);
}

// Parts sold under two names with one device ID: "Match Device ID" accepts either, and a look-up
// by ID names the first in file order, the base part.
TEST(DevicesDatabase, SharedDeviceIdsNameTheBasePartFirst) {
  // Gives a device's index in file order, or devices.size() when no section has that name, because
  // find_if then returns end().
  const auto& devices = database().devices;
  auto position = [&](const char* name) {
    return std::find_if(devices.begin(), devices.end(),
                        [&](const DeviceEntry& d) { return d.name == name; }) -
           devices.begin();
  };
  // PIC16F639 must be present before it is used as an index below. A missing PIC16F636 makes its
  // position equal size(), so the next check fails.
  ASSERT_LT(position("PIC16F639"), static_cast<long>(devices.size()));
  EXPECT_LT(position("PIC16F636"), position("PIC16F639"));
  // keys.at throws std::out_of_range when the section has no DeviceID key, and gtest reports the
  // throw as a failure.
  EXPECT_EQ(devices[static_cast<std::size_t>(position("PIC16F639"))].keys.at("DeviceID"), "10A0");
}

TEST(DevicesDatabase, CoversPic24fjGa4Type) {
  // Skips rather than fails while no 24FJ-GA4 section exists, so the gap stays visible in the test
  // output without breaking the build.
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
// A 14-bit mid-range section. Its FlashSize 16384 is in bytes, twice the 8192 words that both the
// facts and gpasm give for this part.
constexpr const char* kGoodPic16 =
    "[PIC16F877A]\nDeviceID=0E20\nFlashSize=16384\nEEPROMSIZE=256\nFuses=3010\nFDefs=FF3F\n"
    "FuseCount=2\nColumn=0\nRowSize=16\n";
// FlashSize counts 3 bytes per instruction word: 66048 / 3 = 22016, the flash figure in the facts.
// The 4 mask bytes are the 2 configuration words of FuseCount.
constexpr const char* kGoodPic24 =
    "[PIC24FJ64GA002]\nDeviceID=0447\nType=24FJ\nFlashSize=66048\nEEPROMSIZE=0\n"
    "Fuses=F787DF7F\nFDefs=F787DF7F\nFuseCount=2\nBlockSize=8\nBufferSize=64\nEraseCMD=404F\n"
    "ProgTime=255\nEraseTime=255\nis3Vonly=1\n";

// A case's description as a test name.
std::string testName(std::string what) {
  // gtest accepts only letters, digits and underscores in parameter names, so "3.3 V part" becomes
  // "3_3_V_part". Each case's text must stay distinct within its suite, or two tests get the same
  // name.
  for (char& c : what) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return what;
}

// Replaces only the first occurrence. A pattern that is not found is reported as a failure, and
// the text comes back unchanged. Without that failure, the fault case would quietly check the good
// section.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DeviceRules, ValidSectionsPass) {
  // All three good sections must pass the rules together. For PIC18F4520, the 8 Fuses pairs plus
  // the 6 Lockbits pairs give the 14 bytes of FuseCount and of the gpasm range 0x300000 to
  // 0x30000D.
  const auto result = checkDeviceDatabase(std::string(kGoodPic18) + kGoodPic16 + kGoodPic24);
  EXPECT_TRUE(result.problems.empty()) << report(result.problems);
  EXPECT_EQ(result.devices.size(), 3u);
}

// The cross-checks on a small fixture: the good sections above agree with these facts and this
// excerpt of gputils' tables; one wrong value is reported at its section and key.
constexpr const char* kFacts =
    "# excerpt of the reference facts\n"
    "name,family,device_id,id_revision_bits,flash,eeprom_bytes,config_bytes,config_masks,"
    "config_defaults,write_latch,erase_block,vdd_max,programming_spec\n"
    "PIC18F4520,PIC18F,1080,5,16384,256,14,,,32,64,5.5,\n"
    "PIC16F877A,PIC12F-16F,0E20,5,8192,256,2,,,16,,5.5,\n"
    "PIC24FJ64GA002,PIC24F,0447,0,22016,0,4,,,256,,3.6,\n"
    "PIC16F636,PIC12F-16F,10A0,5,2048,256,2,,,8,,5.5,DS41204\n"
    "PIC16F639,PIC12F-16F,10A0,5,2048,256,2,,,8,,5.5,DS41204\n";

// gputils gives program size in words for the mid-range part and in bytes for the PIC18. Its six
// masks from 0x300008 to 0x30000D read, in order, the same as the six Lockbits pairs of
// kGoodPic18.
constexpr const char* kGpasm =
    "Names          : pic16f877a, p16f877a, 16f877a\n"
    "Program Size   : 8192 words\n"
    "Idlocs Range   : 0x2000 - 0x2003\n"
    "  Config Word  : address = 0x2007, mask = 0x2FCF, default = 0xFFFF\n"
    "      Directive: FOSC\n"
    "EEPROM Range   : 0x2100 - 0x21FF\n"
    "Names          : pic18f4520, p18f4520, 18f4520\n"
    "Program Size   : 32768 bytes\n"
    "Config Range   : 0x300000 - 0x30000D\n"
    "  Config Word  : address = 0x300001, mask = 0xCF, default = 0x07\n"
    "  Config Word  : address = 0x300002, mask = 0x1F, default = 0x1F\n"
    "  Config Word  : address = 0x300003, mask = 0x1F, default = 0x1F\n"
    "  Config Word  : address = 0x300005, mask = 0x87, default = 0x83\n"
    "  Config Word  : address = 0x300006, mask = 0x45, default = 0x05\n"
    "  Config Word  : address = 0x300008, mask = 0x0F, default = 0x0F\n"
    "  Config Word  : address = 0x300009, mask = 0xC0, default = 0xC0\n"
    "  Config Word  : address = 0x30000A, mask = 0x0F, default = 0x0F\n"
    "  Config Word  : address = 0x30000B, mask = 0xE0, default = 0xE0\n"
    "  Config Word  : address = 0x30000C, mask = 0x0F, default = 0x0F\n"
    "  Config Word  : address = 0x30000D, mask = 0x40, default = 0x40\n"
    "EEPROM Range   : 0xF00000 - 0xF000FF\n";
// (CONFIG4L is given without its DEBUG bit 7, as gputils does for some parts: the database may
// add it.)

FactsTable fixtureFacts() {
  // Parses a fresh copy of the fixture on each call. Its PIC16F636 and PIC16F639 rows share ID
  // 10A0, which gives sharedIds its one pair here.
  std::vector<Problem> problems;
  auto table = readDeviceFacts(kFacts, problems);
  EXPECT_TRUE(problems.empty()) << report(problems);
  return table;
}

// Which check a fault case runs: the family rules, or a cross-check on the fixture above.
enum class Oracle { Rules, Facts, Gputils };

// One fault case: the INI text with a single change, and the section and key where a problem must
// be reported. An empty key stands for a section-level fault.
struct FaultCase {
  const char* what;
  std::string ini;
  const char* section;
  const char* key;
  Oracle oracle = Oracle::Rules;
};

// Runs the rules without shared IDs. For the Facts and Gputils oracles, any rule problems are
// dropped and only the cross-check of the parsed devices is returned. The switch names every
// Oracle value, so it has no default.
std::vector<Problem> problemsFound(const FaultCase& c) {
  const auto result = checkDeviceDatabase(c.ini);
  switch (c.oracle) {
    case Oracle::Facts:
      return checkAgainstFacts(result.devices, fixtureFacts());
    case Oracle::Gputils:
      return checkAgainstGputils(result.devices, parseGpasmProcessors(kGpasm)).problems;
    case Oracle::Rules:
      break;
  }
  return result.problems;
}

// gtest calls this to print a parameter in failure output, which shows the case's text instead of
// a raw byte dump of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.what;
}

class DeviceRulesFault : public ::testing::TestWithParam<FaultCase> {};

// Passes when any reported problem sits at exactly the expected section and key. Other problems
// are allowed, because one typo can break several rules.
TEST_P(DeviceRulesFault, IsReportedAtItsSectionAndKey) {
  const auto& c = GetParam();
  const auto problems = problemsFound(c);
  const bool found = std::any_of(problems.begin(), problems.end(), [&](const Problem& p) {
    return p.section == c.section && p.key == c.key;
  });
  EXPECT_TRUE(found) << c.what << ": expected a problem at [" << c.section << "] " << c.key
                     << ", got:\n"
                     << report(problems);
}

// These strings exist so that `+` can join fixtures inside the cases, which two `const char*`
// values cannot do.
const std::string kPic18 = kGoodPic18;
const std::string kPic16 = kGoodPic16;
const std::string kPic24 = kGoodPic24;

// In "mask one pair short", Lockbits loses a pair, so the 8 + 5 = 13 mask bytes no longer match
// FuseCount 14. The problem is filed under Fuses, where the joined mask is checked. Key names are
// compared with their case, so a misspelt key is reported under its own spelling. In "flash not a
// whole number of blocks", 32760 / 64 = 511.875 blocks, and in "PIC16 flash not whole rows", 16376
// / 16 = 1023.5 rows. ProgTime 300 no longer fits in a byte. When a device ID is repeated, the
// later section is the one reported.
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
                  "PIC24FJ64GA002", "Type"},
        FaultCase{"PIC24FJ default outside the AND mask",
                  replaced(kPic24, "FDefs=F787DF7F", "FDefs=FFFFFFFF"), "PIC24FJ64GA002", "FDefs"}),
    [](const auto& info) { return testName(info.param.what); });

// Only the PIC18 and PIC16 sections are in the gpasm excerpt, so 2 are compared. The PIC24 section
// is neither compared nor listed as unknown, which shows that this check looks only at 8-bit
// sections.
TEST(CrossChecks, GoodSectionsAgree) {
  const auto result = checkDeviceDatabase(kPic18 + kPic16 + kPic24);
  ASSERT_TRUE(result.problems.empty()) << report(result.problems);
  EXPECT_TRUE(checkAgainstFacts(result.devices, fixtureFacts()).empty());
  const auto gp = checkAgainstGputils(result.devices, parseGpasmProcessors(kGpasm));
  EXPECT_TRUE(gp.problems.empty()) << report(gp.problems);
  EXPECT_EQ(gp.compared, 2);
  EXPECT_TRUE(gp.unknown.empty());
}

// Processors are keyed by the first lower-case name on the Names line. The EEPROM range 0x2100 to
// 0x21FF is inclusive: 0x21FF - 0x2100 + 1 = 256 bytes. The PIC18 lists 11 Config Word lines, and
// the first is at 0x300001 with default 0x07.
TEST(CrossChecks, GpasmTableReadsSizesAndConfigurationWords) {
  const auto processors = parseGpasmProcessors(kGpasm);
  ASSERT_EQ(processors.size(), 2u);
  const auto& p16 = processors.at("pic16f877a");
  EXPECT_TRUE(p16.sizeInWords);
  EXPECT_EQ(p16.programSize, 8192);
  EXPECT_EQ(p16.eepromBytes, 256);
  ASSERT_EQ(p16.configWords.size(), 1u);
  EXPECT_EQ(p16.configWords[0].address, 0x2007);
  EXPECT_EQ(p16.configWords[0].mask, 0x2FCFu);
  const auto& p18 = processors.at("pic18f4520");
  EXPECT_FALSE(p18.sizeInWords);
  ASSERT_EQ(p18.configWords.size(), 11u);
  EXPECT_EQ(p18.configWords[0].defaults, 0x07u);
}

// Parts that every source gives one device ID may share it; any other pair may not.
TEST(CrossChecks, SharedDeviceIdOnlyForPartsTheFactsPair) {
  // The two sections are identical except for their names. They collide without shared pairs and
  // pass once the fixture facts pair them. PIC16F877A is not paired with PIC16F636 in the facts,
  // so it still collides even though the shared set is given.
  const std::string pic16f636 =
      "[PIC16F636]\nDeviceID=10A0\nFlashSize=4096\nEEPROMSIZE=256\nFuses=0020\nFDefs=FF3F\n"
      "FuseCount=2\nColumn=1\nRowSize=8\nnoLVP=1\n";
  const std::string pair = pic16f636 + replaced(pic16f636, "[PIC16F636]", "[PIC16F639]");
  EXPECT_FALSE(checkDeviceDatabase(pair).problems.empty());
  EXPECT_TRUE(checkDeviceDatabase(pair, sharedIds(fixtureFacts())).problems.empty());
  const std::string other = pic16f636 + replaced(pic16f636, "[PIC16F636]", "[PIC16F877A]");
  EXPECT_FALSE(checkDeviceDatabase(other, sharedIds(fixtureFacts())).problems.empty());
}

// In "PIC16 flash counted in words", 8192 copies the facts figure as written, but the facts count
// words, so the byte size must be 16384. In "device ID of another part", 10A0 is PIC16F636's ID in
// the facts. In "PIC18 bit gputils does not implement", the changed fourth Fuses pair, 3F, sets a
// bit outside the gpasm mask 0x1F at 0x300003. In "PIC18 protection bit left out", the first
// Lockbits pair, 07, lacks a bit of the gpasm mask 0x0F at 0x300008, and the problem is filed
// under Fuses, like the rest of the joined mask.
INSTANTIATE_TEST_SUITE_P(
    WrongFacts, DeviceRulesFault,
    ::testing::Values(
        FaultCase{"device ID of another part", replaced(kPic18, "DeviceID=1080", "DeviceID=10A0"),
                  "PIC18F4520", "DeviceID", Oracle::Facts},
        FaultCase{"PIC16 flash counted in words",
                  replaced(kPic16, "FlashSize=16384", "FlashSize=8192"), "PIC16F877A", "FlashSize",
                  Oracle::Facts},
        FaultCase{"EEPROM of a sibling", replaced(kPic18, "EEPROMSIZE=256", "EEPROMSIZE=1024"),
                  "PIC18F4520", "EEPROMSIZE", Oracle::Facts},
        FaultCase{"3.3 V part without its flag", replaced(kPic24, "is3Vonly=1\n", ""),
                  "PIC24FJ64GA002", "is3Vonly", Oracle::Facts},
        FaultCase{"5 V part flagged 3.3 V only", kPic18 + "is3Vonly=1\n", "PIC18F4520", "is3Vonly",
                  Oracle::Facts},
        FaultCase{"PIC16 part with a revision field flagged 14-bit ID", kPic16 + "14bitID=1\n",
                  "PIC16F877A", "14bitID", Oracle::Facts},
        FaultCase{"name the facts do not know", replaced(kPic18, "[PIC18F4520]", "[PIC18F4521]"),
                  "PIC18F4521", "", Oracle::Facts},
        FaultCase{"PIC18 bit gputils does not implement",
                  replaced(kPic18, "Fuses=00CF1F1F0087C500", "Fuses=00CF1F3F0087C500"),
                  "PIC18F4520", "Fuses", Oracle::Gputils},
        FaultCase{"PIC18 protection bit left out",
                  replaced(kPic18, "Lockbits=0FC00FE00F40", "Lockbits=07C00FE00F40"), "PIC18F4520",
                  "Fuses", Oracle::Gputils},
        FaultCase{"PIC18 default other than gputils'",
                  replaced(kPic18, "FDefs=00071F1F00838500", "FDefs=00061F1F00838500"),
                  "PIC18F4520", "FDefs", Oracle::Gputils},
        FaultCase{"PIC16 OR mask forcing an implemented bit",
                  replaced(kPic16, "Fuses=3010", "Fuses=3011"), "PIC16F877A", "Fuses",
                  Oracle::Gputils},
        FaultCase{"PIC16 OR mask keeping an unimplemented bit",
                  replaced(kPic16, "Fuses=3010", "Fuses=2010"), "PIC16F877A", "Fuses",
                  Oracle::Gputils},
        FaultCase{"PIC16 default other than gputils'", replaced(kPic16, "FDefs=FF3F", "FDefs=FE3F"),
                  "PIC16F877A", "FDefs", Oracle::Gputils},
        FaultCase{"PIC16 flash of a smaller sibling",
                  replaced(kPic16, "FlashSize=16384", "FlashSize=8192"), "PIC16F877A", "FlashSize",
                  Oracle::Gputils},
        FaultCase{"PIC18 EEPROM of a larger sibling",
                  replaced(kPic18, "EEPROMSIZE=256", "EEPROMSIZE=1024"), "PIC18F4520", "EEPROMSIZE",
                  Oracle::Gputils}),
    [](const auto& info) { return testName(info.param.what); });

}  // namespace
}  // namespace slotex::data
