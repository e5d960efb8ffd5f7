#pragma once
// The one way core code talks to a person: message boxes, file choosers, the shell,
// the clipboard. No toolkit here; the Qt view, the console and the tests implement it.

#include <filesystem>
#include <optional>
#include <string>

namespace slotex::ui {

enum class MessageKind { Information, Warning, Error };

enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel, AbortRetryIgnore, AbortRetry };

enum class Answer { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct Message {
  MessageKind kind = MessageKind::Information;
  std::string text;  // the system's own text; "\r" is a line break
  Buttons buttons = Buttons::Ok;
  Answer defaultButton = Answer::None;  // None: the first button
  std::string title;                    // empty: the application's title
};

struct FileFilter {
  std::string description;  // "HEX files"
  std::string patterns;     // "*.hex;*.s19"
};

// The system's texts break lines with "\r" (or "\r\n"); as a screen or a console shows them,
// with "\n".
inline std::string WithLineBreaks(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      s += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      s += text[i];
    }
  }
  return s;
}

// The answer that stops the flow, for each set of buttons: what a question nobody may
// answer gives.
inline Answer StoppingAnswer(Buttons b) {
  switch (b) {
    case Buttons::Ok:
      return Answer::Ok;
    case Buttons::YesNo:
      return Answer::No;
    case Buttons::YesNoCancel:
    case Buttons::OkCancel:
      return Answer::Cancel;
    case Buttons::AbortRetryIgnore:
    case Buttons::AbortRetry:
      return Answer::Abort;
  }
  return Answer::Cancel;
}

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  virtual Answer show(const Message& message) = 0;

  // Empty when the user cancels.
  virtual std::optional<std::filesystem::path> openFile(const std::string& title,
                                                        const FileFilter& filter,
                                                        const std::filesystem::path& start) = 0;
  virtual std::optional<std::filesystem::path> saveFile(const std::string& title,
                                                        const FileFilter& filter,
                                                        const std::filesystem::path& start) = 0;

  // Opens a document with the program the desktop associates with it. Returns a
  // shell-style code: above 32 on success, otherwise the reason (2 file not found, ...).
  virtual int openDocument(const std::filesystem::path& document) = 0;

  virtual void setClipboardText(const std::string& text) = 0;
  virtual void setBusyCursor(bool busy) = 0;

  // Lets the window repaint during long work on the one thread.
  virtual void processMessages() = 0;

  // Shorthands for the three kinds of box the loader uses.
  Answer information(const std::string& text, Buttons buttons = Buttons::Ok,
                     const std::string& title = {}) {
    return show({MessageKind::Information, text, buttons, Answer::None, title});
  }
  Answer warning(const std::string& text, Buttons buttons = Buttons::Ok,
                 const std::string& title = {}) {
    return show({MessageKind::Warning, text, buttons, Answer::None, title});
  }
  Answer error(const std::string& text, Buttons buttons = Buttons::Ok,
               const std::string& title = {}) {
    return show({MessageKind::Error, text, buttons, Answer::None, title});
  }
};

}  // namespace slotex::ui
