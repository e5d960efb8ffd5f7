// New, Replace, Delete and Load Lots through the main window against the emulated
// programmer: what lands in the dataflash, what the list and grid show afterwards, and
// that every refusal leaves the dataflash untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "write_support.h"

namespace slotex::testing {
namespace {

using ui::Answer;

// The text of a successful New, expected as its only dialog.
constexpr const char* kLoaded = "Program loaded successfully";

// --- New on every type ---

class NewSlot : public ::testing::TestWithParam<int> {};

// For each type, New writes the first slot of a blank unit. The window must show it, and a fresh
// read of the programmer must show the same entry with padded fields, start page 0 and one slot's
// pages.
TEST_P(NewSlot, WritesTheFirstSlotAndTheNextReadShowsIt) {
  const int type = GetParam();
  WriteFixture f(type);
  f.startWithJob("Blink");
  f.form().NewButtonClick();
  EXPECT_EQ(f.texts(), std::vector<std::string>{kLoaded});
  ASSERT_EQ(f.form().Directory.Count(), 1);
  EXPECT_EQ(f.form().Directory.Get(0).Name(), stored("001 Blink"));
  // The link to the programmer is closed once the command ends.
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
  // The grid of the unit's kind shows it.
  if (maxPrograms(type) > 1) {
    EXPECT_EQ(f.form().StringGrid1.rowCount(), 2);
    EXPECT_EQ(f.form().StringGrid1.cells[1][0], stored("001 Blink"));
  } else {
    EXPECT_EQ(f.form().Label9.text, "Loaded");
  }
  // What the programmer holds, read again from scratch.
  f.dialogs.shown.clear();
  EXPECT_EQ(f.readNames(), std::vector<std::string>{stored("001 Blink")});
  const auto& e = f.form().Directory.Get(0);
  // File name and device are fixed-width fields padded with spaces: 21 and 16 characters here.
  EXPECT_EQ(e.FileName(), "blink18.hex          ");
  EXPECT_EQ(e.Device(), "PIC18F1220      ");
  EXPECT_EQ(e.StartPage(), 0u);
  EXPECT_EQ(e.PageCount(), slotPages(type));
}

// Type 1 is not in this list; it is used by OldProgrammer below.
INSTANTIATE_TEST_SUITE_P(Types, NewSlot, ::testing::Values(0, 2, 3, 4, 5, 6),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

class MultiSlot : public ::testing::TestWithParam<int> {};

// After two slots, the third starts where the second ends. With N pages per slot, its start page
// is 2N and its next page is 3N.
TEST_P(MultiSlot, NewGoesAfterTheLastSlot) {
  const int type = GetParam();
  WriteFixture f(type);
  // The pre-written slots read back as "001 Job1" and "002 Job2".
  f.putSlots(2);
  f.startWithJob("Third");
  f.form().NewButtonClick();
  EXPECT_EQ(f.texts(), std::vector<std::string>{kLoaded});
  f.dialogs.shown.clear();
  EXPECT_EQ(f.readNames(), (std::vector<std::string>{stored("001 Job1"), stored("002 Job2"),
                                                     stored("003 Third")}));
  EXPECT_EQ(f.form().Directory.Get(2).StartPage(), 2 * slotPages(type));
  EXPECT_EQ(f.form().Directory.Get(2).NextPage(), 3 * slotPages(type));
}

// Grid row 2 is the second entry because row 0 is the header. Replace rewrites that slot in place:
// same start page N, new description, and the grid selection unchanged.
TEST_P(MultiSlot, ReplaceKeepsTheSlotsPlace) {
  const int type = GetParam();
  WriteFixture f(type);
  f.putSlots(3);
  f.startWithJob();
  f.form().StringGrid1.row = 2;
  f.form().StringGrid1Click();
  f.form().ProgCaption.text = "Second again";
  f.form().editButtonClick();
  EXPECT_EQ(f.texts(), std::vector<std::string>{"Program replaced successfully"});
  EXPECT_EQ(f.form().Directory.Get(1).Name(), stored("002 Second again"));
  EXPECT_EQ(f.form().StringGrid1.row, 2);
  f.dialogs.shown.clear();
  EXPECT_EQ(f.readNames(), (std::vector<std::string>{stored("001 Job1"), stored("002 Second again"),
                                                     stored("003 Job3")}));
  EXPECT_EQ(f.form().Directory.Get(1).StartPage(), slotPages(type));
}

// Deleting entry 2 of 4 keeps four entries and five grid rows. The grid shows "002 " before the
// blank name, while the read shows the bare stored name.
TEST_P(MultiSlot, DeleteLeavesABlankEntryInPlace) {
  const int type = GetParam();
  WriteFixture f(type);
  f.putSlots(4);
  f.startWithJob();
  f.form().StringGrid1.row = 2;
  f.dialogs.answer(Answer::Yes);
  f.form().DeleteProgramButtonClick();
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"Are you sure you want to delete entry 2",
                                                 "Program deleted successfully"}));
  ASSERT_EQ(f.form().StringGrid1.rowCount(), 5);
  EXPECT_EQ(f.form().StringGrid1.cells[2][0], "002 " + stored("Empty"));
  f.dialogs.shown.clear();
  const auto names = f.readNames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[1], stored("Empty"));
  EXPECT_EQ(names[3], stored("004 Job4"));
  // The blank header keeps the chain and carries nothing of the old job.
  const auto& h = f.form().Directory.Get(1).Header();
  // Bytes 0–1 and 3–4 are read low byte first. The blank entry keeps next page 2N and start page
  // N, so the chain to entry 3 holds.
  EXPECT_EQ(h[0] + 256 * h[1], static_cast<int>(2 * slotPages(type)));
  EXPECT_EQ(h[3] + 256 * h[4], static_cast<int>(slotPages(type)));
  // From byte 38 to byte 159 every byte is erased to 0xFF; ASSERT stops at the first byte that
  // differs.
  for (std::size_t i = 38; i < 160; ++i) ASSERT_EQ(h[i], 0xFF) << "byte " << i;
}

// A count of 40 exceeds every unit here. Load Lots stops at maxPrograms with no dialog, leaves
// batch mode, shows "Programmer is full" and disables New.
TEST_P(MultiSlot, LoadLotsFillsTheUnitWithoutMessages) {
  const int type = GetParam();
  WriteFixture f(type);
  f.startWithJob("Lot");
  f.form().SpinEdit1.value = 40;  // more than any unit holds
  f.form().Button5Click();
  EXPECT_TRUE(f.texts().empty()) << f.texts()[0];
  EXPECT_FALSE(f.form().BatchMode);
  EXPECT_EQ(f.form().Directory.Count(), static_cast<int>(maxPrograms(type)));
  EXPECT_EQ(f.form().Label9.text, "Programmer is full");
  EXPECT_FALSE(f.form().NewButton.enabled);
  EXPECT_EQ(f.readNames().size(), maxPrograms(type));
}

// Only the types with more than one slot, since these tests use the grid and several entries.
INSTANTIATE_TEST_SUITE_P(Types, MultiSlot, ::testing::Values(2, 3, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// A count of 3 gives 4 slots, one more than SpinEdit1; the last is "004 Lot".
TEST(LoadLots, RunsNewSpinEditPlusOneTimes) {
  WriteFixture f(2);
  f.startWithJob("Lot");
  f.form().SpinEdit1.value = 3;
  f.form().Button5Click();
  EXPECT_TRUE(f.texts().empty());
  EXPECT_EQ(f.form().Directory.Count(), 4);
  EXPECT_EQ(f.form().Directory.Get(3).Name(), stored("004 Lot"));
}

// --- refusals: a message and not one byte written ---

struct Refusal {
  const char* name;
  int type;
  // arrange runs after the job is chosen and before the dialogs are cleared, so its own dialogs
  // are not compared.
  std::function<void(WriteFixture&)> arrange;  // after the job is chosen
  // The command under test; its dialogs must equal texts exactly.
  std::function<void(WriteFixture&)> act;
  std::vector<std::string> texts;
};

// The shared act for every row whose command is New.
void newClick(WriteFixture& f) {
  f.form().NewButtonClick();
}

class Refused : public ::testing::TestWithParam<Refusal> {};

// Type 3 gets two slots and the others one, so the duplicate rows have Job1 and Job2 to match. The
// dataflash and entry count are taken after arrange and must be unchanged after act, with the link
// closed.
TEST_P(Refused, LeavesTheDataflashAsItWas) {
  const Refusal& r = GetParam();
  WriteFixture f(r.type);
  f.putSlots(r.type == 3 ? 2 : 1);
  f.startWithJob("Blink");
  if (r.arrange) r.arrange(f);
  f.dialogs.shown.clear();
  const auto before = f.dataflash();
  const int entries = f.form().Directory.Count();
  r.act(f);
  EXPECT_EQ(f.texts(), r.texts);
  EXPECT_TRUE(f.dataflash() == before) << "the dataflash changed";
  EXPECT_EQ(f.form().Directory.Count(), entries);
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
}

// Each row pairs a precondition with its refusal text. In DeleteDeclined the confirmation itself
// is the only dialog, because No ends the delete.
const Refusal kRefusals[] = {
    {"NoFile",
     2,
     [](WriteFixture& f) { f.form().Data.HexFileName.clear(); },
     newClick,
     {"Load a File first  "}},
    {"Locked",
     2,
     [](WriteFixture& f) { f.form().ProgrammerLocked = true; },
     newClick,
     {"Programmer Locked. Unit must be erased before Reload"}},
    {"LockedDelete",
     2,
     [](WriteFixture& f) { f.form().ProgrammerLocked = true; },
     [](WriteFixture& f) { f.form().DeleteProgramButtonClick(); },
     {"Programmer Locked. Unit can only be erased."}},
    {"EmptySlotSelected",
     2,
     [](WriteFixture& f) { f.form().ProgCaption2.text = "Empty"; },
     newClick,
     {"To load Empty slot, Please use Replace Program"}},
    {"ReplaceWithEmptyDescription",
     2,
     [](WriteFixture& f) { f.form().ProgCaption.text = "Empty"; },
     [](WriteFixture& f) { f.form().editButtonClick(); },
     {"Please enter a new description"}},
    {"DemoModeMultiSlot",
     4,
     [](WriteFixture& f) { f.form().DemoMode = true; },
     newClick,
     {"No Programmer Data. Read Programmer First"}},
    {"DemoModeDelete",
     3,
     [](WriteFixture& f) { f.form().DemoMode = true; },
     [](WriteFixture& f) { f.form().DeleteProgramButtonClick(); },
     {"No Programmer TheData. Read Programmer First"}},
    {"DeleteDeclined",
     2,
     [](WriteFixture& f) { f.dialogs.answer(Answer::No); },
     [](WriteFixture& f) { f.form().DeleteProgramButtonClick(); },
     {"Are you sure you want to delete entry 1"}},
    {"TypeChangedSinceRead",
     2,
     [](WriteFixture& f) {
       // Another unit plugged in behind the loader's back.
       f.dongle.unit() = LoaderFixture::currentDongle(sim::blankUnit(4, expectedVersion(4)));
     },
     newClick,
     {"Programmer type has changed. Use Read button before Load"}},
    {"DuplicateFileDeclined",
     3,
     [](WriteFixture& f) { f.dialogs.answer(Answer::No); },
     [](WriteFixture& f) {
       // The match ignores folder and case: JOB2.HEX is found in slot 002.
       f.form().Data.HexFileName = "/somewhere/JOB2.HEX";
       newClick(f);
     },
     {"This filename already exists\rSlot number 002\r\rDo you want to continue?"}},
    {"DuplicateDescriptionDeclined",
     3,
     [](WriteFixture& f) {
       // "job1" matches the description of slot 001 despite its case.
       f.form().ProgCaption.text = "job1";
       f.dialogs.answer(Answer::No);
     },
     newClick,
     {"This Description already exists\rSlot number 001\r\rDo you want to continue?"}},
    {"Full",
     2,
     [](WriteFixture& f) {
       // Eight slots fill this unit. The read makes the window see them, and the file is chosen
       // again after the read.
       f.putSlots(8);
       f.form().ReadProgButtonClick();
       f.chooseFile(blinkHex());
     },
     newClick,
     {"Programmer is full"}},
};

INSTANTIATE_TEST_SUITE_P(Requests, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A file without configuration words raises a question before any write; answering No ends the New
// with no slot and the dataflash unchanged.
TEST(RefusedFile, APreparationFailureShowsItsMessageAndWritesNothing) {
  WriteFixture f(2);
  f.startWithJob();
  const auto bad = f.dir.path() / "bad.hex";
  std::ofstream(bad) << "this is not a hex file\n";
  f.form().Data.HexFileName = bad.string();
  f.form().Data.Prepared = false;
  const auto before = f.dataflash();
  f.dialogs.answer(Answer::No);
  f.form().NewButtonClick();
  const auto texts = f.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "File does not contain Configuration Words TheData. Default values will be loaded. "
            "\rContinue?");
  EXPECT_TRUE(f.dataflash() == before);
  EXPECT_TRUE(f.form().Directory.Empty());
}

// Detection never syncs, Ignore is answered and no type is picked (-1), so start ends in
// demonstration mode with the type unknown. Once the programmer answers, New finds a different
// type than recorded, reports recovery and writes nothing.
TEST(RecordedType, AFailedDetectionFollowedByAWriteSaysTheProgrammerRecovered) {
  // The Read found nothing; demonstration mode kept the unknown type.
  WriteFixture f(0);
  f.dongle.programmerFaults().neverSync = true;
  f.dialogs.answer(Answer::Ignore);
  f.loader.ProgrammerTypeForm.Progs.itemIndex = -1;
  ASSERT_TRUE(f.start());
  ASSERT_TRUE(f.form().DemoMode);
  ASSERT_EQ(f.info.ProgrammerType, connection::kTypeUnknown);
  // The programmer answers now.
  f.dongle.programmerFaults().neverSync = false;
  f.chooseFile(blinkHex());
  f.form().ProgCaption.text = "Blink";
  f.dialogs.shown.clear();
  const auto before = f.dataflash();
  f.form().NewButtonClick();
  EXPECT_EQ(f.texts(),
            std::vector<std::string>{"Programmer Recovered after Error. Please try Load again"});
  EXPECT_TRUE(f.dataflash() == before);
}

TEST(OldProgrammer, AsksBeforeWritingForADeviceThatNeedsNineVolts) {
  WriteFixture f(1);
  ASSERT_TRUE(f.start());
  ui::TMainForm& form = f.form();
  form.family.itemIndex = 1;  // PIC12F-16F
  form.familyClick();
  const auto& devices = form.deviceList.items;
  form.deviceList.itemIndex =
      static_cast<int>(std::find(devices.begin(), devices.end(), "PIC12F1822") - devices.begin());
  form.deviceListChange();
  // Column 12 is the device property that makes a type 1 programmer ask about 9V VPP; answering No
  // writes nothing.
  ASSERT_EQ(form.Data.Column, 12);
  form.Data.HexFileName = blinkHex().string();
  form.ProgCaption.text = "Nine volts";
  f.dialogs.shown.clear();
  const auto before = f.dataflash();
  f.dialogs.answer(Answer::No);
  form.NewButtonClick();
  EXPECT_EQ(f.texts(), std::vector<std::string>{"Device needs 9V VPP\rOld type programmer only "
                                                "supplies 12.5V\r\rDo you want to continue?"});
  EXPECT_TRUE(f.dataflash() == before);
}

// --- Rover duplicate questions ---

TEST(RoverDuplicates, AContainedFileNameAsksAndTheSearchIgnoresCase) {
  // The filename check is a case-insensitive containment test: "OB1.HEX" is found inside slot
  // 001's "job1.hex".
  WriteFixture f(3);
  f.putSlots(1);
  f.startWithJob("Other");
  // "ob1.HEX" is contained in the stored "job1.hex".
  f.form().Data.HexFileName = (blinkHex().parent_path() / "OB1.HEX").string();
  f.dialogs.answer(Answer::No);
  f.form().NewButtonClick();
  EXPECT_EQ(f.texts(), std::vector<std::string>{
                           "This filename already exists\rSlot number 001\r\rDo you want to "
                           "continue?"});
}

// A second New with the same file asks about slot 001. Replacing slot 001 with that file does not
// ask, since the only match is the slot being replaced.
TEST(RoverDuplicates, ReplacingTheSlotThatHoldsTheFileDoesNotAsk) {
  WriteFixture f(3);
  f.startWithJob("First");
  f.form().NewButtonClick();
  f.form().ProgCaption.text = "Second";
  f.dialogs.answer(Answer::Yes);  // the same file again in slot 2
  f.form().NewButtonClick();
  ASSERT_EQ(f.form().Directory.Count(), 2);
  EXPECT_EQ(f.texts()[1],
            "This filename already exists\rSlot number 001\r\rDo you want to continue?");
  f.dialogs.shown.clear();
  f.form().StringGrid1.row = 1;
  f.form().ProgCaption.text = "First again";
  f.form().editButtonClick();
  EXPECT_EQ(f.texts(), std::vector<std::string>{"Program replaced successfully"});
}

// --- a unit locked by its last slot ---

TEST(LockedUnit, BlocksEveryWriteOfEverySlot) {
  WriteFixture f(2);
  // With slots put this way the read finds the unit locked. New, Replace and Delete then each
  // refuse in turn, without writing.
  f.putSlots(3, 0x02);
  ASSERT_TRUE(f.start());
  EXPECT_TRUE(f.form().ProgrammerLocked);
  f.chooseFile(blinkHex());
  f.form().ProgCaption.text = "Blink";
  f.dialogs.shown.clear();
  const auto before = f.dataflash();
  f.form().StringGrid1.row = 1;
  f.form().NewButtonClick();
  f.form().editButtonClick();
  f.form().DeleteProgramButtonClick();
  EXPECT_EQ(f.texts(),
            (std::vector<std::string>{"Programmer Locked. Unit must be erased before Reload",
                                      "Programmer Locked. Unit must be erased before Reload",
                                      "Programmer Locked. Unit can only be erased."}));
  EXPECT_TRUE(f.dataflash() == before);
}

TEST(LockedUnit, ALockedNewLocksTheUnitAfterTheWrite) {
  WriteFixture f(4);
  f.startWithJob("Last");
  // Both the check and the enable are set, so the lock option takes part in the New.
  f.form().lockProgrammer1.checked = f.form().lockProgrammer1.enabled = true;
  // Yes answers the lock question; the last message tells how to clear the lock.
  f.dialogs.answer(Answer::Yes);  // the lock question
  f.form().NewButtonClick();
  ASSERT_EQ(f.form().Directory.Count(), 1);
  EXPECT_TRUE(f.form().ProgrammerLocked);
  EXPECT_EQ(f.texts().back(), "Programmer is Locked\rUse Erase Button to Clear Lock");
}

// --- demonstration mode on a single-program type ---

TEST(DemoMode, ASingleProgramTypeBuildsWithTheDefaultGeometryAndFailsAtTheWrite) {
  // No programmer is connected. Ignore and the single-program choice start demonstration mode with
  // the default geometry: one slot of 0x42000 bytes in 264-byte pages, which is 1024 pages. The
  // write then fails with "Programmer not Detected" and adds no entry.
  sim::DongleOptions absent;
  absent.programmerConnected = false;
  WriteFixture f(LoaderFixture::currentDongle(sim::blankUnit(0, expectedVersion(0))), absent);
  f.dialogs.answer(Answer::Ignore);
  f.loader.ProgrammerTypeForm.Progs.itemIndex = ui::TProgrammerTypeForm::kSingle;
  ASSERT_TRUE(f.start());
  f.chooseFile(blinkHex());
  f.form().ProgCaption.text = "Blink";
  f.dialogs.shown.clear();
  f.form().NewButtonClick();
  EXPECT_EQ(f.info.DataflashSize, 0x42000u);
  EXPECT_EQ(f.info.SlotSize, 0x42000u);
  EXPECT_EQ(f.info.PageSize, 264u);
  EXPECT_EQ(f.texts(), std::vector<std::string>{"Programmer not Detected"});
  EXPECT_TRUE(f.form().Directory.Empty());
}

// --- faults in the middle of a write ---

TEST(WriteFault, AnUnpluggedDongleEndsWithTheMessageAndTheNextReadShowsTheTruth) {
  WriteFixture f(3);
  f.putSlots(1);
  f.startWithJob("Second");
  // Pulled out once the first pages are written.
  f.form().OnOperationRepaint = [&f](const ui::TForm1& w) {
    if (w.Phase == ui::OperationPhase::Write && w.MainProgress.value == 2) f.dongle.unplug();
  };
  f.form().NewButtonClick();
  // The error ends the New without a new entry, with the operation window gone and the link
  // closed.
  EXPECT_EQ(f.texts(), std::vector<std::string>{"USB Dongle - General IO error..."});
  EXPECT_EQ(f.form().Directory.Count(), 1);
  EXPECT_EQ(f.form().Form1, nullptr);
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
  // After replugging, a fresh read still shows slot 001 as it was.
  f.dongle.replug();
  f.dialogs.shown.clear();
  const auto names = f.readNames();
  EXPECT_EQ(names.front(), stored("001 Job1"));
}

TEST(WriteFault, ALostReplyEndsTheWriteWithTheLoadersMessage) {
  WriteFixture f(2);
  f.startWithJob();
  // Enough lost replies that the write ends with a single error-kind dialog, no entry and the link
  // closed.
  f.dongle.programmerFaults().loseReplies = 1000;
  f.form().NewButtonClick();
  ASSERT_EQ(f.texts().size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].kind, ui::MessageKind::Error);
  EXPECT_TRUE(f.form().Directory.Empty());
  EXPECT_FALSE(f.form().ReadProg.LinkOpen);
}

}  // namespace
}  // namespace slotex::testing
