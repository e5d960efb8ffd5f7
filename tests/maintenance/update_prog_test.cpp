// TUpdateProg's serial-programming operations against the emulated controller: the exact
// instruction bytes of each transfer, what the controller took, and that no wait was too
// short.

#include "maintenance/update_prog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "maintenance/controllers.h"
#include "update_bench.h"

namespace slotex::testing {
namespace {

using maintenance::TUpdateProg;

// A controller held in reset and in programming mode, at the update's set-up clock.
struct IspFixture {
  explicit IspFixture(int type, std::optional<std::uint8_t> firmware = std::nullopt)
      : emu(sim::blankUnit(type, firmware)), prog(emu.parts()) {
    // The exact blocks as composed, without send-immediate.
    prog.SendImmediate = false;
    const sim::ControllerModel& c = *emu.unit().controller;
    prog.PageSize = static_cast<std::uint16_t>(c.pageBytes);
    prog.FlashSize = c.flashBytes;
    prog.OnProgress = [this](int position, int maximum) {
      progress.emplace_back(position, maximum);
    };
    prog.OpenDongle();
    prog.SetClockSpeed(2);
    prog.KeepInReset = true;
    prog.IspSync();
    emu.recording.clear();
    emu.dongle.programmer().clearLogs();
  }
  ~IspFixture() {
    EXPECT_EQ(emu.dongle.timingViolations(), 0u);
    for (const auto& v : emu.dongle.programmer().violationLog()) ADD_FAILURE() << v.what;
  }

  // The 0x31 transfers (instructions clocked out and in), each as one FT_Write.
  std::vector<Bytes> transfers() const {
    std::vector<Bytes> found;
    for (auto& w : emu.recording.writes())
      if (!w.empty() && w[0] == 0x31) found.push_back(w);
    return found;
  }

  EmulatedUnit emu;
  TUpdateProg prog;
  std::vector<std::pair<int, int>> progress;
};

// The four bytes of instruction `k` in a transfer (after the 3-byte 0x31 header).
Bytes instruction(const Bytes& transfer, std::size_t k) {
  return Bytes(transfer.begin() + 3 + 4 * k, transfer.begin() + 7 + 4 * k);
}

Bytes header(std::size_t n) {
  return {0x31, static_cast<std::uint8_t>((n - 1) & 0xFF), static_cast<std::uint8_t>((n - 1) >> 8)};
}

// --- fuses ---

struct FuseCase {
  const char* name;
  int type;
  std::optional<std::uint8_t> firmware;  // a unit with firmware has its fuses programmed
  Bytes expectedWrites;                  // second byte of each write instruction, in order
  Bytes expectedValues;
};

class ProgramFuses : public ::testing::TestWithParam<FuseCase> {};

TEST_P(ProgramFuses, ReadsEveryFuseAndWritesOnlyThoseThatDiffer) {
  const FuseCase& c = GetParam();
  IspFixture f(c.type, c.firmware);
  const sim::ControllerModel& model = *f.emu.unit().controller;
  const auto* wanted = maintenance::FindController(sim::signatureText(model.signature));
  ASSERT_NE(wanted, nullptr);

  f.prog.ProgramFuses(*wanted);

  Bytes writes, values;
  for (const auto& i : f.emu.taken(0xAC)) {
    writes.push_back(i.bytes[1]);
    values.push_back(i.bytes[3]);
  }
  EXPECT_EQ(writes, c.expectedWrites);
  EXPECT_EQ(values, c.expectedValues);
  EXPECT_EQ(f.emu.unit().lowFuse, wanted->lowFuse);
  EXPECT_EQ(f.emu.unit().highFuse, wanted->highFuse);
  if (wanted->extendedFuse) {
    EXPECT_EQ(f.emu.unit().extendedFuse, *wanted->extendedFuse);
  }

  // Each fuse read is one 7-byte write: the 0x31 header for four bytes and the read
  // instruction, outside the select framing.
  std::vector<Bytes> reads;
  for (auto& w : f.emu.recording.writes())
    if (w.size() == 7 && w[0] == 0x31 && (w[3] == 0x50 || w[3] == 0x58)) reads.push_back(w);
  std::vector<Bytes> expectedReads{{0x31, 0x03, 0x00, 0x50, 0x00, 0xFF, 0xFF},
                                   {0x31, 0x03, 0x00, 0x58, 0x08, 0xFF, 0xFF}};
  if (wanted->extendedFuse) expectedReads.push_back({0x31, 0x03, 0x00, 0x50, 0x08, 0x00, 0xFF});
  EXPECT_EQ(reads, expectedReads);

  // Written at the set-up clock, then back at the connection's own speed (index 1).
  EXPECT_EQ(f.emu.recording.writes().back(), (Bytes{0x86, 23, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, ProgramFuses,
    ::testing::Values(
        // Factory fuses: E1 D9 (no extended fuse); only the low fuse differs.
        FuseCase{"atmega8515_factory", 0, std::nullopt, {0xA0}, {0x2F}},
        // 62 99 FF: all three differ.
        FuseCase{"atmega162_factory", 5, std::nullopt, {0xA0, 0xA8, 0xA4}, {0xEF, 0xD9, 0xF9}},
        // 62 D9 F7: the high fuse is already right.
        FuseCase{"atmega328pb_factory", 6, std::nullopt, {0xA0, 0xA4}, {0xEF, 0xFD}},
        // E1 99 FD: the high fuse is already right.
        FuseCase{"atmega128_factory", 3, std::nullopt, {0xA0, 0xA4}, {0x2F, 0xFF}},
        // A unit from production holds its targets: nothing is written.
        FuseCase{"atmega162_programmed", 4, 48, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- chip erase and lock bits ---

TEST(ChipErase, SendsTheEraseTwiceAndLeavesFlashAndLockBitsErased) {
  IspFixture f(0, 226);
  ASSERT_NE(f.emu.unit().lockBits, 0xFF);
  const auto sleptBefore = f.emu.clock.totalSleptMs();

  f.prog.ChipErase();

  EXPECT_EQ(f.transfers(), (std::vector<Bytes>{{0x31, 0x03, 0x00, 0xAC, 0x80, 0xFF, 0xFF},
                                               {0x31, 0x03, 0x00, 0xAC, 0x80, 0xFF, 0xFF}}));
  EXPECT_TRUE(std::all_of(f.emu.flash().begin(), f.emu.flash().end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(f.emu.unit().lockBits, 0xFF);
  EXPECT_EQ(f.emu.clock.totalSleptMs() - sleptBefore, 90u);
}

TEST(ChipErase, ALinkThatFailsIsAnErrorAndErasesNothing) {
  IspFixture f(0, 226);
  const auto before = f.emu.flash();
  f.emu.dongle.faults().unplugAfterCalls = 1;

  EXPECT_THROW(f.prog.ChipErase(), connection::EISPException);
  EXPECT_EQ(f.emu.flash(), before);
}

TEST(ProgramLockBits, ProgramsBothLockBitsSoTheFlashReadsBlank) {
  IspFixture f(6);
  f.emu.flash()[0] = 0x12;

  f.prog.ProgramLockBits();

  EXPECT_EQ(f.transfers(), (std::vector<Bytes>{{0x31, 0x03, 0x00, 0xAC, 0xFF, 0xFF, 0xFC}}));
  EXPECT_EQ(f.emu.unit().lockBits & 0x3F, 0x3C);
  // Locked flash no longer reads back over ISP.
  hexfile::THexList blank;
  blank.SetSize(f.prog.FlashSize);
  EXPECT_NO_THROW(f.prog.VerifyFlash(blank));
}

// --- flash pages ---

struct PageCase {
  const char* name;
  int type;
  std::uint32_t page;          // the page whose transfer is checked byte for byte
  Bytes writePage;             // its write-page instruction
  std::uint8_t lastWordIndex;  // in-page word index of the page's last byte
};

class WriteFlash : public ::testing::TestWithParam<PageCase> {};

TEST_P(WriteFlash, EveryPageIsOneTransferOfLoadsAndOneWrite) {
  const PageCase& c = GetParam();
  IspFixture f(c.type);
  const sim::ControllerModel& model = *f.emu.unit().controller;
  const hexfile::THexList image = firmwareImage(model, 0x42);
  const std::uint32_t pageBytes = model.pageBytes;
  const std::uint32_t pages = model.flashBytes / pageBytes;

  f.prog.WriteFlash(image);

  const auto t = f.transfers();
  ASSERT_EQ(t.size(), pages);  // blank pages are written too
  for (const Bytes& page : t) ASSERT_EQ(page.size(), 3 + 4 * (pageBytes + 1));

  ASSERT_LT(c.page, t.size());
  const Bytes& checked = t[c.page];
  EXPECT_EQ(Bytes(checked.begin(), checked.begin() + 3), header(4 * (pageBytes + 1)));
  for (std::uint32_t i = 0; i < pageBytes; ++i) {
    const Bytes expected{static_cast<std::uint8_t>(i % 2 ? 0x48 : 0x40), 0xFF,
                         static_cast<std::uint8_t>(i / 2), image.GetValue(c.page * pageBytes + i)};
    ASSERT_EQ(instruction(checked, i), expected) << "byte " << i;
  }
  EXPECT_EQ(instruction(checked, pageBytes - 1)[2], c.lastWordIndex);
  EXPECT_EQ(instruction(checked, pageBytes), c.writePage);

  EXPECT_EQ(f.emu.taken(0x4C).size(), pages);
  EXPECT_EQ(f.emu.flash(), bytesOf(image));

  // Progress: page numbers out of the page count.
  ASSERT_EQ(f.progress.size(), pages + 1);
  EXPECT_EQ(f.progress.front(), std::make_pair(0, static_cast<int>(pages)));
  EXPECT_EQ(f.progress.back(),
            std::make_pair(static_cast<int>(pages - 1), static_cast<int>(pages)));
  // At time-critical priority, restored afterwards.
  EXPECT_EQ(f.emu.clock.priorityCalls(), (std::vector<int>{1, -1}));
}

INSTANTIATE_TEST_SUITE_P(
    PageSizes, WriteFlash,
    ::testing::Values(
        // 64-byte pages: word index 0..31, low 5 bits of the address byte clear.
        PageCase{"page64_page3", 0, 3, {0x4C, 0x00, 0x60, 0xFF}, 31},
        PageCase{"page64_last", 0, 127, {0x4C, 0x0F, 0xE0, 0xFF}, 31},
        PageCase{"page128_page101", 5, 101, {0x4C, 0x19, 0x40, 0xFF}, 63},
        // 256-byte pages: word index 0..127, low 7 bits clear.
        PageCase{"page256_page3", 3, 3, {0x4C, 0x01, 0x80, 0xFF}, 127},
        PageCase{"page256_last", 3, 511, {0x4C, 0xFF, 0x80, 0xFF}, 127}),
    [](const auto& info) { return std::string(info.param.name); });

// --- verification ---

TEST(VerifyFlash, ReadsTheFlashIn64ChunksOfReadInstructions) {
  IspFixture f(3);
  const sim::ControllerModel& model = *f.emu.unit().controller;
  const hexfile::THexList image = firmwareImage(model, 0x82);
  f.emu.flash() = bytesOf(image);

  f.prog.VerifyFlash(image);

  const auto t = f.transfers();
  const std::uint32_t chunk = model.flashBytes / 64;  // 2048 bytes: 8192 on the wire
  ASSERT_EQ(t.size(), 64u);
  for (const Bytes& c : t) ASSERT_EQ(c.size(), 3 + 4 * chunk);
  EXPECT_EQ(Bytes(t[0].begin(), t[0].begin() + 3), header(8192));
  EXPECT_EQ(instruction(t[0], 0), (Bytes{0x20, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(instruction(t[0], 1), (Bytes{0x28, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(instruction(t[1], 2), (Bytes{0x20, 0x04, 0x01, 0xFF}));  // byte 2050, word 1025
  EXPECT_EQ(instruction(t[63], chunk - 1), (Bytes{0x28, 0xFF, 0xFF, 0xFF}));

  // Progress: (0, 64), then each chunk's byte address out of the flash size.
  ASSERT_EQ(f.progress.size(), 65u);
  EXPECT_EQ(f.progress[0], std::make_pair(0, 64));
  EXPECT_EQ(f.progress[1], std::make_pair(0, static_cast<int>(model.flashBytes)));
  EXPECT_EQ(f.progress[2], std::make_pair(2048, static_cast<int>(model.flashBytes)));
  EXPECT_EQ(f.progress[64], std::make_pair(63 * 2048, static_cast<int>(model.flashBytes)));
  EXPECT_EQ(f.emu.clock.priorityCalls(), (std::vector<int>{1, -1}));
}

TEST(VerifyFlash, CountsTheDifferingBytes) {
  IspFixture f(0);
  const hexfile::THexList image = firmwareImage(*f.emu.unit().controller, 0xE2);
  f.emu.flash() = bytesOf(image);
  for (std::uint32_t a : {0u, 4097u, 8191u}) f.emu.flash()[a] ^= 0x10;

  try {
    f.prog.VerifyFlash(image);
    FAIL() << "verification passed";
  } catch (const connection::EISPException& e) {
    EXPECT_STREQ(e.what(), "Flash Failed Verify - 3 errors found : Check Setup button for options");
  }
  // The priority is restored on the failing path as well.
  EXPECT_EQ(f.emu.clock.priorityCalls(), (std::vector<int>{1, -1}));
}

}  // namespace
}  // namespace slotex::testing
