/*
 * Writes each message to the stream as a kind word and its text. A message whose buttons are
 * anything but Ok is a question, answered by the policy: Yes consents, No stops, and Refuse stops
 * and also records the refusal. No document is opened, and clipboard text goes to the stream.
 */
#include "ui/console_dialogs.h"

#include <ostream>

namespace slotex::ui {

namespace {

bool isQuestion(Buttons b) {
  return b != Buttons::Ok;
}

const char* kindWord(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return "info";
    case MessageKind::Warning:
      return "warning";
    case MessageKind::Error:
      return "error";
  }
  return "info";
}

// The consenting answer for each button set; for example YesNo gives Yes and AbortRetry gives
// Retry.
Answer consent(Buttons b) {
  switch (b) {
    case Buttons::Ok:
    case Buttons::OkCancel:
      return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
      return Answer::Yes;
    case Buttons::AbortRetryIgnore:
    case Buttons::AbortRetry:
      return Answer::Retry;
  }
  return Answer::Ok;
}

}  // namespace

Answer ConsoleDialogs::show(const Message& message) {
  out_ << kindWord(message.kind) << ": " << WithLineBreaks(message.text) << '\n';
  // A box with only an Ok button is never a question, so it always yields Ok.
  if (!isQuestion(message.buttons)) return Answer::Ok;
  Answer a;
  switch (policy_) {
    case QuestionPolicy::Yes:
      a = consent(message.buttons);
      break;
    case QuestionPolicy::No:
      a = StoppingAnswer(message.buttons);
      break;
    // Refuse returns before the "answered" line and sets refused_, so refusedQuestion() turns
    // true.
    case QuestionPolicy::Refuse:
    default:
      refused_ = true;
      a = StoppingAnswer(message.buttons);
      out_ << "  (question refused: answer it with --yes or --no)\n";
      return a;
  }
  // Ok, Yes and Retry print as "yes"; every other answer prints as "no".
  out_ << "  (answered "
       << (a == Answer::Yes || a == Answer::Ok || a == Answer::Retry ? "yes" : "no") << ")\n";
  return a;
}

int ConsoleDialogs::openDocument(const std::filesystem::path& document) {
  out_ << "open: " << document.string() << '\n';
  return 2;  // nothing opened on a console: "file not found" in the shell's terms
}

void ConsoleDialogs::setClipboardText(const std::string& text) {
  out_ << text;
}

}  // namespace slotex::ui
