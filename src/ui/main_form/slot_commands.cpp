// New, Replace, Delete and Load Lots: the checks of a slot request, the build of the slot
// image, its write through the operation window, and the program list and grid kept true
// afterwards.

#include <algorithm>
#include <memory>

#include "devices/device_database.h"
#include "slots/slot_image.h"
#include "ui/main_form/main_form.h"
#include "ui/main_form/page_write_options.h"
#include "util/text.h"

namespace slotex::ui {

namespace {

using util::contains;

// The success message of each ReplaceMode.
constexpr const char* kWritten[] = {"Program loaded successfully", "Program replaced successfully",
                                    "Program deleted successfully"};

}  // namespace

// New and Replace differ only in ReplaceMode and, for Replace, the directory index taken from the
// selected row.
void TMainForm::NewButtonClick() {
  ReplaceMode = slots::kModeNew;
  uploadClick();
}

void TMainForm::editButtonClick() {
  if (contains(ProgCaption.text, "Empty")) {
    ctx_.dialogs.warning("Please enter a new description");
    return;
  }
  ReplaceMode = slots::kModeReplace;
  // Grid row 1 holds directory entry 0.
  Directory.CurrentIndex = StringGrid1.row - 1;
  uploadClick();
}

// Each check returns quietly or with a message; then the device is selected, the file prepared,
// the options refreshed and copied, the image built and written, and the directory changed only
// after a successful write.
void TMainForm::uploadClick() {
  Dialogs& dialogs = ctx_.dialogs;
  connection::ProgrammerInfo& info = ctx_.info;
  const std::uint8_t type = programmerType();

  // No device selected or no device record: nothing to do and no message.
  if (deviceList.itemIndex < 0 || Data.DeviceName.empty()) return;
  if (Data.HexFileName.empty()) {
    dialogs.warning("Load a File first  ");
    return;
  }
  if (ProgrammerLocked) {
    dialogs.error("Programmer Locked. Unit must be erased before Reload");
    return;
  }
  if (ReplaceMode == slots::kModeNew && contains(ProgCaption2.text, "Empty")) {
    dialogs.error("To load Empty slot, Please use Replace Program");
    return;
  }
  // Demo mode builds for a single-program unit only; the geometry is forced into the shared
  // ProgrammerInfo.
  if (DemoMode) {
    if (connection::isMultiSlot(type)) {
      dialogs.error("No Programmer Data. Read Programmer First");
      return;
    }
    // Without a programmer a job is built for a single-program unit.
    connection::setGeometry(info, connection::kProgrammerModels[connection::kTypeV1Single]);
  }
  // Asked only for this type and these device columns; No or a closed box cancels.
  if (type == connection::kTypeNoFlashId &&
      (Data.Column == 12 || Data.Column == 13 || Data.Column == 15) &&
      dialogs.warning("Device needs 9V VPP\rOld type programmer only supplies 12.5V\r\rDo you "
                      "want to continue?",
                      Buttons::YesNo) != Answer::Yes)
    return;
  if (ReplaceMode == slots::kModeReplace &&
      (Directory.CurrentIndex < 0 || Directory.CurrentIndex >= Directory.Count()))
    return;
  // A New on a full unit would be placed beyond the last slot: past the end of the
  // dataflash, or over the first slot when the page address wraps.
  if (ReplaceMode == slots::kModeNew && connection::isMultiSlot(type) && !Directory.Empty() &&
      info.PageSize != 0) {
    // E.g. SlotSize 4096, PageSize 256, DataflashSize 65536 give 16 pages per block and 256 in
    // all; a next page of 248 gives 248 + 16 = 264 > 256, so the unit is full; the sum is widened
    // to 64 bits so it cannot wrap.
    const std::uint32_t pagesPerBlock = info.SlotSize / info.PageSize;
    const std::uint32_t totalPages = info.DataflashSize / info.PageSize;
    const std::uint32_t next = Directory.Get(Directory.Count() - 1).NextPage();
    if (Directory.Count() >= static_cast<int>(info.MaxPrograms) ||
        std::uint64_t{next} + pagesPerBlock > totalPages) {
      dialogs.error("Programmer is full");
      return;
    }
  }
  if (type == connection::kTypeRover && !BatchMode) {
    // Returns true to go on: no match, the match is the slot being replaced, or the user answered
    // Yes; the slot number shown is the first three characters of the matching entry's name.
    auto duplicate = [&](const std::string& text, int mode, const char* what) {
      const int hit = Directory.Find(text, mode, true, false, true, 0);
      if (hit < 0) return true;
      if (ReplaceMode == slots::kModeReplace && hit == Directory.CurrentIndex) return true;
      const std::string slot = Directory.Get(hit).Name().substr(0, 3);
      return dialogs.warning(
                 std::string(what) + "\rSlot number " + slot + "\r\rDo you want to continue?",
                 Buttons::YesNo) == Answer::Yes;
    };
    if (!duplicate(Data.HexFileName, connection::kFindFileName, "This filename already exists"))
      return;
    if (!duplicate(ProgCaption.text, connection::kFindName, "This Description already exists"))
      return;
  }

  // The device record as DEVICES.INI has it now, and the file prepared for it.
  if (!devices::SelectDevice(Data, devicesIni(), deviceList.selectedItem(), dialogs)) return;
  if (!Data.Prepared) {
    prepareChosenFile();
    if (!Data.Prepared) return;
  }
  // These handlers bring the job state in line with the controls for the newly selected device;
  // Prepared is checked again after them.
  progModeClick();
  BulkEraseClick();
  matchDeviceIDClick();
  progUserIDClick();
  VerifyConfigClick();
  DataSaveClick();
  // A file that did not prepare leaves split files of an earlier job behind: never build
  // from those.
  if (!Data.Prepared) return;

  Options.ProgUserIdChecked = progUserID.checked;
  // A disabled box counts as off, whatever its check state.
  Options.PreserveData = DataSave.checked && DataSave.enabled;
  Options.LockProgrammer = lockProgrammer1.checked && lockProgrammer1.enabled;
  Options.LimitPrograms = limitPrograms.checked;
  Options.ProgCount = ProgCount.value;
  Options.LedErrorRepeat = SpinEdit1.value;
  Options.VddVoltageVisible = VDD_Voltage.visible;
  Options.VddVoltageChecked = VDD_Voltage.checked;
  Options.ProgModeVisible = progMode.visible;
  Options.BootSave = bootSave.checked;
  Options.ProgramOps = ProgramOps.itemIndex;
  Options.ResetPulse = Hidden.ResetPulse;
  Options.Vdd1st = Hidden.VDD1st;
  Options.PpLedOn = Hidden.PP_Led_on;
  Options.E2SkipFF = Hidden.e2_skipFF;

  slots::BuildContext build{Data, Options, info, dialogs};
  std::optional<slots::BuiltSlot> slot;
  try {
    // A SlotBuildError is shown; an empty result ends quietly.
    slot = slots::BuildSlot(build, ProgCaption.text, ReplaceMode, Directory, DataFolder);
  } catch (const slots::SlotBuildError& e) {
    dialogs.error(e.what());
    return;
  }
  if (!slot) return;

  ReadType = type;
  auto entry = slot->entry.toEntry();
  // The directory changes only after the unit accepted the write.
  if (!WriteSlot(slot->image, *entry)) return;

  // A single-program unit holds only the new entry; Replace swaps the entry at its index; New
  // appends.
  if (!connection::isMultiSlot(type)) {
    Directory.Clear();
    Directory.Add(std::move(entry));
  } else if (ReplaceMode == slots::kModeReplace) {
    const int at = Directory.CurrentIndex;
    Directory.Delete(at);
    Directory.Insert(at, std::move(entry));
    Directory.CurrentIndex = at;
  } else {
    Directory.Add(std::move(entry));
  }
  ShowDirectory();
}

// Writes a blank slot over the selected entry and keeps its place, so later entries keep their
// indexes.
void TMainForm::DeleteProgramButtonClick() {
  Dialogs& dialogs = ctx_.dialogs;
  const std::uint8_t type = programmerType();
  if (DemoMode && connection::isMultiSlot(type)) {
    dialogs.error("No Programmer TheData. Read Programmer First");
    return;
  }
  if (ProgrammerLocked) {
    dialogs.error("Programmer Locked. Unit can only be erased.");
    return;
  }
  // Needs a grid with rows below the header and a non-empty directory.
  if (StringGrid1.rowCount() <= 1 || Directory.Empty()) return;
  ReplaceMode = slots::kModeDelete;
  const int row = StringGrid1.row;
  Directory.CurrentIndex = row - 1;
  if (Directory.CurrentIndex < 0 || Directory.CurrentIndex >= Directory.Count()) return;
  if (dialogs.warning("Are you sure you want to delete entry " + std::to_string(row),
                      Buttons::YesNo) != Answer::Yes)
    return;

  const slots::BuiltSlot blank =
      slots::BlankSlot(Directory.Get(Directory.CurrentIndex), ctx_.info.SlotSize);
  ReadType = type;
  auto entry = blank.entry.toEntry();
  if (!WriteSlot(blank.image, *entry)) return;

  const int at = Directory.CurrentIndex;
  Directory.Delete(at);
  Directory.Insert(at, std::move(entry));
  Directory.CurrentIndex = at;
  ShowDirectory();
}

// Runs NewButtonClick up to SpinEdit1.value + 1 times with BatchMode set, which skips the Rover
// duplicate questions and success boxes; e.g. value 3 gives up to 4 runs; BatchMode is cleared on
// a throw as well.
void TMainForm::Button5Click() {
  BatchMode = true;
  int index = Directory.CurrentIndex;
  try {
    for (int run = 0; run <= SpinEdit1.value; ++run, ++index) {
      // Runs whose index reaches MaxPrograms are skipped rather than ending the loop.
      if (index >= static_cast<int>(ctx_.info.MaxPrograms)) continue;
      // A full unit ends the batch quietly: the lot is as large as the unit.
      if (connection::isMultiSlot(programmerType()) &&
          Directory.Count() >= static_cast<int>(ctx_.info.MaxPrograms))
        break;
      // A New that added no slot has shown why; the same request would fail again.
      const int before = Directory.Count();
      NewButtonClick();
      if (Directory.Count() == before && connection::isMultiSlot(programmerType())) break;
    }
  } catch (...) {
    BatchMode = false;
    throw;
  }
  BatchMode = false;
}

// Builds an operation window for this one write; Form1 points at it only while it exists and is
// cleared before the block ends.
bool TMainForm::WriteSlot(const hexfile::THexList& image, const connection::TProgramEntry& entry) {
  Dialogs& dialogs = ctx_.dialogs;
  bool ok = false;
  std::string failure;
  {
    TForm1 form(ReadProg, dialogs, &ctx_.clock);
    form.OnRepaint = OnOperationRepaint;
    form.EraseFirst = false;
    Form1 = &form;
    try {
      ok = form.LoadOperation(entry, image, PageWriteOptionsOf(Data, Hidden), ReadType);
      if (!ok) failure = "Programming Error";
    } catch (const connection::EISPException& e) {
      // The exception's own text is shown when non-empty.
      failure = *e.what() ? e.what() : "Programming Error";
    } catch (const std::exception& e) {
      failure = *e.what() ? "Load Error. Please Try Again" : "Programming Error";
    }
    Form1 = nullptr;
    form.Visible = false;
  }
  if (!ok) {
    dialogs.error(failure);
    return false;
  }
  if (!BatchMode) {
    // The clamp keeps the index inside kWritten for any ReplaceMode; e.g. mode 1 shows "Program
    // replaced successfully".
    dialogs.information(kWritten[std::clamp(ReplaceMode, 0, 2)]);
  }
  return true;
}

}  // namespace slotex::ui
