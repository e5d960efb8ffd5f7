#pragma once
// The state of a window's controls, without a toolkit. A window model holds one Control per
// control of the window under the control's own name; the Qt view binds a widget to each by
// that name, and the command-line driver and the tests read and change them by name through
// the window's registry. A control holds state only: every rule lives in the window's
// handlers.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace slotex::ui {

enum class ControlKind {
  Button,
  Label,
  CheckBox,
  ComboBox,    // drop-down list: items, itemIndex, text
  RadioGroup,  // items, itemIndex
  Edit,        // text
  SpinEdit,    // value within [minValue, maxValue]
  Grid,        // cells, row
  GroupBox,
  Panel,
};

// The colour a control's text takes; the view maps the role to the desktop's colours.
enum class ColourRole { WindowText, InactiveCaption, Red };

struct Control {
  ControlKind kind = ControlKind::Label;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  // The caption of a button, label, check box or group; the text of an edit or a list.
  std::string text;
  std::string hint;
  std::vector<std::string> items;
  int itemIndex = -1;  // -1: nothing selected
  int left = 0;        // left position, where a rule moves the control
  ColourRole colour = ColourRole::WindowText;
  int value = 0;  // spin edits
  int minValue = 0, maxValue = 0;
  // Grids: rows of cells (row 0 the fixed header row), the selected cell, the one column
  // a user may type into (-1: none) and the columns not shown.
  std::vector<std::vector<std::string>> cells;
  int row = 0;
  int col = 0;
  int editColumn = -1;
  std::vector<int> hiddenColumns;

  // The selected item's text, or empty.
  std::string selectedItem() const {
    return itemIndex >= 0 && itemIndex < static_cast<int>(items.size()) ? items[itemIndex]
                                                                        : std::string();
  }
  int rowCount() const { return static_cast<int>(cells.size()); }
};

// The uniform registry of a window's controls: name -> control, in the order they were
// registered. The controls themselves are members of the window; the registry points at
// them, so a window is neither copied nor moved.
class ControlRegistry {
 public:
  void add(std::string name, Control& control) {
    order_.push_back(name);
    byName_.emplace(std::move(name), &control);
  }
  Control* find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
  }
  // Names in registration order.
  const std::vector<std::string>& names() const { return order_; }

 private:
  std::vector<std::string> order_;
  std::map<std::string, Control*> byName_;
};

// What every window model has: a name, a caption, whether it is shown, and its registry.
class Window {
 public:
  explicit Window(std::string name) : name_(std::move(name)) {}
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& name() const { return name_; }
  const ControlRegistry& controls() const { return registry_; }
  Control* control(std::string_view name) const { return registry_.find(name); }

  // What a user action on a control runs, by the control's name. Whoever forwards the
  // action (the Qt view, the command-line driver) first puts the user's change into the
  // control (checked, itemIndex, text, value, row) and then runs the handler. An entry
  // without a function takes the change and has no rule of its own; a control without an
  // entry takes no user action.
  using Handler = std::function<void()>;
  const std::map<std::string, Handler, std::less<>>& handlers() const { return handlers_; }
  // nullptr when the control takes no user action.
  const Handler* handler(std::string_view control) const {
    auto it = handlers_.find(control);
    return it == handlers_.end() ? nullptr : &it->second;
  }
  // Runs a handler as the message loop does; a window may catch what it leaves behind.
  virtual void RunHandler(const Handler& handler) { handler(); }
  // False for a window the person cannot close while it is shown: it closes when its work
  // is done.
  virtual bool ClosableByPerson() const { return true; }

  std::string Caption;
  bool Visible = false;

 protected:
  // Names what a user action on `control` runs (see handlers()).
  void on(std::string control, Handler handler = {}) {
    handlers_[std::move(control)] = std::move(handler);
  }

  // Registers `control` under `name` with its kind and initial text.
  Control& add(std::string name, Control& control, ControlKind kind, std::string text = {}) {
    control.kind = kind;
    control.text = std::move(text);
    registry_.add(std::move(name), control);
    return control;
  }

 private:
  std::string name_;
  ControlRegistry registry_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace slotex::ui
