/*
 * Tests THexList, the byte image that loaders fill and writers read, and EISPException. An image
 * starts at size 0 with no file name. Any access outside the size throws an EISPException whose
 * message gives the address as eight hex digits and leaves the image unchanged. SetSize always
 * refills values with 0xFF and statuses with ps_normal, and LastUsedAddress rounds the highest
 * used byte up to the end of its 16-byte line. An EISPException shows an error dialog at
 * construction only when its flag asks for it.
 */
#include <gtest/gtest.h>

#include "hexfile/hex_list.h"
#include "support/scripted_dialogs.h"

namespace slotex::hexfile {
namespace {

// Returns the EISPException message, or a marker when the action throws nothing; other exception
// types pass through to the test.
std::string messageOf(auto&& action) {
  try {
    action();
  } catch (const EISPException& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(THexList, NewImageIsEmpty) {
  THexList image;
  EXPECT_EQ(image.Size(), 0u);
  EXPECT_EQ(image.LastUsedAddress(), -1);
  EXPECT_EQ(image.FileName(), "");
  EXPECT_EQ(messageOf([&] { image.GetValue(0); }), "THexList:GetValue:00000000 out of range");
}

TEST(THexList, RangeErrorsCarryTheExactMessages) {
  THexList image;
  image.SetSize(160);
  // 159 is the last valid address of a 160-byte image, and a byte that was never set reads 0xFF.
  EXPECT_EQ(image.GetValue(159), 0xFF);
  // 160 is 0xA0, padded to eight digits in the message.
  EXPECT_EQ(messageOf([&] { image.GetValue(160); }), "THexList:GetValue:000000A0 out of range");
  EXPECT_EQ(messageOf([&] { image.SetValue(0x1234ABCD, 1); }),
            "Set Value of Address: 1234ABCD out of range");
  EXPECT_EQ(messageOf([&] { image.SetStatus(160, ps_failed); }),
            "Set Status of Address: 000000A0 out of range");
  // The image is unchanged by a failed access.
  EXPECT_EQ(image.Size(), 160u);
  EXPECT_EQ(image.LastUsedAddress(), -1);
}

TEST(THexList, SetSizeErasesEvenWhenTheSizeIsUnchanged) {
  THexList image;
  image.SetSize(64);
  image.SetValue(10, 0x12);
  image.SetStatus(10, ps_programmed);
  image.SetSize(64);
  EXPECT_EQ(image.GetValue(10), 0xFF);
  EXPECT_EQ(image.GetStatus(10), ps_normal);
  // Also pins the numeric value of ps_normal as 1.
  EXPECT_EQ(image.GetStatus(10), 1);
}

TEST(THexList, LastUsedAddressIsTheEndOfTheHighestUsedLine) {
  struct Case {
    std::uint32_t size;
    std::uint32_t address;
    std::int32_t expected;
  };
  for (const Case& c : {Case{0x2000, 0x1234, 0x123F}, Case{0x2000, 0, 0xF},
                        Case{0x2000, 0x1FFF, 0x1FFF}, Case{0x2000, 0x1230, 0x123F},
                        Case{20, 17, 31}}) {  // beyond the end of a short image
    THexList image;
    image.SetSize(c.size);
    image.SetValue(c.address, 0x00);
    EXPECT_EQ(image.LastUsedAddress(), c.expected) << "data at " << c.address;
  }
}

TEST(THexList, DataPointerReachesTheStorage) {
  THexList image;
  image.SetSize(32);
  // DataPointer gives direct access to the stored bytes, so a write through it is what GetValue
  // returns.
  image.DataPointer(4)[0] = 0x55;
  EXPECT_EQ(image.GetValue(4), 0x55);
}

TEST(EISPException, ShowsAtOnceOnlyWhenAsked) {
  testing::ScriptedDialogs dialogs;
  // With the flag false nothing is shown at construction, but both details are kept for later.
  EISPException quiet("quiet", "a", "b", false, &dialogs);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(quiet.detail1(), "a");
  EXPECT_EQ(quiet.detail2(), "b");
  EISPException loud("loud", "", "", true, &dialogs);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "loud");
  EXPECT_EQ(dialogs.shown[0].kind, ui::MessageKind::Error);
  EXPECT_EQ(dialogs.shown[0].buttons, ui::Buttons::Ok);
}

}  // namespace
}  // namespace slotex::hexfile
