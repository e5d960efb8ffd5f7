/*
 * Checks PrepareFile for the PIC18 families, whose flash and EEPROM outputs are hex text compared
 * line by line through lines(). fullFile() puts records in each area the preparation separates:
 * code under upper address 0x0000, user ID at 0x200000, configuration at 0x300000, device ID at
 * 0x3F0006 and EEPROM at 0xF00000. The expected configuration bytes are the file's bytes ANDed
 * with the device mask, or the mask alone when the file has none. Further tests cover the K40
 * handling, the prepared shortcut, bad input and a data folder that cannot be made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "devices/prepare_fixture.h"

namespace slotex::devices {
namespace {

using slotex::testing::ela;
using slotex::testing::eof;
using slotex::testing::hexText;
using slotex::testing::rec;

using Pic18Test = PrepareTest;

// A PIC18F1220 file with every area: code, user ID, configuration, device ID, EEPROM.
const std::vector<std::string> kCode = {rec(0x0000, {0x12, 0xEF, 0x00, 0xF0}),
                                        rec(0x0010, {0x01, 0x02, 0x03})};
std::string fullFile() {
  return hexText({ela(0x0000), kCode[0], kCode[1], ela(0x0020),
                  rec(0x0000, {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08}), ela(0x0030),
                  rec(0x0000, {0xFF, 0xC8, 0x0F, 0x0E, 0xFF, 0x80, 0x81, 0xFF}),
                  rec(0x0008, {0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40}), ela(0x003F),
                  rec(0x0006, {0xE7, 0x07}), ela(0x00F0), rec(0x0000, {0x11, 0x22, 0x33}),
                  rec(0x0010, {0x44}), eof()});
}

// The fourteen configuration bytes as fullFile() writes them at 0x300000.
const std::vector<std::uint8_t> kFileConfig = {0xFF, 0xC8, 0x0F, 0x0E, 0xFF, 0x80, 0x81,
                                               0xFF, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
// The device's mask ANDed in: 00CF0F1F0080850003C003E00340.
const std::vector<std::uint8_t> kMaskedConfig = {0x00, 0xC8, 0x0F, 0x0E, 0x00, 0x80, 0x81,
                                                 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};

// Like firstBytes in the other tests; count must not exceed the size of ConfigBytes.
std::vector<std::uint8_t> configBytes(const TData& d, int count) {
  return {d.ConfigBytes.begin(), d.ConfigBytes.begin() + count};
}

TEST_F(Pic18Test, SplitsCodeConfigurationUserIdAndEeprom) {
  device("PIC18F1220", kFamilyPic18F);
  userFile(fullFile());
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(data.Prepared);

  // Code keeps the user's own records; the other areas are gone from it.
  EXPECT_EQ(lines(kFlashFileName), (std::vector<std::string>{ela(0), kCode[0], kCode[1], eof()}));
  // EEPROM records keep their 16-bit offsets, with no address records.
  EXPECT_EQ(lines(kEepromFileName), (std::vector<std::string>{rec(0x0000, {0x11, 0x22, 0x33}),
                                                              rec(0x0010, {0x44}), eof()}));
  EXPECT_EQ(data.EepromFile, "vx_eeprom.hex");

  EXPECT_FALSE(data.NoConfigInFile);
  // Traced: FF AND 00 gives 00 while C8 AND CF stays C8, so only the first, fifth and eighth bytes
  // change.
  EXPECT_EQ(configBytes(data, 14), kMaskedConfig);
  // All eight user ID bytes are counted, the FF ones included.
  EXPECT_EQ(data.UserIdCount, 8);
  EXPECT_EQ(std::vector<std::uint8_t>(data.UserIdBytes.begin(), data.UserIdBytes.begin() + 9),
            (std::vector<std::uint8_t>{0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0xFF}));
  EXPECT_EQ(data.ProgramUserId, true);
  EXPECT_EQ(data.ProgramUserIdHint, "File contains User ID data");
}

TEST_F(Pic18Test, LowerCaseFileSplitsTheSameWay) {
  device("PIC18F1220", kFamilyPic18F);
  std::string text = fullFile();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  userFile(text);
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(dialogs.shown.empty());
  // The expected lines are upper-case, so the code file is written anew rather than copied from
  // the lower-case input.
  EXPECT_EQ(lines(kFlashFileName), (std::vector<std::string>{ela(0), kCode[0], kCode[1], eof()}));
  EXPECT_EQ(configBytes(data, 14), kMaskedConfig);
  EXPECT_EQ(data.UserIdCount, 8);
  EXPECT_EQ(data.EepromFile, "vx_eeprom.hex");
}

TEST_F(Pic18Test, ConfigurationFollowedByTheEndRecordLeavesOnlyCode) {
  device("PIC18F1220", kFamilyPic18F);
  userFile(hexText({kCode[0], ela(0x0030), rec(0x0000, kFileConfig), eof()}));
  ASSERT_TRUE(prepare());
  // With no address record before the code, none is written, and the 0x0030 record goes with the
  // configuration.
  EXPECT_EQ(lines(kFlashFileName), (std::vector<std::string>{kCode[0], eof()}));
  EXPECT_EQ(data.EepromFile, "");
  EXPECT_FALSE(std::filesystem::exists(out(kEepromFileName)));
  // No user ID record, so nothing is counted or programmed.
  EXPECT_EQ(data.UserIdCount, 0);
  EXPECT_EQ(data.ProgramUserId, false);
  EXPECT_EQ(data.ProgramUserIdHint, "No User ID data in file");
}

TEST_F(Pic18Test, MissingConfigurationAsksForTheDefaults) {
  for (auto answer : {ui::Answer::No, ui::Answer::Yes}) {
    SCOPED_TRACE(answer == ui::Answer::Yes ? "Yes" : "No");
    dialogs.shown.clear();
    dialogs.answer(answer);
    device("PIC18F1220", kFamilyPic18F);
    data.Prepared = false;
    // Zeroed first so the check below shows the defaults overwrite old bytes.
    data.ConfigBytes.fill(0x00);  // a previous job's bytes
    userFile(hexText({kCode[0], eof()}));
    EXPECT_EQ(prepare(), answer == ui::Answer::Yes);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              "File does not contain Configuration Words TheData. Default values will be loaded. "
              "\rContinue?");
    EXPECT_EQ(dialogs.shown[0].title, "File Data Warning");
    EXPECT_EQ(dialogs.shown[0].buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(data.NoConfigInFile);
    if (answer == ui::Answer::Yes) {
      // 00CF0F1F0080850003C003E00340
      EXPECT_EQ(configBytes(data, 14),
                (std::vector<std::uint8_t>{0x00, 0xCF, 0x0F, 0x1F, 0x00, 0x80, 0x85, 0x00, 0x03,
                                           0xC0, 0x03, 0xE0, 0x03, 0x40}));
      // Bytes past the fourteen defaults are set to FF.
      EXPECT_EQ(data.ConfigBytes[20], 0xFF);
    }
  }
}

TEST_F(Pic18Test, MissingConfigurationBytesStartErasedOrZeroForK40) {
  // Only the first two configuration bytes are in the file.
  const std::string file = hexText({kCode[0], ela(0x0030), rec(0x0000, {0x8C, 0x21}), eof()});

  device("PIC18F1220", kFamilyPic18F);
  userFile(file);
  ASSERT_TRUE(prepare());
  // FF for the missing ones, all ANDed with 00CF0F1F...
  EXPECT_EQ(configBytes(data, 4), (std::vector<std::uint8_t>{0x00, 0x01, 0x0F, 0x1F}));

  // Cleared so the same file is prepared again for a K40 device.
  data.Prepared = false;
  device("PIC18F26K40", kFamilyPic18K);
  // Traced: 8C OR 77 gives FF and 21 OR 29 gives 29, while the missing bytes start at 00 and take
  // the mask's E3 and BF.
  ASSERT_TRUE(prepare());
  // 00 for the missing ones, ORed with 7729E3BF...
  EXPECT_EQ(configBytes(data, 4), (std::vector<std::uint8_t>{0xFF, 0x29, 0xE3, 0xBF}));
}

TEST_F(Pic18Test, NewerEepromAddressesLeaveNoAddressRecordInTheEepromFile) {
  device("PIC18F27Q43", kFamilyPic18F);
  // The device record marks this Q43 part as K40, the type whose EEPROM the file below places at
  // 0x380000.
  ASSERT_EQ(data.ProgType, "K40");
  userFile(hexText({kCode[0], ela(0x0030), rec(0x0000, {0x77, 0x2B}), ela(0x0038),
                    rec(0x0000, {0x5A, 0xA5}), eof()}));
  ASSERT_TRUE(prepare());
  EXPECT_EQ(lines(kFlashFileName), (std::vector<std::string>{kCode[0], eof()}));
  // The EEPROM record keeps its offset 0, and the 0x0038 address record is not carried over.
  EXPECT_EQ(lines(kEepromFileName), (std::vector<std::string>{rec(0x0000, {0x5A, 0xA5}), eof()}));
}

TEST_F(Pic18Test, CodeAfterTheEepromSectionStaysCode) {
  device("PIC18F1220", kFamilyPic18F);
  userFile(hexText({ela(0x00F0), rec(0x0000, {0x11}), ela(0x0000), kCode[1], ela(0x0030),
                    rec(0x0000, kFileConfig), eof()}));
  ASSERT_TRUE(prepare());
  // ela(0x0000) returns the following records to code, so kCode[1] stays code while the earlier
  // byte goes to EEPROM.
  EXPECT_EQ(lines(kFlashFileName), (std::vector<std::string>{ela(0), kCode[1], eof()}));
  EXPECT_EQ(lines(kEepromFileName), (std::vector<std::string>{rec(0x0000, {0x11}), eof()}));
}

TEST_F(Pic18Test, PreserveDataMemoryWritesAnEepromFileWithoutData) {
  device("PIC18F1220", kFamilyPic18F);
  options.PreserveDataMemory = true;
  userFile(fullFile());
  ASSERT_TRUE(prepare());
  // The file's EEPROM bytes are dropped, leaving just the end record.
  EXPECT_EQ(lines(kEepromFileName), (std::vector<std::string>{eof()}));
  EXPECT_EQ(data.EepromFile, "vx_eeprom.hex");
}

TEST_F(Pic18Test, BadDataOrMissingFileIsReported) {
  device("PIC18F1220", kFamilyPic18F);
  // ZZ is not hex, so this record fails inside the configuration section.
  userFile(hexText({kCode[0], ela(0x0030), ":02000000ZZ11EE", eof()}));
  EXPECT_FALSE(prepare());
  // This message has an empty title, and a missing file below gives the same text.
  expectOneMessage("Error opening file or bad data \r" + data.HexFileName, "");
  EXPECT_FALSE(data.Prepared);

  dialogs.shown.clear();
  data.HexFileName = (dir / "absent.hex").string();
  EXPECT_FALSE(prepare());
  expectOneMessage("Error opening file or bad data \r" + data.HexFileName, "");
}

TEST_F(Pic18Test, DataFolderThatCannotBeCreatedIsReported) {
  device("PIC18F1220", kFamilyPic18F);
  userFile(fullFile());
  // A plain file at dir/user keeps the data folder user/Orvik/SLOTEX from being created.
  slotex::testing::writeAll(dir / "user", "a file where the folder should be");
  EXPECT_FALSE(prepare());
  expectOneMessage("Can not create folder\r" + dataFolder().string(), "File Warning");
}

TEST_F(Pic18Test, PreparedJobIsLeftAloneUntilCleared) {
  device("PIC18F1220", kFamilyPic18F);
  userFile(fullFile());
  ASSERT_TRUE(prepare());
  std::filesystem::remove(out(kFlashFileName));
  // The job is still marked prepared, so this call returns true without writing the removed file
  // again.
  EXPECT_TRUE(prepare());
  EXPECT_FALSE(std::filesystem::exists(out(kFlashFileName)));
  // ProgramUserId was true after the first run; this shortcut leaves it without a value.
  EXPECT_FALSE(data.ProgramUserId.has_value());  // nothing decided this time

  // Clearing Prepared makes the next call write the files again.
  data.Prepared = false;
  EXPECT_TRUE(prepare());
  EXPECT_TRUE(std::filesystem::exists(out(kFlashFileName)));
}

}  // namespace
}  // namespace slotex::devices
