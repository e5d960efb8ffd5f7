// Reading stored headers back in words: the family judged from its marker bits, the
// checksums, and the slots of a unit image.

#include <gtest/gtest.h>

#include "slot_test_support.h"
#include "slots/header_decode.h"

namespace slotex::testing {
namespace {

TEST(HeaderFamily, IsJudgedFromTheMarkerBitsOfEveryBuilder) {
  const struct {
    int family;
    const char* type;
    const char* name;
  } cases[] = {
      {devices::kFamilyPic18F, "A", "PIC18F"},    {devices::kFamilyPic18K, "K22", "PIC18K"},
      {devices::kFamilyPic16, "A", "PIC12F-16F"}, {devices::kFamilyPic18J, "A", "PIC18J"},
      {devices::kFamilyPic24, "24FJ", "PIC24F"},  {devices::kFamilyDsPic30, "ds30", "dsPIC30"},
      {devices::kFamilyPsd, "A", "PSD"}};
  for (const auto& c : cases) {
    Job job(c.family, 2);
    job.data.ProgType = c.type;
    job.data.BlockSize = 8;
    job.data.ConfigMask = "FFF7FFFFFFFFFFFF";
    job.data.DeviceIDText = c.family == devices::kFamilyPsd ? "FFFFFFFF" : "1234";
    job.options.LockProgrammer = true;  // the lock bit must not look like another family
    if (c.family != devices::kFamilyPsd) job.dialogs.answer(ui::Answer::Yes);
    ASSERT_EQ(job.build(), slots::BuildResult::Ok) << c.name;
    EXPECT_EQ(slots::HeaderFamily(job.header), c.name);
  }
}

TEST(DecodeSlotHeader, ChecksumsAndOptionWords) {
  Job job(devices::kFamilyPic18F, 2);
  job.options.MatchDeviceId = true;
  job.options.LimitPrograms = true;
  job.options.ProgCount = 12;
  ASSERT_EQ(job.build(), slots::BuildResult::Ok);
  const std::uint8_t code[] = {0x10, 0x20, 0x30};
  job.header[38] = 3;
  job.header[142] = slots::ChecksumByte(code, 3);
  job.header[157] = slots::HeaderChecksum(job.header);

  auto s = slots::DecodeSlotHeader(job.header, code, 3);
  EXPECT_TRUE(s.headerChecksumOk);
  EXPECT_EQ(s.codeChecksumOk, true);
  EXPECT_EQ(s.countLimit, 12);
  EXPECT_EQ(s.options.front(), "match device ID");

  job.header[100] ^= 1;
  s = slots::DecodeSlotHeader(job.header, code, 3);
  EXPECT_FALSE(s.headerChecksumOk);
  const std::uint8_t changed[] = {0x10, 0x21, 0x30};
  EXPECT_EQ(slots::DecodeSlotHeader(job.header, changed, 3).codeChecksumOk, false);
  // A code length beyond the slot cannot hold.
  EXPECT_EQ(slots::DecodeSlotHeader(job.header, code, 2).codeChecksumOk, false);
}

// Summed by hand: a Rover slot 2 (next page 2064, 1032 pages) named "002 R", byte 156 0x5A.
// 0x10 + 0x08 + 0x08 + 0x04 + "002 R" 0x104 + 27 blanks 0x360 + 0x5A = 0x4E2; the checksum
// makes the low byte 0: 0x1E. Bytes 158 and 159 lie outside the sum.
TEST(DecodeSlotHeader, HeaderChecksumOfAHandSummedHeader) {
  slots::SlotHeader h{};
  h[0] = 0x10;
  h[1] = 0x08;
  h[3] = 0x08;
  h[4] = 0x04;
  const std::string name = "002 R" + std::string(27, ' ');
  std::copy(name.begin(), name.end(), h.begin() + 6);
  h[156] = 0x5A;
  h[158] = 0x77;
  h[159] = 0x01;
  EXPECT_EQ(slots::HeaderChecksum(h), 0x1E);
  h[157] = 0x1E;
  EXPECT_TRUE(slots::DecodeSlotHeader(h, nullptr, 0).headerChecksumOk);
  for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{156}}) {
    slots::SlotHeader changed = h;
    changed[at] ^= 0x01;
    EXPECT_FALSE(slots::DecodeSlotHeader(changed, nullptr, 0).headerChecksumOk) << at;
  }
  h[158] = 0x00;
  EXPECT_TRUE(slots::DecodeSlotHeader(h, nullptr, 0).headerChecksumOk);
}

TEST(InspectPrg, WalksTheBlocksUntilTheFirstBlankHeader) {
  hexfile::THexList image;
  image.SetSize(3 * 262144);
  for (std::uint32_t k = 0; k < 2; ++k) {
    slots::SlotHeader h{};
    h[0] = 0;
    h[1] = static_cast<std::uint8_t>(2 * (k + 1));  // next page 512 x (k + 1)
    h[4] = 2;                                       // 512 pages
    const std::string name = slots::SlotDescription(static_cast<int>(k + 1), "Job");
    std::copy(name.begin(), name.end(), h.begin() + 6);
    h[157] = slots::HeaderChecksum(h);
    std::copy(h.begin(), h.end(), image.DataPointer(k * 262144));
  }
  const auto r = slots::InspectPrg(image, std::nullopt);
  EXPECT_EQ(r.layoutType, 2);
  ASSERT_EQ(r.slots.size(), 2u);
  EXPECT_EQ(r.slots[1].number, 2);
  EXPECT_EQ(r.slots[1].offset, 262144u);
  EXPECT_EQ(r.slots[1].name, "002 Job");
  EXPECT_EQ(r.slots[1].nextPage, 1024u);

  // The same bytes read with a single-slot layout hold one slot only.
  EXPECT_EQ(slots::InspectPrg(image, 0).slots.size(), 1u);
}

}  // namespace
}  // namespace slotex::testing
