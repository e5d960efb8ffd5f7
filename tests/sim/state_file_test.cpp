/*
 * Tests the text format of an emulated unit. A unit made by blankUnit and changed field by field
 * is serialised with unitText, read back with loadUnit and compared member by member. A set of
 * corrupted texts must each be refused with a StateFileError whose message names the fault, and
 * often the line. Every case writes into the fixture's own temporary folder, and write replaces
 * unit.sim each time it is called.
 */
#include "sim/state_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_files.h"

namespace slotex::sim {
namespace {

namespace fs = std::filesystem;

class StateFile : public ::testing::Test {
 protected:
  fs::path write(const std::string& text) {
    const fs::path path = dir / "unit.sim";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the path is returned. Binary mode keeps NUL bytes and line ends exactly as
    // given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A folder of its own, so that parallel runs of the suite do not meet.
  testing::TempDir folder;
  // Binds to the folder's path, which works only because folder is declared, and so constructed,
  // before this member.
  const fs::path& dir = folder.path();
};

TEST_F(StateFile, WholeUnitSurvivesARoundTrip) {
  UnitState unit = blankUnit(3, 0x95);
  // An interior byte and the final dataflash byte are both changed, so a dump cut short or shifted
  // by one byte would not compare equal.
  unit.dataflashData[5 * 1056 + 17] = 0x00;
  unit.dataflashData.back() = 0x12;
  unit.eeprom[0] = 0x12;
  unit.eeprom[1] = 0x34;
  unit.lowFuse = 0x3F;
  unit.lockBits = 0xFF;
  unit.binaryPages = false;
  unit.binaryPagesPending = true;
  unit.roverRevision = 12;
  unit.dongle.productId = 0x6010;
  // A backslash and a newline in the description check that the text format escapes both and
  // restores them unchanged.
  unit.dongle.description = "Dual\\RS232\n";
  unit.dongle.userArea[8] = '1';
  unit.dongle.opaque = {1, 2, 3};
  const fs::path path = dir / "unit.sim";
  std::ofstream(path, std::ios::binary) << unitText(unit);
  // No temporary file may be left beside the target.
  EXPECT_FALSE(fs::exists(dir / "unit.sim.tmp"));

  const UnitState back = loadUnit(path);
  EXPECT_EQ(back.type, 3);
  EXPECT_EQ(back.controller, unit.controller);
  EXPECT_EQ(back.dataflash, unit.dataflash);
  EXPECT_EQ(back.flash, unit.flash);
  EXPECT_EQ(back.firmwareVersion(), 0x95);
  EXPECT_EQ(back.eeprom, unit.eeprom);
  EXPECT_EQ(back.dataflashData, unit.dataflashData);
  EXPECT_EQ(back.lowFuse, 0x3F);
  EXPECT_EQ(back.highFuse, unit.highFuse);
  EXPECT_EQ(back.extendedFuse, unit.extendedFuse);
  EXPECT_EQ(back.lockBits, 0xFF);
  EXPECT_FALSE(back.binaryPages);
  EXPECT_TRUE(back.binaryPagesPending);
  EXPECT_EQ(back.roverRevision, 12);
  EXPECT_EQ(back.dongle.productId, 0x6010);
  EXPECT_EQ(back.dongle.description, "Dual\\RS232\n");
  EXPECT_EQ(back.dongle.userArea, unit.dongle.userArea);
  EXPECT_EQ(back.dongle.opaque, unit.dongle.opaque);
}

TEST_F(StateFile, BadFilesAreRefusedWithTheLine) {
  const std::string text = unitText(blankUnit(0, std::nullopt));
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    std::string text;
    std::string message;
  } const cases[] = {
      {"hello\n", "not an emulated unit file"},
      {replace("end\n", ""), "cut short"},
      {replace("type 0", "type 7"), "line 2: value 7 out of range"},
      {replace("lock FF", "lokc FF"), "unknown item \"lokc\""},
      {replace("lock FF\n", ""), "\"lock\" is missing"},
      {replace("end\n", "dataflash 042000 00\nend\n"), "beyond the end"},
      {replace("end\n", "flash 0000 0G\nend\n"), "bad number \"0G\""},
      {replace("controller 1E9306", "controller 1E9999"), "unknown controller"},
      // What the file holds is quoted short and printable.
      {replace("lock FF", std::string(100, 'k') + "\x1B FF"),
       "unknown item \"kkkkkkkkkkkkkkkkkkkkkkkk...\""},
      {replace("lock FF", "\x1B[2J\xFF FF"), "unknown item \"\\x1B[2J\\xFF\""},
      {replace("end\n", "flash 0000 " + std::string(9000, '0') + "\nend\n"),
       "line 21: line longer than 8192 bytes; not an emulated unit file"},
      {std::string(20000, '\0'), "line 1: line longer than 8192 bytes"},
  };
  // A case passes only if loading throws StateFileError whose message contains the expected
  // fragment. Any other exception escapes the catch and fails the test.
  for (const auto& c : cases) {
    try {
      loadUnit(write(c.text));
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const StateFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A path that cannot be opened gives the same error type as a malformed file.
  EXPECT_THROW(loadUnit(dir / "missing.sim"), StateFileError);
  // A device that never ends is read only up to the line bound.
  if (fs::exists("/dev/zero")) EXPECT_THROW(loadUnit("/dev/zero"), StateFileError);
}

}  // namespace
}  // namespace slotex::sim
