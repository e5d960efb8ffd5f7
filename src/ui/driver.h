#pragma once
// Replays a session at the window's level without a screen: starts the loader's windows as
// the desktop program does, then performs a script of user actions, one a line:
//   click CONTROL                 a button, a check box (toggles it) or the grid
//   select CONTROL TEXT|INDEX     an item of a list, radio group or grid row
//   check CONTROL / uncheck CONTROL
//   type CONTROL TEXT             the text of an edit box or the value of a spin box;
//                                 on a grid "ROW TEXT", typed into the row's editable cell
//   key Shift+Ctrl+F3             a key with its modifiers
//   answer Yes|No|Ok|Cancel|Abort|Retry|Ignore   the answer to the next question
//   file PATH                     the next file dialog's choice (no PATH: cancel)
//   close                         closes the main window
//   dump                          every window's controls, every box and document opened so
//                                 far and the clipboard, as JSON
// Controls of the main window are named as they are; those of another window as
// "Window.Control" (ProgrammerTypeForm.Progs). Blank lines and lines starting with '#' are
// skipped. The answers, file choices and programmer type choices that come before the first
// other action serve the start-up Read. A window shown modally (Show Config, Quick Search)
// takes the lines addressed to it that follow the line that opened it, until it closes or a
// line addresses another window; it is then left as Escape leaves it. A question nobody
// scripted fails the run with its text; a line the driver cannot perform stops it with a
// message naming the line.

#include <deque>
#include <exception>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/dialogs.h"
#include "ui/loader.h"

namespace slotex::ui {

class DriveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Boxes recorded, questions answered from a queue, file dialogs from another.
class DriveDialogs : public Dialogs {
 public:
  struct Box {
    Message message;
    Answer answer;
  };

  Answer show(const Message& message) override;
  std::optional<std::filesystem::path> openFile(const std::string& title, const FileFilter&,
                                                const std::filesystem::path&) override;
  std::optional<std::filesystem::path> saveFile(const std::string& title, const FileFilter&,
                                                const std::filesystem::path&) override;
  int openDocument(const std::filesystem::path& document) override;
  void setClipboardText(const std::string& text) override { clipboard = text; }
  void setBusyCursor(bool) override {}
  void processMessages() override {}

  std::deque<Answer> answers;
  std::deque<std::optional<std::filesystem::path>> files;
  std::vector<Box> boxes;
  std::vector<std::filesystem::path> documents;
  std::string clipboard;
  // The first thing nobody scripted, if any.
  std::optional<std::string> unscripted;

 private:
  std::optional<std::filesystem::path> nextFile(const std::string& title);
};

class Driver {
 public:
  explicit Driver(std::ostream& out) : out_(out) {}

  // The dialogs the loader's context must use.
  DriveDialogs& dialogs() { return dialogs_; }

  // Reads the whole script (so that a verb it does not know stops it before anything
  // runs), starts the loader and performs the actions. Throws DriveError.
  void run(Loader& loader, std::istream& script);

  // Every window's controls, every box and document shown so far and the clipboard.
  std::string dump(Loader& loader) const;

 private:
  struct Action {
    int line;
    std::string verb;
    std::string control;
    std::string argument;
  };
  static std::vector<Action> parse(std::istream& script);
  void perform(Loader& loader, const Action& action);
  void performNext(Loader& loader);
  // A modal window's own loop: the lines addressed to it that follow.
  void runModal(Loader& loader, Window& window);
  void checkUnscripted(const Action* action);
  void rethrowStop();

  std::ostream& out_;
  DriveDialogs dialogs_;
  std::vector<Action> actions_;
  std::size_t next_ = 0;
  // A stop raised inside a modal window, until the handler that opened it has returned.
  std::exception_ptr stop_;
};

}  // namespace slotex::ui
