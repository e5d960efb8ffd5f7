#pragma once
// The loader's windows on the desktop: the views of every window the loader has, the
// modal dialogs, the application-wide keys and the application error box, wired around the
// one start-up sequence the command-line driver and the tests use as well.

#include <QObject>
#include <memory>

#include "ui/loader.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window_view.h"

namespace slotex::ui::qt {

// The key a Qt key event stands for in the window model's terms; nullopt for a lone
// modifier.
std::optional<KeyPress> keyPressOf(int key, Qt::KeyboardModifiers modifiers);

class Desktop : public QObject {
 public:
  // `context` is the loader's; its modal runner is set to the desktop's. `qtDialogs`, when
  // the loader talks through them, get the desktop's event pump and parent window.
  Desktop(Loader& loader, MainFormContext& context, QtDialogs* qtDialogs);
  ~Desktop() override;

  // Shows the splash, runs the start-up Read and shows the main window. False when the
  // start-up Read ended the loader.
  bool start();

  Binder& binder() { return binder_; }
  WindowView* mainView();
  // Events run and views refresh (the pump of processMessages and of the clock).
  void pump();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Loader& loader_;
  Dialogs& dialogs_;
  QtDialogs* qtDialogs_;
  Binder binder_;
};

}  // namespace slotex::ui::qt
