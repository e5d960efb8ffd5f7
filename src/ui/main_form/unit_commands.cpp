// The whole-unit commands of the "Complete Programmer Functions" panel: Load Unit (also the
// command-line load at start-up), Copy Unit and Erase Unit.

#include "connection/programmer_models.h"
#include "hexfile/file_loader.h"
#include "slots/prg_file.h"
#include "ui/main_form/main_form.h"
#include "ui/main_form/page_write_options.h"

namespace slotex::ui {

namespace {

// One filter serves both the open dialog of Load Unit and the save dialog of Copy Unit.
const FileFilter kPrgFilter{"PRG", "*.prg"};

// Load Unit and Copy Unit both show this message in demo mode.
constexpr const char* kNoProgrammer = "No Programmer Detected. Read Programmer First";

// True only for a known model that erases the whole unit before a load. An unknown type finds no
// model and counts as a multi-slot unit, so Load Unit asks whether to erase first.
bool singleProgram(std::uint8_t type) {
  const connection::ProgrammerModel* model = connection::findProgrammerModel(type);
  return model && model->erasedWholeBeforeLoad();
}

}  // namespace

// Checks demo mode and the lock, asks about erasing, gets the PRG file, loads and checks it, and
// runs the load in a temporary operation window. It then reads the unit's directory back, except
// in command-line mode, and reports the result.
void TMainForm::LoadButtonClick() {
  Dialogs& dialogs = ctx_.dialogs;
  const connection::ProgrammerInfo& info = ctx_.info;
  const std::uint8_t type = programmerType();
  if (DemoMode) {
    dialogs.error(kNoProgrammer);
    return;
  }
  if (ProgrammerLocked) {
    dialogs.error("Programmer Locked. Unit must be erased before Reload");
    return;
  }

  bool eraseFirst = false;
  if (!singleProgram(type)) {
    std::string question = "Load Unit will only alter slots in PRG file not all slots";
    if (type == connection::kTypeRover) question += "\r\rErase can take 20 minutes";
    question += "\r\rDo you want to Erase Unit?";
    // Yes loads after an erase and No loads over the existing slots. Cancel, or a box closed with
    // no answer, abandons the load before any file is chosen.
    const Answer a = dialogs.information(question, Buttons::YesNoCancel);
    if (a == Answer::Cancel || a == Answer::None) return;
    eraseFirst = a == Answer::Yes;
  } else if (dialogs.warning("Load Programmer will replace existing program\r\rDo you want to "
                             "continue?",
                             Buttons::YesNo) != Answer::Yes) {
    return;
  }

  std::filesystem::path file;
  // With fewer than two parameters the user picks the file. Otherwise the second parameter is used
  // as is, without a dialog.
  if (ctx_.parameters.size() < 2) {
    const auto chosen = dialogs.openFile("Open", kPrgFilter, LastFolder);
    if (!chosen) return;
    file = *chosen;
  } else {
    file = ctx_.parameters[1];
  }
  LastFolder = file.parent_path();

  dialogs.setBusyCursor(true);
  hexfile::THexList image;
  // The image is sized to the unit's data flash before the file is read into it.
  image.SetSize(info.DataflashSize);
  int loaded = -1;
  try {
    loaded = hexfile::TFileLoader().LoadHexFile(file, image);
  } catch (const std::exception& e) {
    dialogs.setBusyCursor(false);
    dialogs.error(std::string(e.what()) + "\r\r" + "Closing... ");
    return;
  }
  // An empty file is as unusable as a damaged one: loading it would erase and write nothing.
  if (loaded != 0) {
    dialogs.setBusyCursor(false);
    dialogs.warning(
        "Error in Programmer file -- Quitting\r\rIs PRG File for a different programmer?",
        Buttons::Ok, "File Format Warning");
    return;
  }
  // An answer from CheckPrgImage is the reason for refusing the image. The image is checked
  // against the programmer type, the signature read from the unit and the slot size.
  if (const auto refusal = slots::CheckPrgImage(image, type, ReadProg.Signature, info.SlotSize)) {
    dialogs.setBusyCursor(false);
    dialogs.error(*refusal);
    return;
  }
  // Only the page count matters to this entry. It is worked out from the image and the page size,
  // and every other field is empty or zero.
  const connection::TProgramEntry loadEntry(0, connection::SlotHeader{}, "", "", "",
                                            slots::PrgLoadPageCount(image, info.PageSize), 0);

  bool ok = false;
  std::string failure;
  {
    // The window lives only inside this block. Its destructor detaches the connection's progress
    // and message callbacks before the final boxes are shown.
    TForm1 form(ReadProg, dialogs, &ctx_.clock);
    form.OnRepaint = OnOperationRepaint;
    // With Reconnect false, LoadOperation does not reopen the dongle and restart the firmware
    // after writing.
    form.Reconnect = false;
    form.EraseFirst = eraseFirst;
    // Form1 points at this window only while it exists. Every path that leaves the block sets it
    // back to null first.
    Form1 = &form;
    try {
      ok = form.LoadOperation(loadEntry, image, PageWriteOptionsOf(Data, Hidden), ReadType);
    } catch (const connection::EISPException& e) {
      Form1 = nullptr;
      dialogs.setBusyCursor(false);
      dialogs.error(e.what());
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!CommandLineMode) {
      // What the programmer holds now, whatever the load answered.
      try {
        ReadProg.Identify();
        // A failed directory read marks the load as failed. It also clears any earlier failure
        // text, so the generic load error is shown.
        if (ReadProg.ReadDirectory(Directory) == -1) {
          ok = false;
          failure.clear();
        }
      } catch (const std::exception& e) {
        ok = false;
        failure = e.what();
      }
      closeLink();
    }
    Form1 = nullptr;
    form.Visible = false;
  }
  dialogs.setBusyCursor(false);
  if (ok) {
    ShowDirectory();
    // In batch mode a successful load shows the new directory but no success box.
    if (!BatchMode) dialogs.information("Programmer Loaded successfully\r" + file.string());
  } else {
    dialogs.error(failure.empty() ? "Programmer Load Error" : failure);
  }
}

// Saves the unit's slots to a PRG file chosen by the user. The number of slots read comes from the
// directory already held.
void TMainForm::CopyButtonClick() {
  Dialogs& dialogs = ctx_.dialogs;
  const std::uint8_t type = programmerType();
  if (DemoMode) {
    dialogs.error(kNoProgrammer);
    return;
  }
  if (ProgrammerLocked) {
    dialogs.error("Programmer is Locked. Cannot copy it, only Erase");
    return;
  }
  // An empty directory means there are no slots to read, so no file is made.
  if (Directory.Empty()) {
    dialogs.information("Cannot copy as the Programmer is empty");
    return;
  }
  if (dialogs.warning(std::string("This Operation can take up to ") +
                          (type == connection::kTypeRover ? "20 minutes" : "10 minutes") +
                          "\r\rDo you want to continue?",
                      Buttons::YesNo) != Answer::Yes)
    return;
  const auto chosen = dialogs.saveFile("Save", kPrgFilter, LastFolder);
  if (!chosen) return;
  const std::filesystem::path file = *chosen;
  LastFolder = file.parent_path();

  dialogs.setBusyCursor(true);
  bool ok = false;
  // Only a programmer error replaces this generic text. Any other exception keeps it, and so does
  // a false result from the read.
  std::string failure = "Programmer Read Error";
  {
    TForm1 form(ReadProg, dialogs, &ctx_.clock);
    form.OnRepaint = OnOperationRepaint;
    form.Caption = TForm1::kCopying;  // the read names no caption of its own
    Form1 = &form;
    try {
      // Reads Directory.Count() slots. A false result means a page read failed, in which case
      // ReadOperation saves no file.
      ok = form.ReadOperation(file, Directory.Count());
    } catch (const connection::EISPException& e) {
      failure = e.what();
    } catch (const std::exception&) {
    }
    Form1 = nullptr;
    form.Visible = false;
  }
  dialogs.setBusyCursor(false);
  if (ok)
    dialogs.information("Programmer Copied successfully\r" + file.string());
  else
    dialogs.error(failure);
}

// Erases every program after one confirmation, then clears what the window shows. Unlike Load Unit
// and Copy Unit, it does not check demo mode or the lock.
void TMainForm::EraseButtonClick() {
  Dialogs& dialogs = ctx_.dialogs;
  if (dialogs.warning("Are you sure you want to erase ALL programs?", Buttons::YesNo) !=
      Answer::Yes)
    return;
  dialogs.setBusyCursor(true);
  std::string failure;
  bool ok = false;
  {
    TForm1 form(ReadProg, dialogs, &ctx_.clock);
    form.OnRepaint = OnOperationRepaint;
    Form1 = &form;
    try {
      form.EraseOperation();
      ok = true;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    Form1 = nullptr;
    form.Visible = false;
  }
  dialogs.setBusyCursor(false);
  if (!ok) {
    dialogs.error(failure);
    return;
  }
  // These run only after a successful erase. Resetting the lock is what lets Load Unit, which
  // refuses a locked unit, load it again.
  Directory.Clear();
  ShowDirectory();
  clearGridRows();
  ProgrammerLocked = false;
  dialogs.information("Programmer Erased");
}

}  // namespace slotex::ui
