#pragma once
// The window models driven from the command line: the main window and the operation window
// over the link the global --link names, with the person replaced by the command's options.
// The commands that write to a programmer read it through the main window's Read, set the
// window's controls from their options and press its buttons; every rule is the window's.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_context.h"
#include "session/link_factory.h"
#include "ui/console_dialogs.h"
#include "ui/main_form/main_form.h"

namespace CLI {
class App;
}

namespace slotex::cli {

// The person at the console: boxes are printed, questions answered by --yes / --no, the
// file dialogs answered with the files the command names. Questions a script cannot mean
// to answer Yes to are declined: Retry of a failed detection (it would loop), the firmware
// update offer (that is `slotex update-firmware`), and Ignore (demonstration mode writes nothing).
class CliDialogs : public ui::ConsoleDialogs {
 public:
  CliDialogs(std::ostream& out, ui::QuestionPolicy policy)
      : ConsoleDialogs(out, policy), out_(out) {}

  ui::Answer show(const ui::Message& message) override;
  std::optional<std::filesystem::path> openFile(const std::string&, const ui::FileFilter&,
                                                const std::filesystem::path&) override {
    return nextFile();
  }
  std::optional<std::filesystem::path> saveFile(const std::string&, const ui::FileFilter&,
                                                const std::filesystem::path&) override {
    return nextFile();
  }

  // The answers of the next file dialogs, in order.
  std::deque<std::filesystem::path> files;
  // The answer to a Yes / No / Cancel question, when the command decides it.
  std::optional<ui::Answer> yesNoCancel;
  // Every box shown, in order.
  std::vector<ui::Message> shown;
  // Runs before a box is printed (takes the progress line off the terminal).
  std::function<void()> beforeBox;

 private:
  std::optional<std::filesystem::path> nextFile();
  std::ostream& out_;
};

class FormSession {
 public:
  // Boxes go to the error stream; with `progress` a progress line is drawn there while
  // pages move (the caller decides whether the stream is a terminal).
  FormSession(CliContext& context, const settings::Folders& folders, bool progress);
  ~FormSession();
  FormSession(const FormSession&) = delete;
  FormSession& operator=(const FormSession&) = delete;

  // Opens the link and reads the programmer with the main window's Read. False, with the
  // failure printed and exit code 1, when it could not be read.
  bool read();
  // Saves an emulated unit's state. False (printed, exit code 1) when that failed.
  bool finish();

  // The programmer was read: the window holds its directory.
  bool ready() const { return ready_; }
  // Takes a progress line off the terminal.
  void endProgress();

  ui::TMainForm& form() { return *form_; }
  CliDialogs& dialogs() { return *dialogs_; }
  // The text of the last information box that starts with `text`, if one was shown.
  std::optional<std::string> shownInformation(const std::string& text) const;
  // True when an error or warning box was shown.
  bool failureShown() const;

 private:
  struct Models;
  void drawProgress(const ui::TForm1& window);

  CliContext& c_;
  settings::Folders folders_;
  bool progress_;
  std::unique_ptr<session::LinkBackend> backend_;
  std::unique_ptr<CliDialogs> dialogs_;
  std::unique_ptr<Models> models_;
  ui::TMainForm* form_ = nullptr;
  bool ready_ = false;
  std::string lastProgressLine_;
};

// True when the process's error stream is a terminal.
bool stderrIsTerminal();

// The options every command on the window models takes.
struct SessionOptions {
  bool json = false;
  bool quiet = false;
};
void addSessionOptions(CLI::App& command, SessionOptions& options);

// What a command made of the window's answer.
struct FormResult {
  bool ok = false;
  std::string message;  // the loader's own text
};

// The window's answer to a button: success when the information box beginning with
// `success` was shown (nullptr: never), else the last error or warning shown.
FormResult outcome(FormSession& session, const char* success);

// Reads the programmer through the main window, runs `action` on the window, prints the
// result (the loader's message and the slot grid, or one JSON document) and sets the exit
// code: 0 on success, 1 when the programmer could not be read or the action failed.
void runOnForm(CliContext& context, const std::string& command, const SessionOptions& options,
               const std::function<FormResult(FormSession&)>& action);

}  // namespace slotex::cli
