// Message boxes, filters and the shell codes of the desktop's Dialogs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "test_files.h"
#include "ui/qt/qt_dialogs.h"

namespace slotex::ui::qt {
namespace {

// Expected mapping of one Message: icon from its kind, standard buttons from its Buttons, default
// button from its Answer.
struct BoxCase {
  Message message;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton;
};

// Message fields are kind, text, buttons, default answer and title. Error becomes Critical, and
// Answer::None or an answer the box lacks falls back to the first button, e.g. Abort for
// AbortRetryIgnore.
TEST(MessageBox, MapsKindButtonsAndDefault) {
  using B = QMessageBox;
  const BoxCase cases[] = {
      {{MessageKind::Information, "Done", Buttons::Ok, Answer::None, ""},
       B::Information,
       B::Ok,
       B::Ok},
      {{MessageKind::Warning, "Sure?", Buttons::YesNo, Answer::No, ""},
       B::Warning,
       B::Yes | B::No,
       B::No},
      {{MessageKind::Warning, "Save?", Buttons::YesNoCancel, Answer::Cancel, ""},
       B::Warning,
       B::Yes | B::No | B::Cancel,
       B::Cancel},
      {{MessageKind::Error, "Failed", Buttons::AbortRetryIgnore, Answer::None, ""},
       B::Critical,
       B::Abort | B::Retry | B::Ignore,
       B::Abort},
      {{MessageKind::Error, "Failed", Buttons::AbortRetry, Answer::Retry, ""},
       B::Critical,
       B::Abort | B::Retry,
       B::Retry},
      {{MessageKind::Information, "Go?", Buttons::OkCancel, Answer::Cancel, ""},
       B::Information,
       B::Ok | B::Cancel,
       B::Cancel},
      // A default the box does not have falls back to its first button.
      {{MessageKind::Information, "Go?", Buttons::OkCancel, Answer::Yes, ""},
       B::Information,
       B::Ok | B::Cancel,
       B::Ok},
  };
  for (const BoxCase& c : cases) {
    auto box = buildMessageBox(c.message, "App");
    // Labels any failure with the case text. "Failed" and "Go?" each appear twice, so a trace can
    // point at either of two cases.
    SCOPED_TRACE(c.message.text);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
  }
}

// Each \r becomes \n, so "\r\r" gives an empty line. An empty title takes the application name
// given as the second argument, while a set title is used as it is.
TEST(MessageBox, CarriageReturnsBreakLinesAndTitleDefaultsToTheApplication) {
  auto box = buildMessageBox({MessageKind::Warning, "Programmer is Locked\rUse Erase Button",
                              Buttons::Ok, Answer::None, ""},
                             "PIC Programmer USB Loader");
  EXPECT_EQ(box->text(), QStringLiteral("Programmer is Locked\nUse Erase Button"));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("PIC Programmer USB Loader"));
  auto titled =
      buildMessageBox({MessageKind::Error, "a\r\rb", Buttons::Ok, Answer::None, "T"}, "X");
  EXPECT_EQ(titled->text(), QStringLiteral("a\n\nb"));
  EXPECT_EQ(titled->windowTitle(), QStringLiteral("T"));
}

// Presses `button` of the next message box that opens.
void pressWhenShown(QMessageBox::StandardButton button) {
  // A zero-delay shot runs once an event loop turns. Here that is the message box's own loop,
  // started by the call that follows, so it must be armed first.
  QTimer::singleShot(0, [button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // NoButton stands for the close box: reject closes it the way Escape does.
    if (button == QMessageBox::NoButton)
      box->reject();  // the close box
    else
      box->button(button)->click();
  });
}

TEST(MessageBox, ShowReturnsThePressedButtonAndClosingAnswersAsEscape) {
  QtDialogs dialogs("App");
  pressWhenShown(QMessageBox::Retry);
  EXPECT_EQ(dialogs.error("Programmer not Detected", Buttons::AbortRetryIgnore), Answer::Retry);
  pressWhenShown(QMessageBox::No);
  EXPECT_EQ(dialogs.warning("Replace?", Buttons::YesNo), Answer::No);
  pressWhenShown(QMessageBox::NoButton);
  // Closing a Yes/No/Cancel box answers Cancel. An Ok-only box closed the same way answers Ok.
  EXPECT_EQ(dialogs.warning("Save?", Buttons::YesNoCancel), Answer::Cancel);
  pressWhenShown(QMessageBox::NoButton);
  EXPECT_EQ(dialogs.information("Done"), Answer::Ok);
}

TEST(Dialogs, FilterAndShellCodes) {
  // Patterns separated by ';' are joined with spaces inside the parentheses after the label.
  EXPECT_EQ(filterText({"Hex", "*.hex"}), QStringLiteral("Hex (*.hex)"));
  EXPECT_EQ(filterText({"Programmer files", "*.prg;*.PRG"}),
            QStringLiteral("Programmer files (*.prg *.PRG)"));
  QtDialogs dialogs("App");
  testing::TempDir dir;
  // openDocument gives 2 both for a missing file and for a folder.
  EXPECT_EQ(dialogs.openDocument(dir.path() / "docs" / "missing.pdf"), 2);
  EXPECT_EQ(dialogs.openDocument(dir.path()), 2) << "a folder is not a document";
}

// The busy cursor is on or off rather than counted: two requests to set it are undone by a single
// clear, and a further clear leaves no override cursor.
TEST(Dialogs, BusyCursorStaysBalanced) {
  QtDialogs dialogs("App");
  dialogs.setBusyCursor(true);
  dialogs.setBusyCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  dialogs.setBusyCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  dialogs.setBusyCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace slotex::ui::qt
