// The generic view on a small window model of every control kind: one widget per control
// under its name, input into the model and through the named handler, refresh after it,
// and the close box of a window at work.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "ui/qt/window_view.h"

namespace slotex::ui::qt {
namespace {

// A window with one control of each kind; its handlers log what they saw and change other
// controls, as rules do.
class SampleWindow : public Window {
 public:
  SampleWindow() : Window("Sample") {
    using K = ControlKind;
    Caption = "Sample window";
    add("Go", Go, K::Button, "Go");
    add("Status", Status, K::Label, "idle");
    add("Check", Check, K::CheckBox, "Check me");
    add("List", List, K::ComboBox);
    List.items = {"alpha", "beta", "gamma"};
    add("Radio", Radio, K::RadioGroup, "Choice");
    Radio.items = {"one", "two"};
    Radio.itemIndex = 0;
    add("Name", Name, K::Edit, "start");
    add("Count", Count, K::SpinEdit);
    Count.minValue = 1;
    Count.maxValue = 9;
    Count.value = 3;
    add("Grid", Grid, K::Grid);
    Grid.cells = {{"A", "B"}, {"a1", "b1"}, {"a2", "b2"}};
    add("Box", Box, K::GroupBox, "Box");
    add("Plate", Plate, K::Panel, "Please wait");
    add("Dead", Dead, K::Button, "Not yet");
    on("Go", [this] {
      Status.text = "went";
      Check.enabled = false;
    });
    on("Check", [this] { Status.text = Check.checked ? "checked" : "unchecked"; });
    on("List", [this] { Status.text = "list " + List.selectedItem(); });
    on("Radio", [this] { Status.text = "radio " + std::to_string(Radio.itemIndex); });
    on("Name", [this] { Status.text = "name " + Name.text; });
    on("Count", [this] { Status.text = "count " + std::to_string(Count.value); });
    on("Grid", [this] { Status.text = "row " + std::to_string(Grid.row); });
  }
  Control Go, Status, Check, List, Radio, Name, Count, Grid, Box, Plate, Dead;
};

struct ViewBench {
  ViewBench() : binder([this] { return std::vector<Window*>{&window}; }) {
    window.Visible = true;
    binder.refreshAll();
  }
  WindowView& view() { return binder.view(window); }
  template <class W>
  W* get(const char* name) {
    return qobject_cast<W*>(view().findChild<QWidget*>(name));
  }
  std::string status() { return get<QLabel>("Status")->text().toStdString(); }

  SampleWindow window;
  Binder binder;
};

TEST(WindowView, EveryControlHasAWidgetOfItsKindUnderItsName) {
  ViewBench b;
  const std::pair<const char*, const char*> expected[] = {
      {"Go", "QPushButton"}, {"Status", "QLabel"},     {"Check", "QCheckBox"},
      {"List", "QComboBox"}, {"Radio", "QGroupBox"},   {"Name", "QLineEdit"},
      {"Count", "QSpinBox"}, {"Grid", "QTableWidget"}, {"Box", "QGroupBox"},
      {"Plate", "QLabel"},   {"Dead", "QPushButton"},
  };
  ASSERT_EQ(std::size(expected), b.window.controls().names().size());
  for (const auto& [name, cls] : expected) {
    QWidget* w = b.view().findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_STREQ(w->metaObject()->className(), cls) << name;
    EXPECT_EQ(b.view().widget(name), w);
  }
  EXPECT_EQ(b.view().windowTitle(), QStringLiteral("Sample window"));
  EXPECT_TRUE(b.view().isVisible());
  // The model's state shows.
  EXPECT_EQ(b.get<QLineEdit>("Name")->text(), QStringLiteral("start"));
  EXPECT_EQ(b.get<QSpinBox>("Count")->value(), 3);
  EXPECT_EQ(b.get<QTableWidget>("Grid")->rowCount(), 2);
  EXPECT_EQ(b.get<QTableWidget>("Grid")->item(1, 1)->text(), QStringLiteral("b2"));
  EXPECT_TRUE(b.view().findChild<QRadioButton*>("Radio.0")->isChecked());
}

TEST(WindowView, InputReachesTheModelAndTheHandlerAndTheResultShows) {
  ViewBench b;
  QTest::mouseClick(b.get<QPushButton>("Go"), Qt::LeftButton);
  EXPECT_EQ(b.status(), "went");
  EXPECT_FALSE(b.get<QCheckBox>("Check")->isEnabled()) << "the rule's change shows";

  b.window.Check.enabled = true;
  b.binder.refreshAll();
  QTest::mouseClick(b.get<QCheckBox>("Check"), Qt::LeftButton);
  EXPECT_TRUE(b.window.Check.checked);
  EXPECT_EQ(b.status(), "checked");

  Q_EMIT b.get<QComboBox>("List")->activated(2);
  EXPECT_EQ(b.window.List.itemIndex, 2);
  EXPECT_EQ(b.window.List.text, "gamma");
  EXPECT_EQ(b.status(), "list gamma");

  b.view().findChild<QRadioButton*>("Radio.1")->click();
  EXPECT_EQ(b.window.Radio.itemIndex, 1);
  EXPECT_EQ(b.status(), "radio 1");

  auto* name = b.get<QLineEdit>("Name");
  name->setText("typed");
  Q_EMIT name->editingFinished();
  EXPECT_EQ(b.window.Name.text, "typed");
  EXPECT_EQ(b.status(), "name typed");

  b.get<QSpinBox>("Count")->setValue(12);  // beyond the range the model gave
  EXPECT_EQ(b.window.Count.value, 9);
  EXPECT_EQ(b.status(), "count 9");

  auto* grid = b.get<QTableWidget>("Grid");
  grid->setCurrentCell(1, 0);
  EXPECT_EQ(b.window.Grid.row, 2);
  EXPECT_EQ(b.status(), "row 2");
}

TEST(WindowView, AControlWithoutHandlerKeepsTheModelsState) {
  ViewBench b;
  QTest::mouseClick(b.get<QPushButton>("Dead"), Qt::LeftButton);
  EXPECT_EQ(b.status(), "idle");
  // The model changes, the view follows on the next refresh.
  b.window.Dead.visible = false;
  b.window.Status.text = "line one\rline two";
  b.window.Status.colour = ColourRole::Red;
  b.window.Go.hint = "Starts it";
  b.window.List.items = {"x"};
  b.window.List.itemIndex = 0;
  b.binder.refreshAll();
  EXPECT_FALSE(b.get<QPushButton>("Dead")->isVisible());
  EXPECT_EQ(b.get<QLabel>("Status")->text(), QStringLiteral("line one\nline two"));
  EXPECT_EQ(b.get<QLabel>("Status")->palette().color(QPalette::WindowText), QColor(0xC0, 0, 0));
  EXPECT_EQ(b.get<QPushButton>("Go")->toolTip(), QStringLiteral("Starts it"));
  EXPECT_EQ(b.get<QComboBox>("List")->count(), 1);
  EXPECT_EQ(b.get<QComboBox>("List")->currentText(), QStringLiteral("x"));
}

TEST(WindowView, InputAndCloseAreRefusedWhileAHandlerRuns) {
  ViewBench b;
  bool closedInside = true;
  std::string statusInside;
  b.binder.run(b.window, [&] {
    // What the person does while the protocol lets events through.
    QTest::mouseClick(b.get<QPushButton>("Go"), Qt::LeftButton);
    statusInside = b.window.Status.text;
    closedInside = b.view().close();
  });
  EXPECT_EQ(statusInside, "idle");
  EXPECT_FALSE(closedInside);
  EXPECT_TRUE(b.window.Visible);
  EXPECT_TRUE(b.view().isVisible());
  EXPECT_TRUE(b.view().close()) << "once the work is done the window closes";
  EXPECT_FALSE(b.window.Visible);
}

// A grid with one column to type into and one column not shown; its rule upper-cases what
// was typed, as the configuration viewer does.
class EditGridWindow : public Window {
 public:
  EditGridWindow() : Window("EditGrid") {
    add("Grid", Grid, ControlKind::Grid);
    Grid.cells = {{"Name", "Hex", "Bits"}, {"C1", "0f", "00001111"}, {"C2", "a0", "10100000"}};
    Grid.editColumn = 1;
    Grid.hiddenColumns = {2};
    on("Grid", [this] {
      ++runs;
      std::string& cell = Grid.cells[Grid.row][Grid.col];
      for (char& ch : cell) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    });
  }
  Control Grid;
  int runs = 0;
};

TEST(WindowView, AGridTakesTypingInItsEditableColumnOnlyAndHidesWhatItShouldNot) {
  EditGridWindow window;
  Binder binder([&] { return std::vector<Window*>{&window}; });
  window.Visible = true;
  binder.refreshAll();
  auto* grid = binder.view(window).findChild<QTableWidget*>("Grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(grid->isColumnHidden(1));
  EXPECT_TRUE(grid->isColumnHidden(2));

  // A committed edit lands in the model's cell with the cell chosen, then the rule runs
  // and the grid shows its result.
  const int before = window.runs;
  grid->item(1, 1)->setText("3c");
  EXPECT_EQ(window.Grid.cells[2][1], "3C");
  EXPECT_EQ(window.Grid.row, 2);
  EXPECT_EQ(window.Grid.col, 1);
  EXPECT_EQ(window.runs, before + 1);
  EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("3C"));
  EXPECT_EQ(window.Grid.cells[1][1], "0f") << "the other row is untouched";

  // Typing while work is under way is put back.
  binder.run(window, [&] { grid->item(0, 1)->setText("77"); });
  EXPECT_EQ(window.Grid.cells[1][1], "0f");
  EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("0f"));

  // Leaving edit mode: nothing is editable, every column shows again.
  window.Grid.editColumn = -1;
  window.Grid.hiddenColumns.clear();
  binder.refreshAll();
  EXPECT_FALSE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(grid->isColumnHidden(2));
}

TEST(WindowView, AChosenCellGivesTheModelItsRowAndColumn) {
  ViewBench b;
  auto* grid = b.get<QTableWidget>("Grid");
  grid->setCurrentCell(1, 1);
  EXPECT_EQ(b.window.Grid.row, 2);
  EXPECT_EQ(b.window.Grid.col, 1);
  EXPECT_EQ(b.status(), "row 2");
  // Along the same row only the column moves.
  b.window.Status.text = "idle";
  grid->setCurrentCell(1, 0);
  EXPECT_EQ(b.window.Grid.col, 0);
  EXPECT_EQ(b.window.Grid.row, 2);
  EXPECT_EQ(b.window.Status.text, "idle") << "no click rule for a move along the row";
  // The model's choice shows in the grid.
  b.window.Grid.row = 1;
  b.window.Grid.col = 1;
  b.binder.refreshAll();
  EXPECT_EQ(grid->currentRow(), 0);
  EXPECT_EQ(grid->currentColumn(), 1);
  EXPECT_FALSE(grid->item(0, 1)->flags() & Qt::ItemIsEditable) << "a read-only grid";
}

// The operation windows: the model refuses the close box while it shows the window.
class ProgressWindow : public Window {
 public:
  ProgressWindow() : Window("UpdateWindow") {
    add("messageLabel", messageLabel, ControlKind::Label, "Writing");
    add("Label1", Label1, ControlKind::Label, "Do not unplug");
    add("MainProgress", MainProgress, ControlKind::SpinEdit);
    MainProgress.maxValue = 200;
    MainProgress.value = 80;
  }
  bool ClosableByPerson() const override { return false; }
  Control messageLabel, Label1, MainProgress;
};

TEST(WindowView, AnOperationWindowRefusesToCloseWhileBusyAndShowsItsProgress) {
  ProgressWindow window;
  Binder binder([&] { return std::vector<Window*>{&window}; });
  window.Visible = true;
  binder.refreshAll();
  WindowView& v = binder.view(window);
  auto* bar = v.findChild<QProgressBar*>("MainProgress");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value() * 100 / bar->maximum(), 40);
  EXPECT_FALSE(v.close());
  EXPECT_TRUE(v.isVisible());
  window.Visible = false;  // the work ends
  binder.refreshAll();
  EXPECT_FALSE(v.isVisible());
}

}  // namespace
}  // namespace slotex::ui::qt
