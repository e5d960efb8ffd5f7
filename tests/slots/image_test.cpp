// The slot image: code length and rounding, the truncation question, sizes and their
// checks, placement for New and Replace, the extra areas, checksums and the layout.
// Expected values are worked out by hand from the assembly rules.

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "hexfile/file_loader.h"
#include "slot_test_support.h"
#include "test_files.h"

namespace slotex::testing {
namespace {

using connection::TProgramEntry;
using connection::TProgramEntryList;
using devices::TData;
using slots::kModeNew;
using slots::kModeReplace;
using ui::Answer;

// Writes `size` bytes (0xFF but for `bytes`) as an Intel HEX split file.
void writeSplit(const std::filesystem::path& file, std::uint32_t size,
                const std::map<std::uint32_t, std::uint8_t>& bytes) {
  hexfile::THexList image;
  // Rounds the size up to a multiple of 16, e.g. 1100 becomes 1104 and 24 stays 24. Only the
  // listed addresses are then set.
  image.SetSize((size + 15) / 16 * 16);  // the writer works in whole lines
  for (auto [a, v] : bytes) image.SetValue(a, v);
  // ASSERT_EQ inside a void helper ends only this helper, not the calling test.
  ASSERT_EQ(hexfile::TFileLoader().SaveHexFile(file, image, hexfile::kSaveIntel), 0);
}

// `n` code bytes 0x01, 0x02, ... from address 0.
std::map<std::uint32_t, std::uint8_t> codeBytes(std::uint32_t n) {
  std::map<std::uint32_t, std::uint8_t> m;
  // Values cycle from 1 to 250, so no byte is 0xFF. For every n these tests pass, the last byte is
  // neither 0xFF nor 0x3F, so the measured code length equals n.
  for (std::uint32_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i % 250 + 1);
  return m;
}

// Reads bytes little-endian from offset at, walking from the highest byte down. For example, h[0]
// = 0x10 and h[1] = 0x08 give 0x0810 = 2,064.
std::uint32_t le(const slots::SlotHeader& h, int at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v * 256 + h[at + i];
  return v;
}

// TProgramEntry's constructor takes the page count before the next page, as the BlankSlot test's
// entry also shows, so the arguments are reordered here.
void addSlot(TProgramEntryList& list, std::uint32_t start, std::uint32_t next,
             std::uint32_t count) {
  list.Add(std::make_unique<TProgramEntry>(start, slots::SlotHeader{}, "", "", "", count, next));
}

// A PIC18F452 job with 1,024 code bytes, BlockSize 64 and BufferSize 8 unless a test changes them.
// code() writes the vx_flash.hex split into the temporary folder, and BuildSlot is pointed at that
// folder.
struct ImageJob : Job {
  ImageJob(int family, int type) : Job(family, type) {
    data.DeviceName = "PIC18F452";
    data.HexFileName = "C:\\work\\blink.hex";
    data.FlashSize = 1024;
    data.BlockSize = 64;
    data.BufferSize = 8;
  }
  TempDir folder;
  TProgramEntryList list;
  std::optional<slots::BuiltSlot> built;

  void code(std::uint32_t n) { writeSplit(folder / "vx_flash.hex", n, codeBytes(n)); }
  void code(std::uint32_t size, const std::map<std::uint32_t, std::uint8_t>& bytes) {
    writeSplit(folder / "vx_flash.hex", size, bytes);
  }
  // An empty result means the build was refused, which tests then check through the dialogs. h()
  // may only be used after a successful run, since it dereferences built.
  bool run(int mode = kModeNew, std::string description = "Blink") {
    auto c = context();
    built = slots::BuildSlot(c, description, mode, list, folder.path());
    return built.has_value();
  }
  const slots::SlotHeader& h() const { return built->entry.Header; }
};

// An all-0xFF list measures 0. 0x00 counts as code while trailing 0xFF and 0x3F do not, so the
// last kept byte is at 3 and the length is 4.
TEST(CodeLength, TrailingBlankAnd3FBytesDoNotCount) {
  hexfile::THexList code;
  code.SetSize(16);
  EXPECT_EQ(slots::MeasuredCodeLength(code), 0u);
  code.SetValue(3, 0x00);
  code.SetValue(4, 0xFF);
  code.SetValue(5, 0x3F);
  EXPECT_EQ(slots::MeasuredCodeLength(code), 4u);
}

TEST(CodeLength, RoundsToTheFamilysUnitAtItsBoundaries) {
  struct Case {
    int family;
    const char* type;
    std::uint32_t measured, rounded;
  };
  // PIC18F type A: BlockSize 64; PIC12/16: RowSize 32; PIC24/dsPIC30: 3 x BufferSize 8;
  // others: BufferSize 8.
  const Case cases[] = {
      {devices::kFamilyPic18F, "A", 64, 64},   {devices::kFamilyPic18F, "A", 65, 128},
      {devices::kFamilyPic18F, "B", 65, 72},   {devices::kFamilyPic16, "A", 32, 32},
      {devices::kFamilyPic16, "A", 33, 64},    {devices::kFamilyPic24, "24FJ", 24, 24},
      {devices::kFamilyPic24, "24FJ", 25, 48}, {devices::kFamilyDsPic30, "ds30", 1, 24},
      {devices::kFamilyPic18K, "K22", 8, 8},   {devices::kFamilyPic18J, "A", 9, 16},
      {devices::kFamilyPic18F, "A", 0, 0},
  };
  // Each measured value sits at or one past a boundary: 65 becomes 128 with unit 64 and 72 with
  // unit 8, 25 becomes 48 with unit 24, and 0 stays 0.
  for (const Case& c : cases) {
    TData d;
    d.Family = c.family;
    d.ProgType = c.type;
    d.BlockSize = 64;
    d.BufferSize = 8;
    d.RowSize = 32;
    EXPECT_EQ(slots::RoundUp(c.measured, slots::CodeRoundingUnit(d)), c.rounded)
        << c.family << " " << c.type << " " << c.measured;
  }
}

TEST(SlotImage, Pic16WordsOf3FFFAreBlankAndTheLengthRoundsToRows) {
  ImageJob job(devices::kFamilyPic16, 0);
  job.data.RowSize = 32;
  job.data.FlashSize = 2048;
  // Ten bytes of code, then erased words FF 3F.
  auto bytes = codeBytes(10);
  // After ten code bytes, the FF 3F words count as blank, so the measured length 10 rounds to one
  // 32-byte row. Offset 38 therefore reads 32, while 87 holds the FlashSize 2,048.
  for (std::uint32_t a = 10; a < 100; a += 2) bytes[a] = 0xFF, bytes[a + 1] = 0x3F;
  job.code(2048, bytes);
  ASSERT_TRUE(job.run());
  EXPECT_EQ(le(job.h(), 38, 3), 32u);
  EXPECT_EQ(le(job.h(), 87, 3), 2048u);
}

TEST(SlotImage, CodeLongerThanTheDeviceAsksBeforeTruncating) {
  ImageJob yes(devices::kFamilyPic18F, 2);
  yes.data.ProgType = "B";
  yes.code(1100);  // the device holds 1024
  yes.dialogs.answer(Answer::Yes);
  ASSERT_TRUE(yes.run());
  EXPECT_EQ(yes.dialogs.texts(),
            std::vector<std::string>{"File Size is larger than Device Code Size \rFile will be "
                                     "truncated\r- Continue?"});
  // Yes keeps exactly the 1,024 bytes the device holds, and offset 38 records that length.
  EXPECT_EQ(le(yes.h(), 38, 3), 1024u);
  // The checksum covers exactly the 1,024 bytes kept.
  const auto code = codeBytes(1024);
  const int sum = std::accumulate(code.begin(), code.end(), 0,
                                  [](int s, const auto& kv) { return s + kv.second; });
  EXPECT_EQ((sum + yes.h()[142]) % 256, 0);
  // Nothing beyond the device's code reaches the image.
  EXPECT_EQ(yes.built->image.GetValue(160 + 1023), code.at(1023));
  // Code starts at image offset 160, right after the header, so the last kept byte is at 1,183 and
  // 1,184 stays blank.
  EXPECT_EQ(yes.built->image.GetValue(160 + 1024), 0xFF);

  ImageJob no(devices::kFamilyPic18F, 2);
  no.data.ProgType = "B";
  no.code(1100);
  no.dialogs.answer(Answer::No);
  // No ends the build with no image and no second message.
  EXPECT_FALSE(no.run());
  EXPECT_EQ(no.dialogs.shown.size(), 1u);  // no further message
}

TEST(SlotImage, DataAreaStartsOnTheNextPageStrictlyAbove) {
  // Returns the first page multiple strictly above the address: with 512-byte pages, 512 gives
  // 1,024 and 511 gives 512.
  EXPECT_EQ(slots::NextPageBoundary(160 + 352, 512), 1024u);
  EXPECT_EQ(slots::NextPageBoundary(160 + 351, 512), 512u);
  EXPECT_EQ(slots::NextPageBoundary(160 + 104, 264), 528u);

  // Eight-slot unit: in pages. FlashSize 352 -> D = 1,024 bytes = page 2.
  ImageJob multi(devices::kFamilyPic18F, 2);
  multi.data.FlashSize = 352;
  multi.code(16);
  ASSERT_TRUE(multi.run());
  expectBytes(multi.h(), {{90, 2}, {91, 0}, {92, 0}});

  // Single-slot unit: in bytes. FlashSize 1024 -> S = 1,184 -> D = 1,320 = 0x528.
  ImageJob single(devices::kFamilyPic18F, 5);
  single.code(16);
  ASSERT_TRUE(single.run());
  // Here 264-byte pages are used: 1,184 lies above 4 × 264 = 1,056, so D is 5 × 264 = 1,320,
  // stored as 0x28, 0x05, 0 at 90 to 92.
  expectBytes(single.h(), {{90, 0x28}, {91, 0x05}, {92, 0}});
}

TEST(SlotImage, NewIsRefusedOneByteBeyondTheBlock) {
  // Type 2: block 262,144, page 512. FlashSize 261,000 -> S = 261,160 -> D = 261,632.
  for (auto [eeprom, fits] : {std::pair{512, true}, {513, false}}) {
    SCOPED_TRACE(eeprom);
    ImageJob job(devices::kFamilyPic18F, 2);
    job.data.FlashSize = 261000;
    job.data.EepromSize = eeprom;
    job.options.PreserveData = true;
    job.code(16);
    EXPECT_EQ(job.run(), fits);
    if (!fits) {
      ASSERT_EQ(job.dialogs.shown.size(), 1u);
      EXPECT_EQ(job.dialogs.shown[0].text, "Space needed is larger than block Size -262144");
      EXPECT_EQ(job.dialogs.shown[0].title, "File Size Warning");
      EXPECT_EQ(job.dialogs.shown[0].buttons, ui::Buttons::Ok);
    }
  }
}

TEST(SlotImage, ReplaceIsCheckedAgainstTheSelectedSlot) {
  // Selected slot: 4 pages of 512 = 2,048. FlashSize 1,000 -> D = 1,536.
  for (auto [eeprom, fits] : {std::pair{512, true}, {513, false}}) {
    SCOPED_TRACE(eeprom);
    ImageJob job(devices::kFamilyPic18F, 2);
    job.data.FlashSize = 1000;
    job.data.EepromSize = eeprom;
    job.options.PreserveData = true;
    job.code(16);
    addSlot(job.list, 0, 512, 512);
    addSlot(job.list, 512, 1024, 4);
    // Index 1 selects the four-page slot, not the first slot of 512 pages.
    job.list.CurrentIndex = 1;
    EXPECT_EQ(job.run(kModeReplace), fits);
    if (!fits) {
      ASSERT_EQ(job.dialogs.shown.size(), 1u);
      EXPECT_EQ(job.dialogs.shown[0].text, "Code is bigger than slot Size.\rSlot Size is 262144");
    }
  }
}

TEST(SlotImage, PlacementOfNewFollowsTheLastSlot) {
  struct Case {
    int type;
    int slotsBefore;
    std::uint32_t start, next, count;
    int number;
  };
  // Fields: programmer type, slots already listed, then expected start, next page, page count and
  // slot number. Type 3 with three slots starts at 3 × 1,032 = 3,096 and ends at 4,128. The
  // single-slot types 0 and 6 get 0, 0xFFFF and 1,024.
  const Case cases[] = {
      {2, 0, 0, 512, 512, 1},     {2, 2, 1024, 1536, 512, 3},  {4, 1, 512, 1024, 512, 2},
      {3, 0, 0, 1032, 1032, 1},   {3, 3, 3096, 4128, 1032, 4}, {0, 0, 0, 0xFFFF, 1024, 1},
      {6, 0, 0, 0xFFFF, 1024, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.slotsBefore);
    ImageJob job(devices::kFamilyPic18F, c.type);
    const auto g = *slots::GeometryOfType(c.type);
    // Existing slots are laid end to end, one block each, so the new slot is number slotsBefore +
    // 1.
    for (int k = 0; k < c.slotsBefore; ++k)
      addSlot(job.list, k * g.pagesPerBlock(), (k + 1) * g.pagesPerBlock(), g.pagesPerBlock());
    job.code(16);
    ASSERT_TRUE(job.run());
    const auto& e = job.built->entry;
    EXPECT_EQ(e.StartPage, c.start);
    EXPECT_EQ(e.NextPage, c.next);
    EXPECT_EQ(e.PageCount, c.count);
    // Header bytes 0 to 1 hold the next page little-endian and 3 to 4 the page count, with 2 and 5
    // zero. The image spans one whole block.
    EXPECT_EQ(le(job.h(), 0, 2), c.next);
    EXPECT_EQ(job.h()[2], 0);
    EXPECT_EQ(le(job.h(), 3, 2), c.count);
    EXPECT_EQ(job.h()[5], 0);
    EXPECT_EQ(e.Name.substr(0, 4), (c.number < 10 ? "00" : "0") + std::to_string(c.number) + " ");
    EXPECT_EQ(job.built->image.Size(), g.blockBytes);
  }
}

TEST(SlotImage, ReplaceKeepsTheSelectedSlotsPlacement) {
  ImageJob job(devices::kFamilyPic18F, 3);
  addSlot(job.list, 0, 1032, 1032);
  addSlot(job.list, 1032, 2064, 258);  // loaded from a file of another page size
  addSlot(job.list, 2064, 3096, 1032);
  job.list.CurrentIndex = 1;
  job.code(16);
  ASSERT_TRUE(job.run(kModeReplace, "New text"));
  EXPECT_EQ(job.built->entry.StartPage, 1032u);
  EXPECT_EQ(job.built->entry.NextPage, 2064u);
  EXPECT_EQ(job.built->entry.PageCount, 258u);
  // 0x0810 = 2,064 and 0x0102 = 258, so the header repeats the kept placement rather than type 3's
  // 1,032 pages.
  expectBytes(job.h(), {{0, 0x10}, {1, 0x08}, {3, 0x02}, {4, 0x01}});
  // Slot 2 by list position, then the new text padded with spaces to 32 characters.
  EXPECT_EQ(job.built->entry.Name, "002 New text                    ");
}

TEST(SlotImage, ChecksumsAndNameFields) {
  ImageJob job(devices::kFamilyPic18F, 2);
  job.data.ProgType = "B";  // rounds to the buffer
  job.options.LimitPrograms = true;
  job.options.ProgCount = 0x1234;
  job.data.DeviceName = "PIC18F4550-ABCDEFGH";  // longer than the 15-character field
  job.data.HexFileName = "/home/u/a_very_long_hex_file_name.hex";
  job.code(100);
  ASSERT_TRUE(job.run(kModeNew, "A description much longer than twenty-eight"));
  const auto& h = job.h();
  // The header's checksum makes bytes 0 to 157 sum to zero mod 256. 158 and 159 hold ProgCount
  // 0x1234 big-endian.
  int sum = 0;
  for (int i = 0; i <= 157; ++i) sum += h[i];
  EXPECT_EQ(sum % 256, 0);
  expectBytes(h, {{158, 0x12}, {159, 0x34}});
  // Code: 100 bytes rounded to the 8-byte buffer = 104, the last four 0xFF.
  EXPECT_EQ(le(h, 38, 3), 104u);
  // 100 code bytes plus four 0xFF pad bytes; offset 142 is the byte that brings their total to
  // zero mod 256.
  int code = 4 * 0xFF;
  for (auto [a, v] : codeBytes(100)) code += v;
  EXPECT_EQ((code + h[142]) % 256, 0);
  // Text fields: the 32-character name at 6, the hex file's base name cut to 20 at 95 with 115
  // zero, and the device name cut to 15 at 116.
  const std::string text(h.begin(), h.end());
  EXPECT_EQ(text.substr(6, 32), "001 A description much longer th");
  EXPECT_EQ(text.substr(95, 20), "a_very_long_hex_file");
  EXPECT_EQ(text.substr(116, 15), "PIC18F4550-ABCD");
  EXPECT_EQ(h[115], 0);
  // The entry carries the same header as the image.
  EXPECT_TRUE(std::equal(h.begin(), h.end(), job.built->image.DataPointer(0)));
}

TEST(SlotImage, ChecksumByteMakesTheSumZero) {
  const std::uint8_t bytes[] = {0x01, 0xFF, 0x80, 0x80};
  // ChecksumByte(bytes, n) returns the byte that brings the first n bytes to zero mod 256. 0x01
  // alone needs 0xFF, 0x01 + 0xFF = 0x100 needs 0, and no bytes at all need 0.
  EXPECT_EQ(slots::ChecksumByte(bytes, 0), 0x00);
  EXPECT_EQ(slots::ChecksumByte(bytes, 1), 0xFF);
  EXPECT_EQ(slots::ChecksumByte(bytes, 2), 0x00);
  EXPECT_EQ(slots::ChecksumByte(bytes, 4), 0x00);
  EXPECT_EQ(slots::ChecksumByte(bytes + 2, 1), 0x80);
}

TEST(SlotImage, DataLengthFromTheEepromSplit) {
  ImageJob job(devices::kFamilyPic18F, 2);
  job.data.EepromSize = 256;
  job.data.EepromFile = "vx_eeprom.hex";
  job.data.FlashSize = 352;  // D = 1,024
  job.code(16);
  // Only addresses 0 and 9 are set, so the data length at 41 to 42 is 10, up to the last non-blank
  // byte. The EEPROM bytes start at D = 1,024 while code still starts at 160.
  writeSplit(job.folder / "vx_eeprom.hex", 256, {{0, 0x11}, {9, 0x22}});
  ASSERT_TRUE(job.run());
  EXPECT_EQ(le(job.h(), 41, 2), 10u);
  EXPECT_EQ(job.built->image.GetValue(1024), 0x11);
  EXPECT_EQ(job.built->image.GetValue(1033), 0x22);
  EXPECT_EQ(job.built->image.GetValue(160), 0x01);
}

TEST(SlotImage, PreservedDataTakesTheWholeEepromButNotOnQ43) {
  for (bool q43 : {false, true}) {
    ImageJob job(devices::kFamilyPic18F, 2);
    job.data.EepromSize = 1024;
    if (q43) {
      job.data.ProgType = "K40";
      job.data.QType = job.data.Q43Type = true;
    }
    job.options.PreserveData = true;
    job.code(16);
    ASSERT_TRUE(job.run());
    // Preserving data reserves the whole 1,024-byte EEPROM as the data length, except on the Q43
    // type, where the length is 0.
    EXPECT_EQ(le(job.h(), 41, 2), q43 ? 0u : 1024u);
  }
}

TEST(SlotImage, BlankEepromSplitDropsTheDataAndThePic24Bit) {
  ImageJob job(devices::kFamilyPic24, 2);
  job.data.ProgType = "24KA";
  job.data.BlockSize = 1;
  job.data.FlashSize = 3 * 1024;
  job.data.EepromSize = 512;
  job.data.EepromFile = "vx_eeprom.hex";
  job.code(48);
  // An all-blank EEPROM split clears 0x10 at 46, empties EepromFile in the job data and leaves the
  // data length 0.
  writeSplit(job.folder / "vx_eeprom.hex", 512, {});
  ASSERT_TRUE(job.run());
  EXPECT_EQ(job.h()[46] & 0x10, 0);
  EXPECT_TRUE(job.data.EepromFile.empty());
  EXPECT_EQ(le(job.h(), 41, 2), 0u);
  // The 16-bit families store the code space in both fields: (3,072 / 3) x 2.
  EXPECT_EQ(le(job.h(), 38, 3), 2048u);
  EXPECT_EQ(le(job.h(), 87, 3), 2048u);
}

TEST(SlotImage, OtpAreaAndItsPointer) {
  // dsPIC30, BufferSize 32: 96 OTP bytes. FlashSize 3,000 -> S = 3,160.
  for (int type : {2, 0}) {
    SCOPED_TRACE(type);
    ImageJob job(devices::kFamilyDsPic30, type);
    job.data.ProgType = "ds30";
    job.data.BlockSize = 1;
    job.data.BufferSize = 32;
    job.data.FlashSize = 3000;
    job.data.EepromSize = 100;
    job.data.OtpPresent = true;
    job.code(96);
    // OTP bytes from vx_otp.hex go to X, placed after D plus the 100 EEPROM bytes. Offset 45 gains
    // 0x20 in both page layouts.
    writeSplit(job.folder / "vx_otp.hex", 96, {{0, 0xAB}, {95, 0xCD}});
    ASSERT_TRUE(job.run());
    EXPECT_EQ(job.h()[45] & 0x20, 0x20);
    if (type == 2) {
      // D = 3,584 (page 7); X = next boundary above 3,684 = 4,096 (page 8).
      expectBytes(job.h(), {{48, 8}, {49, 0}, {50, 0}, {90, 7}});
      EXPECT_EQ(job.built->image.GetValue(4096), 0xAB);
      EXPECT_EQ(job.built->image.GetValue(4096 + 95), 0xCD);
    } else {
      // Pages of 264: D = 3,168; X = next boundary above 3,268 = 3,432 = 0xD68.
      expectBytes(job.h(), {{48, 0x68}, {49, 0x0D}, {50, 0}, {90, 0x60}, {91, 0x0C}});
      EXPECT_EQ(job.built->image.GetValue(3432), 0xAB);
    }
  }
}

TEST(SlotImage, BlankOtpSplitClearsItsBitAndWritesNoPointer) {
  ImageJob job(devices::kFamilyDsPic30, 2);
  job.data.ProgType = "ds30";
  job.data.BlockSize = 1;
  job.data.FlashSize = 3000;
  job.data.OtpPresent = true;
  job.code(24);
  writeSplit(job.folder / "vx_otp.hex", 24, {});
  ASSERT_TRUE(job.run());
  EXPECT_FALSE(job.data.OtpPresent);
  // The blank split turns OtpPresent off in the job data, so 45 lacks 0x20 and the pointer at 48
  // to 50 is zero.
  expectBytes(job.h(), {{45, 0x58}, {48, 0}, {49, 0}, {50, 0}});
}

TEST(SlotImage, QDeviceUserIdsGoToTheExtraArea) {
  ImageJob job(devices::kFamilyPic18F, 2);
  job.data.ProgType = "K40";
  job.data.QType = job.data.Q43Type = true;
  job.data.UserIdCount = 40;
  job.data.FlashSize = 352;  // D = 1,024; no EEPROM: X = 1,536 (page 3)
  job.data.BufferSize = 64;
  for (int i = 0; i < 256; ++i) job.data.UserIdBytes[i] = static_cast<std::uint8_t>(i);
  job.code(100);
  ASSERT_TRUE(job.run());
  // Code 100 rounded to 128; rows of 64 bytes, row size 64 / 2.
  expectBytes(job.h(), {{147, 16}, {48, 3}, {49, 0}, {143, 32}, {144, 2}, {145, 0}});
  // X holds UserIdBytes in order: image byte 1,536 + 200 equals UserIdBytes[200].
  EXPECT_EQ(job.built->image.GetValue(1536 + 200), 200);

  // With no user IDs, offsets 147 and 48 stay 0.
  ImageJob none(devices::kFamilyPic18F, 2);
  none.data.ProgType = "K40";
  none.data.QType = true;
  none.data.UserIdCount = 0;
  none.code(16);
  ASSERT_TRUE(none.run());
  expectBytes(none.h(), {{147, 0}, {48, 0}});
}

TEST(SlotImage, Column15StoresRows) {
  ImageJob job(devices::kFamilyPic16, 0);
  job.data.Column = 15;
  job.data.RowSize = 64;
  job.data.FlashSize = 4096;
  job.code(130);  // rounded to 192 = 3 rows
  ASSERT_TRUE(job.run());
  // 130 bytes round to 192, three 64-byte rows. 143 holds 64 / 2 = 32, and 144 to 145 hold the row
  // count 3.
  expectBytes(job.h(), {{143, 32}, {144, 3}, {145, 0}, {38, 192}});
}

TEST(SlotImage, WithoutGeometryTheFallbackIsUsed) {
  ImageJob job(devices::kFamilyPic18F, 0);
  job.info = connection::ProgrammerInfo{};  // nothing identified
  job.code(16);
  ASSERT_TRUE(job.run());
  // The fallback image is 33,792 bytes. S = 160 + 1,024 = 1,184 lies above the first 1,024-byte
  // page, hence page 2.
  EXPECT_EQ(job.built->image.Size(), 33792u);
  // Unknown type counts as a multi-slot unit for positions: D = 2,048 = page 2 of 1,024.
  expectBytes(job.h(), {{90, 2}, {91, 0}});
}

TEST(SlotImage, UnreadableSplitsAreReported) {
  ImageJob noCode(devices::kFamilyPic18F, 2);
  // No code split was written, so the build stops with a single Error message.
  EXPECT_FALSE(noCode.run());
  ASSERT_EQ(noCode.dialogs.shown.size(), 1u);
  EXPECT_EQ(noCode.dialogs.shown[0].title, "Error");
  EXPECT_EQ(noCode.dialogs.shown[0].kind, ui::MessageKind::Error);

  ImageJob badEeprom(devices::kFamilyPic18F, 2);
  badEeprom.data.EepromSize = 16;
  badEeprom.data.EepromFile = "vx_eeprom.hex";
  badEeprom.code(16);
  writeAll(badEeprom.folder / "vx_eeprom.hex", "this is no hex file\n");
  EXPECT_FALSE(badEeprom.run());
  ASSERT_EQ(badEeprom.dialogs.shown.size(), 1u);
  // The message gives the failing split's full path after the fixed text.
  EXPECT_EQ(badEeprom.dialogs.shown[0].text,
            "Error opening file or bad data \r" + (badEeprom.folder / "vx_eeprom.hex").string());
}

TEST(SlotEntry, DescriptionIsCheckedCutAndPadded) {
  // Each of these three descriptions is refused with the same single message.
  for (const char* bad : {"", "*Enter Program Description *", "My Empty slot"}) {
    ImageJob job(devices::kFamilyPic18F, 2);
    job.code(16);
    EXPECT_FALSE(job.run(kModeNew, bad));
    EXPECT_EQ(job.dialogs.texts(), std::vector<std::string>{"Please enter a Program Description"});
  }
  // The text after the three-digit number and its space is padded to 28 characters, 32 in all, and
  // a longer text is cut to 28.
  EXPECT_EQ(slots::SlotDescription(7, "Short"), "007 Short                       ");
  EXPECT_EQ(slots::SlotDescription(12, std::string(40, 'x')), "012 " + std::string(28, 'x'));
}

TEST(SlotEntry, SlotNumberByModeAndType) {
  TProgramEntryList list;
  addSlot(list, 0, 512, 512);
  addSlot(list, 512, 1024, 512);
  addSlot(list, 1024, 1536, 512);
  list.CurrentIndex = 1;
  TData d;
  d.HexFileName = "D:\\jobs\\motor.HEX";
  ScriptedDialogs dialogs;
  // New appends after the three listed slots, giving 004, and FileName drops the directory and is
  // padded to 20. Replace takes the selected slot at index 1, giving 002 and start page 512. On
  // single-slot type 5, New gives 001.
  auto e = slots::PrepareSlotEntry("x", kModeNew, list, d, 2, dialogs);
  EXPECT_EQ(e->Name.substr(0, 4), "004 ");
  EXPECT_EQ(e->FileName, "motor.HEX           ");
  e = slots::PrepareSlotEntry("x", kModeReplace, list, d, 2, dialogs);
  EXPECT_EQ(e->Name.substr(0, 4), "002 ");
  EXPECT_EQ(e->StartPage, 512u);
  e = slots::PrepareSlotEntry("x", kModeNew, list, d, 5, dialogs);
  EXPECT_EQ(e->Name.substr(0, 4), "001 ");
}

TEST(SlotEntry, MultiSlotTypesAreTheEightSlotUnitsAndTheRover) {
  // Types 2, 3 and 4 are multi-slot; 0, 1, 5, 6 and 255 are not.
  const std::pair<std::uint8_t, bool> cases[] = {{0, false}, {1, false}, {2, true},  {3, true},
                                                 {4, true},  {5, false}, {6, false}, {255, false}};
  for (const auto& [type, multi] : cases)
    EXPECT_EQ(connection::isMultiSlot(type), multi) << int{type};
}

TEST(BlankSlot, HoldsOnlyThePlacementAndTheBlankName) {
  TProgramEntry selected(512, slots::SlotHeader{}, "PIC18F452", "A.HEX", "002 Motor", 512, 1024);
  const auto blank = slots::BlankSlot(selected, 262144);
  EXPECT_EQ(blank.image.Size(), 262144u);
  const std::string name = "Empty" + std::string(27, ' ');
  EXPECT_EQ(blank.entry.Name, name);
  EXPECT_EQ(blank.entry.StartPage, 512u);
  EXPECT_EQ(blank.entry.NextPage, 1024u);
  EXPECT_EQ(blank.entry.PageCount, 512u);
  const std::uint8_t* b = blank.image.DataPointer(0);
  // Header bytes 0 to 5 carry the placement little-endian: next page 0x0400 = 1,024 and page count
  // 0x0200 = 512, each followed by a zero byte. Everything from 38 on stays 0xFF.
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x04);
  EXPECT_EQ(b[2], 0x00);
  EXPECT_EQ(b[3], 0x00);
  EXPECT_EQ(b[4], 0x02);
  EXPECT_EQ(b[5], 0x00);
  EXPECT_EQ(std::string(b + 6, b + 38), name);
  for (std::uint32_t i = 38; i < blank.image.Size(); ++i) ASSERT_EQ(b[i], 0xFF) << i;
  EXPECT_TRUE(std::equal(blank.entry.Header.begin(), blank.entry.Header.end(), b));
}

}  // namespace
}  // namespace slotex::testing
