// The Read flow: identify the programmer and read its directory, with Abort / Retry /
// Ignore on a detection failure, demonstration mode on Ignore, and the firmware update
// offer when the programmer's firmware is missing, wrong or an update was asked for.

#include <system_error>

#include "connection/programmer_models.h"
#include "maintenance/firmware_update.h"
#include "ui/main_form/main_form.h"
#include "ui/open_document.h"
#include "util/text.h"

namespace slotex::ui {

namespace {

// The low byte of a version as two hexadecimal digits, as the update question shows it.
std::string hex2(unsigned value) {
  // The cast keeps only the low byte before formatting, so 0x1A3 and 0xA3 give the same text.
  return util::hexByte(static_cast<std::uint8_t>(value));
}

// What the update question says for a programmer without (known) firmware, by FirmwareCode.
struct NoFirmwareRow {
  const char* typeText;
  // Points at the ProgSettings member that holds the version to offer; UpdateQuestion reads it
  // from the programmer's own settings with .* so one table serves every programmer.
  int connection::ProgSettings::*expected;
};
// Indexed directly by FirmwareCode: codes 0 to 3 pick a row here, and any larger code counts as
// running firmware and goes to runningFirmwareRow instead.
constexpr NoFirmwareRow kNoFirmwareRows[] = {
    {"V3 Programmer Loaded with Wrong Firmware", &connection::ProgSettings::SVERZEL162},
    {"V1 Programmer with Wrong Firmware", &connection::ProgSettings::SVERZEL},
    {"Rover Programmer with No Firmware", &connection::ProgSettings::SVERZELMAGNA},
    {"Minnow Programmer with No Firmware", &connection::ProgSettings::SVERMINNOWV3},
};

// The firmware text and the version key of a programmer type that runs firmware, by the
// firmware family the type expects.
NoFirmwareRow runningFirmwareRow(std::uint8_t type) {
  // An unknown type gives null and falls to the default case, like any key without its own branch,
  // so the V1 text and SVERZEL are offered.
  const connection::ProgrammerModel* model = connection::findProgrammerModel(type);
  switch (model ? model->versionKey : connection::ExpectedVersionKey::None) {
    case connection::ExpectedVersionKey::Zel162:
      return {"V3 PIC Programmer", &connection::ProgSettings::SVERZEL162};
    case connection::ExpectedVersionKey::ZelMagna:
      return {"Rover Programmer", &connection::ProgSettings::SVERZELMAGNA};
    case connection::ExpectedVersionKey::MinnowV3:
      return {"V3 Minnow Programmer", &connection::ProgSettings::SVERMINNOWV3};
    default:
      return {"V1 PIC Programmer", &connection::ProgSettings::SVERZEL};
  }
}

}  // namespace

// Builds the text of the OK/Cancel update question from the firmware code, the programmer type and
// the expected version held in the programmer's settings; lines are separated by carriage returns
// only.
std::string TMainForm::UpdateQuestion(const connection::ProgrammerInfo& info,
                                      const std::string& signature) {
  // Stays "Unknown Firmware" for codes that index kNoFirmwareRows; any other code is shown as its
  // own hexadecimal value.
  std::string loaded = "Unknown Firmware";
  NoFirmwareRow row;
  // std::size gives 4 here, so FirmwareCode 2 picks the Rover row and SVERZELMAGNA, while
  // FirmwareCode 0x41 falls to the else branch and shows "Firmware Loaded: $41".
  if (info.FirmwareCode < std::size(kNoFirmwareRows)) {
    row = kNoFirmwareRows[info.FirmwareCode];
    // A version-3 controller with a Rover's signature takes the Rover's firmware.
    if (info.FirmwareCode == 0 && signature == connection::kSignatureRover)
      row.expected = &connection::ProgSettings::SVERZELMAGNA;
  } else {
    loaded = "$" + hex2(info.FirmwareCode);
    row = runningFirmwareRow(info.ProgrammerType);
  }
  // The version shown is the low byte of the setting the row points at; e.g. FirmwareCode 1 with
  // SVERZEL 0x23 gives "V1 Programmer with Wrong Firmware" and "New Firmware Version: $23".
  return std::string("Programmer Type: ") + row.typeText + "\r" + "\r" + "New Firmware Version: $" +
         hex2(static_cast<unsigned>(info.Settings.*row.expected)) + "\r" +
         "Firmware Loaded: " + loaded + "\r" + "Click Cancel to Exit or OK to do Update";
}

std::filesystem::path TMainForm::resolveDataFolder() {
  // Both levels are made when missing; a failure shows when a file is written there.
  std::error_code ec;
  std::filesystem::create_directories(ctx_.folders.dataFolder, ec);
  return ctx_.folders.dataFolder;
}

// Shows the type form modally when a modal runner is set, then applies its choice through OKClick
// even without one, so callers can read Progs and progVersion afterwards.
void TMainForm::showProgrammerTypeForm() {
  typeForm_.FormShow(DemoMode);
  if (ctx_.showModal) ctx_.showModal(typeForm_);
  typeForm_.OKClick();
}

// Loops until an attempt ends in something other than Retry: each pass identifies the programmer,
// handles an update request or another failure, and on success reads the slot directory into the
// grid; an Abort at the end closes the window without the settings write.
void TMainForm::ReadProgButtonClick() {
  DataFolder = resolveDataFolder();
  // Starting at Retry makes the loop run at least once.
  ReadOutcome outcome = ReadOutcome::Retry;
  ReplaceMode = 0;
  CloseRequested = false;
  DemoMode = false;
  // Set once an update has run, so the success path identifies the programmer again and reports
  // directory errors with the link's own message.
  bool updated = false;
  Label20.text.clear();
  Dialogs& dialogs = ctx_.dialogs;

  while (outcome == ReadOutcome::Retry) {
    bool failed = false;
    dialogs.setBusyCursor(true);
    try {
      // Rover units also get the unit tag check; a throw from either call lands in the handlers
      // below, the update request being caught before any other exception.
      ReadProg.Identify();
      if (programmerType() == connection::kTypeRover) ReadProg.UnitTagCheck();
    } catch (const connection::EFirmwareUpdate&) {
      failed = true;
      closeLink();
      // Declining the update aborts the whole read and closes the window.
      if (!offerFirmwareUpdate()) {
        dialogs.setBusyCursor(false);
        outcome = ReadOutcome::Abort;
        break;
      }
      updated = true;
      UpdateForm.Visible = true;
      const auto result = maintenance::RunUpdateWindow(ReadProg, Parts, UpdateForm);
      UpdateForm.Visible = false;
      // A failed update aborts with failed still set; any other outcome clears failed so this same
      // pass goes on to read the directory while outcome is still Retry.
      if (result == maintenance::UpdateOutcome::Failed)
        outcome = ReadOutcome::Abort;
      else
        failed = false;
    } catch (const std::exception& e) {
      dialogs.setBusyCursor(false);
      failed = true;
      // Taken before any dialog, since the command-line reply below depends on it.
      const bool linkFailure = dynamic_cast<const connection::EISPException*>(&e) != nullptr;
      // A confirmed dongle ends the read at once with the driver guide, instead of the
      // Abort/Retry/Ignore box.
      if (ReadProg.DongleConfirmed()) {
        outcome = ReadOutcome::Abort;
        closeLink();
        dialogs.information(
            "Your USB Vidave2 will not work with the latest FTDI USB driver Windows has "
            "installed\r\rYou need to roll back the driver so we can update the dongle to work "
            "with all FTDI USB drivers.\r\rPlease click OK to launch guide to rolling back USB "
            "driver and close loader software.");
        openDriverGuide();
        break;
      }
      // Any answer other than Retry or Ignore, including a closed box, counts as Abort.
      auto toOutcome = [](Answer a) {
        switch (a) {
          case Answer::Retry:
            return ReadOutcome::Retry;
          case Answer::Ignore:
            return ReadOutcome::Ignore;
          default:
            return ReadOutcome::Abort;
        }
      };
      outcome = toOutcome(dialogs.show(
          {MessageKind::Error, e.what(), Buttons::AbortRetryIgnore, Answer::Retry, {}}));
      // Closed on every path, not only after a link failure: the next try opens it afresh.
      closeLink();
      // In command-line mode a link failure replaces the first answer with one from a box offering
      // only Abort and Retry, so Ignore never leads to demo mode there.
      if (linkFailure) {
        if (CommandLineMode)
          outcome = toOutcome(
              dialogs.show({MessageKind::Error, e.what(), Buttons::AbortRetry, Answer::Retry, {}}));
      }
    }

    if (!failed) {
      // Cleared before reading so a failed read leaves no rows of an earlier unit.
      Directory.Clear();
      try {
        if (updated) {
          // After an update the unit is identified afresh before its type and directory are read.
          outcome = ReadOutcome::None;
          ReadProg.Identify();
        }
        ReadType = programmerType();
        ReadProg.ReadDirectory(Directory);
      } catch (const connection::EISPException& e) {
        // Only after an update is the exception's own text shown; otherwise the fixed message.
        const std::string message = updated ? e.what() : "Error reading program list";
        dialogs.error(message + " - Closing");
        closeLink();
        outcome = ReadOutcome::Abort;
        break;
      } catch (const connection::EFirmwareUpdate&) {
        dialogs.error("Still No Communication - Closing. Check battery");
        closeLink();
        outcome = ReadOutcome::Abort;
        break;
      }
      // None ends the loop after this pass.
      outcome = ReadOutcome::None;
      dialogs.setBusyCursor(false);
      ShowDirectory();
      closeLink();
      ForgetFile = true;

      if (CommandLineMode) {
        LoadButtonClick();
        const std::vector<std::string>& p = ctx_.parameters;
        // The SHOW switch is the third parameter when present and non-empty, else the second; e.g.
        // parameters {exe, file, "show"} keep the window open and leave command-line mode,
        // compared without regard to case.
        std::string show = p.size() > 2 && !p[2].empty() ? p[2] : (p.size() > 1 ? p[1] : "");
        if (util::upperCase(show) != "SHOW") {
          CloseRequested = true;
          Close();
        } else {
          CommandLineMode = false;
        }
      } else {
        try {
          // Only the interactive path sets the window up for the type; an EISPException here is
          // reported as a failure to open devices.ini in ProgramFolder.
          SetUpForProgrammerType();
        } catch (const connection::EISPException&) {
          dialogs.error("Error opening Device File - " + (ProgramFolder / "devices.ini").string() +
                        " - Closing");
          closeLink();
          outcome = ReadOutcome::Abort;
          break;
        }
      }
    } else if (outcome == ReadOutcome::Ignore) {
      // Ignore after a failure enters demo mode; outcome stays Ignore, so the loop ends after this
      // pass.
      enterDemoMode();
    }
  }

  if (outcome == ReadOutcome::Abort) {
    CloseRequested = true;
    Close();
  }
  // The busy cursor is reset on every exit from the loop, including each break.
  dialogs.setBusyCursor(false);
}

// An unknown type is first asked of the user; a choice UpdateTypeChoice accepts is written into
// the shared ProgrammerInfo, so the question and the update both see it.
bool TMainForm::offerFirmwareUpdate() {
  connection::ProgrammerInfo& info = ctx_.info;
  if (info.ProgrammerType == connection::kTypeUnknown) {
    showProgrammerTypeForm();
    TypeChoice choice{};
    if (UpdateTypeChoice(typeForm_.Progs.itemIndex, typeForm_.progVersion.itemIndex, choice)) {
      info.ProgrammerType = choice.type;
      info.ProgrammerVersionCode = choice.versionCode;
    }
  }
  const Answer answer = ctx_.dialogs.show({MessageKind::Information,
                                           UpdateQuestion(info, ReadProg.Signature),
                                           Buttons::OkCancel,
                                           Answer::Ok,
                                           {}});
  // Only OK agrees to the update.
  return answer == Answer::Ok;
}

// The type form starts on the Minnow or Rover entry when the last known type is one of them;
// DemoTypeChoice writes the chosen type straight into ctx_.info through the reference.
void TMainForm::enterDemoMode() {
  DemoMode = true;
  Label9.text = "Demo Mode - No Programmer";
  Label16.text.clear();
  ProgCaption2.text.clear();
  std::uint8_t& type = ctx_.info.ProgrammerType;
  if (type == connection::kTypeMinnow) typeForm_.Progs.itemIndex = TProgrammerTypeForm::kMinnow;
  if (type == connection::kTypeRover) typeForm_.Progs.itemIndex = TProgrammerTypeForm::kRover;
  showProgrammerTypeForm();
  DemoTypeChoice(typeForm_.Progs.itemIndex, typeForm_.progVersion.itemIndex, type);
  Label19.left = (type == 6 || type == 0 || type == 5) ? 555 : 346;
  SetUpForProgrammerType();
  // The grid is emptied and, when a family is selected, the device list is rebuilt for the new
  // type.
  clearGridRows();
  if (family.itemIndex >= 0) familyClick();
}

void TMainForm::openDriverGuide() {
  OpenDocument(ctx_.dialogs, ProgramFolder / "docs" / "RollBackDriverGuide.pdf",
               "Can not find guide");
}

}  // namespace slotex::ui
