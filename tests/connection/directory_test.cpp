// The program directory: header walk over a scripted link, entry parsing, Find.

#include <gtest/gtest.h>

#include <cstring>

#include "connection/program_entry.h"
#include "connection_harness.h"
#include "stored_header.h"

namespace slotex::testing {
namespace {

using connection::EISPException;
using connection::SlotHeader;
using connection::TProgramEntry;
using connection::TProgramEntryList;

// An erased dataflash page reads back as all 0xFF, so byte 2 is 0xFF and, as DirectoryValidity
// shows, the walk does not treat it as a slot.
SlotHeader erased() {
  SlotHeader h;
  h.fill(0xFF);
  return h;
}

class Directory : public ::testing::Test {
 protected:
  // Each test builds a fresh harness, so the scripted replies, the write log and the dialogs start
  // empty; prog refers into the harness's session.
  Harness h;
  connection::TReadProg& prog = h.prog;
  TProgramEntryList list;

  // The replies of one header read: the byte under 'R', the 160 bytes and the marker.
  void page(const SlotHeader& header, std::uint8_t marker = '!') {
    // The replies are queued in the order the loader reads them: one byte answering the read
    // command, the 160 header bytes, then the end marker; any marker other than '!' makes the page
    // read fail, as FailedPageReadNamesHowManyHeadersWereRead uses.
    h.device.script({0x00});
    h.device.script(Bytes(header.begin(), header.end()));
    h.device.script({marker});
  }
  // Queues the four replies of one SPI exchange, with the unit's answer in the second byte;
  // ReadDirectory accepts '*' there and reports any other byte as a communication failure.
  void check(std::uint8_t reply) { h.device.script({0x00, reply, 0x00, 0x00}); }
  // The page addresses of the header reads, in order.
  std::vector<std::uint32_t> addressesRead() {
    // Header reads are the 8-byte writes starting with 0x11; bytes 3 to 5 hold the byte address
    // low byte first, so page 512 on a 512-byte-page unit gives 512 << 9 = 0x040000 as bytes 00 00
    // 04.
    std::vector<std::uint32_t> a;
    for (auto& w : h.writes())
      if (w.size() == 8 && w[0] == 0x11) a.push_back(w[3] | w[4] << 8 | w[5] << 16);
    return a;
  }
  // Entries come back padded with spaces to their field width, so expected texts are built as text
  // plus blanks.
  std::string blanks(std::size_t n) { return std::string(n, ' '); }
};

// The list starts with one entry to show that ReadDirectory empties it before walking; the result
// 1 still comes back for an empty unit, and every scripted reply must have been consumed.
TEST_F(Directory, ErasedUnitGivesAnEmptyDirectory) {
  h.setType(2);
  list.Add(std::make_unique<TProgramEntry>(0, SlotHeader{}, "", "", "", 0, 0));
  page(erased());
  check('*');
  EXPECT_EQ(prog.ReadDirectory(list), 1);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.EntryCount, 0);
  EXPECT_TRUE(h.device.replies.empty());
}

// Type 2 holds 2097152 / 262144 = 8 slots; the erased fourth page ends the walk, and CurrentIndex,
// set to 5 here, is reset to 0.
TEST_F(Directory, EightSlotUnitWithADeletedSlot) {
  h.setType(2);
  list.CurrentIndex = 5;
  page(storedHeader(512, 512, "001 first program", "FIRST.HEX", "PIC18F452"));
  page(storedHeader(1024, 512, "002 second", "second.hex", "PIC16F628A"));
  page(storedHeader(1536, 512, "Empty" + blanks(27), "", ""));
  page(erased());
  check('*');
  prog.ReadDirectory(list);

  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.EntryCount, 3);
  EXPECT_EQ(list.CurrentIndex, 0);
  // Each header read goes to the page the previous header named: 0, then 512, 1024 and 1536, each
  // shifted by 9 because a page is 512 bytes.
  EXPECT_EQ(addressesRead(), (std::vector<std::uint32_t>{0, 512u << 9, 1024u << 9, 1536u << 9}));
  const TProgramEntry& first = list.Get(0);
  EXPECT_EQ(first.StartPage(), 0u);
  EXPECT_EQ(first.NextPage(), 512u);
  EXPECT_EQ(first.PageCount(), 512u);
  // Names are padded to 32 characters (17 + 15), file names to 21 and devices to 16.
  EXPECT_EQ(first.Name(), "001 first program" + blanks(15));
  EXPECT_EQ(first.FileName(), "FIRST.HEX" + blanks(12));
  EXPECT_EQ(first.Device(), "PIC18F452" + blanks(7));
  EXPECT_EQ(list.Get(1).StartPage(), 512u);
  EXPECT_EQ(list.Get(1).FileName(), "second.hex" + blanks(11));
  // A slot named "Empty" is still listed with its pages, so its space stays accounted for; bytes 3
  // and 4 of its header hold the page count 512 low byte first.
  const TProgramEntry& deleted = list.Get(2);
  EXPECT_EQ(deleted.Name(), "Empty" + blanks(27));
  EXPECT_EQ(deleted.StartPage(), 1024u);
  EXPECT_EQ(deleted.PageCount(), 512u);
  EXPECT_EQ(deleted.Header()[3], 0x00);
  EXPECT_EQ(deleted.Header()[4], 0x02);
}

// Byte 2 of a header decides whether the walk goes on: only 0x00 is a slot.
struct ValidityCase {
  std::uint8_t byte2;
  int slots;
};
class DirectoryValidity : public Directory, public ::testing::WithParamInterface<ValidityCase> {};

// The third, erased page is scripted only when the second header counts as a slot; the empty reply
// queue shows no further read was made.
TEST_P(DirectoryValidity, OnlyZeroInByteTwoIsASlot) {
  const ValidityCase& c = GetParam();
  h.setType(2);
  page(storedHeader(512, 512, "001 A", "A.HEX", "X"));
  SlotHeader second = storedHeader(1024, 512, "002 B", "B.HEX", "X");
  second[2] = c.byte2;
  page(second);
  if (c.slots == 2) page(erased());
  check('*');
  prog.ReadDirectory(list);
  EXPECT_EQ(list.Count(), c.slots);
  EXPECT_TRUE(h.device.replies.empty());
}

// Test names are the decimal byte values, so 0, 1, 63 and 255.
INSTANTIATE_TEST_SUITE_P(Bytes, DirectoryValidity,
                         ::testing::Values(ValidityCase{0x00, 2}, ValidityCase{0x01, 1},
                                           ValidityCase{'?', 1}, ValidityCase{0xFF, 1}),
                         [](const auto& info) { return std::to_string(info.param.byte2); });

// All eight headers point onward, the last to page 4096, yet the walk stops at eight reads because
// the unit holds only eight slots.
TEST_F(Directory, EightSlotWalkStopsAfterTheEighthHeader) {
  h.setType(4);
  for (int i = 0; i < 8; ++i)
    page(storedHeader(static_cast<std::uint16_t>((i + 1) * 512), 512, "slot", "A.HEX", "X"));
  check('*');
  prog.ReadDirectory(list);
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(addressesRead().size(), 8u);
  EXPECT_TRUE(h.device.replies.empty());
}

// An erased first page ends the walk at once, so the 'C' check is the only thing that can fail
// here.
TEST_F(Directory, CheckWithoutStarIsACommunicationFailure) {
  h.setType(2);
  page(erased());
  check('?');
  try {
    prog.ReadDirectory(list);
    FAIL() << "no exception";
  } catch (const EISPException& e) {
    EXPECT_STREQ(e.what(), "Communication Failure");
  }
}

// Type 0 holds 270336 / 270336 = 1 slot, so only page 0 is read and the 0xFFFF pointer is kept but
// never followed.
TEST_F(Directory, SingleProgramUnitReadsOnlyItsOneHeader) {
  h.setType(0);
  page(storedHeader(0xFFFF, 1024, "001 only", "ONLY.HEX", "PIC16F84A"));
  prog.ReadDirectory(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0).NextPage(), 0xFFFFu);
  EXPECT_EQ(addressesRead(), (std::vector<std::uint32_t>{0}));
  // no 'C' check on single-program units
  for (auto& w : h.writes()) EXPECT_NE(w, exchangeOf('C'));
}

// 8388608 / 264192 gives 31 slots; the 32nd header is queued so that reading it would show up as a
// 32nd entry.
TEST_F(Directory, FullRoverHoldsThirtyOneSlotsAndNoMore) {
  h.setType(3);
  for (int i = 0; i < 31; ++i)
    page(storedHeader(static_cast<std::uint16_t>((i + 1) * 1032), 1032, "slot", "R.HEX", "X"));
  page(storedHeader(0, 1032, "beyond", "R.HEX", "X"));  // must not be read
  prog.ReadDirectory(list);
  EXPECT_EQ(list.Count(), 31);
  EXPECT_EQ(list.Get(30).StartPage(), 30u * 1032);
  // The Rover's page is 256 bytes, so the last header's byte address is its page shifted by 8.
  EXPECT_EQ(addressesRead().back(), (30u * 1032) << 8);
}

// Type 2 has 2097152 / 512 = 4096 pages, so a pointer of 4096 lies outside and the walk stops
// after the one header, still followed by the check.
TEST_F(Directory, PointerBeyondTheDataflashEndsTheWalk) {
  h.setType(2);
  page(storedHeader(4096, 512, "001", "A.HEX", "X"));  // the unit has 4096 pages: 0..4095
  check('*');
  prog.ReadDirectory(list);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(addressesRead().size(), 1u);
}

// The third read fails on its '#' marker; the message counts from 0, so page 2 is also the number
// of headers read, and those two entries stay in the list.
TEST_F(Directory, FailedPageReadNamesHowManyHeadersWereRead) {
  h.setType(2);
  page(storedHeader(512, 512, "001", "A.HEX", "X"));
  page(storedHeader(1024, 512, "002", "B.HEX", "X"));
  page(storedHeader(1536, 512, "003", "C.HEX", "X"), '#');
  try {
    prog.ReadDirectory(list);
    FAIL() << "no exception";
  } catch (const EISPException& e) {
    EXPECT_STREQ(e.what(), "Error reading Programmer Page 2");
  }
  EXPECT_EQ(list.Count(), 2);
  // The failed page is saved under the data folder of the temporary directory.
  EXPECT_TRUE(std::filesystem::exists(h.folders.path() / "data" / "dferror.hex"));
}

// '*', '(', ')' and '~' are outside the kept ranges and become blanks in file name and device;
// bytes 110 and 115 are set to 0x80 and zero to show they do not leak into the texts.
TEST_F(Directory, FileNameAndDeviceKeepOnlyWhatTheProgrammerShows) {
  h.setType(0);
  SlotHeader hd = storedHeader(0xFFFF, 1024, "001 a*b(c", "MY*FILE(1).HEX", "PIC18F~452");
  hd[110] = 0x80;
  hd[115] = 0x00;
  page(hd);
  prog.ReadDirectory(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0).FileName(), "MY FILE 1 .HEX" + blanks(7));
  EXPECT_EQ(list.Get(0).Device().substr(0, 10), "PIC18F 452");
  EXPECT_EQ(list.Get(0).Name().substr(0, 9), "001 a*b(c");  // the name is not filtered
}

// Every byte value is filtered alone; one that does not come back as a blank is kept, and the
// space is added as it maps to itself.
TEST(HeaderFilter, KeepsExactlyTheDisplayableRanges) {
  std::string kept;
  for (int c = 0; c < 256; ++c) {
    std::uint8_t b = static_cast<std::uint8_t>(c);
    if (connection::filterHeaderText(&b, 1)[0] != ' ' || c == ' ') kept += static_cast<char>(c);
  }
  EXPECT_EQ(kept, " -.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]_abcdefghijklmnopqrstuvwxyz{|}");
}

// --- the list ---

class EntryList : public ::testing::Test {
 protected:
  TProgramEntryList list;
  // The names and files are padded as ReadDirectory pads them, so Find sees the same widths as on
  // a read unit.
  void add(const std::string& name, const std::string& file) {
    std::string n = name, f = file;
    n.resize(32, ' ');
    f.resize(21, ' ');
    list.Add(std::make_unique<TProgramEntry>(0, SlotHeader{}, "", f, n, 0, 0));
  }
  void SetUp() override {
    add("001 Motor control", "MOTOR.HEX");
    add("002 Lamp", "lamp.hex");
    add("003 motor backup", "MOTOR2.HEX");
  }
};

// Mode 1 matches file names, comparing only what follows the last separator of either kind, mode 2
// matches names and mode 3 tries both; the search starts at start in the given direction, and -1
// means no match, also for a start past the end.
TEST_F(EntryList, FindModes) {
  struct Case {
    std::string text;
    int mode;
    bool forward, caseSensitive, contains;
    int start, expected;
  };
  const std::vector<Case> cases = {
      {"C:\\jobs\\motor.hex", 1, true, false, false, 0, 0},  // full path, any case
      {"/home/u/lamp.hex", 1, true, true, false, 0, 1},      // other separator
      {"LAMP.HEX", 1, true, true, false, 0, -1},             // case-sensitive
      {"MOTOR", 1, true, false, true, 1, 2},                 // contains, from 1
      {"MOTOR", 1, true, false, false, 0, -1},               // equal only
      {"002 Lamp", 2, true, false, false, 0, 1},             // name
      {"lamp.hex", 2, true, false, false, 0, -1},            // name mode ignores files
      {"motor", 2, false, false, true, 2, 2},                // backwards from 2
      {"motor", 2, false, true, true, 1, -1},                // backwards, case-sensitive
      {"Motor", 2, false, true, true, 2, 0},                 //
      {"lamp", 3, true, false, true, 0, 1},                  // either: file first
      {"backup", 3, true, false, true, 0, 2},                // either: then name
      {"MOTOR.HEX", 1, true, false, false, 5, -1},           // start beyond the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(list.Find(c.text, c.mode, c.forward, c.caseSensitive, c.contains, c.start),
              c.expected)
        << c.text << " mode " << c.mode;
}

// EntryCount follows each Insert, Delete and Clear, and Get outside the list throws
// std::out_of_range instead of returning an entry.
TEST_F(EntryList, EditingKeepsTheCount) {
  list.Insert(1, std::make_unique<TProgramEntry>(7, SlotHeader{}, "", "", "new", 0, 0));
  EXPECT_EQ(list.EntryCount, 4);
  EXPECT_EQ(list.Get(1).StartPage(), 7u);
  list.Delete(0);
  EXPECT_EQ(list.EntryCount, 3);
  EXPECT_EQ(list.Get(0).StartPage(), 7u);
  EXPECT_THROW(list.Get(3), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.EntryCount, 0);
}

// Byte 3 keeps its 0xAA, so writeHeader24 writes exactly three bytes and drops 0x12; reading 00 08
// 04 low byte first gives 0x040800.
TEST(SlotHeaderLayout, ThreeByteNumbersAreLowByteFirst) {
  std::uint8_t b[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  connection::writeHeader24(b, 0x12345678);  // only the low three bytes fit
  EXPECT_EQ(b[0], 0x78);
  EXPECT_EQ(b[1], 0x56);
  EXPECT_EQ(b[2], 0x34);
  EXPECT_EQ(b[3], 0xAA);
  const std::uint8_t stored[3] = {0x00, 0x08, 0x04};
  EXPECT_EQ(connection::readHeader24(stored), 0x040800u);
}

TEST(SlotHeaderLayout, TextFieldsEndWhereTheNextFieldBegins) {
  // The written names leave one zero byte before the next field; the read width takes it.
  EXPECT_EQ(connection::kHeaderName + connection::kHeaderNameLength, 38u);
  // The file name is written 21 bytes wide up to 115 but read 22 wide to 116, where the device
  // field starts; the device likewise is written to 131 and read to 132.
  EXPECT_EQ(connection::kHeaderFileName + connection::kHeaderFileNameLength, 115u);
  EXPECT_EQ(connection::kHeaderFileName + connection::kHeaderFileNameReadLength, 116u);
  EXPECT_EQ(connection::kHeaderDevice, 116u);
  EXPECT_EQ(connection::kHeaderDevice + connection::kHeaderDeviceLength, 131u);
  EXPECT_EQ(connection::kHeaderDevice + connection::kHeaderDeviceReadLength, 132u);
  EXPECT_EQ(connection::kHeaderConfig + connection::kHeaderConfigLength, 70u);
}

}  // namespace
}  // namespace slotex::testing
