/*
 * Wires the loader's window model to Qt. The constructor hands the binder's modal runner to the
 * loader's context, gives the Qt dialogs the desktop's pump, and routes handler exceptions to the
 * main form or, before one exists, to the static error box. It also quits the event loop once a
 * refresh finds the main form closed. start() paints the splash, runs the loader's start-up, then
 * attaches the close handler and makes the main view the owner and dialog parent. An
 * application-wide event filter passes only the main form's shortcut keys through the binder.
 */
#include "ui/qt/desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

namespace slotex::ui::qt {

std::optional<KeyPress> keyPressOf(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
      // A lone modifier yields nothing, so pressing Shift or Ctrl by itself never reaches the
      // shortcut check.
      return std::nullopt;
    default:
      break;
  }
  KeyPress press;
  press.shift = modifiers.testFlag(Qt::ShiftModifier);
  press.ctrl = modifiers.testFlag(Qt::ControlModifier);
  // The key text comes from the key code alone, since Qt reports modifiers separately; Shift and
  // Ctrl travel in the flags above, while Alt and Meta are not recorded.
  press.key = QKeySequence(key).toString().toStdString();
  return press;
}

Desktop::Desktop(Loader& loader, MainFormContext& context, QtDialogs* qtDialogs)
    : loader_(loader),
      dialogs_(context.dialogs),
      qtDialogs_(qtDialogs),
      binder_([&loader] { return loader.Windows(); }) {
  context.showModal = [this](Window& window) { binder_.showModal(window); };
  if (qtDialogs_) qtDialogs_->setPump([this] { pump(); });
  // Errors raised in handlers the binder runs go to the main form's handler once it exists; during
  // start-up they fall back to the static error box.
  binder_.setErrorSink([this](const std::exception& e) {
    if (loader_.MainForm)
      loader_.MainForm->ApplicationEvents2Exception(e);
    else
      TMainForm::ShowApplicationError(dialogs_, e);
  });
  binder_.setAfterRefresh([this] {
    // The Qt loop is left only from here, after a refresh, so the views reflect the model's final
    // state first.
    if (loader_.MainForm && loader_.MainForm->Closed) QCoreApplication::exit(0);
  });
  // Installed on the whole application so shortcuts are seen whichever widget has focus; the
  // destructor removes it.
  qApp->installEventFilter(this);
}

Desktop::~Desktop() {
  qApp->removeEventFilter(this);
}

void Desktop::pump() {
  // Views refresh before events run, so a click is handled against what the model currently shows.
  binder_.refreshAll();
  QCoreApplication::processEvents();
}

WindowView* Desktop::mainView() {
  return loader_.MainForm ? binder_.find(*loader_.MainForm) : nullptr;
}

bool Desktop::start() {
  // The splash paints before the Read holds the thread.
  loader_.Splash.Visible = true;
  pump();
  const bool shown = loader_.Start();
  if (loader_.MainForm) {
    TMainForm* form = loader_.MainForm.get();
    // Set only after Start, because the main form may not exist before the start-up Read has run.
    binder_.setCloseHandler(*form, [form] { form->Close(); });
  }
  binder_.refreshAll();
  if (WindowView* main = mainView()) {
    binder_.setOwner(main);
    // Without a main view the owner and dialog parent stay unset, so boxes open unparented.
    if (qtDialogs_) qtDialogs_->setParent(main);
  }
  return shown;
}

bool Desktop::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  TMainForm* form = loader_.MainForm.get();
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  const auto press = keyPressOf(keyEvent->key(), keyEvent->modifiers());
  if (!form || form->Closed || !form->Visible || !press || !binder_.acceptsInput(*form))
    return false;
  // Other keys go to the widgets without a round through the windows.
  if (!TMainForm::IsShortCut(*press)) return false;
  bool consumed = false;
  // The event is swallowed only when the main form reports that it handled the shortcut.
  binder_.run(*form, [&] { consumed = form->ApplicationEvents1ShortCut(*press); });
  return consumed;
}

}  // namespace slotex::ui::qt
