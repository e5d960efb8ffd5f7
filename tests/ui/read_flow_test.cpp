// Program start and the Read flow against the emulated programmer: what each programmer
// type shows, the boxes of a failed detection and their three answers, demonstration mode,
// and the firmware update offer.

#include <gtest/gtest.h>

#include "loader_fixture.h"
#include "maintenance/firmware_update.h"

namespace slotex::testing {
namespace {

using ui::Answer;
using ui::Buttons;

struct StartRow {
  int type;
  const char* caption;
  const char* label9;
  std::vector<std::string> families;
  const char* newCaption;
};

class StartUp : public ::testing::TestWithParam<StartRow> {};

TEST_P(StartUp, ReadsTheUnitAndShowsTheWindow) {
  const StartRow& row = GetParam();
  LoaderFixture f(row.type);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  EXPECT_TRUE(form.Visible);
  EXPECT_FALSE(f.loader.Splash.Visible);
  EXPECT_EQ(f.loader.ApplicationTitle, "PIC Programmer USB Loader");
  EXPECT_EQ(form.Caption, row.caption);
  EXPECT_EQ(form.Label9.text, row.label9);
  EXPECT_EQ(form.family.items, row.families);
  EXPECT_EQ(form.NewButton.text, row.newCaption);
  EXPECT_EQ(form.ReadType, row.type);
  EXPECT_FALSE(form.DemoMode);
  EXPECT_FALSE(form.ReadProg.LinkOpen);
  // Without a setting.ini: the first family, its first device, high-voltage mode.
  EXPECT_EQ(form.family.itemIndex, 0);
  EXPECT_EQ(form.deviceList.text, "PIC18F1220");
  EXPECT_EQ(form.progMode.itemIndex, 1);
  EXPECT_TRUE(f.dialogs.shown.empty()) << f.dialogs.shown[0].text;
}

const std::vector<std::string> kBasic{"PIC18F", "PIC12F-16F", "PIC18J", "PIC18 K "};
const std::vector<std::string> kSixteenBit{"PIC18F",   "PIC12F-16F", "PIC18J",
                                           "PIC18 K ", "PIC24F",     "dsPIC30"};

INSTANTIATE_TEST_SUITE_P(
    EveryType, StartUp,
    ::testing::Values(
        StartRow{0, "Orvik USB Stanza Programmer Loader v5.0.0", "Empty", kBasic, "Load"},
        StartRow{1,
                 "Orvik USB Stanza Programmer Loader v5.0.0",
                 "Empty",
                 {"PIC18F", "PIC12F-16F", "PIC18J"},
                 "Load"},
        StartRow{2, "Orvik USB Stanza Programmer Loader v5.0.0", "Empty, Use New Button", kBasic,
                 "New"},
        StartRow{3, "Orvik USB Rover Programmer Loader v5.0.0", "Empty, Use New Button", kBasic,
                 "New"},
        StartRow{4, "Orvik USB V3 Stanza Programmer Loader v5.0.0", "Empty, Use New Button",
                 kSixteenBit, "New"},
        StartRow{5, "Orvik USB V3 Stanza Programmer Loader v5.0.0", "Empty", kSixteenBit, "Load"},
        StartRow{6, "Orvik USB Minnow Programmer Loader v5.0.0", "Empty", kBasic, "Load"}),
    [](const auto& info) { return "Type" + std::to_string(info.param.type); });

}  // namespace
}  // namespace slotex::testing
