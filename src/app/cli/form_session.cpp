/*
 * Runs a CLI command on the desktop main window model. FormSession opens the link, builds the
 * window models around it, runs the start-up Read through the Read button handler, and then lets
 * the command's action drive the form. CliDialogs records every message box shown and decides some
 * questions itself. `outcome` turns the recorded boxes into a result, and `runOnForm` goes through
 * read, action, progress clean-up, link finish and exit code, then prints JSON or text with the
 * slot grid. `form()`, `shownInformation` and `failureShown` use objects that only a successful
 * `read()` creates.
 */
#include "app/cli/form_session.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/cli/command_support.h"
#include "connection/prog_settings.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "ui/programmer_type_form.h"
#include "util/text.h"

namespace slotex::cli {

// Every message is recorded in `shown` before it is answered. `beforeBox`, which `read()` sets to
// `endProgress`, clears any progress line first so the box text does not land on it.
ui::Answer CliDialogs::show(const ui::Message& message) {
  shown.push_back(message);
  if (beforeBox) beforeBox();
  using ui::Buttons;
  // A question the command decides: the box as the console shows it, then the answer.
  auto decided = [&](ui::Answer answer, const char* word) {
    // Shows the box with only an Ok button and no default, so the console asks nothing, then
    // prints which answer the command chose.
    ConsoleDialogs::show({message.kind, message.text, Buttons::Ok, ui::Answer::None, {}});
    out_ << "  (answered " << word << ")\n";
    return answer;
  };
  switch (message.buttons) {
    // Abort-style questions are always aborted and Ok/Cancel ones always cancelled. Yes/No/Cancel
    // is decided only when `yesNoCancel` is set. Every other box goes to ConsoleDialogs and its
    // question policy.
    case Buttons::AbortRetryIgnore:
    case Buttons::AbortRetry:
      return decided(ui::Answer::Abort, "abort");
    case Buttons::OkCancel:
      return decided(ui::Answer::Cancel, "cancel; update the firmware with slotex update-firmware");
    case Buttons::YesNoCancel:
      if (yesNoCancel)
        return decided(*yesNoCancel, *yesNoCancel == ui::Answer::Yes  ? "yes"
                                     : *yesNoCancel == ui::Answer::No ? "no"
                                                                      : "cancel");
      break;
    default:
      break;
  }
  return ConsoleDialogs::show(message);
}

// Scripted file choices are used first-in first-out, one per call; an empty queue gives nullopt.
std::optional<std::filesystem::path> CliDialogs::nextFile() {
  if (files.empty()) return std::nullopt;
  auto f = files.front();
  files.pop_front();
  return f;
}

// Everything the window models work with, alive as long as the session.
struct FormSession::Models {
  // Members are built in declaration order, so link, timing, info and progSettings exist before
  // `context` stores references to them, and typeForm exists before `form` takes it. Reordering
  // the fields would hand unbuilt objects to the context.
  Models(session::LinkBackend& backend, CliDialogs& dialogs, const settings::Folders& folders)
      : link(backend.d2xx(), dialogs),
        timing(backend.clock()),
        context{link, backend.clock(), timing, dialogs, info, progSettings, folders, {}, {}},
        form(context, typeForm) {}
  link::D2XXUnit link;
  link::CpuTiming timing;
  connection::ProgrammerInfo info;
  connection::IniProgSettingsReader progSettings;
  ui::MainFormContext context;
  ui::TProgrammerTypeForm typeForm;
  ui::TMainForm form;
};

FormSession::FormSession(CliContext& context, const settings::Folders& folders, bool progress)
    : c_(context), folders_(folders), progress_(progress) {}

FormSession::~FormSession() = default;

// If the link cannot be made, no dialogs or models exist and `ready_` stays false. A form that is
// closed, asked to close or in demo mode after the Read counts as no programmer, and the link is
// finished right away.
bool FormSession::read() {
  try {
    backend_ = session::makeLink(c_.link);
  } catch (const session::LinkError& e) {
    c_.fail(e.what());
    return false;
  }
  dialogs_ = std::make_unique<CliDialogs>(c_.err, c_.questionPolicy());
  models_ = std::make_unique<Models>(*backend_, *dialogs_, folders_);
  form_ = &models_->form;
  form_->OnOperationRepaint = [this](const ui::TForm1& w) { drawProgress(w); };
  dialogs_->beforeBox = [this] { endProgress(); };
  form_->RunHandler([this] { form_->ReadProgButtonClick(); });
  if (form_->Closed || form_->CloseRequested || form_->DemoMode) {
    c_.fail("the programmer could not be read");
    finish();
    return false;
  }
  // The boxes of the start-up Read are dropped, so `outcome` and `shownInformation` only see what
  // the command's action showed.
  dialogs_->shown.clear();
  ready_ = true;
  return true;
}

// Overwrites the last progress line with as many spaces, then returns the cursor to column 0.
void FormSession::endProgress() {
  if (lastProgressLine_.empty()) return;
  c_.err << '\r' << std::string(lastProgressLine_.size(), ' ') << '\r' << std::flush;
  lastProgressLine_.clear();
}

// Without a backend (the link was never made) there is nothing to finish and this counts as
// success.
bool FormSession::finish() {
  if (!backend_) return true;
  try {
    backend_->finish();
  } catch (const session::LinkError& e) {
    c_.fail(e.what());
    return false;
  }
  return true;
}

// Searches newest first for an Information box whose text starts with `text`; `rfind(text, 0) ==
// 0` is a prefix test.
std::optional<std::string> FormSession::shownInformation(const std::string& text) const {
  for (auto it = dialogs_->shown.rbegin(); it != dialogs_->shown.rend(); ++it)
    if (it->kind == ui::MessageKind::Information && it->text.rfind(text, 0) == 0) return it->text;
  return std::nullopt;
}

bool FormSession::failureShown() const {
  return std::any_of(dialogs_->shown.begin(), dialogs_->shown.end(), [](const ui::Message& m) {
    return m.kind != ui::MessageKind::Information && m.buttons == ui::Buttons::Ok;
  });
}

// Example: maxValue 200 and value 50 give percent 25 and filled 30*25/100 = 7 '#' out of 30. The
// value is clamped, so percent stays between 0 and 100. When busy with no maximum, only the label
// is shown. When not busy the line is empty, which just erases the old one.
void FormSession::drawProgress(const ui::TForm1& w) {
  if (!progress_) return;
  std::string line;
  if (w.Busy && w.MainProgress.maxValue > 0) {
    const int max = w.MainProgress.maxValue;
    const int pos = std::clamp(w.MainProgress.value, 0, max);
    const int percent = static_cast<int>(100LL * pos / max);
    constexpr int kWidth = 30;
    const int filled = kWidth * percent / 100;
    line = w.messageLabel.text + " [" + std::string(filled, '#') +
           std::string(kWidth - filled, '.') + "] " + std::to_string(percent) + "%";
    if (!w.TimeLeft.text.empty()) line += "  " + w.TimeLeft.text;
  } else if (w.Busy) {
    line = w.messageLabel.text;
  }
  // An unchanged line is not rewritten.
  if (line == lastProgressLine_) return;
  // Blank out the rest of a longer previous line.
  const std::size_t pad =
      lastProgressLine_.size() > line.size() ? lastProgressLine_.size() - line.size() : 0;
  c_.err << '\r' << line << std::string(pad, ' ') << (line.empty() ? "\r" : "") << std::flush;
  lastProgressLine_ = line;
}

// A null `success` skips the prefix search. A refused question outranks any later box. Otherwise
// the newest Ok-only box that is not Information becomes the failure text.
FormResult outcome(FormSession& s, const char* success) {
  if (success)
    if (auto text = s.shownInformation(success)) return {true, *text};
  if (s.dialogs().refusedQuestion())
    return {false, "a question was refused: answer it with --yes or --no"};
  // A question is no failure of its own: the message that ended the flow is.
  const auto& shown = s.dialogs().shown;
  for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    if (it->kind != ui::MessageKind::Information && it->buttons == ui::Buttons::Ok)
      return {false, it->text};
  return {false, "nothing was done"};
}

void addSessionOptions(CLI::App& command, SessionOptions& options) {
  command.add_flag("--json", options.json, "print the result as one JSON document");
  command.add_flag("--quiet", options.quiet, "no progress line on stderr");
}

void runOnForm(CliContext& c, const std::string& command, const SessionOptions& o,
               const std::function<FormResult(FormSession&)>& action) {
  const settings::Folders folders = c.folders();
  // A progress line is drawn only without --quiet, when `c.err` is the process's std::cerr, and
  // when that stream is a terminal.
  const bool progress = !o.quiet && &c.err == &std::cerr && stderrIsTerminal();
  FormSession session(c, folders, progress);
  FormResult result;
  // Exceptions from the action become the result and a failure. Progress is then cleared and the
  // link finished either way, and a failed finish turns a success into a failure.
  if (session.read()) {
    try {
      result = action(session);
    } catch (const CommandError& e) {
      result = {false, e.message};
      c.fail(e.message);
    } catch (const std::exception& e) {
      result = {false, e.what()};
      c.fail(e.what());
    }
    session.endProgress();
    if (!session.finish()) result.ok = false;
  } else {
    // `read()` has already reported the failure through `c.fail`.
    result.message = "the programmer could not be read";
  }
  c.exitCode = result.ok ? 0 : 1;

  // The grid is only used after a successful read. Rows are taken from index 1, and a missing cell
  // becomes an empty string.
  const ui::Control* grid = session.ready() ? &session.form().StringGrid1 : nullptr;
  if (o.json) {
    nlohmann::json slots = nlohmann::json::array();
    if (grid)
      for (int r = 1; r < grid->rowCount(); ++r) {
        const auto& row = grid->cells[r];
        slots.push_back(
            {{"row", r},
             {"description", std::string(util::trimRight(row.size() > 0 ? row[0] : ""))},
             {"file", std::string(util::trimRight(row.size() > 1 ? row[1] : ""))},
             {"device", std::string(util::trimRight(row.size() > 2 ? row[2] : ""))}});
      }
    nlohmann::json j{{"command", command}, {"ok", result.ok}, {"message", result.message}};
    if (grid) {
      j["programmerType"] = session.form().Context().info.ProgrammerType;
      j["status"] = session.form().Label9.text;
      j["slots"] = slots;
    }
    c.out << jsonText(j) << '\n';
    return;
  }
  // On failure nothing more is written to stdout here.
  if (!result.ok) return;
  c.out << ui::WithLineBreaks(result.message) << '\n';
  if (!grid) return;
  for (int r = 1; r < grid->rowCount(); ++r) {
    const auto& row = grid->cells[r];
    char line[128];
    // The 128-byte buffer truncates a row rather than overflowing.
    std::snprintf(line, sizeof line, "  %-32s  %-20s  %s\n",
                  std::string(util::trimRight(row.size() > 0 ? row[0] : "")).c_str(),
                  std::string(util::trimRight(row.size() > 1 ? row[1] : "")).c_str(),
                  std::string(util::trimRight(row.size() > 2 ? row[2] : "")).c_str());
    c.out << line;
  }
}

}  // namespace slotex::cli
