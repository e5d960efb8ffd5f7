#pragma once
// The Dialogs seam on the desktop: Qt message boxes, file dialogs, the desktop's document
// opener, the clipboard and the busy cursor.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

#include "ui/dialogs.h"

class QWidget;

namespace slotex::ui::qt {

// The system's texts break lines with "\r"; Qt wants "\n".
QString displayText(const std::string& text);

// "Hex", "*.hex;*.s19" -> "Hex (*.hex *.s19)".
QString filterText(const FileFilter& filter);

// Builds the box a message asks for, not yet shown: icon by kind, the buttons, the default
// button and the title (the application's when the message has none).
std::unique_ptr<QMessageBox> buildMessageBox(const Message& message, const QString& appTitle,
                                             QWidget* parent = nullptr);

// The answer a pressed standard button gives.
Answer answerOf(QMessageBox::StandardButton button);

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QString appTitle) : appTitle_(std::move(appTitle)) {}

  Answer show(const Message& message) override;
  std::optional<std::filesystem::path> openFile(const std::string& title, const FileFilter& filter,
                                                const std::filesystem::path& start) override;
  std::optional<std::filesystem::path> saveFile(const std::string& title, const FileFilter& filter,
                                                const std::filesystem::path& start) override;
  int openDocument(const std::filesystem::path& document) override;
  void setClipboardText(const std::string& text) override;
  void setBusyCursor(bool busy) override;
  void processMessages() override;

  // The window boxes and file dialogs are centred on.
  void setParent(QWidget* parent) { parent_ = parent; }
  // What processMessages runs (the views refresh, then the events); plain event processing
  // when unset.
  void setPump(std::function<void()> pump) { pump_ = std::move(pump); }

 private:
  QString appTitle_;
  QWidget* parent_ = nullptr;
  bool busy_ = false;
  std::function<void()> pump_;
};

}  // namespace slotex::ui::qt
