// Unit image files: the programmer type read from the first header, the Rover check of the
// first pointer, the conversion of files in 1,024-byte pages and the load entry's size.

#include <gtest/gtest.h>

#include "slots/prg_file.h"
#include "slots/slot_image.h"

namespace slotex::testing {
namespace {

using slots::PrgFileType;

// kMinnow is the signature the Minnow rows expect. Any other signature, kOther among them, follows
// the plain column of the tables below.
constexpr const char* kMinnow = "1E9516";
constexpr const char* kOther = "1E9502";

// The rule traced by the table is as follows. With byte 4 equal to 2, or 4 with byte 1 equal to
// 0x02, the file is type 2 on every connected type except 4, where it reads 4. Every other pair
// gives 0 except on connected type 5, where it reads 5.
TEST(PrgFileType, FollowsTheTableForEveryConnectedType) {
  struct Row {
    int byte4, byte1;
    // file type for connected types 0..6 (another signature)
    int type[7];
    // with the Minnow's signature, on every connected type but 5; -1: as without
    int withMinnowSignature;
  };
  // Example: {4, 0xFF} gives 0 on connected types 0..4 and 6, and 5 on type 5. With kMinnow on any
  // connected type but 5 it gives 6, the only row where the signature matters.
  const Row rows[] = {
      {2, 0x00, {2, 2, 2, 2, 4, 2, 2}, -1}, {2, 0xFF, {2, 2, 2, 2, 4, 2, 2}, -1},
      {4, 0xFF, {0, 0, 0, 0, 0, 5, 0}, 6},  {4, 0x02, {2, 2, 2, 2, 4, 2, 2}, -1},
      {8, 0xFF, {0, 0, 0, 0, 0, 5, 0}, -1}, {8, 0x10, {0, 0, 0, 0, 0, 5, 0}, -1},
      {1, 0x01, {0, 0, 0, 0, 0, 5, 0}, -1}, {0, 0xFF, {0, 0, 0, 0, 0, 5, 0}, -1},
  };
  for (const Row& r : rows)
    for (int connected = 0; connected <= 6; ++connected) {
      SCOPED_TRACE(std::to_string(r.byte4) + "/" + std::to_string(r.byte1) + " on " +
                   std::to_string(connected));
      EXPECT_EQ(PrgFileType(r.byte4, r.byte1, connected, kOther), r.type[connected]);
      // Connected type 5 is never checked with the Minnow signature, so the table fixes nothing
      // for that pair.
      if (connected != 5) {
        // A withMinnowSignature of -1 means the signature changes nothing, so the plain column is
        // expected.
        const int minnow = r.withMinnowSignature < 0 ? r.type[connected] : r.withMinnowSignature;
        EXPECT_EQ(PrgFileType(r.byte4, r.byte1, connected, kMinnow), minnow);
      }
    }
}

// The next-slot page goes low byte first at 0..1, byte 2 is zero, and the page count goes low byte
// first at 3..4. All other bytes keep what SetSize gives them.
hexfile::THexList unitImage(std::uint32_t size, std::uint16_t next, std::uint16_t pages) {
  hexfile::THexList image;
  image.SetSize(size);
  image.SetValue(0, next & 0xFF);
  image.SetValue(1, next >> 8);
  image.SetValue(2, 0);
  image.SetValue(3, pages & 0xFF);
  image.SetValue(4, pages >> 8);
  return image;
}

// Connected type 3 is left out because the Rover runs its own pointer check, tested below. Every
// other type but 2 and 4 must reject the file with kPrgWrongType.
TEST(PrgCheck, FilesOfEightSlotUnitsMoveBetweenTypes2And4Only) {
  for (int connected : {0, 1, 2, 4, 5, 6}) {
    auto image = unitImage(1024, 512, 512);  // made on an eight-slot unit
    const auto problem = slots::CheckPrgImage(image, connected, kOther, 262144);
    EXPECT_EQ(!problem.has_value(), connected == 2 || connected == 4) << connected;
    if (problem) {
      EXPECT_EQ(*problem, slots::kPrgWrongType);
    }
  }
}

// A next pointer of 0xFFFF with 1,024 pages is a single-slot file. Types 0 and 5 accept it with
// kOther, type 6 only with kMinnow, and types 1 and 2 reject it. kMinnow on type 0 is refused even
// though kOther is accepted there.
TEST(PrgCheck, SingleSlotFilesAndTheMinnow) {
  struct Case {
    int connected;
    const char* signature;
    bool accepted;
  };
  const Case cases[] = {{0, kOther, true},  {5, kOther, true},  {6, kMinnow, true},
                        {6, kOther, false}, {1, kOther, false}, {2, kOther, false},
                        {0, kMinnow, false}};
  for (const Case& c : cases) {
    auto image = unitImage(1024, 0xFFFF, 1024);
    EXPECT_EQ(!slots::CheckPrgImage(image, c.connected, c.signature, 270336).has_value(),
              c.accepted)
        << c.connected << " " << c.signature;
  }
}

// RoverLayout decides on the first pointer alone: 1032 means 256-byte pages and 258 means
// 1,024-byte pages. Anything else, including 512 and 0xFFFF, is unusable. CheckPrgImage on type 3
// reports kPrgNotRover exactly for the unusable ones.
TEST(PrgCheck, RoverTakesOnlyItsTwoFirstPointers) {
  const struct {
    std::uint16_t next;
    slots::RoverPrgLayout layout;
  } cases[] = {{1032, slots::RoverPrgLayout::Pages256},
               {258, slots::RoverPrgLayout::Pages1024},
               {512, slots::RoverPrgLayout::Unusable},
               {0xFFFF, slots::RoverPrgLayout::Unusable}};
  for (const auto& c : cases) {
    EXPECT_EQ(slots::RoverLayout(c.next), c.layout) << c.next;
    auto image = unitImage(1024, c.next, 1032);
    const auto problem = slots::CheckPrgImage(image, 3, kOther, 264192);
    EXPECT_EQ(problem.has_value(), c.layout == slots::RoverPrgLayout::Unusable);
    if (problem) {
      EXPECT_EQ(*problem, slots::kPrgNotRover);
    }
  }
}

// Three slots of a Rover file in 1,024-byte pages: block 264,192 = 258 pages of 1,024.
hexfile::THexList roverFile1024() {
  // 264,192 is both 258 × 1,024 and 1,032 × 256, so the same block size holds in either page
  // layout.
  constexpr std::uint32_t block = 264192;
  hexfile::THexList image;
  image.SetSize(4 * block);
  for (std::uint32_t k = 0; k < 3; ++k) {
    slots::SlotHeader h{};
    // The pointers run 258, 516 and 774 in 1,024-byte pages, one block further each time.
    const std::uint32_t next = 258 * (k + 1);
    h[0] = next & 0xFF;
    h[1] = next >> 8;
    h[3] = 0x02;  // 258 pages
    h[4] = 0x01;
    h[6] = 'A' + k;
    // The checksum is taken last, over the finished header, so each header checks out before the
    // conversion rewrites it.
    h[157] = slots::HeaderChecksum(h);
    // Header k goes at the start of block k, at k × 264,192.
    std::copy(h.begin(), h.end(), image.DataPointer(k * block));
    image.SetValue(k * block + 200, 0x42);  // some code
  }
  // Block 3 keeps a blank header, as a copy leaves it.
  return image;
}

// Passing the check on type 3 converts the image in place. Each used header's pointer is
// multiplied by four and its checksum rewritten, while byte 3..4 and the code stay as they were.
TEST(RoverConversion, MultipliesEveryUsedHeadersPointerAndResealsIt) {
  auto image = roverFile1024();
  const auto before = image;
  ASSERT_FALSE(slots::CheckPrgImage(image, 3, kOther, 264192).has_value());
  for (std::uint32_t k = 0; k < 3; ++k) {
    slots::SlotHeader h;
    std::copy_n(image.DataPointer(k * 264192), 160, h.begin());
    // Example: block 1's pointer of 516 pages of 1,024 becomes 2,064 pages of 256, which is 1032 ×
    // 2.
    EXPECT_EQ(h[0] + 256 * h[1], 1032 * (k + 1)) << k;
    EXPECT_TRUE(slots::HeaderChecksumHolds(h)) << k;
    EXPECT_EQ(h[3] + 256 * h[4], 258) << "the page count is left";
  }
  // Everything else is untouched, the blank header of block 3 included.
  for (std::uint32_t a = 0; a < image.Size(); ++a) {
    const std::uint32_t inBlock = a % 264192;
    // Only bytes 0, 1 and 157 of the three used headers may differ from the copy.
    if (a < 3 * 264192 && (inBlock < 2 || inBlock == 157)) continue;
    ASSERT_EQ(image.GetValue(a), before.GetValue(a)) << a;
  }
}

TEST(RoverConversion, FileIn256BytePagesIsLeftAsItIs) {
  // A first pointer of 1032 already means 256-byte pages, so the check accepts the file without
  // converting the second header either.
  auto image = unitImage(264192 * 2, 1032, 1032);
  image.SetValue(264192, 0);
  image.SetValue(264192 + 1, 0x08);  // 2064
  const auto before = image;
  ASSERT_FALSE(slots::CheckPrgImage(image, 3, kOther, 264192).has_value());
  for (std::uint32_t a = 0; a < image.Size(); ++a) ASSERT_EQ(image.GetValue(a), before.GetValue(a));
}

TEST(RoverConversion, LeavesBlocksWithoutASlotHeaderAlone) {
  auto image = roverFile1024();
  // Block 1 erased in the middle of the file: its 0xFF bytes are no pointer to convert.
  for (std::uint32_t a = 264192; a < 2 * 264192; ++a) image.SetValue(a, 0xFF);
  // The return value counts converted headers: blocks 0 and 2 are converted, and the erased block
  // 1 is skipped.
  EXPECT_EQ(slots::ConvertRoverPrg(image, 264192), 2);
  for (std::uint32_t a = 264192; a < 264192 + 160; ++a) ASSERT_EQ(image.GetValue(a), 0xFF) << a;
}

// The result is the number of pages reaching the end of the last used 16-byte line. An image with
// nothing set gives 0.
TEST(PrgLoadPageCount, CoversTheLastUsedLine) {
  hexfile::THexList image;
  image.SetSize(4096);
  EXPECT_EQ(slots::PrgLoadPageCount(image, 256), 0u);
  image.SetValue(0, 0);
  EXPECT_EQ(slots::PrgLoadPageCount(image, 256), 1u);
  image.SetValue(240, 0);  // line 240..255 still in page 0
  EXPECT_EQ(slots::PrgLoadPageCount(image, 256), 1u);
  // Byte 256 opens page 1 of 256 bytes, so two pages are needed.
  image.SetValue(256, 0);
  EXPECT_EQ(slots::PrgLoadPageCount(image, 256), 2u);
  image.SetValue(1000, 0);  // line ends at 1,007: page 1,007 / 512 + 1 = 2
  EXPECT_EQ(slots::PrgLoadPageCount(image, 512), 2u);
  image.SetValue(1030, 0);  // line ends at 1,039 -> 3
  EXPECT_EQ(slots::PrgLoadPageCount(image, 512), 3u);
}

// Bytes 0..1 are read low byte first. An image shorter than two bytes yields 0.
TEST(FirstNextPage, ReadsTheFirstPointerOfAnImageLongEnough) {
  hexfile::THexList image;
  image.SetSize(1);
  EXPECT_EQ(slots::FirstNextPage(image), 0u);
  image.SetSize(2);
  image.SetValue(0, 0x08);
  image.SetValue(1, 0x04);
  // 0x08 + 0x04 × 256 = 1032.
  EXPECT_EQ(slots::FirstNextPage(image), 1032u);
}

}  // namespace
}  // namespace slotex::testing
