#pragma once
// Where a window's controls go on the screen: the only thing the desktop view knows about a
// particular window. A layout names controls; it never says what they do. Controls a layout
// does not place still get their widget, in a last box, so nothing a model offers is lost.

#include <QPoint>
#include <QSize>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"

namespace slotex::ui::qt {

// Controls side by side, with an optional caption in front ("Family"). "" in `controls`
// pushes the controls after it to the right.
struct LayoutRow {
  std::string caption;
  std::vector<std::string> controls;
};

// Rows one under the other, framed by a GroupBox or Panel control when `frame` names one.
struct LayoutBox {
  std::string frame;
  std::vector<LayoutRow> rows;
};

// A context menu entry: its text and the handler name it runs (shown only when the window
// has that handler).
struct MenuItem {
  std::string text;
  std::string handler;
};

struct WindowLayout {
  std::vector<LayoutRow> header;                // across the top
  std::vector<std::vector<LayoutBox>> columns;  // side by side below the header
  std::vector<int> columnStretch;               // spare width per column (default 1)
  std::vector<LayoutRow> footer;                // across the bottom
  std::set<std::string> progressBars;           // value of maxValue shown as a bar
  std::set<std::string> emphasis;               // bold, larger text
  std::set<std::string> untitled;               // a radio group drawn inside its frame
  std::set<std::string> monospace;
  std::set<std::string> centred;  // text centred in the width it is given
  // Drop-down lists drawn as open lists: the choice is made among entries all in view.
  std::set<std::string> lists;
  // Edits whose every keystroke goes to the model (a search as you type), not only the
  // finished text.
  std::set<std::string> liveEdits;
  std::string focus;          // the control that has the keyboard when the window opens
  std::string growing;        // the control that takes the spare height
  std::string defaultButton;  // Enter presses it
  // Pop-up menus by the control they belong to. A menu entry that is a control of its own
  // keeps its widget, hidden: it is reached through the menu only.
  std::map<std::string, std::vector<MenuItem>> menus;
  QSize minimumSize{0, 0};  // 0: no minimum in that direction
  QSize initialSize{0, 0};  // empty: the size the contents need
  bool frameless = false;   // a splash window
  bool statusBar = false;   // a line at the bottom for what the program tells about itself
  // A tool window that floats above the main window, opened at this offset from its
  // top-left corner; other windows open centred.
  bool toolWindow = false;
  QPoint ownerOffset{0, 0};
};

// The layout of a window by its name; any window without one gets the fallback.
WindowLayout layoutFor(const Window& window);
// Every control one under the other, in the order the window registered them.
WindowLayout fallbackLayout(const Window& window);

}  // namespace slotex::ui::qt
