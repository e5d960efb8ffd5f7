#pragma once
// What every subcommand of the command-line tool shares: the global options and the
// streams. Built once in main() and passed to each command's registration.

#include <iosfwd>
#include <string>

#include "ui/console_dialogs.h"

namespace slotex::cli {

struct CliContext {
  std::ostream& out;
  std::ostream& err;
  // --link: "sim:TYPE[:STATEFILE]", "libftdi" or "d2xx"
  std::string link = "libftdi";
  bool answerYes = false;
  bool answerNo = false;
  // Set by a command's callback; main() returns it.
  int exitCode = 0;

  ui::QuestionPolicy questionPolicy() const {
    if (answerYes) return ui::QuestionPolicy::Yes;
    if (answerNo) return ui::QuestionPolicy::No;
    return ui::QuestionPolicy::Refuse;
  }
};

}  // namespace slotex::cli
