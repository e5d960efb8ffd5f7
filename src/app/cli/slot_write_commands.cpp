// slotex slot new / replace / delete / batch: the main window's New, Replace, Delete and
// Load Lots on a connected programmer. The options set the window's controls as a person
// would, in the window's order (profile, family, device, options, file, description), and
// the command presses the window's button.

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "app/cli/form_session.h"
#include "session/slot_choices.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

namespace fs = std::filesystem;

// Holds the job options as parsed. An empty string or an unset optional leaves that control as the
// profile or the window set it. The plain flags can only switch a setting on, because applyJob
// never clears one.
struct JobFlags {
  std::string profile;
  std::string family;
  std::string device;
  std::string hexFile;
  // Optional so that an absent --description can be told apart from an empty one. When it is
  // absent, applyJob leaves the window's description text as it was.
  std::optional<std::string> description;
  bool matchId = false, lowVoltage = false, bulkErase = false, programUserId = false,
       verifyConfig = false, preserveData = false, lock = false, bootSave = false,
       maskUnused = false;
  std::optional<int> limit;
  // Unlike --limit, this value is written into SpinEdit1 with no click rule run after it.
  std::optional<int> ledRepeat;
  std::string vdd;
  std::string programOps;
  bool resetPulse = false, vddFirst = false, indicator = false, skipBlankEeprom = false;
};

// Binds each option by reference into `j`, so `j` must outlive parsing and the command's callback.
// The callers keep it inside a shared_ptr that the callback captures. The order of registration
// here only sets the order in the help text; applyJob decides the order in which the options are
// applied.
void addJobFlags(CLI::App& cmd, JobFlags& j) {
  cmd.add_option("--profile", j.profile,
                 "job profile (.prj) applied first; the options below change what it set");
  cmd.add_option("--family", j.family, "device family as the window lists it (PIC18F, ...)");
  cmd.add_option("--device", j.device, "device name as in the database");
  cmd.add_option("--hex", j.hexFile, "the HEX file to program");
  cmd.add_option("--description", j.description, "program description (28 characters are kept)");
  cmd.add_flag("--match-id", j.matchId, "Match Device ID");
  cmd.add_flag("--low-voltage", j.lowVoltage, "Low Voltage Programming entry");
  cmd.add_flag("--bulk-erase", j.bulkErase, "Bulk Erase");
  cmd.add_flag("--program-user-id", j.programUserId, "Program User ID");
  cmd.add_flag("--verify-config", j.verifyConfig, "Verify Configuration Bytes");
  cmd.add_flag("--preserve-data", j.preserveData, "Preserve Data Memory");
  cmd.add_flag("--lock", j.lock, "lock the programmer with this slot (asks; needs --yes)");
  // CLI::Range rejects values outside 1..65535 while parsing, so applyJob copies the number into
  // ProgCount unchanged.
  cmd.add_option("--limit", j.limit, "limit the program count to N (1..65535)")
      ->check(CLI::Range(1, 65535));
  cmd.add_option("--led-repeat", j.ledRepeat, "LED error repeat count (0..255)")
      ->check(CLI::Range(0, 255));
  // Only the two listed strings get through. applyJob turns "3.3" into a checked box and "5" into
  // an unchecked one.
  cmd.add_option("--vdd", j.vdd, "target supply box: 3.3 (checked) or 5 (unchecked)")
      ->check(CLI::IsMember({"3.3", "5"}));
  cmd.add_flag("--boot-save", j.bootSave, "Preserve Boot Block");
  // The set of names is checked here, so programOpsNamed in applyJob only receives one of these
  // three strings.
  cmd.add_option("--program-ops", j.programOps, "Program Options: all, data or code")
      ->check(CLI::IsMember({"all", "data", "code"}));
  cmd.add_flag("--mask-unused", j.maskUnused, "Mask Unimplemented Fuses to 0");
  cmd.add_flag("--reset-pulse", j.resetPulse, "setting ResetPulse");
  cmd.add_flag("--vdd-first", j.vddFirst, "setting VDD1st");
  cmd.add_flag("--indicator", j.indicator, "setting PP_Led_on (Rover indicator)");
  cmd.add_flag("--skip-blank-eeprom", j.skipBlankEeprom, "setting e2_skipFF");
}

// Selects `name` in a list control; the family list's names compare without their blanks.
bool selectItem(ui::Control& list, const std::string& name) {
  // Both sides lose their trailing blanks before comparing, so an item "PIC18F   " matches
  // "PIC18F". The first match wins. Setting both itemIndex and text keeps the list's selection and
  // its shown text in step. When nothing matches, the list is left untouched.
  for (std::size_t i = 0; i < list.items.size(); ++i)
    if (util::trimRight(list.items[i]) == util::trimRight(name)) {
      list.itemIndex = static_cast<int>(i);
      list.text = list.items[i];
      return true;
    }
  return false;
}

std::string itemsText(const ui::Control& list) {
  std::string s;
  // Joins the items with ", " for the error message. An empty list gives an empty string.
  for (const auto& i : list.items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

// Ticks the box before calling its rule, the order in which a real click changes state and then
// runs the handler. It is only ever used to turn a box on.
void check(ui::Control& box, ui::TMainForm& form, void (ui::TMainForm::*rule)()) {
  box.checked = true;
  (form.*rule)();
}

// Sets the window's job controls from the options, running each control's rule.
void applyJob(FormSession& s, const JobFlags& j) {
  ui::TMainForm& f = s.form();
  // The profile loads first so that every later option overrides what it set. Its absolute path is
  // queued in the session's dialogs before the click that loads it.
  if (!j.profile.empty()) {
    if (!fs::exists(j.profile)) throw CommandError{"no profile " + j.profile};
    s.dialogs().files.push_back(fs::absolute(j.profile));
    f.LoadProfileClick();
  }
  // The family comes before the device because the device is then looked up in deviceList as it
  // stands after familyClick.
  if (!j.family.empty()) {
    if (!selectItem(f.family, j.family))
      throw CommandError{"family " + j.family +
                         " is not offered for this programmer; one of: " + itemsText(f.family)};
    f.familyClick();
  }
  if (!j.device.empty()) {
    if (!selectItem(f.deviceList, j.device))
      throw CommandError{"device " + j.device + " is not in family " + f.family.selectedItem()};
    f.deviceListChange();
  }
  if (j.matchId) check(f.matchDeviceID, f, &ui::TMainForm::matchDeviceIDClick);
  if (j.bulkErase) check(f.BulkErase, f, &ui::TMainForm::BulkEraseClick);
  if (j.programUserId) check(f.progUserID, f, &ui::TMainForm::progUserIDClick);
  if (j.verifyConfig) check(f.VerifyConfig, f, &ui::TMainForm::VerifyConfigClick);
  // Without an enabled progMode control, --low-voltage is dropped without an error. Item 0 is the
  // entry that this flag selects.
  if (j.lowVoltage && f.progMode.enabled) {
    f.progMode.itemIndex = 0;
    f.progModeClick();
  }
  // The click rule runs for either value, so "5" actively unchecks a box that the profile may have
  // checked.
  if (!j.vdd.empty()) {
    f.VDD_Voltage.checked = j.vdd == "3.3";
    f.VDD_VoltageClick();
  }
  if (!j.programOps.empty()) {
    // The choices are checked when the options are read.
    f.ProgramOps.itemIndex = session::programOpsNamed(j.programOps).value_or(0);
    f.ProgramOpsClick();
  }
  if (j.limit) {
    // The box is ticked and its rule run before the count is written, so the rule cannot overwrite
    // the requested number.
    check(f.limitPrograms, f, &ui::TMainForm::limitProgramsClick);
    f.ProgCount.value = *j.limit;
  }
  if (j.ledRepeat) f.SpinEdit1.value = *j.ledRepeat;
  if (j.lock) {
    // The window keeps the lock box disabled until asked for; it stays off where hidden.
    f.lockProgrammer1.enabled = f.lockProgrammer1.visible;
    f.lockProgrammer1.checked = true;
  }
  if (j.bootSave) f.bootSave.checked = true;
  if (j.maskUnused) f.unusedFuses.checked = true;
  if (j.preserveData) f.DataSave.checked = true;
  // These four settings are written straight into Hidden with no rule run.
  if (j.resetPulse) f.Hidden.ResetPulse = true;
  if (j.vddFirst) f.Hidden.VDD1st = true;
  if (j.indicator) f.Hidden.PP_Led_on = true;
  if (j.skipBlankEeprom) f.Hidden.e2_skipFF = true;
  if (!j.hexFile.empty()) {
    // A missing file fails before anything is queued. Otherwise the path is queued and
    // Button1Click loads it.
    if (!fs::exists(j.hexFile)) throw CommandError{"no file " + j.hexFile};
    s.dialogs().files.push_back(fs::absolute(j.hexFile));
    f.Button1Click();
  } else if (j.preserveData || j.maskUnused) {
    // A file from the profile is prepared again with these choices.
    f.Data.Prepared = false;
  }
  // Checked only after all options, because either the profile or --device/--hex can provide
  // these. A profile that names neither, with no options, fails here.
  if (f.deviceList.itemIndex < 0) throw CommandError{"no device chosen (--device or --profile)"};
  if (f.Data.HexFileName.empty()) throw CommandError{"no HEX file chosen (--hex or --profile)"};
  // The description is applied last, after the checks. A failed check therefore leaves ProgCaption
  // as it was.
  if (j.description) f.ProgCaption.text = *j.description;
}

// Selects slot `slot` (1-based) in the grid, as a click on its row does.
void selectSlot(ui::TMainForm& f, int slot) {
  // Row 0 is not a slot, so valid slots run from 1 to rowCount-1. With rowCount 5, slot 5 is
  // rejected with "it holds 4". The max keeps the count at 0 when the grid is empty.
  if (slot < 1 || slot >= f.StringGrid1.rowCount())
    throw CommandError{"the programmer has no slot " + std::to_string(slot) + " (it holds " +
                       std::to_string(std::max(0, f.StringGrid1.rowCount() - 1)) + ")"};
  f.StringGrid1.row = slot;
  f.StringGrid1Click();
}

// One instance per subcommand. slot is read only by replace and delete, count only by batch.
struct WriteFlags {
  JobFlags job;
  SessionOptions session;
  int slot = 0;
  int count = 1;
};

}  // namespace

void registerSlotWriteCommands(CLI::App& app, CliContext& context) {
  // The "slot" subcommand must already be registered on `app`; this function only adds children to
  // it and rewrites its description.
  CLI::App* slot = app.get_subcommand("slot");
  slot->description(
      "program slots: build a slot image without a programmer, or write, replace and delete "
      "the slots of a connected one");

  // Shared so that the parser writes into the same object the callback reads after parsing
  // finishes.
  auto n = std::make_shared<WriteFlags>();
  auto* add = slot->add_subcommand(
      "new",
      "write a new program into the next free slot of the connected programmer (the window's "
      "New); questions are answered by --yes/--no");
  addJobFlags(*add, n->job);
  addSessionOptions(*add, n->session);
  add->callback([n, &context] {
    runOnForm(context, "slot new", n->session, [n](FormSession& s) {
      applyJob(s, n->job);
      // When New is disabled, nothing is clicked; the window's Label9 text is the reason given, or
      // a fixed one if it is empty.
      if (!s.form().NewButton.enabled)
        return FormResult{
            false, s.form().Label9.text.empty() ? "New is not available" : s.form().Label9.text};
      s.form().NewButtonClick();
      return outcome(s, "Program loaded successfully");
    });
  });

  auto r = std::make_shared<WriteFlags>();
  auto* replace = slot->add_subcommand(
      "replace",
      "write a program over slot N, keeping its place (the window's Replace); without "
      "--description the slot keeps its description");
  replace->add_option("--slot", r->slot, "slot number (1 = first)")->required();
  addJobFlags(*replace, r->job);
  addSessionOptions(*replace, r->session);
  replace->callback([r, &context] {
    runOnForm(context, "slot replace", r->session, [r](FormSession& s) {
      // The slot row is selected before the job options are applied, so the options are the last
      // thing to set the controls before Replace is pressed.
      selectSlot(s.form(), r->slot);
      applyJob(s, r->job);
      s.form().editButtonClick();
      return outcome(s, "Program replaced successfully");
    });
  });

  auto d = std::make_shared<WriteFlags>();
  auto* del = slot->add_subcommand(
      "delete", "blank slot N, keeping its place (the window's Delete; asks: needs --yes)");
  del->add_option("--slot", d->slot, "slot number (1 = first)")->required();
  // Delete takes no job options: only the slot and the session options.
  addSessionOptions(*del, d->session);
  del->callback([d, &context] {
    runOnForm(context, "slot delete", d->session, [d](FormSession& s) {
      selectSlot(s.form(), d->slot);
      s.form().DeleteProgramButtonClick();
      return outcome(s, "Program deleted successfully");
    });
  });

  auto b = std::make_shared<WriteFlags>();
  auto* batch = slot->add_subcommand(
      "batch",
      "write the same program N times, each into the next free slot (the window's Load Lots), "
      "without duplicate questions; stops when the programmer is full");
  batch->add_option("--count", b->count, "how many slots to write")
      ->required()
      ->check(CLI::Range(1, 256));
  addJobFlags(*batch, b->job);
  addSessionOptions(*batch, b->session);
  batch->callback([b, &context] {
    runOnForm(context, "slot batch", b->session, [b](FormSession& s) {
      applyJob(s, b->job);
      ui::TMainForm& f = s.form();
      // The number of slots written is measured by how much the directory grows, not taken from
      // --count.
      const int before = f.Directory.Count();
      // The spin gets count minus one: --count 3 writes 2. This also replaces any --led-repeat
      // value applyJob put in SpinEdit1.
      f.SpinEdit1.value = b->count - 1;
      f.Button5Click();
      int written = f.Directory.Count() - before;
      // A failure the window already showed is reported through outcome, with no success text.
      if (s.failureShown()) return outcome(s, nullptr);
      // A single-program unit takes each program in the place of the one before.
      if (!connection::isMultiSlot(f.Context().info.ProgrammerType) && written == 0) written = 1;
      if (written <= 0) return FormResult{false, "nothing was written"};
      // Written 1 gives "1 slot written"; written 3 gives "3 slots written".
      return FormResult{true,
                        std::to_string(written) + " slot" + (written == 1 ? "" : "s") + " written"};
    });
  });
}

}  // namespace slotex::cli
