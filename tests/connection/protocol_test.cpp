// The byte protocol, byte for byte, over a scripted link.

#include <gtest/gtest.h>

#include <filesystem>

#include "connection_harness.h"

namespace slotex::testing {
namespace {

using connection::EFirmwareUpdate;
using connection::EISPException;
using link::D2xxOp;

// Tests call h.prog directly and compare h.writes() and h.recording with the exact bytes and D2XX
// calls expected.
class Protocol : public ::testing::Test {
 protected:
  Harness h;
  connection::TReadProg& prog = h.prog;
};

// --- pins ---

TEST_F(Protocol, ResetLinesAreOneWriteEach) {
  // Each call is a single write differing only in its second byte (0x02 versus 0x32). No read is
  // made, so the low byte is written whole, not read back.
  prog.HoldReset();
  prog.ReleaseReset();
  EXPECT_EQ(h.writes(), (std::vector<Bytes>{{0x80, 0x02, 0x33}, {0x80, 0x32, 0x33}}));
  EXPECT_EQ(h.recording.count(D2xxOp::Read), 0u);
}

struct HighPinCase {
  const char* name;
  void (*op)(connection::TReadProg&);
  std::uint8_t pins, written;
  friend void PrintTo(const HighPinCase& c, std::ostream* os) { *os << c.name; }
};

class HighPins : public Protocol, public ::testing::WithParamInterface<HighPinCase> {};

// The high pins are read back ({0x83}, then a read) and rewritten with only the line's own bits
// changed. From 0xFF, IspSelect clears bit 2 to give 0xFB. From 0x00 it gives 0x02, because bit 1
// is forced high. IspDeselect sets bits 1 and 2 (0x06). IndicatorOn clears bit 3 (0xF7), and
// IndicatorOff sets bits 1 and 3 (0x0A).
TEST_P(HighPins, ReadModifyWriteOfTheHighByte) {
  h.device.pinByte = GetParam().pins;
  GetParam().op(prog);
  EXPECT_EQ(h.writes(), (std::vector<Bytes>{{0x83}, {0x82, GetParam().written, 0x0F}}));
  EXPECT_EQ(h.recording.names(), (std::vector<std::string>{"FT_Write", "FT_Read", "FT_Write"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HighPins,
    ::testing::Values(
        // select low, aux high
        HighPinCase{"IspSelect", [](connection::TReadProg& p) { p.IspSelect(); }, 0xFF, 0xFB},
        HighPinCase{"IspSelectFromLow", [](connection::TReadProg& p) { p.IspSelect(); }, 0x00,
                    0x02},
        HighPinCase{"IspDeselect", [](connection::TReadProg& p) { p.IspDeselect(); }, 0x00, 0x06},
        // indicator low, bit 1 high
        HighPinCase{"IndicatorOn", [](connection::TReadProg& p) { p.IndicatorOn(); }, 0xFF, 0xF7},
        HighPinCase{"IndicatorOnFromLow", [](connection::TReadProg& p) { p.IndicatorOn(); }, 0x00,
                    0x02},
        HighPinCase{"IndicatorOff", [](connection::TReadProg& p) { p.IndicatorOff(); }, 0x00,
                    0x0A}),
    [](const auto& info) { return std::string(info.param.name); });

// 0x3E with bit 5 cleared and bit 0 set gives 0x1F, which is written before and after the divisor
// write of 23. LowPins remembers the result.
TEST_F(Protocol, DriveClockHighSetsTheLevelTwiceAndKeepsResetLow) {
  h.device.pinByte = 0x3E;  // reset lines high, clock low
  prog.DriveClock(0, true);
  // reset bit 5 cleared, clock bit 0 set; bit 4 untouched
  EXPECT_EQ(h.writes(), (std::vector<Bytes>{{0x86, 0x01, 0x00, 0x81},
                                            {0x80, 0x1F, 0x7B, 0x86, 23, 0x00, 0x80, 0x1F, 0x7B}}));
  EXPECT_EQ(prog.LowPins(), 0x1F);
}

// 0x21 with bits 5 and 0 cleared gives 0x00. The divisor 288 = 0x0120 follows once, low byte
// first: 0x20, 0x01.
TEST_F(Protocol, DriveClockLowRestoresTheDivisorOnce) {
  h.device.pinByte = 0x21;
  prog.ClockDivisor = 288;
  prog.DriveClock(0, false);
  EXPECT_EQ(h.writes(),
            (std::vector<Bytes>{{0x86, 0x01, 0x00, 0x81}, {0x80, 0x00, 0x7B, 0x86, 0x20, 0x01}}));
}

// Each index writes its divisor low byte first, e.g. 12288 = 0x3000 gives 0x00, 0x30. Index 9
// gives the same divisor as 8.
TEST_F(Protocol, ClockSpeedTable) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> table = {
      {0, 2},   {1, 23},  {2, 64},  {3, 128},   {4, 288},
      {5, 352}, {6, 512}, {7, 544}, {8, 12288}, {9, 12288}};
  for (auto [index, divisor] : table) {
    h.clearLog();
    prog.SetClockSpeed(index);
    EXPECT_EQ(prog.ClockDivisor, divisor) << index;
    EXPECT_EQ(h.writes(), (std::vector<Bytes>{{0x86, static_cast<std::uint8_t>(divisor & 0xFF),
                                               static_cast<std::uint8_t>(divisor >> 8)}}))
        << index;
  }
}

// SetLoaderSpeed only stores the divisor. It appears at byte 4 of the next DriveClock's second
// write, and index 7 gives the same 250 as index 4.
TEST_F(Protocol, LoaderSpeedListTakesEffectAtTheNextClockPulse) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> list = {{0, 5},  {1, 23},  {2, 47},
                                                                     {3, 99}, {4, 250}, {7, 250}};
  for (auto [index, divisor] : list) {
    h.clearLog();
    prog.SetLoaderSpeed(index);
    EXPECT_TRUE(h.writes().empty());
    prog.DriveClock(0, false);
    EXPECT_EQ(h.writes()[1][4], divisor & 0xFF) << index;
  }
}

// The latency timer is set to 5 first, then reset is released in three writes. The clock records
// the sleeps 750, 300 and 100.
TEST_F(Protocol, StartFirmwareReleasesResetInStepsWithItsWaits) {
  prog.StartFirmware();
  auto calls = h.recording.calls();
  ASSERT_EQ(calls[0].op, D2xxOp::SetLatencyTimer);
  EXPECT_EQ(calls[0].args[1], 5u);
  EXPECT_EQ(h.writes(),
            (std::vector<Bytes>{{0x80, 0x16, 0x33}, {0x82, 0x02, 0x0F}, {0x80, 0x06, 0x2B}}));
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{750, 300, 100}));
}

// --- byte exchange ---

TEST_F(Protocol, ExchangeByteIsOneWriteAndOneByteRead) {
  // Each byte costs one write and one single-byte read. An unscripted read returns 0xFF, like an
  // idle line.
  h.device.script({0x5A});
  EXPECT_EQ(prog.ExchangeByte('D'), 0x5A);
  EXPECT_EQ(prog.ReadReplyByte(), 0xFF);  // nothing scripted: idle line
  EXPECT_EQ(h.writes(), (std::vector<Bytes>{exchangeOf('D'), exchangeOf(0xFF)}));
  for (auto& read : h.recording.callsOf(D2xxOp::Read)) EXPECT_EQ(read.args[1], 1u);
}

// The clock-in command has no data byte, so only the reply is read.
TEST_F(Protocol, ClockInByteDrivesNothingOut) {
  h.device.script({'!'});
  EXPECT_EQ(prog.ClockInByte(), '!');
  EXPECT_EQ(h.writes(), (std::vector<Bytes>{{0x20, 0x00, 0x00}}));
}

// pinByte 0xFF makes select write 0xFB and deselect write 0xFF. The instruction's four-byte reply
// is read in one read (args[1] == 4) after a queue-status call.
TEST_F(Protocol, IspInstructionIsFramedBySelectAndKeepsItsReply) {
  h.device.pinByte = 0xFF;
  h.device.script({0x01, 0x02, 0x53, 0x04});
  const std::array<std::uint8_t, 4> programmingEnable = {0xAC, 0x53, 0xFF, 0xFF};
  prog.IspInstruction(programmingEnable);
  EXPECT_EQ(h.recording.names(),
            (std::vector<std::string>{"FT_Write", "FT_Read", "FT_Write",  // select
                                      "FT_Write", "FT_Read", "FT_GetQueueStatus", "FT_Write",
                                      "FT_Read", "FT_Write"}));  // deselect
  auto w = h.writes();
  EXPECT_EQ(w[1], (Bytes{0x82, 0xFB, 0x0F}));
  EXPECT_EQ(w[2], (Bytes{0x31, 0x03, 0x00, 0xAC, 0x53, 0xFF, 0xFF}));
  EXPECT_EQ(w[4], (Bytes{0x82, 0xFF, 0x0F}));
  EXPECT_EQ(h.recording.callsOf(D2xxOp::Read)[1].args[1], 4u);
  // The deselect's pin read does not overwrite the instruction's reply.
  EXPECT_EQ(Bytes(h.link.RxBuffer.begin(), h.link.RxBuffer.begin() + 4),
            (Bytes{0x01, 0x02, 0x53, 0x04}));
}

// --- page addressing ---

TEST_F(Protocol, PageAddressShiftPerType) {
  // Page numbers shift left by 9 for types 0, 1, 2, 4, 5 and 6. Type 3 shifts by 8 with
  // BinaryPages and by 10 without. Unknown type 255 is not shifted, e.g. page 5 gives 5.
  struct Case {
    std::uint8_t type;
    bool binary;
    std::uint32_t address;
  };
  for (auto c : {Case{0, false, 5u << 9}, Case{1, false, 5u << 9}, Case{2, false, 5u << 9},
                 Case{4, false, 5u << 9}, Case{5, false, 5u << 9}, Case{6, false, 5u << 9},
                 Case{3, true, 5u << 8}, Case{3, false, 5u << 10}, Case{255, false, 5u}}) {
    h.info.ProgrammerType = c.type;
    prog.BinaryPages = c.binary;
    EXPECT_EQ(prog.PageAddress(5), c.address) << int(c.type) << " " << c.binary;
  }
}

// --- page read ---

class PageRead : public Protocol {
 protected:
  // Type 2 has 512-byte pages; Scratch holds one slot.
  void SetUp() override {
    h.setType(2);
    prog.Scratch.SetSize(h.info.SlotSize);
  }
  // One three-byte clock-in command per page byte.
  Bytes clockIns(std::uint32_t count) {
    Bytes b;
    for (std::uint32_t i = 0; i < count; ++i) b.insert(b.end(), {0x20, 0x00, 0x00});
    return b;
  }
  Bytes pageBytes(std::uint32_t count, std::uint8_t first) {
    Bytes b(count);
    for (std::uint32_t i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
  }
};

// Outside unit mode the 160 bytes of page 3 land at the start of Scratch, not at the page's
// offset. The sleeps are 50 and then 5.
TEST_F(PageRead, WholePageIsRequestClockInBlockAndOneRead) {
  h.device.script({0x00});  // byte clocked in while 'R' goes out
  h.device.script(pageBytes(160, 7));
  h.device.script({'!'});
  ASSERT_TRUE(prog.ReadPage(3, 160, 1));

  // address 3 << 9 = 0x000600, count 160 = 0x00A0, both low byte first
  auto w = h.writes();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], exchangeOf('R'));
  EXPECT_EQ(w[1], (Bytes{0x11, 0x04, 0x00, 0x00, 0x06, 0x00, 0xA0, 0x00}));
  EXPECT_EQ(w[2], clockIns(160));
  EXPECT_EQ(w[3], (Bytes{0x20, 0x00, 0x00}));
  EXPECT_EQ(h.recording.callsOf(D2xxOp::Read)[1].args[1], 160u);
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{50, 5}));
  EXPECT_EQ(Bytes(prog.Scratch.DataPointer(0), prog.Scratch.DataPointer(160)), pageBytes(160, 7));
}

// A page read costs the 'R' exchange, one request block, one clock-in block with one read
// of all its bytes, and the end marker: four writes and three reads whatever its length.
TEST_F(PageRead, TransfersPerPageRead) {
  // Seven calls in total means the read makes no queue-status polls.
  for (std::uint32_t count : {160u, 256u, 512u}) {
    h.clearLog();
    h.device.script({0x00});
    h.device.script(pageBytes(count, 0));
    h.device.script({'!'});
    ASSERT_TRUE(prog.ReadPage(0, count, 1));
    EXPECT_EQ(h.recording.count(D2xxOp::Write), 4u) << count;
    EXPECT_EQ(h.recording.count(D2xxOp::Read), 3u) << count;
    EXPECT_EQ(h.recording.calls().size(), 7u) << count;
  }
}

// In unit mode Scratch spans the whole dataflash. Part 2 adds 256 to the address and lands at 3 ×
// 512 + 256 = 1792. The 0xFF just before it shows nothing is written ahead of the half.
TEST_F(PageRead, SecondHalfInUnitModeLandsAtItsUnitPosition) {
  prog.UnitReadMode = true;
  prog.Scratch.SetSize(h.info.DataflashSize);
  h.device.script({0x00});
  h.device.script(pageBytes(256, 1));
  h.device.script({'!'});
  ASSERT_TRUE(prog.ReadPage(3, 256, 2));

  // address (3 << 9) + 256 = 0x000700
  EXPECT_EQ(h.writes()[1], (Bytes{0x11, 0x04, 0x00, 0x00, 0x07, 0x00, 0x00, 0x01}));
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{50, 10}));
  const std::uint32_t at = 3 * 512 + 256;
  EXPECT_EQ(Bytes(prog.Scratch.DataPointer(at), prog.Scratch.DataPointer(at + 256)),
            pageBytes(256, 1));
  EXPECT_EQ(*prog.Scratch.DataPointer(at - 1), 0xFF);
}

// With '?' as the marker, the read fails after three more clock-ins. Scratch is dumped as Intel
// HEX to data/dferror.hex, whose first record starts with the page bytes 0x40, 0x41, ...
TEST_F(PageRead, MissingEndMarkerSavesTheScratchAndFails) {
  h.device.script({0x00});
  h.device.script(pageBytes(160, 0x40));
  h.device.script({'?'});
  EXPECT_FALSE(prog.ReadPage(0, 160, 1));
  auto w = h.writes();
  ASSERT_EQ(w.size(), 7u);  // request, block, marker and three more clock-ins
  for (int i = 3; i < 7; ++i) EXPECT_EQ(w[i], (Bytes{0x20, 0x00, 0x00}));
  const auto dump = h.folders.path() / "data" / "dferror.hex";
  ASSERT_TRUE(std::filesystem::exists(dump));
  EXPECT_NE(readAll(dump).find(":1000000040414243"), std::string::npos);
}

TEST_F(PageRead, BytesThatDidNotArriveFailTheReadEvenWithAnEndMarker) {
  // Ten bytes of the page get lost on the way: the marker that follows still arrives.
  h.device.script({0x00});
  h.device.script(pageBytes(150, 0));
  h.device.script({'!'});
  // The device returns 10 bytes fewer whenever a 160-byte read is asked for, so the page read gets
  // 150.
  h.device.shortOnSize = 160;
  h.device.shortBy = 10;
  EXPECT_FALSE(prog.ReadPage(0, 160, 1));
  EXPECT_TRUE(std::filesystem::exists(h.folders.path() / "data" / "dferror.hex"));
  // What did not arrive is not taken from an earlier reply.
  EXPECT_EQ(*prog.Scratch.DataPointer(155), 0x00);
}

// Refused before anything is written to the link.
TEST_F(PageRead, TooLargeForTheTransmitBufferIsRefused) {
  EXPECT_THROW(prog.ReadPage(0, 21846, 1), EISPException);
  EXPECT_TRUE(h.writes().empty());
}

// A count beyond Scratch's size throws before any write.
TEST_F(PageRead, BeyondTheScratchIsTheConnectionsError) {
  prog.Scratch.SetSize(100);
  EXPECT_THROW(prog.ReadPage(0, 160, 1), EISPException);
  EXPECT_TRUE(h.writes().empty());
}

}  // namespace
}  // namespace slotex::testing
