/*
 * Builds one Qt widget per control of a Window model, placed by its WindowLayout in header rows,
 * columns of boxes, footer rows, hidden pop-up menu entries and then rows for any control left
 * over. Each widget's signal writes the person's change into its Control through offer, and act
 * then asks the Binder to run the handler the window names for that control. After every handler,
 * Binder::refreshAll pushes every model back into every view through refresh and refreshOne. The
 * refreshing_ flags and signal blockers keep those programmatic updates from being taken as new
 * input. Binder keeps the views keyed by Window pointer, a stack of modal windows and a handler
 * depth that together decide who may take input, and it shows, places and hides top-level views as
 * each model's Visible flag says.
 */
#include "ui/qt/window_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cctype>

#include "ui/qt/qt_dialogs.h"

namespace slotex::ui::qt {

// Per-control binding record; the shown* fields hold what was last written into the widget, so a
// refresh rebuilds lists, radios and grid cells only when the model's data differs from them.
struct WindowView::Bound {
  std::string name;
  Control* control = nullptr;
  QWidget* widget = nullptr;
  bool frame = false;
  bool progress = false;
  QButtonGroup* radios = nullptr;
  QVBoxLayout* radioLayout = nullptr;
  std::vector<std::string> shownItems;
  std::vector<std::vector<std::string>> shownCells;
  // -1 with empty shownCells matches a model grid that has no cells and no edit column, so such a
  // grid is never rebuilt.
  int shownEditColumn = -1;
  // Zero means no mnemonic; set once by assignMnemonics and used by withMnemonic on every refresh.
  char mnemonic = 0;
  // Set when a mouse press changed the grid's row, so the cellClicked from the same press does not
  // run the rule a second time.
  bool rowJustChanged = false;
  bool menuEntry = false;  // reached through a pop-up menu, never shown as a widget
};

namespace {

// Used for captions, hints and label texts; item lists and grid cells are converted directly with
// fromStdString instead.
QString text(const std::string& s) {
  return displayText(s);
}

// Widgets that use the width they are given; rows of anything else pack to the left.
bool widens(const Control& c, bool progress) {
  return progress || c.kind == ControlKind::ComboBox || c.kind == ControlKind::Edit ||
         c.kind == ControlKind::Grid || c.kind == ControlKind::RadioGroup ||
         c.kind == ControlKind::Panel;
}

}  // namespace

// Window flags are chosen by priority: frameless first, then tool window, then a model the person
// may not close, which gets a stay-on-top dialog with a title bar but no close button.
WindowView::WindowView(Window& model, WindowLayout layout, Binder& binder)
    : model_(model), layout_(std::move(layout)), binder_(binder) {
  setObjectName(QString::fromStdString(model.name()));
  if (layout_.frameless)
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  else if (layout_.toolWindow)
    setWindowFlags(Qt::Tool);
  else if (!model_.ClosableByPerson())
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
  // Order matters: build fills bound_, assignMnemonics reads the bound controls' texts, and
  // refresh runs last so every caption already carries its mnemonic.
  build();
  assignMnemonics();
  // A zero or negative width or height in the layout leaves Qt's own minimum in place.
  if (layout_.minimumSize.width() > 0) setMinimumWidth(layout_.minimumSize.width());
  if (layout_.minimumSize.height() > 0) setMinimumHeight(layout_.minimumSize.height());
  if (!layout_.initialSize.isEmpty()) resize(layout_.initialSize);
  refresh();
}

WindowView::~WindowView() = default;

// Lookup by control name; a name with no widget, including an empty one, gives nullptr.
QWidget* WindowView::widget(const std::string& control) const {
  auto it = byName_.find(control);
  return it == byName_.end() ? nullptr : it->second->widget;
}

void WindowView::build() {
  auto* root = new QVBoxLayout(this);
  for (const LayoutRow& row : layout_.header) root->addLayout(rowLayout(row));

  auto* columns = new QHBoxLayout;
  for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
    auto* column = new QVBoxLayout;
    bool grows = false;
    for (const LayoutBox& box : layout_.columns[i]) {
      // A box may name a frame control: its widget becomes the container and the rows go into a
      // layout inside it. A name that is not a control leaves the rows directly in the column.
      Control* frame = box.frame.empty() ? nullptr : model_.control(box.frame);
      QVBoxLayout* into = column;
      if (frame) {
        QWidget* w = create(box.frame, *frame, true);
        into = new QVBoxLayout(w);
        column->addWidget(w);
      }
      for (const LayoutRow& row : box.rows) {
        into->addLayout(rowLayout(row));
        // The row holding the layout's growing control gets stretch 1, so it takes the spare
        // height of its box.
        if (std::find(row.controls.begin(), row.controls.end(), layout_.growing) !=
            row.controls.end()) {
          grows = true;
          into->setStretchFactor(into->itemAt(into->count() - 1)->layout(), 1);
        }
      }
      // byName_ already holds the frame, since create registered it a few lines above.
      if (frame && grows) column->setStretchFactor(byName_[box.frame]->widget, 1);
    }
    // A column with nothing growing gets a trailing stretch, so its boxes pack to the top.
    if (!grows) column->addStretch(1);
    // Missing stretch entries default to 1; with columnStretch {2} and two columns the widths
    // share out 2 to 1.
    const int stretch = i < layout_.columnStretch.size() ? layout_.columnStretch[i] : 1;
    columns->addLayout(column, stretch);
  }
  root->addLayout(columns, 1);
  for (const LayoutRow& row : layout_.footer) root->addLayout(rowLayout(row));

  // Pop-up menu entries that are controls keep their widget, hidden and not placed.
  for (const auto& [owner, items] : layout_.menus)
    for (const MenuItem& item : items)
      if (Control* entry = model_.control(item.handler); entry && !byName_.count(item.handler)) {
        // Only entries that are controls and not already placed get a widget; menuEntry keeps
        // refreshOne from ever showing it.
        QWidget* w = create(item.handler, *entry, false);
        byName_[item.handler]->menuEntry = true;
        w->hide();
      }

  // Whatever the layout left out still has its widget.
  std::vector<std::string> rest;
  // Each control still without a widget gets a caption-less row of its own, in the order names()
  // gives, below the footer.
  for (const std::string& name : model_.controls().names())
    if (!byName_.count(name)) rest.push_back(name);
  for (const std::string& name : rest) root->addLayout(rowLayout({"", {name}}));

  // The status label exists only when the layout asks for it; setStatusText does nothing
  // otherwise.
  if (layout_.statusBar) {
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setFrameShadow(QFrame::Sunken);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(status_);
  }
}

// An empty control name in the row is a spacer. A row with no widening widget and no spacer gets a
// trailing stretch, so its widgets pack to the left.
QLayout* WindowView::rowLayout(const LayoutRow& row) {
  auto* line = new QHBoxLayout;
  if (!row.caption.empty()) {
    auto* caption = new QLabel(QString::fromStdString(row.caption), this);
    // The fixed 90-pixel caption width keeps captioned rows of different rows aligned.
    caption->setFixedWidth(90);
    line->addWidget(caption);
  }
  bool anyWide = false, pushed = false;
  for (const std::string& name : row.controls) {
    if (name.empty()) {
      line->addStretch(1);
      pushed = true;
      continue;
    }
    place(name, line);
    // Widening is judged from byName_, so any name bound by now counts, including one that place
    // skipped because it was bound before.
    if (auto it = byName_.find(name); it != byName_.end())
      anyWide = anyWide || widens(*it->second->control, it->second->progress) ||
                layout_.centred.count(name) > 0;
  }
  if (!anyWide && !pushed) line->addStretch(1);
  return line;
}

// Unknown names and names already bound are skipped without error, so each control gets at most
// one widget.
void WindowView::place(const std::string& name, QLayout* into) {
  Control* control = model_.control(name);
  if (!control || byName_.count(name)) return;
  into->addWidget(create(name, *control, false));
}

// The lambdas below keep a reference to the model's Control, so the control has to stay at the
// same address for as long as the widget lives.
QWidget* WindowView::create(const std::string& name, Control& c, bool asFrame) {
  auto b = std::make_unique<Bound>();
  b->name = name;
  b->control = &c;
  b->frame = asFrame;
  b->progress = layout_.progressBars.count(name) > 0;
  QWidget* w = nullptr;
  using K = ControlKind;
  switch (c.kind) {
    case K::Button: {
      auto* button = new QPushButton(this);
      // A button changes no state of its own: the click goes straight to act.
      connect(button, &QPushButton::clicked, this, [this, name] { act(name); });
      if (name == layout_.defaultButton) button->setDefault(true);
      w = button;
      break;
    }
    case K::CheckBox: {
      auto* box = new QCheckBox(this);
      // clicked fires only on the person's click, not on setChecked, so refresh cannot feed back
      // through it.
      connect(box, &QCheckBox::clicked, this, [this, name, &c](bool checked) {
        offer(name, [&c, checked] { c.checked = checked; });
      });
      w = box;
      break;
    }
    case K::ComboBox: {
      // A combo box listed in layout_.lists is shown as an open list; double click or Enter there
      // presses the default button.
      if (layout_.lists.count(name)) {
        auto* open = new QListWidget(this);
        connect(open, &QListWidget::currentRowChanged, this, [this, name, &c](int index) {
          // currentRowChanged also fires on programmatic changes and when the list is cleared
          // (index -1), so those, and a row equal to the model's, are ignored.
          if (refreshing_ || index < 0 || index == c.itemIndex) return;
          offer(name, [&c, index] {
            c.itemIndex = index;
            c.text = c.selectedItem();
          });
        });
        // A double click or Enter on an entry presses the window's default button, as in
        // any list dialog.
        connect(open, &QListWidget::itemActivated, this, [this] {
          const auto button = byName_.find(layout_.defaultButton);
          if (button == byName_.end()) return;
          if (auto* push = qobject_cast<QPushButton*>(button->second->widget)) push->click();
        });
        w = open;
        break;
      }
      auto* list = new QComboBox(this);
      list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      list->setMinimumContentsLength(18);
      // activated fires only on a choice by the person, so no refreshing_ check is needed here.
      connect(list, &QComboBox::activated, this, [this, name, &c](int index) {
        offer(name, [&c, index] {
          c.itemIndex = index;
          c.text = c.selectedItem();
        });
      });
      w = list;
      break;
    }
    case K::RadioGroup: {
      auto* group = new QGroupBox(this);
      // Inside a frame of its own the group needs no second border.
      if (layout_.untitled.count(name))
        group->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin: 0; padding: 0; }"));
      b->radioLayout = new QVBoxLayout(group);
      b->radios = new QButtonGroup(group);
      // The button id is the item index, since refreshOne adds each radio with id i.
      connect(b->radios, &QButtonGroup::idClicked, this,
              [this, name, &c](int index) { offer(name, [&c, index] { c.itemIndex = index; }); });
      w = group;
      break;
    }
    case K::Edit: {
      auto* edit = new QLineEdit(this);
      auto forward = [this, name, edit, &c] {
        std::string typed = edit->text().toStdString();
        // editingFinished also fires on plain focus loss; an unchanged text runs no handler.
        if (typed == c.text) return;
        offer(name, [&c, typed] { c.text = typed; });
      };
      if (layout_.liveEdits.count(name))
        connect(edit, &QLineEdit::textEdited, this, forward);
      else
        connect(edit, &QLineEdit::editingFinished, this, forward);
      w = edit;
      break;
    }
    case K::SpinEdit: {
      // A spin edit listed as a progress bar becomes a display only, with no signal connected.
      if (b->progress) {
        auto* bar = new QProgressBar(this);
        bar->setTextVisible(true);
        w = bar;
        break;
      }
      auto* spin = new QSpinBox(this);
      // Without keyboard tracking, valueChanged waits for Enter, focus loss or the arrows instead
      // of firing on every digit.
      spin->setKeyboardTracking(false);
      connect(spin, &QSpinBox::valueChanged, this, [this, name, &c](int value) {
        if (refreshing_ || value == c.value) return;
        offer(name, [&c, value] { c.value = value; });
      });
      w = spin;
      break;
    }
    case K::Grid: {
      auto* grid = new QTableWidget(this);
      grid->setSelectionBehavior(QAbstractItemView::SelectRows);
      grid->setSelectionMode(QAbstractItemView::SingleSelection);
      // Only the cells of the model's editable column carry the editable flag.
      grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
      grid->verticalHeader()->setVisible(false);
      grid->horizontalHeader()->setStretchLastSection(true);
      grid->setAlternatingRowColors(true);
      // The Bound lives on the heap and is only moved as a pointer into bound_, so raw stays valid
      // for the widget's life.
      Bound* raw = b.get();
      // A new row runs the click rule at once (mouse or keys); a click on the row already
      // chosen runs it again. A move along the row only moves the chosen cell.
      connect(grid, &QTableWidget::currentCellChanged, this,
              [this, name, raw, &c](int row, int col, int previous, int) {
                // Model rows count from 1 because model row 0 holds the headers; widget row r is
                // model row r + 1.
                if (refreshing_ || row < 0) return;
                if (row == previous) {
                  // Moving within the same row only records the column, and only when the grid has
                  // a handler and the window takes input.
                  if (model_.handler(name) && binder_.acceptsInput(model_)) c.col = col;
                  return;
                }
                // A keyboard row change leaves the flag false, so a later click on that row still
                // runs the rule.
                raw->rowJustChanged = QApplication::mouseButtons() != Qt::NoButton;
                offer(name, [&c, row, col] {
                  c.row = row + 1;
                  c.col = col;
                });
              });
      connect(grid, &QTableWidget::cellClicked, this, [this, name, raw, &c](int row, int col) {
        if (std::exchange(raw->rowJustChanged, false)) return;
        offer(name, [&c, row, col] {
          c.row = row + 1;
          c.col = col;
        });
      });
      // A finished cell edit: the text goes into the model's cell, then the grid's rule.
      connect(grid, &QTableWidget::itemChanged, this,
              [this, name, raw, &c](QTableWidgetItem* item) {
                if (refreshing_ || !item) return;
                const int row = item->row() + 1, col = item->column();
                // Only the editable column is taken, and only for model rows and cells that exist.
                if (col != c.editColumn || row >= c.rowCount() ||
                    col >= static_cast<int>(c.cells[row].size()))
                  return;
                std::string typed = item->text().toStdString();
                if (typed == c.cells[row][col]) return;
                // Whatever happens to the text, the grid shows the model's cell afterwards.
                raw->shownCells.clear();
                offer(name, [&c, row, col, typed] {
                  c.row = row;
                  c.col = col;
                  c.cells[row][col] = typed;
                });
              });
      if (auto menu = layout_.menus.find(name); menu != layout_.menus.end()) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid, items = menu->second](const QPoint& at) {
                  QMenu popup(grid);
                  for (const MenuItem& item : items) {
                    if (!model_.handler(item.handler)) continue;
                    const Control* entry = model_.control(item.handler);
                    if (entry && !entry->visible) continue;
                    QAction* a = popup.addAction(QString::fromStdString(item.text));
                    a->setObjectName(QString::fromStdString(item.handler));
                    a->setEnabled(!entry || entry->enabled);
                    connect(a, &QAction::triggered, this, [this, h = item.handler] { act(h); });
                  }
                  // exec runs a nested event loop until the menu closes; an empty menu is not
                  // shown at all.
                  if (!popup.isEmpty()) popup.exec(grid->viewport()->mapToGlobal(at));
                });
      }
      w = grid;
      break;
    }
    case K::GroupBox:
      w = new QGroupBox(this);
      break;
    case K::Panel:
      // A panel used as a frame is a group box; one with no text becomes a horizontal rule;
      // otherwise a framed, centred label.
      if (asFrame) {
        w = new QGroupBox(this);
      } else if (c.text.empty()) {
        // A panel with nothing of its own to say separates what follows.
        auto* rule = new QFrame(this);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        w = rule;
      } else {
        auto* panel = new QLabel(this);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAlignment(Qt::AlignCenter);
        panel->setMinimumHeight(40);
        w = panel;
      }
      break;
    case K::Label: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      w = label;
      break;
    }
  }
  // Widgets carry their control's name as object name, so they can be found by it.
  w->setObjectName(QString::fromStdString(name));
  if (layout_.emphasis.count(name)) {
    QFont f = w->font();
    f.setBold(true);
    // Emphasis is bold at 1.2 times the size: 10 pt becomes 12 pt.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    w->setFont(f);
  }
  // Applied after emphasis and replacing the whole font, so monospace wins over bold.
  if (layout_.monospace.count(name))
    w->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  if (auto* label = qobject_cast<QLabel*>(w); label && layout_.centred.count(name))
    label->setAlignment(Qt::AlignCenter);
  b->widget = w;
  // Registering in byName_ is what place and build test to know a control is already bound.
  byName_[name] = b.get();
  bound_.push_back(std::move(b));
  return w;
}

// Runs in creation order over buttons and check boxes not in menus: each takes the first letter or
// digit of its text that no earlier one took, compared in lower case. "Open" then "Options" get
// 'o' and 'p'; a text with every character taken gets none. Later changes of the text keep the
// chosen mnemonic.
void WindowView::assignMnemonics() {
  std::string used;
  for (auto& b : bound_) {
    const auto kind = b->control->kind;
    if ((kind != ControlKind::Button && kind != ControlKind::CheckBox) || b->menuEntry) continue;
    for (char ch : b->control->text) {
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (!std::isalnum(static_cast<unsigned char>(ch)) || used.find(lower) != std::string::npos)
        continue;
      b->mnemonic = lower;
      used += lower;
      break;
    }
  }
}

// Puts '&' before the first character matching the mnemonic in any case and doubles every literal
// '&' so Qt shows it: mnemonic 's' turns "Save & Exit" into "&Save && Exit". A caption without
// that character gets no marker.
QString WindowView::withMnemonic(const Bound& b, const std::string& caption) const {
  QString out;
  bool marked = false;
  for (QChar ch : QString::fromStdString(caption)) {
    if (!marked && b.mnemonic && ch.toLower() == QLatin1Char(b.mnemonic)) {
      out += QLatin1Char('&');
      marked = true;
    }
    out += ch;
    if (ch == QLatin1Char('&')) out += QLatin1Char('&');
  }
  return out;
}

void WindowView::refresh() {
  // While set, every widget lambda, act and offer ignore the signals that these programmatic
  // updates raise.
  refreshing_ = true;
  setWindowTitle(QString::fromStdString(model_.Caption));
  for (auto& b : bound_) refreshOne(*b);
  refreshing_ = false;
}

void WindowView::refreshOne(Bound& b) {
  const Control& c = *b.control;
  QWidget* w = b.widget;
  // Blocks only the widget's own signals; the radio button group is blocked separately below.
  const QSignalBlocker block(w);
  const bool shown = c.visible && !b.menuEntry;
  // Menu entries stay hidden whatever the model says; setVisible is called only on a real change.
  if (w->isHidden() == shown) w->setVisible(shown);
  w->setEnabled(c.enabled);
  // An empty hint clears the tooltip.
  w->setToolTip(c.hint.empty() ? QString() : text(c.hint));
  using K = ControlKind;
  switch (c.kind) {
    case K::Button:
      static_cast<QPushButton*>(w)->setText(withMnemonic(b, c.text));
      break;
    case K::CheckBox: {
      auto* box = static_cast<QCheckBox*>(w);
      box->setText(withMnemonic(b, c.text));
      box->setChecked(c.checked);
      break;
    }
    case K::ComboBox: {
      if (auto* open = qobject_cast<QListWidget*>(w)) {
        if (b.shownItems != c.items) {
          open->clear();
          for (const auto& item : c.items) open->addItem(QString::fromStdString(item));
          b.shownItems = c.items;
        }
        // An index past the end becomes -1, which leaves no row chosen.
        if (open->currentRow() != c.itemIndex)
          open->setCurrentRow(c.itemIndex < open->count() ? c.itemIndex : -1);
        break;
      }
      auto* list = static_cast<QComboBox*>(w);
      if (b.shownItems != c.items) {
        list->clear();
        for (const auto& item : c.items) list->addItem(QString::fromStdString(item));
        b.shownItems = c.items;
      }
      list->setCurrentIndex(c.itemIndex < list->count() ? c.itemIndex : -1);
      break;
    }
    case K::RadioGroup: {
      auto* group = static_cast<QGroupBox*>(w);
      group->setTitle(layout_.untitled.count(b.name) ? QString() : text(c.text));
      if (b.shownItems != c.items) {
        // When the items change, every radio is deleted and rebuilt, the index becoming the button
        // id.
        for (QAbstractButton* old : b.radios->buttons()) {
          b.radios->removeButton(old);
          delete old;
        }
        for (std::size_t i = 0; i < c.items.size(); ++i) {
          auto* radio = new QRadioButton(QString::fromStdString(c.items[i]), group);
          radio->setObjectName(QString::fromStdString(b.name + "." + std::to_string(i)));
          b.radios->addButton(radio, static_cast<int>(i));
          b.radioLayout->addWidget(radio);
        }
        b.shownItems = c.items;
      }
      const QSignalBlocker blockGroup(b.radios);
      // With no button for the model's index, the checked one has to be cleared, and an exclusive
      // group refuses to uncheck its last checked button, so exclusivity is dropped for that one
      // step.
      if (QAbstractButton* chosen = b.radios->button(c.itemIndex)) {
        chosen->setChecked(true);
      } else if (QAbstractButton* checked = b.radios->checkedButton()) {
        b.radios->setExclusive(false);
        checked->setChecked(false);
        b.radios->setExclusive(true);
      }
      break;
    }
    case K::Edit: {
      auto* edit = static_cast<QLineEdit*>(w);
      if (edit->text().toStdString() == c.text) break;
      if (layout_.liveEdits.count(b.name)) {
        // Every keystroke went to the model: show what it made of it, the cursor kept.
        const int cursor = edit->cursorPosition();
        edit->setText(QString::fromStdString(c.text));
        // The old cursor is kept but clamped: cursor 5 with a model text of "abc" lands at 3.
        edit->setCursorPosition(std::min(cursor, static_cast<int>(edit->text().size())));
      } else if (!(edit->hasFocus() && edit->isModified())) {
        // What the person is typing stays until they finish it.
        edit->setText(QString::fromStdString(c.text));
      }
      break;
    }
    case K::SpinEdit:
      if (b.progress) {
        auto* bar = static_cast<QProgressBar*>(w);
        // A maximum of zero or less counts as 1, so the bar always has a range; maxValue 0 with
        // value 3 shows 1 of 1.
        bar->setRange(0, std::max(c.maxValue, 1));
        bar->setValue(std::clamp(c.value, 0, std::max(c.maxValue, 1)));
      } else {
        auto* spin = static_cast<QSpinBox*>(w);
        // A maximum below the minimum is raised to the minimum, so the range is never inverted.
        spin->setRange(c.minValue, std::max(c.minValue, c.maxValue));
        spin->setValue(c.value);
      }
      break;
    case K::Grid: {
      auto* grid = static_cast<QTableWidget*>(w);
      // The column count comes from the header row, cells[0].
      const int columns = c.cells.empty() ? 0 : static_cast<int>(c.cells[0].size());
      if (b.shownCells != c.cells || b.shownEditColumn != c.editColumn) {
        // Cells are rewritten in place: a refresh may come while the grid reports an edit.
        grid->setColumnCount(columns);
        // One row fewer than the model, since model row 0 is the header; an empty model gives zero
        // rows.
        grid->setRowCount(std::max(0, c.rowCount() - 1));
        if (!c.cells.empty()) {
          QStringList headers;
          for (const auto& h : c.cells[0]) headers << QString::fromStdString(h).trimmed();
          grid->setHorizontalHeaderLabels(headers);
        }
        for (int r = 1; r < c.rowCount(); ++r)
          for (int col = 0; col < columns; ++col) {
            // A model row shorter than the header has the extra widget cells removed.
            if (col >= static_cast<int>(c.cells[r].size())) {
              delete grid->takeItem(r - 1, col);
              continue;
            }
            QTableWidgetItem* item = grid->item(r - 1, col);
            if (!item) {
              item = new QTableWidgetItem;
              grid->setItem(r - 1, col, item);
            }
            const QString cell = QString::fromStdString(c.cells[r][col]);
            if (item->text() != cell) item->setText(cell);
            // The editable flag is set on the edit column's cells and cleared on every other, and
            // written only when it changes.
            const Qt::ItemFlags flags = col == c.editColumn ? item->flags() | Qt::ItemIsEditable
                                                            : item->flags() & ~Qt::ItemIsEditable;
            if (item->flags() != flags) item->setFlags(flags);
          }
        // Editing goes cell by cell; choosing goes by rows.
        grid->setSelectionBehavior(c.editColumn >= 0 ? QAbstractItemView::SelectItems
                                                     : QAbstractItemView::SelectRows);
        grid->resizeColumnsToContents();
        b.shownCells = c.cells;
        b.shownEditColumn = c.editColumn;
      }
      // Hidden columns are applied on every refresh, not only when the cells change.
      for (int col = 0; col < columns; ++col) {
        const bool hidden =
            std::find(c.hiddenColumns.begin(), c.hiddenColumns.end(), col) != c.hiddenColumns.end();
        if (grid->isColumnHidden(col) != hidden) grid->setColumnHidden(col, hidden);
      }
      if (c.row >= 1 && c.row < c.rowCount()) {
        // A column out of range or hidden falls back to 0: c.row 3, c.col 5 with 4 columns makes
        // widget cell (2, 0) current.
        const int col = c.col >= 0 && c.col < columns && !grid->isColumnHidden(c.col) ? c.col : 0;
        if (grid->currentRow() != c.row - 1 || grid->currentColumn() != col)
          grid->setCurrentCell(c.row - 1, col);
      } else {
        // Only the selection is cleared; the current cell is left where it was.
        grid->clearSelection();
      }
      break;
    }
    case K::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(text(c.text));
      break;
    case K::Panel:
      if (auto* frame = qobject_cast<QGroupBox*>(w))
        frame->setTitle(text(c.text));
      else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text(c.text));
      break;
    case K::Label: {
      auto* label = static_cast<QLabel*>(w);
      label->setText(text(c.text));
      // Starting from the view's palette each time lets a label go back to the normal colour when
      // its role changes.
      QPalette p = palette();
      if (c.colour == ColourRole::Red)
        p.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
      else if (c.colour == ColourRole::InactiveCaption)
        p.setColor(QPalette::WindowText, p.color(QPalette::Disabled, QPalette::WindowText));
      label->setPalette(p);
      break;
    }
  }
}

void WindowView::setStatusText(const QString& line) {
  if (status_) status_->setText(line);
}

void WindowView::act(const std::string& control) {
  // A refused act refreshes all the same, so the widget goes back to what the model holds.
  if (refreshing_) return;
  if (!binder_.act(model_, control)) refresh();
}

void WindowView::offer(const std::string& control, const std::function<void()>& change) {
  if (refreshing_) return;
  // A control that takes no input now keeps the model's state: the widget is put back.
  if (!model_.handler(control) || !binder_.acceptsInput(model_)) {
    refresh();
    return;
  }
  change();
  act(control);
}

void WindowView::closeEvent(QCloseEvent* event) {
  // The Binder decides; an ignored event leaves the window open.
  if (binder_.closeRequested(*this))
    event->accept();
  else
    event->ignore();
}

// --- Binder ---

Binder::Binder(std::function<std::vector<Window*>()> windows) : windows_(std::move(windows)) {}

Binder::~Binder() = default;

// The view is made on first request and then kept in views_ by window address.
WindowView& Binder::view(Window& window) {
  auto& slot = views_[&window];
  if (!slot) slot = std::make_unique<WindowView>(window, layoutFor(window), *this);
  return *slot;
}

WindowView* Binder::find(const Window& window) const {
  auto it = views_.find(&window);
  return it == views_.end() ? nullptr : it->second.get();
}

// While a modal window is open only the top one takes input, even during a handler; otherwise any
// window does, as long as no handler is running.
bool Binder::acceptsInput(const Window& window) const {
  if (!modal_.empty()) return modal_.back() == &window;
  return !busy();
}

// Returns false only when input is refused. A control without a handler, or whose handler is
// empty, just refreshes everything.
bool Binder::act(Window& window, const std::string& control) {
  if (!acceptsInput(window)) return false;
  const Window::Handler* handler = window.handler(control);
  if (!handler) {
    // The control takes no action in this version: put it back as the model has it.
    refreshAll();
    return true;
  }
  // The handler is copied before running, so the work does not depend on the window's handler
  // entry staying in place while it runs.
  const Window::Handler work = *handler;
  if (work)
    run(window, work);
  else
    refreshAll();
  return true;
}

void Binder::run(Window& window, const std::function<void()>& work) {
  // depth_ is what busy() reads; nested handlers raise it further.
  ++depth_;
  try {
    window.RunHandler(work);
  } catch (const std::exception& e) {
    // Only std::exception is caught; with no sink set, the error is dropped.
    if (errorSink_) errorSink_(e);
  }
  --depth_;
  refreshAll();
}

// The window goes on the modal stack, so only it takes input, then a nested event loop runs until
// the model hides it or the view is no longer visible.
void Binder::showModal(Window& window) {
  WindowView& v = view(window);
  v.setWindowModality(Qt::ApplicationModal);
  window.Visible = true;
  modal_.push_back(&window);
  refreshAll();
  QEventLoop loop;
  // The loop ends when the model hides the window (its OK) or the person closes it.
  auto connection = QObject::connect(&v, &QObject::destroyed, &loop, &QEventLoop::quit);
  while (window.Visible && v.isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  QObject::disconnect(connection);
  // The modal entry is popped before hiding, so the refresh below sees the window as no longer
  // modal.
  modal_.pop_back();
  window.Visible = false;
  refreshAll();
}

void Binder::refreshAll() {
  // A refresh asked for during a refresh is dropped, and afterRefresh_ does not run for it.
  if (refreshing_) return;
  refreshing_ = true;
  if (windows_) {
    const std::vector<Window*> current = windows_();
    // A window that is gone (an operation window lives as long as its operation) takes its
    // view with it; the view may be in the middle of delivering an event.
    for (auto it = views_.begin(); it != views_.end();) {
      const bool listed = std::find(current.begin(), current.end(), it->first) != current.end();
      const bool modal = std::find(modal_.begin(), modal_.end(), it->first) != modal_.end();
      if (listed || modal) {
        ++it;
        continue;
      }
      // The view is released and deleted later rather than destroyed here, since it may be
      // delivering the event that led to this refresh; its close handler goes with it.
      WindowView* gone = it->second.release();
      gone->hide();
      gone->deleteLater();
      closeHandlers_.erase(it->first);
      it = views_.erase(it);
    }
    // view() makes a view for each window listed for the first time.
    for (Window* w : current) view(*w);
  }
  for (auto& [window, v] : views_) {
    v->refresh();
    if (window->Visible && !v->isVisible()) {
      // Small windows take the size they need; tool windows open beside their owner's
      // corner, every other window centred.
      if (v->layout().initialSize.isEmpty()) v->adjustSize();
      if (v->layout().toolWindow && owner_ && owner_->isVisible()) {
        v->move(owner_->frameGeometry().topLeft() + v->layout().ownerOffset);
        // winId creates the native window, so windowHandle exists for setting the owner as
        // transient parent.
        v->winId();
        if (QWindow* handle = v->windowHandle()) handle->setTransientParent(owner_->windowHandle());
      } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = v->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        v->move(frame.topLeft());
      }
      v->show();
      v->raise();
      // The layout's focus control gets focus when the window opens; an unknown name does nothing.
      if (QWidget* focus = v->widget(v->layout().focus)) focus->setFocus(Qt::OtherFocusReason);
    } else if (!window->Visible && v->isVisible()) {
      v->hide();
    }
  }
  refreshing_ = false;
  // Called after the guard is cleared, so the hook itself may call refreshAll.
  if (afterRefresh_) afterRefresh_();
}

void Binder::setCloseHandler(Window& window, std::function<void()> handler) {
  closeHandlers_[&window] = std::move(handler);
}

bool Binder::closeRequested(WindowView& v) {
  Window& window = v.model();
  // Closing is refused while input is refused, and for a visible window the person may not close.
  if (!acceptsInput(window)) return false;
  if (!window.ClosableByPerson() && window.Visible) return false;
  if (auto it = closeHandlers_.find(&window); it != closeHandlers_.end()) {
    // A close handler runs as a handler, and the close is accepted only if it hid the window;
    // without one, the model is simply hidden.
    run(window, it->second);
    return !window.Visible;
  }
  window.Visible = false;
  refreshAll();
  return true;
}

}  // namespace slotex::ui::qt
