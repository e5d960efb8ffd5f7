// End to end against the emulated dongle and programmer: slots built here are written with
// the connection's page writer into a unit of every slot layout (single, eight-slot, Rover)
// and read back by the directory walk as the entries the build made.

#include <gtest/gtest.h>

#include <map>

#include "connection/read_prog.h"
#include "connection/emulated_unit.h"
#include "connection/scripted_link.h"
#include "hexfile/file_loader.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "scripted_dialogs.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "slot_test_support.h"
#include "slots/prg_file.h"
#include "test_files.h"

namespace slotex::testing {
namespace {

using connection::TProgramEntryList;

struct Unit : EmulatedProgrammer {
  using EmulatedProgrammer::EmulatedProgrammer;

  void write(const slots::BuiltSlot& slot, std::uint64_t deviceBytes) {
    prog.Identify();
    ASSERT_NO_THROW(prog.LoadProgram(*slot.entry.toEntry(), slot.image, {deviceBytes, false}));
  }
  TProgramEntryList directory() {
    prog.Identify();
    TProgramEntryList list;
    EXPECT_EQ(prog.ReadDirectory(list), 1);
    prog.CloseLink(false);
    return list;
  }
};

// A PIC18F job with its split files in `folder`: `codeBytes` bytes of code, a little EEPROM.
struct SplitJob {
  TempDir folder;
  devices::TData data;
  slots::SlotOptions options;

  explicit SplitJob(std::uint32_t codeBytes) {
    data.Family = devices::kFamilyPic18F;
    data.DeviceName = "PIC18F4520";
    data.DeviceIDText = "1080";
    data.HexFileName = "/jobs/pump.hex";
    data.ProgType = "B";
    data.FlashSize = 32768;
    data.EepromSize = 256;
    data.EepromFile = "vx_eeprom.hex";
    data.BufferSize = 32;
    options.MatchDeviceId = true;
    options.VddVoltageVisible = true;
    hexfile::THexList code;
    code.SetSize((codeBytes + 15) / 16 * 16);
    for (std::uint32_t i = 0; i < codeBytes; ++i)
      code.SetValue(i, static_cast<std::uint8_t>(i * 13));
    EXPECT_EQ(
        hexfile::TFileLoader().SaveHexFile(folder / "vx_flash.hex", code, hexfile::kSaveIntel), 0);
    hexfile::THexList eeprom;
    eeprom.SetSize(256);
    eeprom.SetValue(0, 0x5A);
    eeprom.SetValue(4, 0xA5);
    EXPECT_EQ(
        hexfile::TFileLoader().SaveHexFile(folder / "vx_eeprom.hex", eeprom, hexfile::kSaveIntel),
        0);
  }

  slots::BuiltSlot build(const connection::ProgrammerInfo& info, const TProgramEntryList& list,
                         const std::string& description, int mode = slots::kModeNew) {
    ScriptedDialogs dialogs;
    slots::BuildContext c{data, options, info, dialogs};
    auto slot = slots::BuildSlot(c, description, mode, list, folder.path());
    EXPECT_TRUE(slot.has_value()) << (dialogs.shown.empty() ? "" : dialogs.shown[0].text);
    return slot ? std::move(*slot) : slots::BuiltSlot{};
  }
};

void expectEntry(const connection::TProgramEntry& read, const slots::NewSlotEntry& built) {
  EXPECT_EQ(read.StartPage(), built.StartPage);
  EXPECT_EQ(read.NextPage(), built.NextPage);
  EXPECT_EQ(read.PageCount(), built.PageCount);
  EXPECT_EQ(read.Name(), built.Name);
  // The directory reads one character more of each name field than the build writes.
  EXPECT_EQ(read.FileName(), built.FileName + " ");
  EXPECT_EQ(read.Device().substr(0, built.Device.size()), built.Device);
  EXPECT_EQ(read.Header(), built.Header);
}

void expectNoTimingViolations(Unit& u) {
  EXPECT_EQ(u.dongle.timingViolations(), 0u);
}

class EveryLayout : public ::testing::TestWithParam<int> {};

TEST_P(EveryLayout, BuiltSlotsAreReadBackAsTheirEntries) {
  const int type = GetParam();
  Unit unit(type);
  unit.prog.Identify();
  unit.prog.CloseLink(false);
  ASSERT_EQ(unit.info.ProgrammerType, type);

  SplitJob job(700);
  TProgramEntryList expected;
  const auto first = job.build(unit.info, expected, "Pump controller");
  unit.write(first, 32768 + 256);
  auto list = unit.directory();
  ASSERT_EQ(list.Count(), 1);
  expectEntry(list.Get(0), first.entry);
  EXPECT_TRUE(slots::HeaderChecksumHolds(list.Get(0).Header()));

  if (connection::isMultiSlot(static_cast<std::uint8_t>(type))) {
    // A second slot goes after the first and the chain holds both.
    const auto second = job.build(unit.info, list, "Valve");
    unit.write(second, 32768 + 256);
    list = unit.directory();
    ASSERT_EQ(list.Count(), 2);
    expectEntry(list.Get(0), first.entry);
    expectEntry(list.Get(1), second.entry);
    EXPECT_EQ(list.Get(1).Name().substr(0, 4), "002 ");

    // Deleting slot 1 leaves a blank slot in the chain.
    const auto blank = slots::BlankSlot(list.Get(0), unit.info.SlotSize);
    unit.write(blank, 0);
    list = unit.directory();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0).Name(), "Empty" + std::string(27, ' '));
    EXPECT_EQ(list.Get(0).NextPage(), first.entry.NextPage);
    expectEntry(list.Get(1), second.entry);

    // Replacing the blank slot puts a program back in its place.
    list.CurrentIndex = 0;
    const auto replaced = job.build(unit.info, list, "Pump v2", slots::kModeReplace);
    unit.write(replaced, 32768 + 256);
    list = unit.directory();
    ASSERT_EQ(list.Count(), 2);
    expectEntry(list.Get(0), replaced.entry);
    EXPECT_EQ(list.Get(0).Name().substr(0, 12), "001 Pump v2 ");
  }

  // The code and data arrived where the header says.
  unit.prog.Identify();
  unit.prog.UnitReadMode = true;
  unit.prog.Scratch.SetSize(unit.info.DataflashSize);
  const std::uint32_t page = unit.info.PageSize;
  const bool halves = type == 2 || type == 4;
  for (std::uint32_t p = 0; p < 4; ++p) {
    if (halves) {
      ASSERT_TRUE(unit.prog.ReadPage(p, page / 2, 1));
      ASSERT_TRUE(unit.prog.ReadPage(p, page / 2, 2));
    } else {
      ASSERT_TRUE(unit.prog.ReadPage(p, page, 1));
    }
  }
  unit.prog.CloseLink(false);
  for (std::uint32_t i = 0; i < 700; ++i)
    ASSERT_EQ(*unit.prog.Scratch.DataPointer(160 + i), static_cast<std::uint8_t>(i * 13)) << i;
  expectNoTimingViolations(unit);
}

TEST(UnitFile, RoverFileIn1024BytePagesIsConvertedAndLoaded) {
  Unit unit(3);
  unit.prog.Identify();
  unit.prog.CloseLink(false);
  const std::uint32_t block = unit.info.SlotSize;

  // Two slots as a unit file made in 1,024-byte pages holds them: 258 pages per slot.
  SplitJob job(300);
  TProgramEntryList built;
  const auto first = job.build(unit.info, built, "First");
  built.Add(first.entry.toEntry());
  const auto second = job.build(unit.info, built, "Second");
  hexfile::THexList file;
  file.SetSize(3 * block);
  for (std::uint32_t k = 0; k < 2; ++k) {
    const auto& slot = k == 0 ? first : second;
    std::copy_n(slot.image.DataPointer(0), block, file.DataPointer(k * block));
    slots::SlotHeader h = slot.entry.Header;
    const std::uint32_t next = 258 * (k + 1);
    h[0] = next & 0xFF;
    h[1] = next >> 8;
    h[3] = 258 & 0xFF;
    h[4] = 258 >> 8;
    h[157] = slots::HeaderChecksum(h);
    std::copy(h.begin(), h.end(), file.DataPointer(k * block));
  }

  ASSERT_FALSE(slots::CheckPrgImage(file, 3, unit.prog.Signature, block).has_value());
  const std::uint32_t pages = slots::PrgLoadPageCount(file, unit.info.PageSize);
  // The second slot's last used line lies within its first pages.
  EXPECT_GT(pages, 1032u);
  EXPECT_LT(pages, 2 * 1032u);
  unit.prog.Identify();
  ASSERT_NO_THROW(unit.prog.LoadProgram(connection::TProgramEntry(0, {}, "", "", "", pages, 0),
                                        file, {0, false}));

  const auto list = unit.directory();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0).NextPage(), 1032u);
  EXPECT_EQ(list.Get(1).StartPage(), 1032u);
  EXPECT_EQ(list.Get(1).NextPage(), 2064u);
  EXPECT_EQ(list.Get(1).Name(), second.entry.Name);
  EXPECT_TRUE(slots::HeaderChecksumHolds(list.Get(1).Header()));
  expectNoTimingViolations(unit);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, ::testing::Values(0, 2, 3, 4, 5),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

}  // namespace
}  // namespace slotex::testing
