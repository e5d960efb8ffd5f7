// The loader's windows on the desktop against the emulated programmer: every control of
// every window has its widget, the application keys, and a bench session through the
// widgets from start-up to a prepared job.

#include "ui/qt/desktop.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "loader_fixture.h"

namespace slotex::testing {
namespace {

using ui::qt::Desktop;
using ui::qt::WindowView;

// Holds a LoaderFixture and the Desktop built on it. desktop stays null until start(), so main,
// get, choose and whenShown may only be used after start has run. Members are destroyed in reverse
// order, so desktop goes before f.
struct DesktopBench {
  explicit DesktopBench(int type, sim::DongleOptions options = {}) : f(type, options) {}
  bool start() {
    // The Desktop is made here rather than in the constructor. This lets a test arrange the
    // fixture first (putSlots, canned answers, timers) before start-up reads the unit.
    desktop = std::make_unique<Desktop>(f.loader, f.context, nullptr);
    return desktop->start();
  }
  // Dereferences mainView without a check, so it is only valid once start has returned true.
  WindowView& main() { return *desktop->mainView(); }
  template <class W>
  W* get(const char* name) {
    // findChild searches every descendant of the main view by object name. qobject_cast gives
    // nullptr when the name is absent or the widget is of another type, so callers check the
    // result.
    return qobject_cast<W*>(main().findChild<QWidget*>(name));
  }
  // Chooses an item of a list as the person does.
  void choose(const char* list, const char* item) {
    auto* box = get<QComboBox>(list);
    ASSERT_NE(box, nullptr) << list;
    // findText answers -1 when the item is not in the list, which stops the helper before any
    // signal is sent.
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item;
    // activated is the signal Qt raises for a choice made by the user, so emitting it runs the
    // same handler as a real pick. Setting currentIndex would not emit it.
    Q_EMIT box->activated(index);
  }

  // Sets up the job for the blink fixture on a PIC18F1220 through the widgets.
  void chooseBlinkJob() {
    choose("family", "PIC18F");
    choose("deviceList", "PIC18F1220");
    // The answer is queued before the click, so the file dialog opened by Button1 (the Browse
    // button) takes blink18.hex from fileAnswers.
    f.dialogs.fileAnswers.push_back(std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" /
                                    "gpasm" / "blink18.hex");
    QTest::mouseClick(get<QPushButton>("Button1"), Qt::LeftButton);
  }
  // Runs `person` once the view of `window` is up, while a modal loop holds the test.
  void whenShown(ui::Window& window, std::function<void(WindowView&)> person) {
    // Parenting the timer to the main view frees it with the view if the window never shows.
    auto* timer = new QTimer(&main());
    // window is captured by reference, so it must outlive the timer.
    QObject::connect(timer, &QTimer::timeout, [this, &window, person, timer] {
      WindowView* view = desktop->binder().find(window);
      // Ticks before the binder has a visible view for the window do nothing and wait for the next
      // tick.
      if (!view || !view->isVisible()) return;
      timer->stop();
      // deleteLater defers deletion until control is back in the event loop, because this lambda
      // still runs inside the timer's own timeout signal.
      timer->deleteLater();
      // person runs inside the window's modal loop and must close the window (OK, Close, Cancel).
      // Otherwise the click that opened it never returns.
      person(*view);
    });
    // Ticks only arrive while an event loop runs, so whenShown must be armed before the click that
    // starts the modal loop.
    timer->start(5);
  }

  LoaderFixture f;
  std::unique_ptr<Desktop> desktop;
};

TEST(Desktop, EveryControlOfEveryWindowHasItsWidget) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  ASSERT_NE(b.desktop->mainView(), nullptr);
  EXPECT_TRUE(b.main().isVisible());
  // The splash view must already be hidden once start has returned.
  EXPECT_FALSE(b.desktop->binder().view(b.f.loader.Splash).isVisible()) << "splash gone";
  // Every window is checked, including those that start-up never shows.
  for (ui::Window* w : b.f.loader.Windows()) {
    WindowView& v = b.desktop->binder().view(*w);
    EXPECT_EQ(v.objectName().toStdString(), w->name());
    for (const std::string& name : w->controls().names()) {
      QWidget* widget = v.findChild<QWidget*>(QString::fromStdString(name));
      ASSERT_NE(widget, nullptr) << w->name() << "." << name;
      // The binder's own lookup by name must give the same widget that findChild finds.
      EXPECT_EQ(v.widget(name), widget);
    }
  }
  EXPECT_EQ(b.main().windowTitle().toStdString(), "Orvik USB Rover Programmer Loader v5.0.0");
}

TEST(Desktop, ShiftCtrlF3RevealsTheUnitButtons) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  auto* copy = b.get<QPushButton>("CopyButton");
  ASSERT_NE(copy, nullptr);
  // The model is changed first, then refreshAll copies its visibility to the widget, so the button
  // starts hidden on screen.
  b.f.form().CopyButton.visible = false;
  b.desktop->binder().refreshAll();
  ASSERT_FALSE(copy->isVisible());
  // The chord is sent to the family combo, a child of the main window, so the application key must
  // reach its handler from any focused control.
  QTest::keyClick(b.get<QComboBox>("family"), Qt::Key_F3, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(b.f.form().CopyButton.visible);
  EXPECT_TRUE(copy->isVisible());
  EXPECT_TRUE(b.get<QPushButton>("EraseButton")->isVisible());
}

TEST(Desktop, AnErrorThatEscapesAHandlerEndsInTheApplicationErrorBox) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  // run executes the handler under the binder's error handling. An escaping exception's text is
  // appended to "Application access Error -", e.g. "disk full" gives the message expected next.
  b.desktop->binder().run(b.f.form(), [] { throw std::runtime_error("disk full"); });
  ASSERT_FALSE(b.f.dialogs.texts().empty());
  EXPECT_EQ(b.f.dialogs.texts().back(), "Application access Error -disk full");
  EXPECT_TRUE(b.main().isVisible()) << "the program goes on";
}

TEST(Desktop, BenchSessionFromStartUpToAPreparedJob) {
  DesktopBench b(3);
  // Three slots are put before start, so the read at start-up fills three rows.
  b.f.putSlots(3);
  ASSERT_TRUE(b.start());
  auto* grid = b.get<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), 3);
  // Row 1 is the second slot: its number 002 and name Job2. trimmed drops the padding of the cell.
  EXPECT_EQ(grid->item(1, 0)->text().trimmed(), QStringLiteral("002 Job2"));

  // Read again through its button: the grid shows what the programmer holds now.
  b.f.putSlots(4);
  // The grid only follows the unit when read again. After putSlots(4) the click brings a fourth
  // row, whose device is in column 2.
  QTest::mouseClick(b.get<QPushButton>("ReadProgButton"), Qt::LeftButton);
  EXPECT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(grid->item(3, 2)->text().trimmed(), QStringLiteral("PIC18F452"));

  // A row chosen in the grid shows in the slot labels.
  grid->setCurrentCell(1, 0);
  // Choosing row 1 puts its slot number 002 into Label16.
  EXPECT_EQ(b.get<QLabel>("Label16")->text(), QStringLiteral("002"));

  // Family, device and a HEX file through the Browse button.
  b.choose("family", "PIC18F");
  b.choose("deviceList", "PIC18F1220");
  EXPECT_EQ(b.get<QComboBox>("deviceList")->currentText(), QStringLiteral("PIC18F1220"));
  const std::filesystem::path hex =
      std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink18.hex";
  b.f.dialogs.fileAnswers.push_back(hex);
  QTest::mouseClick(b.get<QPushButton>("Button1"), Qt::LeftButton);
  // Edit1 shows only the file name, not the full path that was answered.
  EXPECT_EQ(b.get<QLineEdit>("Edit1")->text(), QStringLiteral("blink18.hex"));
  // On failure the dialog texts are printed, which tells why the job was not prepared.
  EXPECT_TRUE(b.f.form().Data.Prepared) << ::testing::PrintToString(b.f.dialogs.texts());
}

TEST(Desktop, ClosingTheMainWindowSavesAndSaysToUnplug) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  // close() answers true when the close is accepted. The handler then sets Closed, writes the
  // settings file and shows the unplug message.
  EXPECT_TRUE(b.main().close());
  EXPECT_TRUE(b.f.form().Closed);
  EXPECT_FALSE(b.main().isVisible());
  EXPECT_EQ(b.f.dialogs.texts().back(), "Unplug Programmer to exit Loader Mode");
  EXPECT_TRUE(std::filesystem::exists(b.f.settingsFile()));
}

TEST(Desktop, TheProgrammerTypeDialogIsModalUntilItsOk) {
  sim::DongleOptions o;
  // Without a programmer and with type 0, start-up reaches the programmer type dialog.
  o.programmerConnected = false;
  DesktopBench b(0, o);
  // Ignore is the canned answer given to the fixture's message boxes before start.
  b.f.dialogs.answer(ui::Answer::Ignore);
  // The person picks the Minnow and presses OK once the dialog is up.
  bool sawDialog = false;
  // This timer lives on the stack and is started before start(). start() blocks in the dialog's
  // modal loop, where the ticks arrive.
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    auto& view = b.desktop->binder().view(b.f.loader.ProgrammerTypeForm);
    if (!view.isVisible()) return;
    // Modality is recorded while the dialog is up, since it is hidden once OK is pressed.
    sawDialog = view.isModal();
    person.stop();
    // Progs.3 is the radio button the loader records as programmer type 6, as the last check
    // expects.
    view.findChild<QRadioButton*>("Progs.3")->click();
    QTest::mouseClick(view.findChild<QPushButton*>("OK"), Qt::LeftButton);
  });
  person.start(5);
  ASSERT_TRUE(b.start());
  EXPECT_TRUE(sawDialog);
  EXPECT_FALSE(b.desktop->binder().view(b.f.loader.ProgrammerTypeForm).isVisible());
  // With no programmer attached the label reports demo mode even after a type is chosen.
  EXPECT_EQ(b.f.form().Label9.text, "Demo Mode - No Programmer");
  EXPECT_EQ(b.f.info.ProgrammerType, 6) << "the Minnow chosen in the dialog";
}

TEST(Desktop, NewThroughTheWidgetsShowsTheNewSlotInTheGrid) {
  DesktopBench b(3);
  b.f.putSlots(3);
  ASSERT_TRUE(b.start());
  QTest::mouseClick(b.get<QPushButton>("ReadProgButton"), Qt::LeftButton);
  b.chooseBlinkJob();
  auto* description = b.get<QLineEdit>("ProgCaption");
  description->setText("Blink");
  // setText alone does not emit editingFinished, so it is emitted here to commit the description
  // as leaving the field would.
  Q_EMIT description->editingFinished();

  // The operation window shows while the slot is written, with its progress and time left.
  bool operationShown = false;
  std::string timeLeft;
  // The hook is called on each repaint of the operation window during the write. pump lets Qt
  // process pending events first, so the widgets show the current model.
  b.f.form().OnOperationRepaint = [&](const ui::TForm1& window) {
    b.desktop->pump();
    WindowView* view = b.desktop->binder().find(window);
    // Calls made before the view exists or is shown are ignored.
    if (!view || !view->isVisible()) return;
    operationShown = true;
    // Only non-empty texts are kept, so the last shown time left survives the final repaint.
    if (auto* label = view->findChild<QLabel*>("TimeLeft"); label && !label->text().isEmpty())
      timeLeft = label->text().toStdString();
    EXPECT_NE(view->findChild<QProgressBar*>("MainProgress"), nullptr);
  };
  // The click runs the whole write and returns after the success message.
  QTest::mouseClick(b.get<QPushButton>("NewButton"), Qt::LeftButton);
  EXPECT_EQ(b.f.dialogs.texts().back(), "Program loaded successfully");
  EXPECT_TRUE(operationShown);
  // rfind with position 0 answers 0 only when the text starts with "About ".
  EXPECT_EQ(timeLeft.rfind("About ", 0), 0u) << timeLeft;
  // The operation window pointer is cleared once the write ends.
  EXPECT_EQ(b.f.form().Form1, nullptr);

  auto* grid = b.get<QTableWidget>("StringGrid1");
  // The new slot is added after the three read ones as row 3, numbered 004. The rows before it
  // stay as they were.
  ASSERT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(grid->item(3, 0)->text().trimmed(), QStringLiteral("004 Blink"));
  EXPECT_EQ(grid->item(3, 1)->text().trimmed(), QStringLiteral("blink18.hex"));
  EXPECT_EQ(grid->item(3, 2)->text().trimmed(), QStringLiteral("PIC18F1220"));
  EXPECT_EQ(grid->item(2, 0)->text().trimmed(), QStringLiteral("003 Job3"));
}

TEST(Desktop, TheGridsMenuEntriesAreNotLooseButtonsAndCopyCellTakesTheChosenCell) {
  DesktopBench b(3);
  b.f.putSlots(3);
  ASSERT_TRUE(b.start());
  // Both menu entries exist as widgets but are never visible, so they do not show up as loose
  // buttons on the window.
  for (const char* entry : {"CopyToClipboard1", "CopyCell1"}) {
    QWidget* w = b.main().findChild<QWidget*>(entry);
    ASSERT_NE(w, nullptr) << entry;
    EXPECT_FALSE(w->isVisible()) << entry;
  }
  auto* grid = b.get<QTableWidget>("StringGrid1");
  grid->setCurrentCell(2, 2);
  // act invokes the entry by object name and answers true when it was found and run.
  ASSERT_TRUE(b.desktop->binder().act(b.f.form(), "CopyCell1"));
  // Cell (2,2) is the third slot's device. The clipboard gets the cell untrimmed, padded with
  // spaces to its column width.
  EXPECT_EQ(b.f.dialogs.clipboard, "PIC18F452       ");
  grid->setCurrentCell(2, 1);
  ASSERT_TRUE(b.desktop->binder().act(b.f.form(), "CopyCell1"));
  // Column 1 holds the file name, so only its first nine characters, name and one pad space, are
  // compared.
  EXPECT_EQ(b.f.dialogs.clipboard.substr(0, 9), "job3.hex ");
  EXPECT_FALSE(b.main().findChild<QWidget*>("CopyCell1")->isVisible());
}

TEST(Desktop, TheFindDialogFloatsAboveTheMainWindowAndFindsTheNextSlot) {
  DesktopBench b(3);
  b.f.putSlots(3);
  ASSERT_TRUE(b.start());
  QTest::mouseClick(b.get<QPushButton>("FindButton"), Qt::LeftButton);
  // find answers nullptr when no view was made for the dialog, so the checks below stop here.
  WindowView* find = b.desktop->binder().find(b.f.form().FindDialog1);
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(find->isVisible());
  EXPECT_FALSE(find->isModal());
  EXPECT_EQ(find->windowType(), Qt::Tool);
  ASSERT_NE(find->windowHandle(), nullptr);
  // Tool type and the main window as transient parent keep the dialog floating above the main
  // window without blocking it.
  EXPECT_EQ(find->windowHandle()->transientParent(), b.main().windowHandle());

  auto* text = find->findChild<QLineEdit*>("FindText");
  text->setText("Job2");
  // editingFinished is emitted by hand because setText does not raise it.
  Q_EMIT text->editingFinished();
  QTest::mouseClick(find->findChild<QPushButton*>("FindNextButton"), Qt::LeftButton);
  // The next match for Job2 is row 1, which also updates Label16 to 002.
  EXPECT_EQ(b.get<QTableWidget>("StringGrid1")->currentRow(), 1);
  EXPECT_EQ(b.get<QLabel>("Label16")->text(), QStringLiteral("002"));
  QTest::mouseClick(find->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
  EXPECT_FALSE(find->isVisible());
}

TEST(Desktop, QuickSearchIsModalAndListsTheMatchesAsTheNameIsTyped) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  bool modal = false;
  QStringList listed;
  QString count, typed;
  // Armed before the click below, because that click blocks in the dialog's modal loop.
  b.whenShown(b.f.form().QuickSearchForm, [&](WindowView& view) {
    modal = view.isModal();
    auto* edit = view.findChild<QLineEdit*>("QuickSearch");
    // Typed in lower case; the field shows it upper-cased, as checked below.
    QTest::keyClicks(edit, "18f45j");
    typed = edit->text();
    auto* list = view.findChild<QListWidget*>("possibleDevices");
    for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
    count = view.findChild<QLabel*>("Label2")->text();
    // Row 1 of the three matches is PIC18F45J11. OK then switches the family to PIC18J and the
    // device to it.
    list->setCurrentRow(1);
    QTest::mouseClick(view.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
  });
  QTest::mouseClick(b.get<QPushButton>("QuickSearchButton"), Qt::LeftButton);
  EXPECT_TRUE(modal);
  EXPECT_EQ(typed, QStringLiteral("18F45J"));
  EXPECT_EQ(listed, (QStringList{"PIC18F45J10", "PIC18F45J11", "PIC18F45J50"}));
  EXPECT_EQ(count, QStringLiteral("Possible Devices: 3"));
  EXPECT_EQ(b.get<QComboBox>("family")->currentText(), QStringLiteral("PIC18J"));
  EXPECT_EQ(b.get<QComboBox>("deviceList")->currentText(), QStringLiteral("PIC18F45J11"));
}

TEST(Desktop, ADoubleClickOnAQuickSearchMatchTakesIt) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  b.whenShown(b.f.form().QuickSearchForm, [&](WindowView& view) {
    QTest::keyClicks(view.findChild<QLineEdit*>("QuickSearch"), "16f62");
    auto* list = view.findChild<QListWidget*>("possibleDevices");
    const QList<QListWidgetItem*> found = list->findItems("PIC16F628A", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    const QPoint at = list->visualItemRect(found[0]).center();
    // visualItemRect is in viewport coordinates, so the clicks go to the viewport. The single
    // click selects the item before the double click takes it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    // Still open after the double click: Cancel ends the modal loop, the checks below fail.
    if (view.isVisible())
      QTest::mouseClick(view.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
  });
  QTest::mouseClick(b.get<QPushButton>("QuickSearchButton"), Qt::LeftButton);
  // The double click alone must have closed the dialog.
  EXPECT_FALSE(b.desktop->binder().view(b.f.form().QuickSearchForm).isVisible());
  EXPECT_EQ(b.get<QComboBox>("family")->currentText(), QStringLiteral("PIC12F-16F"));
  EXPECT_EQ(b.get<QComboBox>("deviceList")->currentText(), QStringLiteral("PIC16F628A"));
}

TEST(Desktop, TheConfigurationViewerEditsABytePassedThroughTheDevicesMask) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  b.chooseBlinkJob();
  // If loading the job failed there is no configuration to show, so the test stops here.
  ASSERT_TRUE(b.f.form().Data.Prepared);
  bool modal = false, hexEditable = false, bitsHidden = false;
  QString typedShows, savedShows;
  b.whenShown(b.f.form().viewConfigForm, [&](WindowView& view) {
    modal = view.isModal();
    auto* grid = view.findChild<QTableWidget*>("StringGrid1");
    // After Edit the hex column (1) is editable and the bits column (2) is hidden.
    QTest::mouseClick(view.findChild<QPushButton*>("EditButton"), Qt::LeftButton);
    hexEditable = grid->item(1, 1)->flags() & Qt::ItemIsEditable;
    bitsHidden = grid->isColumnHidden(2);
    // Config1H: every bit typed, the PIC18F1220 implements 0xCF of them.
    grid->item(1, 1)->setText("ff");
    // The typed text shows upper-cased right away, before anything is saved.
    typedShows = grid->item(1, 1)->text();
    QTest::mouseClick(view.findChild<QPushButton*>("SaveButton"), Qt::LeftButton);
    // Save passes the byte through the device's mask: 0xFF & 0xCF gives CF.
    savedShows = grid->item(1, 1)->text();
    QTest::mouseClick(view.findChild<QPushButton*>("CloseButton"), Qt::LeftButton);
  });
  QTest::mouseClick(b.get<QPushButton>("ShowConfigButton"), Qt::LeftButton);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(hexEditable);
  EXPECT_TRUE(bitsHidden);
  EXPECT_EQ(typedShows, QStringLiteral("FF"));
  EXPECT_EQ(savedShows, QStringLiteral("CF"));
  // The masked value is written into the job's configuration data too.
  EXPECT_EQ(b.f.form().Data.ConfigBytes[1], 0xCF);
  // Each \r in the message becomes a line break in the box.
  EXPECT_EQ(b.f.dialogs.texts().back(),
            "All Unimplemented Fuses are Cleared to 0\r\rOnly changed in Programmer not Hex File");
  EXPECT_FALSE(b.desktop->binder().view(b.f.form().viewConfigForm).isVisible());
}

}  // namespace
}  // namespace slotex::testing
