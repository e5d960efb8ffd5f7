/*
 * Tests the device database: reading one section into a TData, the defaults for a missing section
 * or key, programming-type normalisation, SelectDevice with its error dialogs, record validation
 * messages, family lists and filters, lookup by device ID, applying configuration text, and family
 * names on the command line. Most tests read the fixture INI; validation cases build files from
 * text, and dialogs are captured by ScriptedDialogs rather than shown.
 */
#include "devices/device_database.h"

#include <gtest/gtest.h>

#include "support/scripted_dialogs.h"
#include "support/test_files.h"

namespace slotex::devices {
namespace {

// SLOTEX_TEST_DATA_DIR is a build-time macro, so the fixture is found however the test binary is
// run.
const std::filesystem::path kFixture =
    std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "devices_fixture.ini";

// Each call opens the fixture anew, so no test sees a database another test has used.
DeviceDatabase fixture() {
  auto db = DeviceDatabase::open(kFixture);
  EXPECT_TRUE(db.has_value());
  return std::move(*db);
}

// Three sections cover the keys every family reads, the PIC16-only keys and the flags of a PIC18J
// part.
TEST(DeviceDatabaseTest, LoadDeviceRecordReadsEveryKey) {
  TData d;
  d.DeviceName = "PIC18F1220";
  fixture().LoadDeviceRecord(d);
  // In this fixture record the mask and default text are the same string, so both keys must be
  // read into their own fields.
  EXPECT_EQ(d.ConfigMask, "00CF0F1F0080850003C003E00340");
  EXPECT_EQ(d.ConfigDefaults, "00CF0F1F0080850003C003E00340");
  EXPECT_EQ(d.DeviceIDText, "07E0");
  EXPECT_EQ(d.EepromSize, 256);
  EXPECT_EQ(d.FlashSize, 4096);
  EXPECT_EQ(d.BlockSize, 8);
  EXPECT_EQ(d.BufferSize, 8);
  EXPECT_EQ(d.EraseCommand, "8F8F");
  EXPECT_EQ(d.ProgType, "A");
  EXPECT_EQ(d.EraseBlocks, 4);
  EXPECT_EQ(d.ProgTime, 12);
  EXPECT_EQ(d.EraseTime, 60);
  EXPECT_EQ(d.FuseCount, 14);

  TData p16;
  p16.DeviceName = "PIC16F877A";
  fixture().LoadDeviceRecord(p16);
  EXPECT_EQ(p16.Column, 1);
  EXPECT_EQ(p16.RowSize, 8);
  EXPECT_EQ(p16.ProgTime16F, 20);
  EXPECT_TRUE(p16.Id14Bit);

  TData j;
  j.DeviceName = "PIC18F46J50";
  fixture().LoadDeviceRecord(j);
  EXPECT_TRUE(j.Is3VOnly);
  EXPECT_FALSE(j.NoLvp);
}

// The name is absent from the fixture, and ProgType and QType are set beforehand to show that
// loading overwrites what the caller held rather than keeping it.
TEST(DeviceDatabaseTest, MissingSectionAndKeysGiveTheDefaults) {
  TData d;
  d.DeviceName = "PIC99X000";
  d.ProgType = "K40";
  d.QType = true;
  fixture().LoadDeviceRecord(d);
  EXPECT_EQ(d.ConfigMask, "");
  // The default configuration defaults are five FF pairs, while the default mask is empty.
  EXPECT_EQ(d.ConfigDefaults, "FFFFFFFFFF");
  EXPECT_EQ(d.DeviceIDText, "FFFF");
  EXPECT_EQ(d.EepromSize, 0);
  EXPECT_EQ(d.FlashSize, 0);
  EXPECT_EQ(d.BlockSize, 8192);
  EXPECT_EQ(d.BufferSize, 8);
  EXPECT_EQ(d.EraseCommand, "8080");
  EXPECT_EQ(d.ProgType, "A");
  EXPECT_FALSE(d.QType);
  EXPECT_EQ(d.EraseBlocks, 4);
  EXPECT_EQ(d.Column, 0);
  EXPECT_EQ(d.ProgTime, 10);
  EXPECT_EQ(d.EraseTime, 50);
  EXPECT_EQ(d.FuseCount, 14);
  EXPECT_EQ(d.RowSize, 1);
  EXPECT_EQ(d.ProgTime16F, 255);
  EXPECT_FALSE(d.Id14Bit || d.NoLvp || d.DASet || d.Is3VOnly);
}

// Raw Type values map to a base type plus flags, for example "Q43" becomes "K40" with QType and
// Q43Type set, and "E" becomes "D" with only EType set.
TEST(DeviceDatabaseTest, TypeNormalisation) {
  struct Case {
    const char* raw;
    const char* type;
    bool q, q43, q71, b, d, d1, e;
  };
  const Case cases[] = {
      {"A", "A", false, false, false, false, false, false, false},
      {"K40", "K40", false, false, false, false, false, false, false},
      {"Q10", "K40", true, false, false, false, false, false, false},
      {"Q43", "K40", true, true, false, false, false, false, false},
      {"Q71", "K40", true, true, true, false, false, false, false},
      {"B1", "B", false, false, false, true, false, false, false},
      {"D1", "D", false, false, false, false, true, true, false},
      {"E", "D", false, false, false, false, false, false, true},
      {"D", "D", false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    TData d;
    // Flags left over from another device must not survive.
    d.QType = d.Q43Type = d.Q71Type = d.BType = d.DType = d.D1Type = d.EType = true;
    d.ProgType = c.raw;
    NormaliseProgType(d);
    EXPECT_EQ(d.ProgType, c.type);
    EXPECT_EQ(d.QType, c.q);
    EXPECT_EQ(d.Q43Type, c.q43);
    EXPECT_EQ(d.Q71Type, c.q71);
    EXPECT_EQ(d.BType, c.b);
    EXPECT_EQ(d.DType, c.d);
    EXPECT_EQ(d.D1Type, c.d1);
    EXPECT_EQ(d.EType, c.e);
  }
}

// SelectDevice loads the raw record but does not normalise it: "Q43" stays as read and QType stays
// false.
TEST(DeviceDatabaseTest, SelectDeviceReadsWithoutNormalisingAndKeepsTimes) {
  slotex::testing::ScriptedDialogs dialogs;
  TData d;
  d.ProgTime = 77;
  d.EraseTime = 88;
  d.OtpPresent = true;
  ASSERT_TRUE(SelectDevice(d, kFixture, "PIC18F27Q43", dialogs));
  EXPECT_EQ(d.DeviceName, "PIC18F27Q43");
  EXPECT_EQ(d.ProgType, "Q43");
  EXPECT_FALSE(d.QType);
  EXPECT_EQ(d.EraseCommand, "8000");
  // The caller's programming and erase times survive the selection, while OtpPresent is cleared.
  EXPECT_EQ(d.ProgTime, 77);
  EXPECT_EQ(d.EraseTime, 88);
  EXPECT_FALSE(d.OtpPresent);
  EXPECT_EQ(d.FuseCount, 10);

  // An empty name selects the first section in the file.
  ASSERT_TRUE(SelectDevice(d, kFixture, "", dialogs));
  EXPECT_EQ(d.DeviceName, "PIC18F1220");
  EXPECT_EQ(d.EraseCommand, "8F8F");
  EXPECT_TRUE(dialogs.shown.empty());
}

// A file that cannot be opened gives false and exactly one error dialog.
TEST(DeviceDatabaseTest, UnreadableDatabaseIsReportedAndClosesTheWindow) {
  slotex::testing::ScriptedDialogs dialogs;
  TData d;
  EXPECT_FALSE(SelectDevice(d, "no-such-folder/DEVICES.INI", "PIC18F1220", dialogs));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "Can not open Devices Inifile");
  EXPECT_EQ(dialogs.shown[0].kind, ui::MessageKind::Error);
}

// Both the fixture and the shipped DEVICES.INI must validate with an empty problem list; the file
// path is printed on failure.
TEST(DeviceDatabaseTest, ShippedAndFixtureDatabasesAreUsable) {
  for (const auto& file :
       {kFixture, std::filesystem::path(SLOTEX_DATA_SOURCE_DIR) / "DEVICES.INI"}) {
    auto ini = settings::IniFile::open(file);
    ASSERT_TRUE(ini.has_value()) << file;
    EXPECT_EQ(ValidateDeviceDatabase(*ini), std::vector<std::string>{}) << file;
  }
}

// Each bad record names its section, key and value.
TEST(DeviceDatabaseTest, UnusableRecordsAreNamed) {
  // Smallest record with no problems, extended by the cases below with one bad key each.
  const std::string good = "[PIC18F1220]\nFlashSize=4096\nDeviceID=07E0\n";
  struct Case {
    std::string text, problem;
  };
  // Each case checks only the first problem; the ranges show FlashSize from 1 to 4194304,
  // EEPROMSIZE from 0 to 65536, FuseCount up to 40 and BlockSize up to 65535.
  const Case cases[] = {
      {"", "no device section in the file"},
      {"\x7F"
       "ELF\x01\x02 random bytes\n",
       "no device section in the file"},
      {"[PIC18F1220]\nFlashSize=2147483647\n",
       "[PIC18F1220] FlashSize=2147483647: not a whole number from 1 to 4194304"},
      {"[PIC18F1220]\nFlashSize=abc\n",
       "[PIC18F1220] FlashSize=abc: not a whole number from 1 to 4194304"},
      {"[PIC18F1220]\nFlashSize=0\n",
       "[PIC18F1220] FlashSize=0: not a whole number from 1 to 4194304"},
      {"[PIC18F1220]\nDeviceID=07E0\n", "[PIC18F1220] FlashSize is missing"},
      {good + "EEPROMSIZE=-1\n", "[PIC18F1220] EEPROMSIZE=-1: not a whole number from 0 to 65536"},
      {good + "FuseCount=41\n", "[PIC18F1220] FuseCount=41: not a whole number from 0 to 40"},
      {good + "BlockSize=65536\n",
       "[PIC18F1220] BlockSize=65536: not a whole number from 1 to 65535"},
      {good + "BufferSize=12x\n", "[PIC18F1220] BufferSize=12x: not a whole number from 1 to 255"},
      {good + "is3Vonly=2\n", "[PIC18F1220] is3Vonly=2: not a whole number from 0 to 1"},
      {"[PIC18F1220]\nFlashSize=4096\nDeviceID=07G0\n",
       "[PIC18F1220] DeviceID=07G0: not 1 to 8 hexadecimal digits"},
      {good + "Fuses=00C\n",
       "[PIC18F1220] Fuses=00C: not pairs of hexadecimal digits (at most 40 pairs)"},
      {good + "Type=A B\n", "[PIC18F1220] Type=A B: not a programming type"},
  };
  for (const auto& c : cases) {
    const auto problems = ValidateDeviceDatabase(settings::IniFile::fromText(c.text));
    ASSERT_FALSE(problems.empty()) << c.text;
    EXPECT_EQ(problems[0], c.problem) << c.text;
  }
  // The base record alone validates, so each failure above comes from the key that case adds.
  EXPECT_TRUE(ValidateDeviceDatabase(settings::IniFile::fromText(good)).empty());
}

// Three bad sections give one dialog naming the file, the first problem and a count of the other
// two.
TEST(DeviceDatabaseTest, SelectingFromAnUnusableDatabaseShowsTheProblem) {
  slotex::testing::TempDir dir;
  slotex::testing::writeAll(dir / "DEVICES.INI",
                            "[PIC18F1220]\nFlashSize=-5\n[PIC18F2220]\nFlashSize=x\n"
                            "[PIC18F4220]\nFlashSize=y\n");
  slotex::testing::ScriptedDialogs dialogs;
  TData d;
  EXPECT_FALSE(SelectDevice(d, dir / "DEVICES.INI", "PIC18F1220", dialogs));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text,
            "Device database " + (dir / "DEVICES.INI").string() +
                " is not usable: [PIC18F1220] FlashSize=-5: not a whole number from 1 to "
                "4194304 (and 2 more problems)");
  EXPECT_EQ(dialogs.shown[0].kind, ui::MessageKind::Error);
}

// The fixture has 15 sections; family filters keep their file order rather than sorting.
TEST(DeviceDatabaseTest, ListsAndFamilyFiltersKeepFileOrder) {
  const auto names = fixture().ListDevices();
  ASSERT_EQ(names.size(), 15u);
  EXPECT_EQ(names.front(), "PIC18F1220");
  EXPECT_EQ(FamilyDevices(names, kFamilyPic18F),
            (std::vector<std::string>{"PIC18F1220", "PIC18F27Q43", "PIC18FNOTYPE"}));
  EXPECT_EQ(FamilyDevices(names, kFamilyPic18K),
            (std::vector<std::string>{"PIC18F45K22", "PIC18F26K40"}));
  EXPECT_EQ(FamilyDevices(names, kFamilyPic18J), (std::vector<std::string>{"PIC18F46J50"}));
  EXPECT_EQ(FamilyDevices(names, kFamilyPic16),
            (std::vector<std::string>{"PIC16F877A", "PIC16F628A", "PIC16F1847", "PIC16F54"}));
  EXPECT_EQ(FamilyDevices(names, kFamilyPic24),
            (std::vector<std::string>{"PIC24FJ64GA002", "PIC24F16KA101"}));
  EXPECT_EQ(FamilyDevices(names, kFamilyDsPic30),
            (std::vector<std::string>{"dsPIC30F4011", "dsPIC30F6014A"}));
  EXPECT_EQ(FamilyDevices(names, kFamilyPsd), (std::vector<std::string>{"PSD813F2"}));
  // The Q devices carry neither J nor K in their names: they are listed with PIC18F.
  EXPECT_TRUE(IsFamilyDevice("PIC18F27Q43", kFamilyPic18F));
  // Exact-case tests.
  EXPECT_FALSE(IsFamilyDevice("pic16f84", kFamilyPic16));
  // Family matching is case-exact: "pic16f84" and "DSPIC30F4011" match no family.
  EXPECT_FALSE(IsFamilyDevice("DSPIC30F4011", kFamilyDsPic30));
  EXPECT_TRUE(IsFamilyDevice("PIC12F675", kFamilyPic16));
}

// IDs are compared as exact text in file order, so the lower-case "4ca0" finds nothing.
TEST(DeviceDatabaseTest, FindDeviceByIdComparesExactlyInFileOrder) {
  auto db = fixture();
  EXPECT_EQ(db.FindDeviceByID("5500"), "PIC18F45K22");
  EXPECT_EQ(db.FindDeviceByID("0101"), "dsPIC30F4011");
  // The first section without a DeviceID key.
  EXPECT_EQ(db.FindDeviceByID("FFFF"), "PIC16F54");
  EXPECT_FALSE(db.FindDeviceByID("4ca0").has_value());
  EXPECT_FALSE(db.FindDeviceByID("1234").has_value());
}

// Worked values: for PIC18F, 0x3F AND 0xF7 gives 0x37; for K40, 0x00 OR 0x77 gives 0x77, and the
// missing pair ORs in as FF; for PIC16, 0x01 OR 0xC0 gives 0xC1 from lower-case hex.
TEST(ApplyConfigTextTest, AndsForMostDevicesAndOrsForK40AndPic16) {
  TData d;
  d.Family = kFamilyPic18F;
  d.ConfigBytes[0] = 0x12;
  d.ConfigBytes[1] = 0x3F;
  d.ConfigBytes[2] = 0x44;
  ApplyConfigText(d, "FFF7", 3);  // the missing third pair counts as FF
  EXPECT_EQ(d.ConfigBytes[0], 0x12);
  EXPECT_EQ(d.ConfigBytes[1], 0x37);
  EXPECT_EQ(d.ConfigBytes[2], 0x44);

  TData k40;
  k40.Family = kFamilyPic18K;
  k40.ProgType = "K40";
  k40.ConfigBytes[0] = 0x00;
  k40.ConfigBytes[1] = 0x10;
  ApplyConfigText(k40, "77", 2);
  EXPECT_EQ(k40.ConfigBytes[0], 0x77);
  EXPECT_EQ(k40.ConfigBytes[1], 0xFF);

  TData pic16;
  pic16.Family = kFamilyPic16;
  pic16.ConfigBytes[0] = 0x01;
  ApplyConfigText(pic16, "c0", 1);
  EXPECT_EQ(pic16.ConfigBytes[0], 0xC1);
  // Bytes past the count are untouched.
  EXPECT_EQ(pic16.ConfigBytes[1], 0xFF);
}

// Names match without regard to case, "PIC12F-16F" and "pic16" name the same family, and "5"
// selects dsPIC30 by number.
TEST(FamilyNameTest, CommandLineNames) {
  EXPECT_EQ(FamilyFromName("pic18f"), kFamilyPic18F);
  EXPECT_EQ(FamilyFromName("PIC12F-16F"), kFamilyPic16);
  EXPECT_EQ(FamilyFromName("pic16"), kFamilyPic16);
  EXPECT_EQ(FamilyFromName("dspic30"), kFamilyDsPic30);
  EXPECT_EQ(FamilyFromName("5"), kFamilyDsPic30);
  EXPECT_FALSE(FamilyFromName("AVR").has_value());
  // Every family from PIC18F through PSD must survive a round trip through its printed name.
  for (int f = kFamilyPic18F; f <= kFamilyPsd; ++f) EXPECT_EQ(FamilyFromName(FamilyName(f)), f);
}

}  // namespace
}  // namespace slotex::devices
