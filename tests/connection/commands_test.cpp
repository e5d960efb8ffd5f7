// Page writes, erases, the unit tag, closing the link and the dongle search, byte for byte.

#include <gtest/gtest.h>

#include "connection_harness.h"

namespace slotex::testing {
namespace {

using connection::EFirmwareUpdate;
using connection::EISPException;
using link::D2xxOp;

// Fixture for byte-level checks of TReadProg against the Harness. prog refers to the Harness
// programmer, and image is the hex buffer handed to the write calls.
class Commands : public ::testing::Test {
 protected:
  Harness h;
  connection::TReadProg& prog = h.prog;
  hexfile::THexList image;

  // An image of `pages` pages whose bytes count up from `seed`.
  void fillImage(std::uint32_t pages, std::uint8_t seed) {
    // The image holds exactly pages × PageSize bytes, and each value wraps at 256 through the
    // cast. With seed 0x10, byte 264 holds (0x10 + 264) mod 256 = 0x18.
    image.SetSize(pages * h.info.PageSize);
    for (std::uint32_t i = 0; i < image.Size(); ++i)
      image.SetValue(i, static_cast<std::uint8_t>(seed + i));
  }
  // Fills one page with 0xFF, or with 0x3F at odd offsets when mixed. BlankPagesAreNotSent shows
  // that both count as blank.
  void blankPage(std::uint32_t page, bool mixed) {
    for (std::uint32_t i = 0; i < h.info.PageSize; ++i)
      image.SetValue(page * h.info.PageSize + i, mixed && (i % 2) ? 0x3F : 0xFF);
  }
  // Counts recorded writes longer than three bytes whose first and fourth bytes match. With 0x31
  // and 'W' it counts page-write blocks, since 'W' sits at index 3 of their header.
  std::size_t writesStartingWith(std::uint8_t b0, std::uint8_t b3) {
    std::size_t n = 0;
    for (auto& w : h.writes())
      if (w.size() > 3 && w[0] == b0 && w[3] == b3) ++n;
    return n;
  }
};

// --- whole page write ---

TEST_F(Commands, WritePageIsOneBlockThenTwoRepliesAndAClockIn) {
  h.setType(0);
  fillImage(3, 0x10);
  // Page 2 of length 264 is taken from image offset 264, so the data are the image's second page.
  prog.WritePage(image, 2, 264, 264);

  auto w = h.writes();
  ASSERT_EQ(w.size(), 4u);
  // 0x31, length + 5 = 269 = 0x010D, 'W', address 2 << 9 = 0x000400, length 264 = 0x0108
  Bytes block = {0x31, 0x0D, 0x01, 'W', 0x00, 0x04, 0x00, 0x08, 0x01};
  // The block carries image bytes 264 to 527, starting at the offset argument rather than at page
  // × length.
  for (std::uint32_t i = 0; i < 264; ++i) block.push_back(image.GetValue(264 + i));
  EXPECT_EQ(w[0], block);
  EXPECT_EQ(w[1], exchangeOf(0xFF));
  EXPECT_EQ(w[2], exchangeOf(0xFF));
  EXPECT_EQ(w[3], (Bytes{0x20, 0x00, 0x00}));
  // The first read asks for 270 bytes, and a single 40 ms sleep follows the write.
  EXPECT_EQ(h.recording.callsOf(D2xxOp::Read)[0].args[1], 270u);
  EXPECT_EQ(h.recording.count(D2xxOp::GetQueueStatus), 1u);
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{40}));
  EXPECT_EQ(h.dialogs.processMessagesCalls, 1);
}

// The page address on the wire for every type: page 5 shifted by 9 bits, by 8 for a Rover
// in binary pages and by 10 for one in standard pages.
TEST_F(Commands, WritePageSendsThePageAddressOfEveryType) {
  struct Case {
    std::uint8_t type;
    bool binary;
    Bytes address;  // low byte first
  };
  // Worked shifts: 5 << 9 = 0x0A00 gives 00 0A 00, 5 << 8 = 0x0500 gives 00 05 00, and 5 << 10 =
  // 0x1400 gives 00 14 00.
  const Case cases[] = {
      {0, false, {0x00, 0x0A, 0x00}}, {1, false, {0x00, 0x0A, 0x00}},
      {5, false, {0x00, 0x0A, 0x00}}, {6, false, {0x00, 0x0A, 0x00}},
      {3, true, {0x00, 0x05, 0x00}},  {3, false, {0x00, 0x14, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.binary ? " binary" : ""));
    h.setType(c.type);
    prog.BinaryPages = c.binary;
    // The log is cleared for each case so that w[0] is this case's block.
    h.clearLog();
    fillImage(1, 0x10);
    prog.WritePage(image, 5, 16, 0);
    const auto w = h.writes();
    ASSERT_FALSE(w.empty());
    ASSERT_GE(w[0].size(), 9u);
    // Bytes 4 to 6 of the block, after 0x31, the two length bytes and 'W', hold the address.
    EXPECT_EQ(Bytes(w[0].begin() + 4, w[0].begin() + 7), c.address);
    EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{40}));
  }
}

TEST_F(Commands, WritePageUsesThePageDelaySetting) {
  h.setType(5);
  fillImage(1, 0);
  // PageProgramDelay replaces the 40 ms wait after a page write.
  prog.PageProgramDelay = 77;
  prog.WritePage(image, 0, 264, 0);
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{77}));
}

TEST_F(Commands, BlankPagesAreNotSent) {
  h.setType(0);
  fillImage(2, 0);
  for (bool mixed : {false, true}) {
    h.clearLog();
    blankPage(1, mixed);
    prog.WritePage(image, 1, 264, 264);
    // A blank page causes no D2XX call at all, not even the queue check.
    EXPECT_TRUE(h.recording.calls().empty()) << mixed;
  }
}

TEST_F(Commands, APageWithOneProgrammedByteIsSent) {
  h.setType(0);
  fillImage(1, 0);
  blankPage(0, true);
  // Setting the last byte to 0x00 is enough to make the page non-blank.
  image.SetValue(263, 0x00);
  prog.WritePage(image, 0, 264, 0);
  EXPECT_EQ(writesStartingWith(0x31, 'W'), 1u);
}

TEST_F(Commands, PagePastTheEndOfTheImageIsBlank) {
  h.setType(0);
  fillImage(1, 0);
  // Page 1 lies beyond the one-page image, so it counts as blank and nothing is sent.
  prog.WritePage(image, 1, 264, 264);
  EXPECT_TRUE(h.writes().empty());
}

// The cost of one page on the link, as the recording sees it: a page write is one block
// plus the two reply bytes and the clock-in that follow it.
TEST_F(Commands, TransfersPerPageWrite) {
  h.setType(0);
  fillImage(1, 0);
  prog.WritePage(image, 0, 264, 0);
  // Four writes, four reads and one queue query make nine calls. The first write is 264 data bytes
  // plus the nine-byte header.
  EXPECT_EQ(h.recording.count(D2xxOp::Write), 4u);
  EXPECT_EQ(h.recording.count(D2xxOp::Read), 4u);
  EXPECT_EQ(h.recording.count(D2xxOp::GetQueueStatus), 1u);
  EXPECT_EQ(h.recording.calls().size(), 9u);
  EXPECT_EQ(h.writes()[0].size(), 264u + 9);  // the page itself travels in one write
}

// --- split page write ---

TEST_F(Commands, WritePageInHalvesSendsHeaderWithFirstHalfThenBareSecondHalf) {
  h.setType(4);
  fillImage(1, 0x80);
  // Page 513 is sent in halves of 256 from offset 0, with a first page of 0 and an empty last
  // argument.
  prog.WritePageInHalves(image, 513, 256, 0, 0, {});

  auto w = h.writes();
  ASSERT_EQ(w.size(), 4u);
  // 'W' block: length + 5 = 261 = 0x0105; address 513 << 9 = 0x040200; length 0x0100
  Bytes first = {0x31, 0x05, 0x01, 'W', 0x00, 0x02, 0x04, 0x00, 0x01};
  // The second half goes with a three-byte prefix and no 'W' header.
  Bytes second = {0x31, 0xFF, 0x00};
  for (std::uint32_t i = 0; i < 256; ++i) first.push_back(image.GetValue(i));
  for (std::uint32_t i = 256; i < 512; ++i) second.push_back(image.GetValue(i));
  EXPECT_EQ(w[0], first);
  EXPECT_EQ(w[1], second);
  EXPECT_EQ(w[2], exchangeOf(0xFF));
  EXPECT_EQ(w[3], exchangeOf(0xFF));
  auto reads = h.recording.callsOf(D2xxOp::Read);
  // Reads of 262 and then 256 bytes, with a 15 ms sleep between the halves before the usual 40 ms.
  EXPECT_EQ(reads[0].args[1], 262u);
  EXPECT_EQ(reads[1].args[1], 256u);
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{15, 40}));
}

TEST_F(Commands, SplitWriteSkipsBlankPagesOnlyBeyondTheDevicesExtent) {
  h.setType(4);
  fillImage(12, 0);
  for (std::uint32_t p = 0; p < 12; ++p) blankPage(p, false);
  // code + data = 2048 bytes: pages with (page - first) * 512 <= 2048 + 512 are written
  for (std::uint32_t k = 0; k < 12; ++k)
    prog.WritePageInHalves(image, 100 + k, 256, k * 512, 100, {2048, false});
  // Worked: k = 5 gives 2560 <= 2560 and is written, while k = 6 gives 3072 and is skipped, so six
  // of the twelve blank pages go out.
  EXPECT_EQ(writesStartingWith(0x31, 'W'), 6u);  // k = 0 .. 5

  // With the second field of the last argument true, all twelve blank pages are sent.
  h.clearLog();
  for (std::uint32_t k = 0; k < 12; ++k)  // EraseWholeSlot
    prog.WritePageInHalves(image, 100 + k, 256, k * 512, 100, {2048, true});
  EXPECT_EQ(writesStartingWith(0x31, 'W'), 12u);
}

// --- LoadProgram ---

TEST_F(Commands, LoadProgramWritesEveryPageOfTheEntryAndClosesTheLink) {
  h.setType(0);
  fillImage(3, 1);
  blankPage(1, false);
  // The scripted replies answer the version check that LoadProgram makes before writing.
  h.device.script({0x00, '*', 0x30, '!'});
  connection::SlotHeader header{};
  connection::TProgramEntry entry(0, header, "", "", "", 3, 0xFFFF);
  std::vector<std::pair<int, int>> progress;
  prog.OnProgress = [&](int p, int m) { progress.emplace_back(p, m); };
  std::vector<std::string> messages;
  prog.OnMessage = [&](const std::string& m) { messages.push_back(m); };

  prog.LoadProgram(entry, image, {});
  EXPECT_EQ(writesStartingWith(0x31, 'W'), 2u);  // page 1 is blank
  // Four progress reports, all with maximum 3, are made even though only two pages are sent.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {0, 3}, {1, 3}, {2, 3}}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Loading Programmer"}));
  EXPECT_EQ(h.device.closes, 1);
  // The link is closed once, and LinkOpen is false after a successful load.
  EXPECT_FALSE(prog.LinkOpen);
}

TEST_F(Commands, LoadProgramWithoutVersionReplyClosesTheLinkAndWritesNothing) {
  h.setType(2);
  fillImage(1, 1);
  // A 0x00 in place of '!' as the last reply makes LoadProgram throw "Programmer not detected".
  // The link is still closed once, and no page is written.
  h.device.script({0x00, '*', 0x30, 0x00});
  connection::SlotHeader header{};
  connection::TProgramEntry entry(0, header, "", "", "", 1, 512);
  try {
    prog.LoadProgram(entry, image, {});
    FAIL() << "no exception";
  } catch (const EISPException& e) {
    EXPECT_STREQ(e.what(), "Programmer not detected");
  }
  EXPECT_EQ(writesStartingWith(0x31, 'W'), 0u);
  EXPECT_EQ(h.device.closes, 1);
}

// --- erases ---

TEST_F(Commands, EraseChipPollsTheStatusUntilReady) {
  h.setType(0);
  // 'e' and its reply, then polls: 'S' 0x00 status extra
  h.device.script({0, 0, 0, 0, 0x00, 0, 0, 0, 0x80, 0});
  std::vector<std::pair<int, int>> progress;
  prog.OnProgress = [&](int p, int m) { progress.emplace_back(p, m); };
  EXPECT_TRUE(prog.EraseChip());
  auto w = h.writes();
  EXPECT_EQ(w[0], exchangeOf('e'));
  EXPECT_EQ(w[2], exchangeOf('S'));
  EXPECT_EQ(w[3], exchangeOf(0x00));
  // Two writes precede the polls and each poll takes four, so 2 + 2 × 4 = 10. One 1000 ms sleep
  // goes with each poll, and progress uses maximum 6.
  EXPECT_EQ(w.size(), 2u + 2 * 4u);
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{1000, 1000}));
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 6}, {0, 6}, {0, 6}}));
}

TEST_F(Commands, RoverEraseChipGivesUpAfter204Polls) {
  h.setType(3);
  // 300 polls' worth of not-ready replies are scripted. The Rover stops after 204 polls and
  // returns false, with one sleep more than polls.
  h.device.replies.assign(2 + 4 * 300, 0x00);
  EXPECT_FALSE(prog.EraseChip());
  EXPECT_EQ(h.writes().size(), 2u + 4 * 204u);
  EXPECT_EQ(h.clock.sleeps.size(), 1u + 204u);
}

TEST_F(Commands, EraseChipReadyOnlyAtTheLastPollCountsAsFailure) {
  h.setType(0);
  Bytes replies(2, 0);
  // Nine not-ready polls, then ready on the tenth.
  for (int i = 0; i < 9; ++i) replies.insert(replies.end(), {0, 0, 0x00, 0});
  replies.insert(replies.end(), {0, 0, 0x80, 0});  // poll 9 = m + 3
  h.device.script(replies);
  // Ready on the last allowed poll still returns false.
  EXPECT_FALSE(prog.EraseChip());
}

TEST_F(Commands, EraseDataflashErasesBlocksOfEightPages) {
  h.setType(2);
  // 512 × 16 = 8192 bytes, two blocks of eight 512-byte pages. Each block takes six exchanges, so
  // twelve writes.
  h.info.DataflashSize = 512 * 16;  // two blocks
  // The sixth reply of each block, '!', acknowledges that block.
  h.device.script({0, 0, 0, 0, 0, '!', 0, 0, 0, 0, 0, '!'});
  prog.EraseDataflash();
  auto w = h.writes();
  ASSERT_EQ(w.size(), 12u);
  // block at page 8: address 8 << 9 = 0x001000
  std::vector<Bytes> second(w.begin() + 6, w.end());
  // For the second block: 'E', then the address of page 8 (8 << 9 = 0x001000) high byte first,
  // then 'P' and 0xFF. Each block is followed by 100 ms.
  EXPECT_EQ(second, (std::vector<Bytes>{exchangeOf('E'), exchangeOf(0x00), exchangeOf(0x10),
                                        exchangeOf(0x00), exchangeOf('P'), exchangeOf(0xFF)}));
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{100, 100}));
}

TEST_F(Commands, EraseDataflashWithoutAcknowledgeAsksForAnUpdate) {
  h.setType(4);
  // 'x' in place of '!' makes EraseDataflash throw EFirmwareUpdate with "Erase Failed".
  h.device.script({0, 0, 0, 0, 0, 'x'});
  try {
    prog.EraseDataflash();
    FAIL() << "no exception";
  } catch (const EFirmwareUpdate& e) {
    EXPECT_STREQ(e.what(), "Erase Failed");
  }
}

// --- unit tag ---

TEST_F(Commands, FirstUnitTagCheckStoresATagAndSucceeds) {
  h.setType(3);
  // With no tag set by the test, the check sends 'n' and a new non-zero tag, high byte first, and
  // succeeds.
  EXPECT_TRUE(prog.UnitTagCheck());
  ASSERT_NE(prog.UnitTag, 0);
  auto w = h.writes();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], exchangeOf('n'));
  EXPECT_EQ(w[1], exchangeOf(static_cast<std::uint8_t>(prog.UnitTag >> 8)));
  EXPECT_EQ(w[2], exchangeOf(static_cast<std::uint8_t>(prog.UnitTag & 0xFF)));
}

TEST_F(Commands, UnitTagCheckComparesTheStoredTag) {
  h.setType(3);
  prog.UnitTag = 0x1234;
  // 'N' reads the stored tag. The third and fourth replies, 0x12 and 0x34, match UnitTag, and five
  // exchanges are made.
  h.device.script({0, 0, 0x12, 0x34, 0});
  EXPECT_TRUE(prog.UnitTagCheck());
  EXPECT_EQ(h.writes()[0], exchangeOf('N'));
  EXPECT_EQ(h.writes().size(), 5u);

  h.clearLog();
  h.device.script({0, 0, 0x12, 0x35, 0});
  // A mismatched 0x1235 returns false, and after the five exchanges of the read a new tag is
  // written with 'n'.
  EXPECT_FALSE(prog.UnitTagCheck());
  EXPECT_EQ(h.writes()[5], exchangeOf('n'));  // a new tag was stored
}

// --- close ---

TEST_F(Commands, CloseLinkDeselectsCountsAndClosesOrCycles) {
  prog.LinkOpen = true;
  // With true passed, a write, read and write come first, then the device list is read, the port
  // is cycled and the handle is closed; LinkOpen becomes false.
  prog.CloseLink(true);
  EXPECT_EQ(h.recording.names(),
            (std::vector<std::string>{"FT_Write", "FT_Read", "FT_Write", "FT_ListDevices",
                                      "FT_CyclePort", "FT_Close"}));
  EXPECT_FALSE(prog.LinkOpen);

  h.clearLog();
  h.device.devices.clear();
  // With the device list emptied and false passed, no FT_Close is made.
  prog.CloseLink(false);
  EXPECT_EQ(h.recording.count(D2xxOp::Close), 0u);
}

// --- the dongle ---

TEST_F(Commands, OpenDongleFindsConfiguresAndWakesTheDongle) {
  // Only the "Dual RS232 A" entry with serial ZELA is opened. It is the second device listed, so
  // its serial is stored at index 1.
  h.device.devices = {{"USB Serial", "AB12"}, {"Dual RS232 A", "ZELA"}, {"Dual RS232 B", "ZELB"}};
  h.device.pinByte = 0xFF;
  prog.OpenDongle();

  EXPECT_TRUE(prog.LinkOpen);
  EXPECT_TRUE(prog.DongleFound());
  EXPECT_FALSE(h.link.ReportLinkErrors);
  EXPECT_EQ(prog.DongleSerials()[1], "ZELA");
  EXPECT_EQ(prog.DongleSerials()[127], "1");
  // Divisor 23 gives BitCycles 1,000,000 / 23 = 43478, rounded down.
  EXPECT_EQ(prog.ClockDivisor, 23u);
  EXPECT_EQ(prog.BitCycles(), 43478u);  // 1000 MHz
  // Exactly one upgrade offer reaches the observer.
  EXPECT_EQ(h.observer.upgradeOffers, 1);

  auto calls = h.recording.calls();
  std::vector<std::string> names;
  for (auto& c : calls) names.push_back(c.name());
  // Four listings and a close come before opening by serial ZELA (checked in calls[5]). Then
  // latency 1 is set, and two bit-mode calls differ only in their last argument, 0 and then 2.
  std::vector<std::string> expected = {"FT_ListDevices",     "FT_ListDevices", "FT_ListDevices",
                                       "FT_ListDevices",     "FT_Close",       "FT_OpenEx",
                                       "FT_SetLatencyTimer", "FT_SetBitMode",  "FT_SetBitMode"};
  // Fifteen plain writes follow the bit-mode calls.
  for (int i = 0; i < 15; ++i) expected.push_back("FT_Write");
  expected.insert(expected.end(), {"FT_Write", "FT_Read", "FT_Write"});  // indicator on
  EXPECT_EQ(names, expected);
  EXPECT_EQ(calls[5].text, "ZELA");
  EXPECT_EQ(calls[6].args[1], 1u);
  EXPECT_EQ(calls[7].args, (std::vector<std::uint64_t>{0x77, 0x3B, 0}));
  EXPECT_EQ(calls[8].args, (std::vector<std::uint64_t>{0x77, 0x3B, 2}));

  std::vector<Bytes> writes = h.writes();
  // 0x86 carries the divisor 23 low byte first. Six pairs of 0x82 with 0x03 then 0x00 follow, each
  // pair with an 8 ms sleep, then 0x03, a read with 0x83, and 0xF7, after which 20 ms passes.
  std::vector<Bytes> expectedWrites = {{0x86, 23, 0x00}, {0x85}};
  for (int i = 0; i < 6; ++i) {
    expectedWrites.push_back({0x82, 0x03, 0x0F});
    expectedWrites.push_back({0x82, 0x00, 0x0F});
  }
  expectedWrites.push_back({0x82, 0x03, 0x0F});
  expectedWrites.push_back({0x83});
  expectedWrites.push_back({0x82, 0xF7, 0x0F});
  EXPECT_EQ(writes, expectedWrites);
  EXPECT_EQ(h.clock.sleeps, (std::vector<std::uint32_t>{8, 8, 8, 8, 8, 8, 20}));
}

// Serials are recorded as listed up to the first ZELA at index 1. Entries 2 and 3 stay empty, so
// listing stops there, while index 127 still gets "1".
TEST_F(Commands, OpenDongleTakesTheFirstZelaAndListsNoFurther) {
  h.device.devices = {{"Dual RS232 A", "XY1A"},
                      {"Dual RS232 A", "ZELA"},
                      {"Dual RS232 A", "ZELA"},
                      {"Dual RS232 A", "QQQA"}};
  prog.OpenDongle();
  EXPECT_EQ(prog.DongleSerials()[0], "XY1A");
  EXPECT_EQ(prog.DongleSerials()[127], "1");
  EXPECT_TRUE(prog.DongleSerials()[2].empty());
  EXPECT_TRUE(prog.DongleSerials()[3].empty());
}

// One failing search: a case name, the devices listed and the expected exception text. PrintTo
// makes gtest print the name.
struct DongleFailure {
  const char* name;
  std::vector<ScriptedD2xx::Device> devices;
  const char* message;
  friend void PrintTo(const DongleFailure& c, std::ostream* os) { *os << c.name; }
};

class DongleFailures : public Commands, public ::testing::WithParamInterface<DongleFailure> {};

// Each failing search throws EISPException with its message and leaves LinkOpen false.
TEST_P(DongleFailures, RaiseTheirMessage) {
  h.device.devices = GetParam().devices;
  try {
    prog.OpenDongle();
    FAIL() << "no exception";
  } catch (const EISPException& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
  EXPECT_FALSE(prog.LinkOpen);
}

// Only other devices, or a dongle with an empty serial, give "No USB Dongle available". A dongle
// whose serial is not ZELA gives "USB device was not found".
INSTANTIATE_TEST_SUITE_P(
    Search, DongleFailures,
    ::testing::Values(
        DongleFailure{"OtherDevicesOnly", {{"USB Serial", "AB12"}}, "No USB Dongle available"},
        DongleFailure{"DongleWithoutSerial", {{"Dual RS232 A", ""}}, "No USB Dongle available"},
        DongleFailure{"AnotherDongle", {{"Dual RS232 A", "QQQA"}}, "USB device was not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, AnotherDongleLeavesTheIndicatorOffAndSelectLow) {
  h.device.devices = {{"Dual RS232 A", "QQQA"}};
  // With pin byte 0x00 and a foreign serial, only two 0x83 reads and the 0x82 values 0x0A then
  // 0x02 are written before the throw.
  h.device.pinByte = 0x00;
  EXPECT_THROW(prog.OpenDongle(), EISPException);
  auto w = h.writes();
  EXPECT_EQ(w, (std::vector<Bytes>{{0x83}, {0x82, 0x0A, 0x0F}, {0x83}, {0x82, 0x02, 0x0F}}));
}

TEST_F(Commands, NoUsbDeviceAsksAboutTheDongleFirstAndRemembersTheAnswer) {
  h.device.devices.clear();
  // With no device at all, each attempt asks once in a Yes/No information box, and DongleConfirmed
  // keeps the answer. Both answers still throw "No USB devices found!".
  for (auto answer : {ui::Answer::Yes, ui::Answer::No}) {
    h.dialogs.shown.clear();
    h.dialogs.answer(answer);
    try {
      prog.OpenDongle();
      FAIL() << "no exception";
    } catch (const EISPException& e) {
      EXPECT_STREQ(e.what(), "No USB devices found!");
    }
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text, "Do you have a USB Dongle Connected?");
    EXPECT_EQ(h.dialogs.shown[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(h.dialogs.shown[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(prog.DongleConfirmed(), answer == ui::Answer::Yes);
  }
}

}  // namespace
}  // namespace slotex::testing
