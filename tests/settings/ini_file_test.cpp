/*
 * Exercises IniFile, a reader and writer of INI text with case-insensitive names, and
 * parseIniInteger, which turns values into integers. load gives an empty file when none exists,
 * while open gives nullopt; fromText parses a string. Writes change the sections in memory until
 * save writes the text to disk, leaving no temporary file behind even when it fails.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_files.h"

namespace slotex::settings {
namespace {

namespace fs = std::filesystem;

using slotex::testing::readAll;
using slotex::testing::TempDir;
using slotex::testing::writeAll;

TEST(ParseIniIntegerTest, ReadsLeadingDigitsLikeTheWindowsReader) {
  struct Case {
    const char* text;
    int expected;  // with a fallback of 7
  };
  // Only leading whitespace, one sign and the digits after it count. "0x10" reads as 0 because
  // parsing stops at x; no digits, or a value beyond int range such as 99999999999, gives the
  // fallback. The last row spells INT_MIN as an expression because 2147483648 alone does not fit
  // an int.
  const Case cases[] = {{"42", 42},
                        {"  42", 42},
                        {"42abc", 42},
                        {"12 34", 12},
                        {"-5", -5},
                        {"+9", 9},
                        {"abc", 7},
                        {"", 7},
                        {"-", 7},
                        {"0x10", 0},
                        {"99999999999", 7},
                        {"2147483647", 2147483647},
                        {"-2147483648", -2147483647 - 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(parseIniInteger(c.text, 7), c.expected) << "text: '" << c.text << "'";
  }
}

TEST(IniFileTest, NamesCompareWithoutRegardToCaseAndSectionsKeepFileOrder) {
  // Lookups ignore case and trim the value, yet sections() keeps each name's spelling and its
  // order in the file.
  auto ini =
      IniFile::fromText("[Zeta]\nKey=1\n[alpha]\nOther = some text  \n[PIC18F1220]\nFuses=CF3F\n");
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Zeta", "alpha", "PIC18F1220"}));
  EXPECT_EQ(ini.readString("ZETA", "key"), "1");
  EXPECT_EQ(ini.readString("Alpha", "OTHER"), "some text");
  EXPECT_EQ(ini.readString("pic18f1220", "fuses"), "CF3F");
  EXPECT_TRUE(ini.hasSection("ALPHA"));
  EXPECT_TRUE(ini.hasKey("alpha", "other"));
  EXPECT_FALSE(ini.hasKey("alpha", "missing"));
}

TEST(IniFileTest, MissingKeysAndSectionsGiveTheCallersDefault) {
  auto ini = IniFile::fromText("[S]\nA=5\nJunk=x1\nEmpty=\n");
  EXPECT_EQ(ini.readString("S", "B", "dflt"), "dflt");
  EXPECT_EQ(ini.readString("Nope", "A", "d"), "d");
  EXPECT_EQ(ini.readInteger("S", "B", 14), 14);
  // Text that is not a number, and an empty value, fall back to the default just as a missing key
  // does.
  EXPECT_EQ(ini.readInteger("S", "Junk", 14), 14);
  EXPECT_EQ(ini.readInteger("S", "Empty", 14), 14);
  // A key that is present but empty is an empty string, not the default.
  EXPECT_EQ(ini.readString("S", "Empty", "d"), "");
}

TEST(IniFileTest, BooleansAreTrueForAnyNonZeroInteger) {
  auto ini = IniFile::fromText("[S]\nA=1\nB=0\nC=-3\nD=yes\nE=2\n");
  EXPECT_TRUE(ini.readBool("S", "A", false));
  EXPECT_FALSE(ini.readBool("S", "B", true));
  EXPECT_TRUE(ini.readBool("S", "C", false));
  // yes is not an integer, so the default decides; the next line shows this from the other side.
  EXPECT_TRUE(ini.readBool("S", "D", true));  // junk: the default
  EXPECT_FALSE(ini.readBool("S", "D", false));
  EXPECT_TRUE(ini.readBool("S", "E", false));
  EXPECT_TRUE(ini.readBool("S", "Missing", true));
}

TEST(IniFileTest, FirstOfTwoEqualKeysWins) {
  // a matches A, so the later line is ignored rather than kept as a second key.
  auto ini = IniFile::fromText("[S]\nA=first\na=second\n");
  EXPECT_EQ(ini.readString("S", "A"), "first");
  EXPECT_EQ(ini.keys("S").size(), 1u);
}

TEST(IniFileTest, WritesKeepEverythingElseAndUseOneAndZero) {
  TempDir dir;
  const fs::path file = dir.path() / "setting.ini";
  writeAll(file,
           "; kept comment\n[ProgSettings]\nPICFamily=3\nFlashFile=C:\\a b\\x.hex\n"
           "[Other]\nKeep=me\n");
  auto ini = IniFile::load(file);
  // The same section under another spelling.
  ini.writeBool("Progsettings", "progUserId", true);
  ini.writeBool("ProgSettings", "DataSave", false);
  ini.writeInteger("PROGSETTINGS", "picfamily", -1);
  ini.writeString("New", "Key", "v");
  ini.save();

  const std::string text = readAll(file);
  EXPECT_NE(text.find("; kept comment"), std::string::npos);
  EXPECT_NE(text.find("progUserId=1"), std::string::npos);
  EXPECT_NE(text.find("DataSave=0"), std::string::npos);
  EXPECT_NE(text.find("Keep=me"), std::string::npos);

  auto again = IniFile::load(file);
  EXPECT_EQ(again.sections(), (std::vector<std::string>{"ProgSettings", "Other", "New"}));
  EXPECT_EQ(again.readInteger("progsettings", "PICFamily", 0), -1);
  EXPECT_EQ(again.readString("ProgSettings", "FlashFile"), "C:\\a b\\x.hex");
  EXPECT_TRUE(again.readBool("ProgSettings", "PROGUSERID", false));
  EXPECT_EQ(again.keys("ProgSettings"),
            (std::vector<std::string>{"PICFamily", "FlashFile", "progUserId", "DataSave"}));
  // Only the file itself is left in the folder: no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(IniFileTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path() / "sub";
  fs::create_directories(target);  // a folder where the file should be: rename fails
  auto ini = IniFile::fromText("[S]\nA=1\n");
  // Saving onto a directory must throw IniError and leave the directory as it was, with nothing
  // else added to the folder.
  EXPECT_THROW(ini.save(target), IniError);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(IniFileTest, MissingFileLoadsEmptyAndOpenReportsIt) {
  TempDir dir;
  const fs::path file = dir.path() / "none.ini";
  auto ini = IniFile::load(file);
  EXPECT_TRUE(ini.sections().empty());
  EXPECT_EQ(ini.readInteger("AppSetting", "SVERZEL", 226), 226);
  EXPECT_FALSE(IniFile::open(file).has_value());
  // open gives nullopt both for a missing file and for a path that is a folder.
  EXPECT_FALSE(IniFile::open(dir.path()).has_value());
  // The empty result of load can still be written to, and saving it creates the file.
  ini.writeInteger("AppSetting", "SVERZEL", 227);
  ini.save();
  EXPECT_EQ(IniFile::load(file).readInteger("appsetting", "sverzel", 0), 227);
}

TEST(IniFileTest, EraseKeyAndSection) {
  auto ini = IniFile::fromText("[A]\nx=1\ny=2\n[B]\nz=3\n");
  ini.eraseKey("a", "X");
  ini.eraseSection("b");
  EXPECT_EQ(ini.keys("A"), (std::vector<std::string>{"y"}));
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"A"}));
}

TEST(IniFileTest, CrLfFilesReadTrimmed) {
  // Carriage returns and the spaces around the value are dropped, so A still reads as 12.
  auto ini = IniFile::fromText("[S]\r\nA = 12 \r\nB=text\r\n");
  EXPECT_EQ(ini.readInteger("S", "A", 0), 12);
  EXPECT_EQ(ini.readString("S", "B"), "text");
}

// A section line that lost its closing bracket is skipped: its keys stay in the section
// before it, and the saved text reads back to the same file.
TEST(IniFileTest, SectionLineWithoutClosingBracketIsSkipped) {
  // The first text uses LF line ends and the second CRLF with the broken line indented. In the
  // third, the broken line comes first after leading non-ASCII bytes, with no section before it.
  for (const char* text : {"[A]\nx=1\n[B\ny=2\n", "[A]\r\nx=1\r\n  [B\r\ny=2\r\n",
                           "\xEF\xBB\xBF[B\n[A]\nx=1\ny=2\n"}) {
    SCOPED_TRACE(text);
    const auto ini = IniFile::fromText(text);
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(ini.keys("A"), (std::vector<std::string>{"x", "y"}));
    // Writing the parsed file out and parsing that text again must give the same sections and
    // values.
    const auto again = IniFile::fromText(ini.text());
    EXPECT_EQ(again.sections(), ini.sections());
    EXPECT_EQ(again.readString("A", "y"), "2");
  }
}

}  // namespace
}  // namespace slotex::settings
