/*
 * Implements the Dialogs interface with Qt. buildMessageBox turns a Message into a box: icon by
 * kind, the button set, a default button that falls back to the set's first, the escape button and
 * the title. show runs that box modally, lifting the busy cursor while it is open, then maps the
 * pressed or escape button back to an Answer. File dialogs and the document opener convert paths
 * through UTF-16, and an empty choice means cancel. The busy_ flag is shared between setBusyCursor
 * and show, and processMessages runs the pump the desktop sets, falling back to plain event
 * processing.
 */
#include "ui/qt/qt_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPushButton>
#include <QUrl>

#include "ui/open_document.h"

namespace slotex::ui::qt {

namespace {

QString fromPath(const std::filesystem::path& path) {
  // UTF-16 on both sides of the conversion, so path characters outside ASCII survive the round
  // trip.
  return QString::fromStdU16String(path.u16string());
}

std::filesystem::path toPath(const QString& text) {
  return std::filesystem::path(text.toStdU16String());
}

QMessageBox::StandardButtons standardButtons(Buttons buttons) {
  using B = QMessageBox;
  switch (buttons) {
    case Buttons::Ok:
      return B::Ok;
    case Buttons::YesNo:
      return B::Yes | B::No;
    case Buttons::YesNoCancel:
      return B::Yes | B::No | B::Cancel;
    case Buttons::OkCancel:
      return B::Ok | B::Cancel;
    case Buttons::AbortRetryIgnore:
      return B::Abort | B::Retry | B::Ignore;
    case Buttons::AbortRetry:
      return B::Abort | B::Retry;
  }
  // Reached only by a value none of the cases name; such a set falls back to a lone Ok.
  return B::Ok;
}

// The first button of each set, the default when the message names none.
QMessageBox::StandardButton firstButton(Buttons buttons) {
  switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
      return QMessageBox::Yes;
    case Buttons::AbortRetryIgnore:
    case Buttons::AbortRetry:
      return QMessageBox::Abort;
    default:
      return QMessageBox::Ok;
  }
}

QMessageBox::StandardButton standardButton(Answer answer) {
  switch (answer) {
    case Answer::Ok:
      return QMessageBox::Ok;
    case Answer::Cancel:
      return QMessageBox::Cancel;
    case Answer::Yes:
      return QMessageBox::Yes;
    case Answer::No:
      return QMessageBox::No;
    case Answer::Abort:
      return QMessageBox::Abort;
    case Answer::Retry:
      return QMessageBox::Retry;
    case Answer::Ignore:
      return QMessageBox::Ignore;
    case Answer::None:
      break;
  }
  // Answer::None maps to NoButton, which makes buildMessageBox pick the set's first button.
  return QMessageBox::NoButton;
}

QMessageBox::Icon icon(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return QMessageBox::Warning;
    case MessageKind::Error:
      return QMessageBox::Critical;
    case MessageKind::Information:
      break;
  }
  // Information, and any value not named above, get the information icon.
  return QMessageBox::Information;
}

}  // namespace

QString displayText(const std::string& text) {
  return QString::fromStdString(WithLineBreaks(text));
}

QString filterText(const FileFilter& filter) {
  QString patterns = QString::fromStdString(filter.patterns);
  // The model separates patterns with semicolons, while Qt's filter syntax expects spaces.
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  return QString::fromStdString(filter.description) + QStringLiteral(" (") + patterns +
         QStringLiteral(")");
}

std::unique_ptr<QMessageBox> buildMessageBox(const Message& message, const QString& appTitle,
                                             QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setIcon(icon(message.kind));
  box->setWindowTitle(message.title.empty() ? appTitle : QString::fromStdString(message.title));
  box->setText(displayText(message.text));
  // Plain text, so a message containing "<" or "&" is shown literally rather than read as rich
  // text.
  box->setTextFormat(Qt::PlainText);
  box->setStandardButtons(standardButtons(message.buttons));
  QMessageBox::StandardButton chosen = standardButton(message.defaultButton);
  // Example: a YesNo message asking for Retry as default has no Retry button, so Yes becomes the
  // default.
  if (chosen == QMessageBox::NoButton || !box->button(chosen))
    chosen = firstButton(message.buttons);
  box->setDefaultButton(chosen);
  // Escape answers as the close box does: Cancel, No or Abort where the set has one.
  for (auto escape : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok})
    if (box->button(escape)) {
      // The first match in the list wins: YesNoCancel escapes to Cancel, YesNo to No, AbortRetry
      // to Abort, and Ok alone to Ok.
      box->setEscapeButton(escape);
      break;
    }
  return box;
}

Answer answerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Cancel:
      return Answer::Cancel;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Abort:
      return Answer::Abort;
    case QMessageBox::Retry:
      return Answer::Retry;
    case QMessageBox::Ignore:
      return Answer::Ignore;
    default:
      // NoButton and any other Qt button answer None.
      return Answer::None;
  }
}

Answer QtDialogs::show(const Message& message) {
  auto box = buildMessageBox(message, appTitle_, parent_);
  // A question must be seen with the normal cursor, whatever work is under way.
  const bool wasBusy = busy_;
  if (wasBusy) setBusyCursor(false);
  box->exec();
  if (wasBusy) setBusyCursor(true);
  // Closing the box answers as Escape does.
  QAbstractButton* clicked = box->clickedButton();
  if (!clicked) clicked = box->escapeButton();
  // None only when the box has neither a pressed nor an escape button.
  return clicked ? answerOf(box->standardButton(clicked)) : Answer::None;
}

std::optional<std::filesystem::path> QtDialogs::openFile(const std::string& title,
                                                         const FileFilter& filter,
                                                         const std::filesystem::path& start) {
  const QString chosen =
      QFileDialog::getOpenFileName(parent_, QString::fromStdString(title), fromPath(start),
                                   filterText(filter) + QStringLiteral(";;All files (*)"));
  // Qt returns an empty string when the person cancels.
  if (chosen.isEmpty()) return std::nullopt;
  return toPath(chosen);
}

std::optional<std::filesystem::path> QtDialogs::saveFile(const std::string& title,
                                                         const FileFilter& filter,
                                                         const std::filesystem::path& start) {
  const QString chosen = QFileDialog::getSaveFileName(parent_, QString::fromStdString(title),
                                                      fromPath(start), filterText(filter));
  if (chosen.isEmpty()) return std::nullopt;
  return toPath(chosen);
}

int QtDialogs::openDocument(const std::filesystem::path& document) {
  // The shell's codes: 2 file not found, 31 no program for it, above 32 done.
  std::error_code error;
  // The error_code overload makes a missing or unreadable path report "not found" instead of
  // throwing; a directory counts as not found too.
  if (!std::filesystem::is_regular_file(document, error)) return kShellFileNotFound;
  // 42 is simply a value above 32, which the callers read as success.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(fromPath(document))) ? 42 : 31;
}

void QtDialogs::setClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtDialogs::setBusyCursor(bool busy) {
  // The override cursor stacks; keep exactly one while busy.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtDialogs::processMessages() {
  // The desktop's pump refreshes the views before running the events.
  if (pump_)
    pump_();
  else
    QCoreApplication::processEvents();
}

}  // namespace slotex::ui::qt
