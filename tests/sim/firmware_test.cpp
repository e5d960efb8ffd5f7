// The programmer firmware's command set on each programmer type, with the framing a host
// has to use: opcode and arguments clocked one byte at a time, replies fetched by
// clocking 0xFF (or nothing) out.
#include <numeric>

#include "sim_host.h"

namespace slotex::sim::testing {
namespace {

// start may be called more than once in a test: each call builds a new host for the unit,
// replacing the last one, then opens the link and starts the firmware.
class Firmware : public ::testing::Test {
 protected:
  void start(UnitState unit) {
    host = std::make_unique<Host>(std::move(unit));
    host->open();
    host->startFirmware();
  }
  std::uint8_t send(std::uint8_t b) { return host->exchange(b); }
  // Replies come back only while the host clocks bytes out, so n bytes of 0xFF fetch n reply
  // bytes.
  Bytes replies(std::size_t n) {
    Bytes r;
    for (std::size_t i = 0; i < n; ++i) r.push_back(host->exchange(0xFF));
    return r;
  }
  // 'R', then the five request bytes in one 0x11 block, the wait, the data in one 0x20
  // block per byte, and the end marker.
  Bytes readPage(std::uint32_t address, std::uint16_t count, std::uint32_t waitMs = 50) {
    send('R');
    // The address goes low byte first in three bytes, then the count in two. readPage(0x400, 4),
    // for example, sends 00 04 00 and then 04 00.
    host->send({0x11, 0x04, 0x00, static_cast<std::uint8_t>(address),
                static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address >> 16),
                static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
    // The page needs time before it can be fetched; a wait of 0 fetches too soon, as a later test
    // shows.
    host->clock.sleepMs(waitMs);
    Bytes fetch;
    for (int i = 0; i < count; ++i) fetch.insert(fetch.end(), {0x20, 0x00, 0x00});
    host->send(fetch);
    host->clock.sleepMs(5);
    Bytes data = host->receive(count);
    // The end marker is clocked in on its own and kept in endMarker for the caller to check.
    endMarker = host->clockIn(1).at(0);
    return data;
  }
  void writePage(std::uint32_t address, const Bytes& data, std::uint32_t waitMs = 40) {
    // One SPI transfer carries 'W', three address bytes, two size bytes and the data. One reply
    // comes back per byte sent, hence data.size() + 6.
    Bytes block{'W',
                static_cast<std::uint8_t>(address),
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address >> 16),
                static_cast<std::uint8_t>(data.size()),
                static_cast<std::uint8_t>(data.size() >> 8)};
    block.insert(block.end(), data.begin(), data.end());
    EXPECT_EQ(host->spi(block).size(), data.size() + 6);
    // The wait lets the page be programmed before the acknowledgements are fetched.
    host->clock.sleepMs(waitMs);
  }
  std::uint8_t status() {
    send('S');
    send(0x00);
    const Bytes r = replies(2);
    return r[0];
  }

  std::unique_ptr<Host> host;
  std::uint8_t endMarker = 0;
};

// The bytes step by 7 from the seed and wrap, so seed 0x21 gives 0x21, 0x28, 0x2F; data that is
// misplaced or shifted then shows.
Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

TEST_F(Firmware, DetectAndVersionOnEveryProgrammerType) {
  struct Case {
    int type;
    Bytes detect;
    std::uint8_t version;
  } const cases[] = {
      {0, {'*', 0x1F, 0x23, 0x00}, 226}, {1, {'*', 0xFF, 0xFF, 0xFF}, 226},
      {2, {'*', 0x1F, 0x26, 0x00}, 226}, {3, {'*', 0x1F, 0x28, 0x00}, 130},
      {4, {'*', 0x1F, 0x27, 0x00}, 48},  {5, {'*', 0x1F, 0x24, 0x00}, 48},
      {6, {'*', 0xFF, 0xFF, 0xFF}, 96},
  };
  // The table pairs each type with its detect reply and its version. A correct host must also keep
  // every timing rule.
  for (const auto& c : cases) {
    start(blankUnit(c.type));
    send('D');
    EXPECT_EQ(replies(4), c.detect) << c.type;
    send('V');
    EXPECT_EQ(replies(3), (Bytes{'*', c.version, '!'})) << c.type;
    EXPECT_EQ(host->dongle.timingViolations(), 0u) << c.type;
  }
}

TEST_F(Firmware, OtherDataflashPartsOnTheSameType) {
  const std::pair<int, Bytes> cases[] = {{3, {0x1F, 0x38}}, {0, {0x1F, 0x24}}, {6, {0x1F, 0x23}}};
  for (const auto& [type, id] : cases) {
    UnitState unit = blankUnit(type);
    // useDataflash swaps in another part id, which 'D' then reports; an id it does not know
    // throws.
    useDataflash(unit, id[0], id[1]);
    start(std::move(unit));
    send('D');
    EXPECT_EQ(replies(3), (Bytes{'*', id[0], id[1]})) << type;
  }
  UnitState unit = blankUnit(0);
  EXPECT_THROW(useDataflash(unit, 0x1F, 0x99), std::invalid_argument);
}

TEST_F(Firmware, AnyVersionAndNoFirmware) {
  start(blankUnit(2, 0x07));
  send('V');
  EXPECT_EQ(replies(3), (Bytes{'*', 0x07, '!'}));
  // With no firmware, 'D' is answered with '?' and 'V' gets no '*'.
  start(blankUnit(2, std::nullopt));
  send('D');
  EXPECT_EQ(replies(1), Bytes{'?'});
  send('V');
  EXPECT_NE(replies(1), Bytes{'*'});
}

TEST_F(Firmware, HearsNothingWithoutSelectOrBeforeItHasStarted) {
  start(blankUnit(0));
  // Deselected, the firmware hears nothing and the line reads 0xFF.
  host->deselectSlave();
  send('D');
  EXPECT_EQ(replies(1), Bytes{0xFF});
  host->selectSlave();
  host->holdReset();
  host->releaseReset();
  send('D');  // the firmware is still starting up
  // Sending before start-up counts one timing violation; after 500 ms the firmware answers.
  EXPECT_EQ(host->dongle.timingViolations(), 1u);
  host->clock.sleepMs(500);
  send('D');
  EXPECT_EQ(replies(1), Bytes{'*'});
}

TEST_F(Firmware, RoverReportsItsHardwareRevisionOthersDoNot) {
  UnitState rover = blankUnit(3);
  rover.roverRevision = 12;
  start(std::move(rover));
  // Only the type 3 unit answers 'v', with the roverRevision set on it.
  send('v');
  EXPECT_EQ(replies(3), (Bytes{'*', 12, '!'}));
  start(blankUnit(0));
  send('v');
  EXPECT_NE(replies(1), Bytes{'*'});
}

TEST_F(Firmware, UnitTagIsStoredAndReadBack) {
  start(blankUnit(3));
  send('N');
  // The tag starts as 0xFF 0xFF; 'n' followed by two bytes stores a new one and is acknowledged
  // with '!'.
  EXPECT_EQ(replies(4), (Bytes{'*', 0xFF, 0xFF, '!'}));
  send('n');
  send(0x12);
  send(0x34);
  EXPECT_EQ(replies(1), Bytes{'!'});
  send('N');
  EXPECT_EQ(replies(4), (Bytes{'*', 0x12, 0x34, '!'}));
  EXPECT_EQ(host->dongle.timingViolations(), 0u);
}

TEST_F(Firmware, StatusByteGivesReadyDensityAndPageMode) {
  start(blankUnit(3));
  // Bit 7 is set when ready, bits 2 to 5 hold a per-type field and bit 0 the binary page mode.
  // Type 3 gives 0x80 | 0x3C | 0x01 = 0xBD, the value 'C' also reports, and type 0 gives 0x94.
  EXPECT_EQ(status(), 0x80 | 0x0F << 2 | 0x01);
  send('C');
  EXPECT_EQ(replies(3), (Bytes{'*', 0xBD, '!'}));
  start(blankUnit(0));
  EXPECT_EQ(status(), 0x80 | 0x05 << 2);
}

TEST_F(Firmware, BinaryPagesTakeEffectOnlyAfterAPowerCycle) {
  UnitState unit = blankUnit(2);
  unit.binaryPages = false;
  start(std::move(unit));
  EXPECT_EQ(status() & 0x01, 0);
  // 'B' is acknowledged at once, but bit 0 stays clear until the programmer's power is cycled;
  // holding reset and restarting the firmware is not enough.
  send('B');
  EXPECT_EQ(replies(1), Bytes{'!'});
  EXPECT_EQ(status() & 0x01, 0);
  host->holdReset();  // a controller reset is not a power cycle
  host->startFirmware();
  EXPECT_EQ(status() & 0x01, 0);
  host->dongle.powerCycleProgrammer();
  host->clock.sleepMs(200);
  EXPECT_EQ(status() & 0x01, 1);
}

TEST_F(Firmware, PageAddressesFollowThePageSizeInForce) {
  // 528-byte pages: the offset takes 10 bits, so page 1 starts at address 0x400; in binary
  // mode 512-byte pages start every 0x200.
  UnitState unit = blankUnit(2);
  unit.binaryPages = false;
  // Fills physical page 1, bytes 528 to 1055, so only a read that maps to page 1 sees 0x11.
  std::fill_n(unit.dataflashData.begin() + 528, 528, 0x11);
  start(std::move(unit));
  EXPECT_EQ(readPage(0x400, 4), Bytes(4, 0x11));
  EXPECT_EQ(readPage(0x200, 4), Bytes(4, 0xFF)) << "offset 512 of page 0";
  // Set on the unit directly, so it applies without a power cycle; 0x200 now means page 1, offset
  // 0.
  host->dongle.unit().binaryPages = true;
  EXPECT_EQ(readPage(0x200, 4), Bytes(4, 0x11));
}

TEST_F(Firmware, PageReadFramingOnEachGeometry) {
  // Type 0 has 264-byte pages with a 9-bit offset, and type 4 has 528-byte pages read in halves.
  // Type 3 has 256-byte address pages, four to each 1056-byte physical page, so page 7 is quarter
  // 3 of physical page 1, at 1 * 1056 + 768.
  struct Case {
    int type;
    std::uint32_t address;  // page 3, or its second half
    std::uint16_t count;
    std::size_t storage;  // where those bytes lie in the dataflash
  } const cases[] = {
      {0, 3 << 9, 264, 3 * 264},
      {4, (3 << 9) + 256, 256, 3 * 528 + 256},
      {3, 3 << 8, 256, 0 * 1056 + 768},
      {3, 7 << 8, 256, 1 * 1056 + 768},
  };
  for (const auto& c : cases) {
    UnitState unit = blankUnit(c.type);
    const Bytes data = pattern(c.count, 0x21);
    std::copy(data.begin(), data.end(), unit.dataflashData.begin() + c.storage);
    start(std::move(unit));
    EXPECT_EQ(readPage(c.address, c.count), data) << c.type;
    EXPECT_EQ(endMarker, '!') << c.type;
    EXPECT_EQ(host->dongle.timingViolations(), 0u) << c.type;
  }
}

// Where a written page lands in the dataflash of every type, read from the storage itself
// rather than through the emulator's own page read.
TEST_F(Firmware, PageWriteLandsWhereItsAddressSaysOnEveryType) {
  struct Case {
    int type;
    std::uint32_t address;
    std::size_t storage;
  } const cases[] = {
      {0, 3 << 9, 3 * 264}, {1, 3 << 9, 3 * 264}, {5, 3 << 9, 3 * 264}, {6, 3 << 9, 3 * 264},
      {2, 5 << 9, 5 * 528}, {4, 5 << 9, 5 * 528}, {3, 3 << 8, 768},     {3, 7 << 8, 1056 + 768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    start(blankUnit(c.type));
    // Types 2 and 4 take a 512-byte page in two 256-byte halves, the second sent without a header
    // after a 15 ms pause. Type 3 writes 256 bytes and the other types 264.
    const bool halves = c.type == 2 || c.type == 4;
    const Bytes data = pattern(halves ? 512 : c.type == 3 ? 256 : 264, 0x31);
    if (halves) {
      writePage(c.address, Bytes(data.begin(), data.begin() + 256), 15);
      host->spi(Bytes(data.begin() + 256, data.end()));
      host->clock.sleepMs(40);
    } else {
      writePage(c.address, data);
    }
    // A finished write is acknowledged with two '!' bytes.
    EXPECT_EQ(replies(2), (Bytes{'!', '!'}));
    const auto& storage = host->dongle.unit().dataflashData;
    EXPECT_EQ(Bytes(storage.begin() + c.storage, storage.begin() + c.storage + data.size()), data);
    // The bytes just before and after the written range must still be 0xFF, so nothing spilled
    // over; every case has a storage offset above 0.
    EXPECT_EQ(storage[c.storage - 1], 0xFF);
    EXPECT_EQ(storage[c.storage + data.size()], 0xFF);
    EXPECT_EQ(host->dongle.timingViolations(), 0u);
  }
}

TEST_F(Firmware, FetchingAPageTooSoonGivesGarbageAndIsCounted) {
  UnitState unit = blankUnit(0);
  std::fill_n(unit.dataflashData.begin(), 264, 0x5A);
  start(std::move(unit));
  const Bytes data = readPage(0, 264, 0);
  EXPECT_NE(data, Bytes(264, 0x5A));
  EXPECT_GT(host->dongle.timingViolations(), 0u);
}

TEST_F(Firmware, WholePageWriteThenReadBack) {
  start(blankUnit(5));
  const Bytes data = pattern(264, 3);
  writePage(9 << 9, data);
  EXPECT_EQ(replies(2), (Bytes{'!', '!'}));
  EXPECT_EQ(readPage(9 << 9, 264), data);
  EXPECT_EQ(host->dongle.timingViolations(), 0u);
}

TEST_F(Firmware, CommandLogRecordsWhatTheFirmwareCarriedOut) {
  start(blankUnit(3));
  send('V');
  replies(3);
  writePage(0x1234 << 8, pattern(256, 0));
  replies(2);
  readPage(7 << 8, 256);
  send(0x00);  // not a command
  const auto& log = host->dongle.programmer().firmwareLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].opcode, 'V');
  EXPECT_EQ(log[1].opcode, 'W');
  // The log holds the address as the firmware read it: 0x1234 << 8 is 0x123400, and the read's 7
  // << 8 is 0x700.
  EXPECT_EQ(log[1].address, 0x123400u);
  EXPECT_EQ(log[1].count, 256u);
  EXPECT_EQ(log[2].opcode, 'R');
  EXPECT_EQ(log[2].address, 0x700u);
}

TEST_F(Firmware, RoverWritesAQuarterOfAPhysicalPageAndKeepsTheRest) {
  UnitState unit = blankUnit(3);
  // 0x77 covers all four quarters of physical page 0, so writing quarter 1 must leave quarters 0
  // and 2 as they were.
  std::fill_n(unit.dataflashData.begin(), 1024, 0x77);
  start(std::move(unit));
  writePage(1 << 8, pattern(256, 9));
  replies(2);
  EXPECT_EQ(readPage(0, 256), Bytes(256, 0x77));
  EXPECT_EQ(readPage(1 << 8, 256), pattern(256, 9));
  EXPECT_EQ(readPage(2 << 8, 256), Bytes(256, 0x77));
}

TEST_F(Firmware, HalfPageWritesOnTheMultiSlotUnits) {
  for (int type : {2, 4}) {
    start(blankUnit(type));
    const Bytes data = pattern(512, 0x40);
    writePage(5 << 9, Bytes(data.begin(), data.begin() + 256), 15);
    host->spi(Bytes(data.begin() + 256, data.end()));  // the second half, no header
    host->clock.sleepMs(40);
    replies(2);
    EXPECT_EQ(readPage(5 << 9, 256), Bytes(data.begin(), data.begin() + 256)) << type;
    EXPECT_EQ(readPage((5 << 9) + 256, 256), Bytes(data.begin() + 256, data.end())) << type;
    EXPECT_EQ(host->dongle.timingViolations(), 0u) << type;
  }
}

TEST_F(Firmware, SecondHalfSentWithoutThePauseIsLost) {
  start(blankUnit(4));
  const Bytes data = pattern(512, 0x40);
  // A 1 ms pause instead of 15 loses the second half and counts a violation.
  writePage(0, Bytes(data.begin(), data.begin() + 256), 1);
  host->spi(Bytes(data.begin() + 256, data.end()));
  host->clock.sleepMs(100);
  EXPECT_GT(host->dongle.timingViolations(), 0u);
  EXPECT_NE(readPage(256, 256), Bytes(data.begin() + 256, data.end()));
}

TEST_F(Firmware, ReplyFetchedBeforeThePageIsProgrammedIsCounted) {
  start(blankUnit(0));
  writePage(0, pattern(264, 1), 2);  // programming takes 17 ms
  EXPECT_NE(replies(1), Bytes{'!'});
  EXPECT_EQ(host->dongle.timingViolations(), 1u);
}

TEST_F(Firmware, BlockEraseClearsEightPagesAndAcknowledgesWhenDone) {
  UnitState unit = blankUnit(1);
  // Zeroes pages 0 to 16, so an erase that spills past its eight pages would show at page 7 or 16.
  std::fill_n(unit.dataflashData.begin(), 264 * 17, 0x00);
  start(std::move(unit));
  for (std::uint32_t waitMs : {100u, 10u}) {
    // The first pass erases pages 8 to 15 and waits long enough. The second erases page 0 and
    // fetches at 10 ms, before the 45 ms erase ends.
    const std::uint32_t page = waitMs == 100 ? 8 : 0;
    send('E');
    send(0x00);
    // The page number sits above a 9-bit offset, so this middle byte is (page << 9) >> 8, which is
    // 16 for page 8.
    send(static_cast<std::uint8_t>((page << 9) >> 8));
    send(0x00);
    send('P');
    host->clock.sleepMs(waitMs);
    if (waitMs == 100) {
      EXPECT_EQ(replies(1), Bytes{'!'});
      EXPECT_EQ(readPage(8 << 9, 4), Bytes(4, 0xFF));
      EXPECT_EQ(readPage(15 << 9, 4), Bytes(4, 0xFF));
      EXPECT_EQ(readPage(16 << 9, 4), Bytes(4, 0x00));
      EXPECT_EQ(readPage(7 << 9, 4), Bytes(4, 0x00));
      EXPECT_EQ(host->dongle.timingViolations(), 0u);
    } else {
      EXPECT_NE(replies(1), Bytes{'!'}) << "the erase takes 45 ms";
      EXPECT_EQ(host->dongle.timingViolations(), 1u);
    }
  }
}

TEST_F(Firmware, ChipEraseRunsForSecondsAndStatusShowsBusyMeanwhile) {
  UnitState unit = blankUnit(5);
  std::fill(unit.dataflashData.begin(), unit.dataflashData.end(), 0x00);
  start(std::move(unit));
  send('e');
  replies(1);
  int polls = 0;
  // Polls status once per simulated second until bit 7 shows ready, giving up after 20 polls.
  while ((status() & 0x80) == 0 && polls < 20) {
    ++polls;
    host->clock.sleepMs(1000);
  }
  EXPECT_EQ(polls, 6);  // a 4 Mbit part erases in about 6 s
  EXPECT_EQ(host->dongle.unit().usedDataflashPages(), 0u);
  EXPECT_EQ(host->dongle.timingViolations(), 0u);
}

TEST(FirmwareUpdate, ImageWrittenOverIspCarriesTheVersionTheUnitThenReports) {
  Host host(blankUnit(4, std::nullopt));
  host.open();
  // The unit has no firmware, so the controller is written through its programming interface; the
  // test goes on only if enterProgramming returns 0x53.
  ASSERT_EQ(host.enterProgramming(), 0x53);
  const ControllerModel& c = *host.dongle.unit().controller;
  std::vector<std::uint8_t> image(c.flashBytes, 0xFF);
  // The first 300 bytes count up and wrap at 256; putFirmwareIdentity then writes version 0x31 in,
  // so the started firmware can report it.
  std::iota(image.begin(), image.begin() + 300, 0);
  putFirmwareIdentity(image, 0x31);
  // Sent once before any page is loaded, with 45 ms allowed for it to complete.
  host.spi({0xAC, 0x80, 0xFF, 0xFF});
  host.clock.sleepMs(45);
  for (std::uint32_t page = 0; page < c.flashBytes / c.pageBytes; ++page) {
    Bytes transfer;
    // Each byte goes in its own four-byte instruction: the first byte alternates with the parity
    // of i, the third is the word index i / 2 and the fourth is the data.
    for (std::uint32_t i = 0; i < c.pageBytes; ++i)
      transfer.insert(transfer.end(),
                      {static_cast<std::uint8_t>(i % 2 ? 0x48 : 0x40), 0xFF,
                       static_cast<std::uint8_t>(i / 2), image[page * c.pageBytes + i]});
    // One more instruction per page carries its word address, page * pageBytes / 2, as a high byte
    // and a low byte masked with 0xC0. The 50 ms wait lets the page be written.
    const std::uint32_t word = page * c.pageBytes / 2;
    transfer.insert(transfer.end(), {0x4C, static_cast<std::uint8_t>(word >> 8),
                                     static_cast<std::uint8_t>(word & 0xC0), 0xFF});
    host.spi(transfer);
    host.clock.sleepMs(50);
  }
  EXPECT_EQ(host.dongle.unit().flash, image);
  host.startFirmware();
  // The byte clocked out while sending 'V' is 0xFF; the reply comes on the next three, carrying
  // the version the identity held.
  EXPECT_EQ(host.exchange('V'), 0xFF);
  EXPECT_EQ(host.spi({0xFF, 0xFF, 0xFF}), (Bytes{'*', 0x31, '!'}));
  EXPECT_EQ(host.dongle.timingViolations(), 0u);
}

}  // namespace
}  // namespace slotex::sim::testing
