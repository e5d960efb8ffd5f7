// The loader's windows on the desktop against the emulated programmer: every control of
// every window has its widget, the application keys, and a bench session through the
// widgets from start-up to a prepared job.

#include "ui/qt/desktop.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "loader_fixture.h"

namespace slotex::testing {
namespace {

using ui::qt::Desktop;
using ui::qt::WindowView;

struct DesktopBench {
  explicit DesktopBench(int type, sim::DongleOptions options = {}) : f(type, options) {}
  bool start() {
    desktop = std::make_unique<Desktop>(f.loader, f.context, nullptr);
    return desktop->start();
  }
  WindowView& main() { return *desktop->mainView(); }
  template <class W>
  W* get(const char* name) {
    return qobject_cast<W*>(main().findChild<QWidget*>(name));
  }
  // Chooses an item of a list as the person does.
  void choose(const char* list, const char* item) {
    auto* box = get<QComboBox>(list);
    ASSERT_NE(box, nullptr) << list;
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item;
    Q_EMIT box->activated(index);
  }

  LoaderFixture f;
  std::unique_ptr<Desktop> desktop;
};

TEST(Desktop, EveryControlOfEveryWindowHasItsWidget) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  ASSERT_NE(b.desktop->mainView(), nullptr);
  EXPECT_TRUE(b.main().isVisible());
  EXPECT_FALSE(b.desktop->binder().view(b.f.loader.Splash).isVisible()) << "splash gone";
  for (ui::Window* w : b.f.loader.Windows()) {
    WindowView& v = b.desktop->binder().view(*w);
    EXPECT_EQ(v.objectName().toStdString(), w->name());
    for (const std::string& name : w->controls().names()) {
      QWidget* widget = v.findChild<QWidget*>(QString::fromStdString(name));
      ASSERT_NE(widget, nullptr) << w->name() << "." << name;
      EXPECT_EQ(v.widget(name), widget);
    }
  }
  EXPECT_EQ(b.main().windowTitle().toStdString(), b.f.form().Caption);
}

TEST(Desktop, ShiftCtrlF3RevealsTheUnitButtons) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  auto* copy = b.get<QPushButton>("CopyButton");
  ASSERT_NE(copy, nullptr);
  b.f.form().CopyButton.visible = false;
  b.desktop->binder().refreshAll();
  ASSERT_FALSE(copy->isVisible());
  QTest::keyClick(b.get<QComboBox>("family"), Qt::Key_F3, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(b.f.form().CopyButton.visible);
  EXPECT_TRUE(copy->isVisible());
  EXPECT_TRUE(b.get<QPushButton>("EraseButton")->isVisible());
}

TEST(Desktop, AnErrorThatEscapesAHandlerEndsInTheApplicationErrorBox) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  b.desktop->binder().run(b.f.form(), [] { throw std::runtime_error("disk full"); });
  ASSERT_FALSE(b.f.dialogs.texts().empty());
  EXPECT_EQ(b.f.dialogs.texts().back(), "Application access Error -disk full");
  EXPECT_TRUE(b.main().isVisible()) << "the program goes on";
}

TEST(Desktop, BenchSessionFromStartUpToAPreparedJob) {
  DesktopBench b(3);
  b.f.putSlots(3);
  ASSERT_TRUE(b.start());
  auto* grid = b.get<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(1, 0)->text().trimmed(), QStringLiteral("002 Job2"));

  // Read again through its button: the grid shows what the programmer holds now.
  b.f.putSlots(4);
  QTest::mouseClick(b.get<QPushButton>("ReadProgButton"), Qt::LeftButton);
  EXPECT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(grid->item(3, 2)->text().trimmed(), QStringLiteral("PIC18F452"));

  // A row chosen in the grid shows in the slot labels.
  grid->setCurrentCell(1, 0);
  EXPECT_EQ(b.get<QLabel>("Label16")->text(), QStringLiteral("002"));

  // Family, device and a HEX file through the Browse button.
  b.choose("family", "PIC18F");
  b.choose("deviceList", "PIC18F1220");
  EXPECT_EQ(b.get<QComboBox>("deviceList")->currentText(), QStringLiteral("PIC18F1220"));
  const std::filesystem::path hex =
      std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink18.hex";
  b.f.dialogs.fileAnswers.push_back(hex);
  QTest::mouseClick(b.get<QPushButton>("Button1"), Qt::LeftButton);
  EXPECT_EQ(b.get<QLineEdit>("Edit1")->text(), QStringLiteral("blink18.hex"));
  EXPECT_TRUE(b.f.form().Data.Prepared) << ::testing::PrintToString(b.f.dialogs.texts());
}

TEST(Desktop, ClosingTheMainWindowSavesAndSaysToUnplug) {
  DesktopBench b(3);
  ASSERT_TRUE(b.start());
  EXPECT_TRUE(b.main().close());
  EXPECT_TRUE(b.f.form().Closed);
  EXPECT_FALSE(b.main().isVisible());
  EXPECT_EQ(b.f.dialogs.texts().back(), "Unplug Programmer to exit Loader Mode");
  EXPECT_TRUE(std::filesystem::exists(b.f.settingsFile()));
}

TEST(Desktop, TheProgrammerTypeDialogIsModalUntilItsOk) {
  sim::DongleOptions o;
  o.programmerConnected = false;
  DesktopBench b(0, o);
  b.f.dialogs.answer(ui::Answer::Ignore);
  // The person picks the Minnow and presses OK once the dialog is up.
  bool sawDialog = false;
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    auto& view = b.desktop->binder().view(b.f.loader.ProgrammerTypeForm);
    if (!view.isVisible()) return;
    sawDialog = view.isModal();
    person.stop();
    view.findChild<QRadioButton*>("Progs.3")->click();
    QTest::mouseClick(view.findChild<QPushButton*>("OK"), Qt::LeftButton);
  });
  person.start(5);
  ASSERT_TRUE(b.start());
  EXPECT_TRUE(sawDialog);
  EXPECT_FALSE(b.desktop->binder().view(b.f.loader.ProgrammerTypeForm).isVisible());
  EXPECT_EQ(b.f.form().Label9.text, "Demo Mode - No Programmer");
  EXPECT_EQ(b.f.info.ProgrammerType, 6) << "the Minnow chosen in the dialog";
}

}  // namespace
}  // namespace slotex::testing
