// Copy Unit, Load Unit and Erase Unit through the main window against the emulated
// programmer, the command-line load at start-up, and the operation window itself.

#include <gtest/gtest.h>

#include <fstream>

#include "hexfile/file_loader.h"
#include "sim/virtual_clock.h"
#include "slots/slot_image.h"
#include "ui/update_window.h"
#include "write_support.h"

namespace slotex::testing {
namespace {

using ui::Answer;

// Bytes in one slot's block: pages per slot times the loader's page size. Block k of a copied file
// starts at k times this.
std::uint32_t blockBytes(int type) {
  return slotPages(type) * loaderPageBytes(type);
}

// A recognisable page of slot data that is no header.
connection::SlotHeader marker(std::uint8_t seed) {
  // Byte i holds seed + i cut to eight bits, so seed 0x30 puts 0x30 at byte 0 and 0xCF at byte
  // 159, the two bytes the round trip checks.
  connection::SlotHeader m;
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(seed + i);
  return m;
}

// A unit with three slots and some data inside the second.
void putThreeSlots(WriteFixture& f) {
  f.putSlots(3);
  // The second block starts at page slotPages(type), so page slotPages + 1 lies inside slot two,
  // just past its first page, and leaves the headers in place.
  f.putHeader(slotPages(f.dongle.unit().type) + 1, marker(0x30));
}

hexfile::THexList loadPrg(const std::filesystem::path& file, std::uint32_t size) {
  // The buffer is sized to the whole dataflash before loading, so any address of a full-unit file
  // fits. A loader failure is recorded by EXPECT_EQ, but the image is still returned.
  hexfile::THexList image;
  image.SetSize(size);
  EXPECT_EQ(hexfile::TFileLoader().LoadHexFile(file, image), 0);
  return image;
}

// Copy Unit answered Yes and saved to `file`.
void copyUnit(WriteFixture& f, const std::filesystem::path& file) {
  // Both answers are queued before the click, since the click asks its time question and then its
  // save-file question while it runs.
  f.dialogs.answer(Answer::Yes);
  f.dialogs.fileAnswers.push_back(file);
  f.form().CopyButtonClick();
}

// question answers the first question the Load button asks, whichever one the unit's type brings.
// The file answer then goes to the open-file dialog.
void loadUnit(WriteFixture& f, const std::filesystem::path& file, Answer question) {
  f.dialogs.answer(question);
  f.dialogs.fileAnswers.push_back(file);
  f.form().LoadButtonClick();
}

class UnitRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(UnitRoundTrip, CopyEraseAndLoadRestoreTheUnit) {
  const int type = GetParam();
  WriteFixture f(type);
  putThreeSlots(f);
  ASSERT_TRUE(f.start());
  const auto original = f.dataflash();
  const auto file = f.dir.path() / "unit.prg";

  int progressMax = 0;
  bool closable = true;
  // Called on each repaint of the operation window. It keeps the largest progress maximum seen
  // and, while Busy, tries to close the window. closable stays true only if every such try
  // succeeds, and once it is false, && skips any further FormClose call.
  f.form().OnOperationRepaint = [&](const ui::TForm1& w) {
    progressMax = std::max(progressMax, w.MainProgress.maxValue);
    if (w.Busy) closable = closable && const_cast<ui::TForm1&>(w).FormClose();
  };
  copyUnit(f, file);
  // Type 3 warns of twenty minutes, the other types of ten.
  const std::string minutes = type == 3 ? "20 minutes" : "10 minutes";
  EXPECT_EQ(f.texts(),
            (std::vector<std::string>{
                "This Operation can take up to " + minutes + "\r\rDo you want to continue?",
                "Programmer Copied successfully\r" + file.string()}));
  // The progress runs over the pages of the three slots, 3 × slotPages, not over the whole
  // dataflash.
  EXPECT_EQ(progressMax, static_cast<int>(3 * slotPages(type)));
  EXPECT_FALSE(closable) << "the window could be closed while busy";

  // The file holds the three blocks as the unit has them, and nothing after them.
  const auto image = loadPrg(file, f.info.DataflashSize);
  // Nothing was written past the third block, so the copy stops at the last used slot.
  EXPECT_LT(image.LastUsedAddress(), static_cast<std::int32_t>(3 * blockBytes(type)));
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(image.GetValue(k * blockBytes(type) + 6), '0') << "header of block " << k;
  // Byte address of the page putThreeSlots filled: page slotPages + 1 times the page size.
  const std::uint32_t markerAt = (slotPages(type) + 1) * loaderPageBytes(type);
  EXPECT_EQ(image.GetValue(markerAt), 0x30);
  EXPECT_EQ(image.GetValue(markerAt + 159), static_cast<std::uint8_t>(0x30 + 159));

  // Clearing the record makes texts() list only the erase dialogs that follow.
  f.dialogs.shown.clear();
  f.dialogs.answer(Answer::Yes);
  f.form().EraseButtonClick();
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"Are you sure you want to erase ALL programs?",
                                                 "Programmer Erased"}));
  EXPECT_EQ(f.dongle.unit().usedDataflashPages(), 0u);
  // Only the heading row of the grid is left.
  EXPECT_EQ(f.form().StringGrid1.rowCount(), 1);
  EXPECT_TRUE(f.form().Directory.Empty());

  f.dialogs.shown.clear();
  // No answers the Erase Unit question, since the unit is already empty. The load then writes only
  // the file's three slots.
  loadUnit(f, file, Answer::No);
  EXPECT_EQ(f.texts().back(), "Programmer Loaded successfully\r" + file.string());
  EXPECT_EQ(f.form().Directory.Count(), 3);
  // Four rows: the heading and one per loaded slot.
  EXPECT_EQ(f.form().StringGrid1.rowCount(), 4);
  EXPECT_TRUE(f.dataflash() == original) << "the unit was not restored";
  // The link to the programmer is closed again once the load ends.
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
}

// Each case is named TypeN after the unit type it runs on.
INSTANTIATE_TEST_SUITE_P(Types, UnitRoundTrip, ::testing::Values(2, 3, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

class SingleProgramUnit : public ::testing::TestWithParam<int> {};

TEST_P(SingleProgramUnit, CopyAndLoadBackAfterAnErase) {
  const int type = GetParam();
  WriteFixture f(type);
  // Writes one job named Single to the unit through New, then snapshots the dataflash that write
  // produced.
  f.startWithJob("Single");
  f.form().NewButtonClick();
  const auto written = f.dataflash();
  const auto file = f.dir.path() / "single.prg";
  // Only the dialogs of the copy and those after it are kept in the record.
  f.dialogs.shown.clear();
  copyUnit(f, file);
  EXPECT_EQ(f.texts().back(), "Programmer Copied successfully\r" + file.string());
  f.dialogs.answer(Answer::Yes);
  f.form().EraseButtonClick();
  EXPECT_EQ(f.dongle.unit().usedDataflashPages(), 0u);
  f.dialogs.shown.clear();
  // Yes answers the replace question that a single-program unit asks in place of the Erase Unit
  // one.
  loadUnit(f, file, Answer::Yes);
  EXPECT_EQ(f.texts().front(),
            "Load Programmer will replace existing program\r\rDo you want to continue?");
  EXPECT_EQ(f.texts().back(), "Programmer Loaded successfully\r" + file.string());
  EXPECT_TRUE(f.dataflash() == written);
  EXPECT_EQ(f.form().Label9.text, "Loaded");
}

INSTANTIATE_TEST_SUITE_P(Types, SingleProgramUnit, ::testing::Values(0, 5, 6),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// --- files of other programmers ---

std::filesystem::path copyOf(int type, const std::filesystem::path& folder) {
  // Builds a three-slot unit of the given type in a fixture of its own and copies it into the
  // caller's folder rather than f.dir, so other fixtures can load the file.
  WriteFixture f(type);
  putThreeSlots(f);
  EXPECT_TRUE(f.start());
  const auto file = folder / ("type" + std::to_string(type) + ".prg");
  copyUnit(f, file);
  return file;
}

TEST(PrgTypes, EightSlotFilesLoadIntoEitherEightSlotUnit) {
  TempDir files;
  // Each eight-slot type loads the other's file: first 2 into 4, then 4 into 2.
  for (auto [from, to] : {std::pair{2, 4}, std::pair{4, 2}}) {
    const auto file = copyOf(from, files.path());
    WriteFixture f(to);
    ASSERT_TRUE(f.start());
    loadUnit(f, file, Answer::Yes);
    EXPECT_EQ(f.texts().back(), "Programmer Loaded successfully\r" + file.string());
    // The streamed types name the direction of a failing case.
    EXPECT_EQ(f.form().Directory.Count(), 3) << from << " into " << to;
  }
}

// One refused load: the unit type, a builder that writes the file into a given folder, the answer
// to the first question, and the text and kind expected of the second dialog.
struct PrgRefusal {
  const char* name;
  int unitType;
  std::function<std::filesystem::path(const std::filesystem::path& folder)> file;
  Answer question;
  std::string text;
  ui::MessageKind kind;
};

class PrgRefused : public ::testing::TestWithParam<PrgRefusal> {};

TEST_P(PrgRefused, NothingIsWritten) {
  const PrgRefusal& r = GetParam();
  TempDir files;
  const auto file = r.file(files.path());
  WriteFixture f(r.unitType);
  // A unit that holds several programs gets two slots, so there is data a wrong load could change.
  // A single-program unit starts empty.
  f.putSlots(maxPrograms(r.unitType) > 1 ? 2 : 0);
  ASSERT_TRUE(f.start());
  const auto before = f.dataflash();
  loadUnit(f, file, r.question);
  // Exactly two dialogs are expected, the first question and the refusal, with no success message
  // after them.
  ASSERT_EQ(f.dialogs.shown.size(), 2u);
  EXPECT_EQ(f.dialogs.shown[1].text, r.text);
  EXPECT_EQ(f.dialogs.shown[1].kind, r.kind);
  EXPECT_TRUE(f.dataflash() == before);
  // The link is closed after a refusal, as after a load.
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
}

// A Rover file of three slots whose headers point on by `step` pages.
std::filesystem::path roverFile(const std::filesystem::path& folder, std::uint16_t step) {
  hexfile::THexList image;
  image.SetSize(3 * blockBytes(3));
  // Slot k's header gets (k + 1) × step as its first pointer and step as its second. The checksum
  // is set last, over the finished header, and the header is then copied to the start of block k.
  for (int k = 0; k < 3; ++k) {
    auto h = slotHeader(static_cast<std::uint16_t>((k + 1) * step), step,
                        "00" + std::to_string(k + 1) + " Rover", "r.hex", "PIC18F452");
    h[offset::kChecksum] = slots::HeaderChecksum(h);
    std::copy(h.begin(), h.end(), image.DataPointer(k * blockBytes(3)));
  }
  const auto file = folder / ("rover" + std::to_string(step) + ".prg");
  // Saved as Intel hex. A save failure is recorded, but the path is still returned.
  EXPECT_EQ(hexfile::TFileLoader().SaveHexFile(file, image, hexfile::kSaveIntel), 0);
  return file;
}

// Each builder makes its file in the test's folder: an eight-slot copy, a one-job copy from a
// type-0 unit, a Rover file with a pointer step of 1000, plain text, and an Intel hex file. In
// that last file, the extended linear address record 0010 places the one data byte at 0x100000,
// past a type-0 dataflash of 1,024 × 264 = 270,336 bytes.
const PrgRefusal kPrgRefusals[] = {
    // Its blocks lie beyond the single program's dataflash.
    {"EightSlotFileOnASingleProgramUnit", 0, [](auto& d) { return copyOf(2, d); }, Answer::Yes,
     "Error in Programmer file -- Quitting\r\rIs PRG File for a different programmer?",
     ui::MessageKind::Warning},
    {"SingleProgramFileOnAnEightSlotUnit", 4,
     [](auto& d) {
       // f lasts only for the lambda, while the file stays in d for the unit of type 4 to load.
       WriteFixture f(0);
       f.startWithJob("One");
       f.form().NewButtonClick();
       copyUnit(f, d / "one.prg");
       return d / "one.prg";
     },
     Answer::No, "PRG File Created With Different Programmer Type\r\rCan not load it. Closing... ",
     ui::MessageKind::Error},
    {"RoverFileWithABadFirstPointer", 3, [](auto& d) { return roverFile(d, 1000); }, Answer::No,
     "File is not correct for Rover programmer", ui::MessageKind::Error},
    {"NotAHexFile", 2,
     [](auto& d) {
       // Text that holds no hex record.
       std::ofstream(d / "junk.prg") << "hello\n";
       return d / "junk.prg";
     },
     Answer::No, "Error in Programmer file -- Quitting\r\rIs PRG File for a different programmer?",
     ui::MessageKind::Warning},
    {"BeyondTheDataflash", 0,
     [](auto& d) {
       std::ofstream(d / "big.prg") << ":020000040010EA\n:0100000000FF\n:00000001FF\n";
       return d / "big.prg";
     },
     Answer::Yes, "Error in Programmer file -- Quitting\r\rIs PRG File for a different programmer?",
     ui::MessageKind::Warning},
};

// Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(Files, PrgRefused, ::testing::ValuesIn(kPrgRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The message text comes from the file loader, so only its kind and its closing words are checked.
TEST(PrgFile, AMissingFileEndsWithTheLoadersMessage) {
  WriteFixture f(2);
  ASSERT_TRUE(f.start());
  const auto before = f.dataflash();
  loadUnit(f, f.dir.path() / "missing.prg", Answer::No);
  ASSERT_EQ(f.dialogs.shown.size(), 2u);
  EXPECT_EQ(f.dialogs.shown[1].kind, ui::MessageKind::Error);
  EXPECT_NE(f.dialogs.shown[1].text.find("\r\rClosing... "), std::string::npos);
  EXPECT_TRUE(f.dataflash() == before);
}

TEST(PrgFile, ARoverFileInKilobytePagesIsConverted) {
  TempDir files;
  // A step of 258 pages, read as 1,024-byte pages, is 258 × 4 = 1,032 pages of 256 bytes. Slot k
  // is therefore expected to start at page k × 1032 and point on to (k + 1) × 1032, and its
  // checksum must still hold over the changed pointers.
  const auto file = roverFile(files.path(), 258);
  WriteFixture f(3);
  ASSERT_TRUE(f.start());
  loadUnit(f, file, Answer::No);
  EXPECT_EQ(f.texts().back(), "Programmer Loaded successfully\r" + file.string());
  ASSERT_EQ(f.form().Directory.Count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.form().Directory.Get(k).StartPage(), k * 1032u);
    EXPECT_EQ(f.form().Directory.Get(k).NextPage(), (k + 1) * 1032u);
    EXPECT_TRUE(slots::HeaderChecksumHolds(f.form().Directory.Get(k).Header()));
  }
}

TEST(LoadUnit, CancelEndsAndNoOnlyAltersTheSlotsInTheFile) {
  TempDir files;
  const auto file = copyOf(2, files.path());  // three slots
  WriteFixture f(2);
  f.putSlots(5);
  ASSERT_TRUE(f.start());
  // Cancel on the first question ends the load: only that Information question is shown, and no
  // file dialog follows it.
  f.dialogs.answer(Answer::Cancel);
  f.form().LoadButtonClick();
  EXPECT_EQ(f.texts(), std::vector<std::string>{
                           "Load Unit will only alter slots in PRG file not all slots\r\rDo you "
                           "want to Erase Unit?"});
  EXPECT_EQ(f.dialogs.shown[0].kind, ui::MessageKind::Information);
  // No keeps the slots the file lacks, so only the file's three slots are altered.
  loadUnit(f, file, Answer::No);
  // Slots 4 and 5 are still there.
  EXPECT_EQ(f.form().Directory.Count(), 5);
  EXPECT_EQ(f.form().Directory.Get(4).Name(), stored("005 Job5"));
}

// --- refusals of the whole-unit commands ---

TEST(UnitRefusals, ALockedUnitCanOnlyBeErased) {
  WriteFixture f(2);
  // The second argument, 0x02, makes the unit locked, as the erase clearing ProgrammerLocked below
  // shows.
  f.putSlots(2, 0x02);
  ASSERT_TRUE(f.start());
  f.dialogs.shown.clear();
  const auto before = f.dataflash();
  // With the unit locked, Load and Copy each give one refusal and change nothing.
  f.form().LoadButtonClick();
  f.form().CopyButtonClick();
  EXPECT_EQ(f.texts(),
            (std::vector<std::string>{"Programmer Locked. Unit must be erased before Reload",
                                      "Programmer is Locked. Cannot copy it, only Erase"}));
  EXPECT_TRUE(f.dataflash() == before);
  f.dialogs.answer(Answer::Yes);
  f.form().EraseButtonClick();
  // Erase is the one command left, and it clears the lock as well as the dataflash.
  EXPECT_FALSE(f.form().ProgrammerLocked);
  EXPECT_EQ(f.dongle.unit().usedDataflashPages(), 0u);
}

TEST(UnitRefusals, DemoModeAndAnEmptyUnit) {
  WriteFixture f(2);
  ASSERT_TRUE(f.start());
  // On an empty unit, Copy is refused before any question. With DemoMode set, Load and Copy both
  // report that no programmer is detected.
  f.form().CopyButtonClick();
  f.form().DemoMode = true;
  f.form().LoadButtonClick();
  f.form().CopyButtonClick();
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"Cannot copy as the Programmer is empty",
                                                 "No Programmer Detected. Read Programmer First",
                                                 "No Programmer Detected. Read Programmer First"}));
}

// Erase Unit clears the dataflash with one chip erase where the unit takes it, else block by
// block (8 pages a command) over the whole dataflash.
struct EraseRow {
  int type;
  int chipErases;
  int blockErases;
};

class EraseUnit : public ::testing::TestWithParam<EraseRow> {};

TEST_P(EraseUnit, UsesTheUnitsEraseCommand) {
  const EraseRow& row = GetParam();
  WriteFixture f(row.type);
  f.putSlots(1);
  ASSERT_TRUE(f.start());
  // The log is measured before the erase, so only the erase's own firmware commands are counted.
  const std::size_t before = f.dongle.programmer().firmwareLog().size();
  f.dialogs.answer(Answer::Yes);
  f.form().EraseButtonClick();
  EXPECT_EQ(f.texts().back(), "Programmer Erased");
  const auto& log = f.dongle.programmer().firmwareLog();
  int chip = 0, block = 0;
  for (std::size_t i = before; i < log.size(); ++i) {
    // 'e' is the chip erase and 'E' the eight-page block erase.
    chip += log[i].opcode == 'e';
    block += log[i].opcode == 'E';
  }
  EXPECT_EQ(chip, row.chipErases);
  // Without a chip erase, the blocks cover the whole dataflash. Type 1's 1,024 pages take 1024 / 8
  // = 128 commands, and the 4,096 pages of types 2 and 4 take 512.
  EXPECT_EQ(block, row.blockErases);
  EXPECT_EQ(f.dongle.unit().usedDataflashPages(), 0u);
}

// 1,024 pages of 264 bytes (types 0, 1, 5, 6), 4,096 of 512 (2, 4), 32,768 of 256 (3).
INSTANTIATE_TEST_SUITE_P(Types, EraseUnit,
                         ::testing::Values(EraseRow{0, 1, 0}, EraseRow{1, 0, 128},
                                           EraseRow{2, 0, 512}, EraseRow{3, 1, 0},
                                           EraseRow{4, 0, 512}, EraseRow{5, 1, 0},
                                           EraseRow{6, 1, 0}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(UnitFaults, AFailedPageReadWritesNoFile) {
  WriteFixture f(4);
  putThreeSlots(f);
  ASSERT_TRUE(f.start());
  const auto file = f.dir.path() / "broken.prg";
  // dropEndMarkers = 1 makes one page read fail during the copy.
  f.dongle.programmerFaults().dropEndMarkers = 1;
  copyUnit(f, file);
  EXPECT_EQ(f.texts().back(), "Programmer Read Error");
  // No file is left behind. The link and the unit-read mode are both reset.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
  EXPECT_FALSE(f.form().ReadProg.UnitReadMode);
}

TEST(UnitFaults, AnUnpluggedDongleDuringAnEraseKeepsTheList) {
  WriteFixture f(2);
  f.putSlots(2);
  ASSERT_TRUE(f.start());
  // The dongle goes away after 150 calls, during the erase of two slots.
  f.dongle.faults().unplugAfterCalls = 150;
  f.dialogs.answer(Answer::Yes);
  f.form().EraseButtonClick();
  EXPECT_EQ(f.dialogs.shown.back().kind, ui::MessageKind::Error);
  // The failed erase shows an Error and keeps both slots in the list.
  EXPECT_EQ(f.form().Directory.Count(), 2);
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
}

// --- the command-line load at start-up ---

TEST(CommandLine, LoadsTheFileWithoutADialogAndClosesUnlessShow) {
  TempDir files;
  const auto file = copyOf(4, files.path());
  for (const bool show : {true, false}) {
    WriteFixture f(4);
    // /L with the file path loads it at start-up. A trailing show keeps the window open, and that
    // is what start() returns.
    f.context.parameters = {"/L", file.string()};
    if (show) f.context.parameters.push_back("show");
    // No is queued for a question the load may ask. The file itself comes from the command line,
    // not from a dialog.
    f.dialogs.answer(Answer::No);
    EXPECT_EQ(f.start(), show);
    EXPECT_EQ(f.texts().back(), "Programmer Loaded successfully\r" + file.string());
    EXPECT_EQ(f.dongle.unit().usedDataflashPages() > 0, true);
    // With show, the window leaves command-line mode.
    EXPECT_FALSE(f.form().CommandLineMode && show);
    // The list is not read again after a command-line load.
    EXPECT_TRUE(f.form().Directory.Empty());
  }
}

// --- the operation window ---

TEST(OperationWindow, EstimatesTheTimeLeftFromTheFixedWaits) {
  // 70.374 s is 1,032 × 68.192 ms: 60 ms of waits plus 256 × 8 × 4 us = 8.192 ms.
  connection::ProgrammerInfo rover = *slots::ProgrammerInfoOfType(3);
  // 1,032 reads of a 256-byte page: 50 + 10 ms of waits and 256 x 8 bits at 4 us.
  EXPECT_NEAR(ui::TForm1::SecondsFor(ui::OperationPhase::Read, 1032, rover, 40, 15, 23), 70.374,
              0.001);
  // 7.1384 s is 100 × (55 + 16.384) ms, with 512 × 8 × 4 us = 16.384 ms.
  connection::ProgrammerInfo eight = *slots::ProgrammerInfoOfType(2);
  // A 512-byte page in halves: 40 + 15 ms and 512 x 8 bits at 4 us.
  EXPECT_NEAR(ui::TForm1::SecondsFor(ui::OperationPhase::Write, 100, eight, 40, 15, 23), 7.1384,
              0.0001);
  // The chip erase gives exactly 30 s for a count of 30, with no tolerance.
  EXPECT_NEAR(ui::TForm1::SecondsFor(ui::OperationPhase::ChipErase, 30, rover, 40, 15, 23), 30, 0);
  // 70.374 s shows as 1 min 10 s and 12.4 s as 12 s, while 0.3 s shows nothing.
  EXPECT_EQ(ui::TForm1::TimeLeftText(70.374), "About 1 min 10 s left");
  EXPECT_EQ(ui::TForm1::TimeLeftText(12.4), "About 12 s left");
  EXPECT_EQ(ui::TForm1::TimeLeftText(0.3), "");
}

TEST(OperationWindow, TheTimeLeftFollowsASlowerPace) {
  WriteFixture f(3);
  ASSERT_TRUE(f.start());
  // A separate operation window on the fixture's link and dialogs, timed by the virtual clock.
  ui::TForm1 w(f.form().ReadProg, f.dialogs, &f.clock);
  w.Phase = ui::OperationPhase::Read;
  // Reads that take 100 ms each: more than the 68.192 ms of fixed waits and clocking.
  for (int page = 0; page <= 10; ++page) {
    // Eleven updates 100 ms apart: by page 10, 1 s has passed over 10 pages, so the measured pace
    // is 100 ms a page.
    w.UpdateStat(page, 1000);
    f.clock.sleepMs(100);
  }
  EXPECT_EQ(w.TimeLeft.text, "About 1 min 39 s left");  // 990 pages x 100 ms
  // A new phase starts its own measurement: the fixed waits until eight steps are seen.
  w.Phase = ui::OperationPhase::Write;
  w.UpdateStat(0, 1000);
  EXPECT_EQ(w.TimeLeft.text, "About 48 s left");  // 1000 x (40 + 8.192) ms
}

// The firmware update reports no phases and has no fixed waits of its own: its window shows
// the time left at the pace the progress has moved since the last new message.
TEST(OperationWindow, TheUpdateWindowShowsTheTimeLeftAtItsPace) {
  sim::VirtualClock clock;
  ui::UpdateWindow w(&clock);
  // The status message starts a measurement. Progress is given out of 108 steps.
  w.ShowStatus("Programming Flash Memory");
  std::vector<std::string> shown;
  for (int step = 0; step <= 8; ++step) {
    // Steps 0 to 8 are 250 ms apart. At step 8, 2 s over 8 steps is 250 ms a step.
    w.ShowProgress(step, 108);
    shown.push_back(w.TimeLeft.text);
    clock.sleepMs(250);
  }
  // Nothing until eight steps are seen; then 100 steps to go at 250 ms.
  std::vector<std::string> expected(8, "");
  expected.push_back("About 25 s left");
  EXPECT_EQ(shown, expected);
  // The same message again goes on measuring; a new one starts again.
  w.ShowStatus("Programming Flash Memory");
  w.ShowProgress(9, 108);
  // Here 99 × 250 ms = 24.75 s, shown rounded as 25 s.
  EXPECT_EQ(w.TimeLeft.text, "About 25 s left");  // 99 steps at 2.25 s / 9
  w.ShowStatus("Verifying Flash Memory");
  w.ShowProgress(9, 108);
  // A new message restarts the measurement, so with no steps seen, nothing is shown.
  EXPECT_EQ(w.TimeLeft.text, "");

  // A window without a clock shows no time left either.
  ui::UpdateWindow withoutClock;
  withoutClock.ShowProgress(50, 108);
  EXPECT_EQ(withoutClock.TimeLeft.text, "");
}

}  // namespace
}  // namespace slotex::testing
