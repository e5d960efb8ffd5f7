#pragma once
// The desktop view of any window model: one widget per registered control, named after the
// control, placed by the window's layout. User input goes into the control's state and then
// to the handler the window names for it; after every handler every view is refreshed from
// its model. No rule lives here.

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/qt/window_layout.h"

class QLabel;
class QButtonGroup;
class QMenu;

namespace slotex::ui::qt {

class Binder;

class WindowView : public QWidget {
 public:
  WindowView(Window& model, WindowLayout layout, Binder& binder);
  ~WindowView() override;

  Window& model() const { return model_; }
  const WindowLayout& layout() const { return layout_; }
  // The widget bound to a control, or nullptr.
  QWidget* widget(const std::string& control) const;
  // Puts every widget in the state its control holds.
  void refresh();
  // The line at the bottom (layouts with a status bar).
  void setStatusText(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Bound;
  void build();
  QWidget* create(const std::string& name, Control& control, bool asFrame);
  QLayout* rowLayout(const LayoutRow& row);
  void place(const std::string& name, QLayout* into);
  void refreshOne(Bound& b);
  void act(const std::string& control);
  // Puts the person's change into the control and runs its handler, if it takes input now.
  void offer(const std::string& control, const std::function<void()>& change);
  QString withMnemonic(const Bound& b, const std::string& text) const;
  void assignMnemonics();

  Window& model_;
  WindowLayout layout_;
  Binder& binder_;
  std::vector<std::unique_ptr<Bound>> bound_;
  std::map<std::string, Bound*> byName_;
  QLabel* status_ = nullptr;
  bool refreshing_ = false;
};

// Keeps the views of a set of windows: binds new windows as they appear, runs handlers as
// the message loop does, refreshes everything after each, and refuses input and closing
// while a handler is running (the protocol runs on this thread and lets events through).
class Binder {
 public:
  using ErrorSink = std::function<void(const std::exception&)>;

  // `windows` lists the windows that exist now; views are made for new ones on refresh.
  explicit Binder(std::function<std::vector<Window*>()> windows);
  ~Binder();
  Binder(const Binder&) = delete;
  Binder& operator=(const Binder&) = delete;

  // The view of a window, made when first asked for.
  WindowView& view(Window& window);
  WindowView* find(const Window& window) const;

  // Runs the handler `control` names in `window` (the control already holds the user's
  // change), then refreshes every view. False when refused (work under way).
  bool act(Window& window, const std::string& control);
  // Runs any piece of work as a handler: errors go to the error sink, views refresh after.
  void run(Window& window, const std::function<void()>& work);
  // Shows a window modally until its model hides it or the person closes it.
  void showModal(Window& window);
  // Models -> widgets, for every window; shows and hides top-level views as the models do.
  void refreshAll();

  bool busy() const { return depth_ > 0; }
  // Where an error that escaped a window's own handling ends (the application error box).
  void setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }
  // What the close box of a window runs instead of hiding it.
  void setCloseHandler(Window& window, std::function<void()> handler);
  // The window tool windows float above (the main window).
  void setOwner(QWidget* owner) { owner_ = owner; }
  // Called after every refresh (the desktop program ends when the main window closed).
  void setAfterRefresh(std::function<void()> hook) { afterRefresh_ = std::move(hook); }

  // WindowView's close box.
  bool closeRequested(WindowView& view);
  // May `window` take user input now?
  bool acceptsInput(const Window& window) const;

 private:
  std::function<std::vector<Window*>()> windows_;
  std::map<const Window*, std::unique_ptr<WindowView>> views_;
  std::map<const Window*, std::function<void()>> closeHandlers_;
  std::vector<const Window*> modal_;
  ErrorSink errorSink_;
  std::function<void()> afterRefresh_;
  QWidget* owner_ = nullptr;
  int depth_ = 0;
  bool refreshing_ = false;
};

}  // namespace slotex::ui::qt
