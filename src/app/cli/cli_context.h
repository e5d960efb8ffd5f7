#pragma once
// What every subcommand of the command-line tool shares: the global options, the streams
// and the one way a command reports a failure. Built once in main() (and by the tests) and
// passed to each command's registration.

#include <iosfwd>
#include <string>

#include "settings/folders.h"
#include "ui/console_dialogs.h"

namespace CLI {
class App;
}

namespace slotex::cli {

struct CliContext {
  CliContext(std::ostream& outStream, std::ostream& errStream) : out(outStream), err(errStream) {}

  std::ostream& out;
  std::ostream& err;
  // --link: "sim:TYPE[:STATEFILE]", "libftdi" or "d2xx"
  std::string link = "libftdi";
  bool answerYes = false;
  bool answerNo = false;
  // --program-folder / --data-dir: empty keeps the installation's folder.
  std::string programFolder;
  std::string dataDir;
  // Set by a command's callback; main() returns it.
  int exitCode = 0;

  ui::QuestionPolicy questionPolicy() const {
    if (answerYes) return ui::QuestionPolicy::Yes;
    if (answerNo) return ui::QuestionPolicy::No;
    return ui::QuestionPolicy::Refuse;
  }

  // ProgramFolder and DataFolder of the running tool, with the overrides given.
  settings::Folders folders() const;

  // The command failed: "slotex: " and the loader's text on the error stream (its "\r"
  // breaks as lines), and the exit code.
  void fail(const std::string& text, int code = 1);
};

// --link, --yes, --no, --program-folder and --data-dir on the tool. They are taken before
// the subcommand as well as after it; call before registering the subcommands.
void registerGlobalOptions(CLI::App& app, CliContext& context);

}  // namespace slotex::cli
