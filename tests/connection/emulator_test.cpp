// The connection against the emulated dongle and programmer: identification of every
// type, the firmware failure paths, the binary-page switch, directory reads and page
// writes. The emulator is written from the hardware's side, so these tests check the
// loader's protocol instead of agreeing with it. Every emulated unit must end its test
// without a wait that was too short for the hardware.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "connection/read_prog.h"
#include "emulated_unit.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "scripted_dialogs.h"
#include "scripted_link.h"
#include "sim/dongle.h"
#include "sim/models.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "stored_header.h"
#include "test_files.h"

namespace slotex::testing {
namespace {

using connection::EFirmwareUpdate;
using connection::EISPException;
using connection::SlotHeader;
using connection::TProgramEntry;
using connection::TProgramEntryList;

// Adds to the emulated bench a way to place headers straight into the dataflash storage, so
// directory tests need no writes over the link.
struct Emulated : EmulatedProgrammer {
  using EmulatedProgrammer::EmulatedProgrammer;

  // Where a loader page starts in the emulated dataflash storage: the loader addresses
  // the dataflash linearly in its own page size; with binary pages in force only the first
  // binaryPageBytes of each physical page are used.
  std::size_t pageIndex(std::uint32_t page) {
    const sim::UnitState& u = dongle.unit();
    const int type = u.type;
    // The loader's page size per type, the same as the geometry checked in
    // IsIdentifiedWithItsGeometryAndAnEmptyDirectory.
    const std::uint64_t loaderPage = type == 3 ? 256 : (type == 2 || type == 4) ? 512 : 264;
    // Without binary pages each loader page is one physical page of standardPageBytes.
    if (!u.binaryPages) return std::size_t{page} * u.dataflash->standardPageBytes;
    // With binary pages the loader's byte address is split into a physical page, address /
    // binaryPageBytes, and an offset, address % binaryPageBytes, and the physical page is scaled
    // by standardPageBytes, skipping each page's unused tail.
    const std::uint64_t address = page * loaderPage;
    return (address / u.dataflash->binaryPageBytes) * u.dataflash->standardPageBytes +
           address % u.dataflash->binaryPageBytes;
  }
  void putHeader(std::uint32_t page, const SlotHeader& header) {
    const std::size_t at = pageIndex(page);
    // ASSERT_LE ends this helper early when the header would run past the storage, and the memcpy
    // is not reached.
    ASSERT_LE(at + header.size(), dongle.unit().dataflashData.size());
    std::memcpy(&dongle.unit().dataflashData[at], header.data(), header.size());
  }
};

// Runs Identify and returns the message of the expected exception type; another exception or none
// records a failure and returns an empty text, so the caller's comparison fails too.
template <typename E>
std::string failureOf(connection::TReadProg& prog) {
  try {
    prog.Identify();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other exception: " << e.what();
    return {};
  }
  ADD_FAILURE() << "no exception";
  return {};
}

// --- identification ---

class EveryType : public ::testing::TestWithParam<int> {};

// Type 3 has 256-byte pages and 31 slots, types 2 and 4 512-byte pages and 8 slots, the rest
// 264-byte pages and one program.
TEST_P(EveryType, IsIdentifiedWithItsGeometryAndAnEmptyDirectory) {
  const int type = GetParam();
  Emulated e(sim::blankUnit(type, expectedVersion(type)));
  e.prog.Identify();
  EXPECT_EQ(e.info.ProgrammerType, type);
  const std::uint32_t pageSize = type == 3 ? 256 : (type == 2 || type == 4) ? 512 : 264;
  EXPECT_EQ(e.info.PageSize, pageSize);
  EXPECT_EQ(e.info.MaxPrograms, type == 3 ? 31u : (type == 2 || type == 4) ? 8u : 1u);
  EXPECT_EQ(e.info.FirmwareCode, expectedVersion(type));
  EXPECT_EQ(e.prog.Signature, sim::signatureText(sim::programmerModel(type).controller->signature));

  TProgramEntryList list;
  EXPECT_EQ(e.prog.ReadDirectory(list), 1);
  EXPECT_TRUE(list.Empty());
  e.prog.CloseLink(false);
  // The streamed dialog text is evaluated only when the expectation fails, that is when shown has
  // an element.
  EXPECT_TRUE(e.dialogs.shown.empty()) << e.dialogs.shown[0].text;
}

// Range(0, 7) gives types 0 to 6.
INSTANTIATE_TEST_SUITE_P(Types, EveryType, ::testing::Range(0, 7),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// With no firmware the type stays 0 and the firmware code reads 1.
TEST_P(EveryType, WithoutFirmwareAsksForTheUpdate) {
  const int type = GetParam();
  Emulated e(sim::blankUnit(type, std::nullopt));
  EXPECT_EQ(failureOf<EFirmwareUpdate>(e.prog), "Programmer Needs Firmware update");
  EXPECT_EQ(e.info.ProgrammerType, 0);
  EXPECT_EQ(e.info.FirmwareCode, 1);
}

// Type 1 takes any version (below).
class TypeWithVersionCheck : public ::testing::TestWithParam<int> {};

// A wrong version keeps the type and code that were read, adds "Press OK to Update" and shows no
// dialog.
TEST_P(TypeWithVersionCheck, AnotherFirmwareVersionAsksForTheUpdate) {
  const int type = GetParam();
  // Type 3 uses 150, above its expected 130, because a Rover version below it also shows a dialog
  // (OldRoverFirmwareWarnsToEraseAfterTheUpdate).
  const std::uint8_t other = type == 3 ? 150 : static_cast<std::uint8_t>(expectedVersion(type) + 1);
  Emulated e(sim::blankUnit(type, other));
  EXPECT_EQ(failureOf<EFirmwareUpdate>(e.prog),
            "Programmer Needs Firmware update\rPress OK to Update");
  EXPECT_EQ(e.info.ProgrammerType, type);
  EXPECT_EQ(e.info.FirmwareCode, other);
  EXPECT_TRUE(e.dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Types, TypeWithVersionCheck, ::testing::Values(0, 2, 3, 4, 5, 6),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// Type 1 is left out of TypeWithVersionCheck; version 7 identifies and is kept as the firmware
// code.
TEST(Emulator, TypeOneTakesAnyFirmwareVersion) {
  Emulated e(sim::blankUnit(1, 7));
  e.prog.Identify();
  EXPECT_EQ(e.info.ProgrammerType, 1);
  EXPECT_EQ(e.info.FirmwareCode, 7);
}

// Version 120 is below the expected 130, so besides the update request one dialog starting "New
// Firmware version" appears and EraseAfterUpdate is set.
TEST(Emulator, OldRoverFirmwareWarnsToEraseAfterTheUpdate) {
  Emulated e(sim::blankUnit(3, 120));
  EXPECT_EQ(failureOf<EFirmwareUpdate>(e.prog),
            "Programmer Needs Firmware update\rPress OK to Update");
  ASSERT_EQ(e.dialogs.shown.size(), 1u);
  EXPECT_EQ(e.dialogs.shown[0].text.rfind("New Firmware version\r", 0), 0u);
  EXPECT_TRUE(e.prog.EraseAfterUpdate);
}

// Revision 12 shows Version 2, 13 shows Version 3 and any other, 9 here, Version 1; only 13 sets
// RoverIsV3, and the window text is the observer's second event.
TEST(Emulator, RoverRevisionShowsOnTheWindow) {
  for (std::uint8_t revision : {12, 13, 9}) {
    sim::UnitState unit = sim::blankUnit(3, 130);
    unit.roverRevision = revision;
    Emulated e(std::move(unit));
    e.prog.Identify();
    const char* expected = revision == 12   ? "Label22 Rover Programmer Version 2"
                           : revision == 13 ? "Label22 Rover Programmer Version 3"
                                            : "Label22 Rover Programmer Version 1";
    EXPECT_EQ(e.observer.events[1], expected);
    EXPECT_EQ(e.info.RoverIsV3, revision == 13);
  }
}

// update picks whether EFirmwareUpdate or EISPException is expected; typeAfter and code are what
// info holds after the failure.
struct SilentCase {
  int type;
  bool update;
  std::string message;
  std::uint8_t typeAfter, code;
};

// With the firmware silent, types 4 and 5 both end as type 5 with code 0 and go on to an update,
// while types 0, 6 and 3 fail with their own messages and codes 1, 3 and 2.
TEST(Emulator, WrongFirmwareIsJudgedByTheControllerSignature) {
  const std::vector<SilentCase> cases = {
      {5, true, "Programmer Firmware is wrong for V3 programmer, doing update", 5, 0},
      {4, true, "Programmer Firmware is wrong for V3 programmer, doing update", 5, 0},
      {0, false, "Low Battery\r\rOr maybe Programmer Firmware is wrong for V1 programmer", 0, 1},
      {6, false, "Programmer Firmware is wrong for V3 Minnow or Low Battery", 6, 3},
      {3, false, "Rover Programmer Needs Firmware update or Flat battery", 3, 2},
  };
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.type);
    Emulated e(sim::blankUnit(c.type, expectedVersion(c.type)));
    e.dongle.programmerFaults().firmwareSilent = true;
    const std::string message =
        c.update ? failureOf<EFirmwareUpdate>(e.prog) : failureOf<EISPException>(e.prog);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(e.info.ProgrammerType, c.typeAfter);
    EXPECT_EQ(e.info.FirmwareCode, c.code);
  }
}

// Types 2 and 4 start with binary pages off and nothing pending: the first Identify asks for a
// power cycle and leaves the switch pending, and only after the emulated power cycle does the
// second Identify find binary pages in force without a dialog.
TEST(Emulator, BinaryPageSwitchTakesEffectAfterAPowerCycle) {
  for (int type : {2, 4}) {
    SCOPED_TRACE(type);
    sim::UnitState unit = sim::blankUnit(type, expectedVersion(type));
    unit.binaryPages = false;
    unit.binaryPagesPending = false;
    Emulated e(std::move(unit));
    e.prog.Identify();
    ASSERT_EQ(e.dialogs.shown.size(), 1u);
    EXPECT_EQ(e.dialogs.shown[0].text, "Cycle Programmer power to Set Binary Mode");
    EXPECT_TRUE(e.dongle.unit().binaryPagesPending);
    // The link is closed before the power cycle so the next Identify opens it again.
    e.prog.CloseLink(false);

    e.dongle.powerCycleProgrammer();
    e.dialogs.shown.clear();
    e.prog.Identify();
    EXPECT_TRUE(e.dialogs.shown.empty());
    EXPECT_TRUE(e.dongle.unit().binaryPages);
    EXPECT_EQ(e.info.ProgrammerType, type);
  }
}

// Without a programmer on the dongle the type reads 255.
TEST(Emulator, ProgrammerNotConnected) {
  sim::DongleOptions options;
  options.programmerConnected = false;
  Emulated e(sim::blankUnit(4, 48), options);
  EXPECT_EQ(failureOf<EISPException>(e.prog), "Programmer not Detected");
  EXPECT_EQ(e.info.ProgrammerType, 255);
}

TEST(Emulator, SyncThatNeverComes) {
  Emulated e(sim::blankUnit(2, 226));
  e.dongle.programmerFaults().neverSync = true;
  EXPECT_EQ(failureOf<EISPException>(e.prog), "Programmer not Detected");
}

// Five stray clock bits still leave identification working.
TEST(Emulator, StrayClockBitsAreWalkedOffByClockPulses) {
  Emulated e(sim::blankUnit(4, 48));
  e.dongle.programmerFaults().strayBits = 5;
  e.prog.Identify();
  EXPECT_EQ(e.info.ProgrammerType, 4);
}

// The Yes answer to the dongle question leads to "No USB devices found!" and marks the dongle as
// confirmed.
TEST(Emulator, NoDongleAtAll) {
  sim::DongleOptions options;
  options.dongleAttached = false;
  Emulated e(sim::blankUnit(0, 226), options);
  e.dialogs.answer(ui::Answer::Yes);
  EXPECT_EQ(failureOf<EISPException>(e.prog), "No USB devices found!");
  EXPECT_EQ(e.dialogs.shown[0].text, "Do you have a USB Dongle Connected?");
  EXPECT_TRUE(e.prog.DongleConfirmed());
}

// An attached device that is not the dongle gives a different message from no devices at all.
TEST(Emulator, OnlyOtherDevicesAttached) {
  sim::DongleOptions options;
  options.dongleAttached = false;
  options.devicesBefore = {{"USB Serial Port", "FT1234"}};
  Emulated e(sim::blankUnit(0, 226), options);
  EXPECT_EQ(failureOf<EISPException>(e.prog), "No USB Dongle available");
}

// The dongle is the second device listed, and DongleSerials()[1] holds the serial it had in that
// first listing.
TEST(Emulator, DongleAmongOtherDevices) {
  sim::DongleOptions options;
  options.devicesBefore = {{"USB Serial Port", "FT1234"}, {"Dual RS232 A", "XXXA"}};
  options.devicesAfter = {{"Dual RS232 A", "ZELA"}};
  Emulated e(sim::blankUnit(5, 48), options);
  e.prog.Identify();
  EXPECT_EQ(e.info.ProgrammerType, 5);
  EXPECT_EQ(e.prog.DongleSerials()[1], "XXXA");
}

// --- the directory ---

TEST(Emulator, EightSlotDirectoryWithSomeSlotsAndADeletedOne) {
  // The three headers chain 0 to 512 to 1024, and the last points to 1536, which is still erased,
  // so the walk ends there with the deleted slot listed.
  Emulated e(sim::blankUnit(2, 226));
  e.putHeader(0, storedHeader(512, 512, "001 Motor", "MOTOR.HEX", "PIC18F452"));
  e.putHeader(512, storedHeader(1024, 512, "Empty", "", ""));
  e.putHeader(1024, storedHeader(1536, 512, "003 Lamp", "lamp.hex", "PIC16F628A"));
  e.prog.Identify();
  TProgramEntryList list;
  e.prog.ReadDirectory(list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(0).Name().substr(0, 9), "001 Motor");
  EXPECT_EQ(list.Get(1).Name(), "Empty" + std::string(27, ' '));
  EXPECT_EQ(list.Get(1).StartPage(), 512u);
  EXPECT_EQ(list.Get(2).FileName().substr(0, 8), "lamp.hex");
  EXPECT_EQ(list.Get(2).Device().substr(0, 10), "PIC16F628A");
  EXPECT_EQ(list.Get(2).NextPage(), 1536u);
}

// Each header points to the next slot; the last one points past the slot count, so the walk ends
// because the unit is full.
TEST(Emulator, FullUnitsListEverySlot) {
  for (int type : {2, 3, 4}) {
    SCOPED_TRACE(type);
    Emulated e(sim::blankUnit(type, expectedVersion(type)));
    const std::uint32_t slotPages = type == 3 ? 1032 : 512;
    const int slots = type == 3 ? 31 : 8;
    for (int i = 0; i < slots; ++i)
      e.putHeader(i * slotPages,
                  storedHeader(static_cast<std::uint16_t>((i + 1) * slotPages),
                               static_cast<std::uint16_t>(slotPages),
                               "slot " + std::to_string(i + 1), "F.HEX", "PIC18F452"));
    e.prog.Identify();
    TProgramEntryList list;
    e.prog.ReadDirectory(list);
    EXPECT_EQ(list.Count(), slots);
    EXPECT_EQ(list.Get(slots - 1).StartPage(), (slots - 1) * slotPages);
  }
}

// Types 0, 1, 5 and 6 hold one program, so only the header at page 0 is read.
TEST(Emulator, SingleProgramUnitHoldsItsOneProgram) {
  for (int type : {0, 1, 5, 6}) {
    SCOPED_TRACE(type);
    Emulated e(sim::blankUnit(type, expectedVersion(type)));
    e.putHeader(0, storedHeader(0xFFFF, 1024, "001 Only", "ONLY.HEX", "PIC12F675"));
    e.prog.Identify();
    TProgramEntryList list;
    e.prog.ReadDirectory(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0).FileName().substr(0, 8), "ONLY.HEX");
  }
}

// The fault is set after Identify so that only the directory read loses its end marker, failing on
// page 0 and saving the page.
TEST(Emulator, BrokenEndMarkerStopsTheDirectoryAndSavesThePage) {
  Emulated e(sim::blankUnit(4, 48));
  e.putHeader(0, storedHeader(512, 512, "001 A", "A.HEX", "X"));
  e.putHeader(512, storedHeader(1024, 512, "002 B", "B.HEX", "X"));
  e.prog.Identify();
  e.dongle.programmerFaults().dropEndMarkers = 1;
  TProgramEntryList list;
  try {
    e.prog.ReadDirectory(list);
    FAIL() << "no exception";
  } catch (const EISPException& ex) {
    EXPECT_STREQ(ex.what(), "Error reading Programmer Page 0");
  }
  EXPECT_TRUE(std::filesystem::exists(e.folders.path() / "data" / "dferror.hex"));
}

// Three lost reply bytes must make the read fail, not let a short page pass.
TEST(Emulator, LostReplyBytesNeverPassAsAGoodPage) {
  Emulated e(sim::blankUnit(2, 226));
  e.putHeader(0, storedHeader(512, 512, "001 A", "A.HEX", "X"));
  e.prog.Identify();
  e.dongle.faults().dropRxBytes = 3;
  TProgramEntryList list;
  EXPECT_THROW(e.prog.ReadDirectory(list), EISPException);
}

// --- page writes read back ---

TEST(Emulator, ProgramWrittenPageByPageReadsBack) {
  // Four pages are written with the second all 0xFF; multi-slot types start at the second slot,
  // SlotSize / pageSize, which is 262144 / 512 = 512 for type 2 and 264192 / 256 = 1032 for type
  // 3.
  for (int type : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(type);
    Emulated e(sim::blankUnit(type, expectedVersion(type)));
    e.prog.Identify();
    const std::uint32_t pageSize = e.info.PageSize;
    hexfile::THexList image;
    image.SetSize(4 * pageSize);
    for (std::uint32_t i = 0; i < image.Size(); ++i)
      image.SetValue(i, static_cast<std::uint8_t>(i * 7 + 1));
    for (std::uint32_t i = pageSize; i < 2 * pageSize; ++i) image.SetValue(i, 0xFF);  // blank
    const std::uint32_t first =
        connection::isMultiSlot(e.info.ProgrammerType) ? e.info.SlotSize / pageSize : 0;
    TProgramEntry entry(first, SlotHeader{}, "", "", "", 4, first + 4);
    connection::PageWriteOptions options{0, false};
    e.prog.LoadProgram(entry, image, options);

    // The unit is identified again before the read-back, and Scratch is sized to the whole
    // dataflash so that first * pageSize + i lies inside it.
    e.prog.Identify();
    e.prog.UnitReadMode = true;
    e.prog.Scratch.SetSize(e.info.DataflashSize);
    // Types 2 and 4 read each page as two halves numbered 1 and 2; the others read a page whole.
    const bool halves = e.info.ProgrammerType == 2 || e.info.ProgrammerType == 4;
    for (std::uint32_t k = 0; k < 4; ++k) {
      if (halves) {
        ASSERT_TRUE(e.prog.ReadPage(first + k, pageSize / 2, 1));
        ASSERT_TRUE(e.prog.ReadPage(first + k, pageSize / 2, 2));
      } else {
        ASSERT_TRUE(e.prog.ReadPage(first + k, pageSize, 1));
      }
    }
    e.prog.CloseLink(false);
    for (std::uint32_t i = 0; i < image.Size(); ++i)
      ASSERT_EQ(*e.prog.Scratch.DataPointer(first * pageSize + i), image.GetValue(i)) << i;
  }
}

// Type 2 is cleared with EraseDataflash, types 0 and 3 with EraseChip, which must return true; in
// each case the stored header is gone afterwards.
TEST(Emulator, EraseChipAndEraseDataflashLeaveTheUnitBlank) {
  for (int type : {0, 2, 3}) {
    SCOPED_TRACE(type);
    Emulated e(sim::blankUnit(type, expectedVersion(type)));
    e.putHeader(0, storedHeader(0xFFFF, 1, "001 A", "A.HEX", "X"));
    e.prog.Identify();
    if (type == 2) {
      e.prog.EraseDataflash();
    } else {
      EXPECT_TRUE(e.prog.EraseChip());
    }
    TProgramEntryList list;
    e.prog.ReadDirectory(list);
    EXPECT_TRUE(list.Empty());
  }
}

// UnitTagCheck still holds after the link is closed and the same unit identified again.
TEST(Emulator, UnitTagSurvivesBetweenIdentificationsOfTheSameUnit) {
  Emulated e(sim::blankUnit(3, 130));
  e.prog.Identify();
  EXPECT_TRUE(e.prog.UnitTagCheck());
  e.prog.CloseLink(false);
  e.prog.Identify();
  EXPECT_TRUE(e.prog.UnitTagCheck());
}

// --- faults on the way ---

// Whatever goes wrong on the wire, a read ends in one of the connection's own failures
// (with the user's text) or in a directory; never in another error or a hang.
void readUnit(Emulated& e, int type, int& succeeded, int& failed) {
  // Any exception other than the connection's two failures propagates and fails the test; a
  // success must give the unit's type and its one slot exactly.
  try {
    e.prog.Identify();
    TProgramEntryList list;
    e.prog.ReadDirectory(list);
    e.prog.CloseLink(false);
    // A read that succeeds gives the unit as it is, not something a fault made up.
    EXPECT_EQ(e.info.ProgrammerType, type);
    EXPECT_EQ(list.Count(), 1);
    if (list.Count() >= 1) {
      EXPECT_EQ(list.Get(0).Name(), "001 A" + std::string(27, ' '));
      EXPECT_EQ(list.Get(0).FileName().substr(0, 6), "A.HEX ");
      EXPECT_EQ(list.Get(0).StartPage(), 0u);
    }
    ++succeeded;
  } catch (const EISPException& ex) {
    EXPECT_STRNE(ex.what(), "");
    ++failed;
  } catch (const EFirmwareUpdate& ex) {
    EXPECT_STRNE(ex.what(), "");
    ++failed;
  }
}

// The plug is pulled after every third call count from 0 up to 399; four No answers are queued for
// any question asked on the way, and both outcomes must occur.
TEST(EmulatorFaults, UnpluggedAtAnyPoint) {
  int succeeded = 0, failed = 0;
  for (std::uint32_t calls = 0; calls < 400; calls += 3) {
    SCOPED_TRACE(calls);
    Emulated e(sim::blankUnit(2, 226));
    e.putHeader(0, storedHeader(512, 512, "001 A", "A.HEX", "X"));
    e.dialogs.answers.assign(4, ui::Answer::No);
    e.dongle.faults().unplugAfterCalls = calls;
    readUnit(e, 2, succeeded, failed);
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(succeeded, 0);  // late enough, the read is over before the plug is pulled
}

// Replies are corrupted with mask 0x41 or lost, n of them for odd n from 1 to 39, and only failure
// is required to occur.
TEST(EmulatorFaults, CorruptedOrLostReplies) {
  int succeeded = 0, failed = 0;
  for (int type : {0, 3, 4}) {
    for (std::uint32_t n = 1; n < 40; n += 2) {
      for (bool lose : {false, true}) {
        SCOPED_TRACE(std::to_string(type) + " " + std::to_string(n) + (lose ? " lost" : " bad"));
        Emulated e(sim::blankUnit(type, expectedVersion(type)));
        // The 0xFFFF pointer lies past every one of these units' dataflash (type 3 has 8388608 /
        // 256 = 32768 pages), so a good read lists one slot.
        e.putHeader(0, storedHeader(0xFFFF, 4, "001 A", "A.HEX", "X"));
        if (lose) {
          e.dongle.programmerFaults().loseReplies = n;
        } else {
          e.dongle.programmerFaults().corruptReplies = n;
          e.dongle.programmerFaults().corruptMask = 0x41;
        }
        readUnit(e, type, succeeded, failed);
      }
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace slotex::testing
