// The application-wide keys that reveal the hidden maintenance controls, and the error box
// for an error no operation handled.

#include "ui/main_form/main_form.h"

namespace slotex::ui {

namespace {

void show(std::initializer_list<Control*> controls) {
  for (Control* c : controls) c->visible = true;
}

}  // namespace

bool TMainForm::ApplicationEvents1ShortCut(const KeyPress& key) {
  if (!IsShortCut(key)) return false;
  if (key.shift && key.ctrl) {
    // Every key with both held is the loader's, whether or not it does anything.
    if (key.key == "F1") {
      show({&Button4});
    } else if (key.key == "F2") {
      show({&ComboBox1, &DataFlashDel, &HalfDelay, &SpeedLabel, &PageDelayLabel, &HalfDelayLabel});
    } else if (key.key == "F3") {
      show({&CopyButton, &LoadButton, &EraseButton});
    } else if (key.key == "F4") {
      show({&EraseButton});
    } else if (key.key == "F5") {
      show({&Button5, &SpinEdit1});
      SpinEdit1.value = 10;
    }
    return true;
  }
  // F7
  Dongle.OfferDowngrade(ReadProg, ctx_.link);
  return true;
}

void TMainForm::ApplicationEvents2Exception(const std::exception& error) {
  ShowApplicationError(ctx_.dialogs, error);
}

void TMainForm::ShowApplicationError(Dialogs& dialogs, const std::exception& error) {
  dialogs.error(std::string(kErrorPrefix) + error.what());
}

void TMainForm::RunHandler(const Handler& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    closeLink();
    ApplicationEvents2Exception(e);
  }
}

}  // namespace slotex::ui
