#include "ui/loader.h"

namespace slotex::ui {

bool Loader::Start() {
  Splash.Visible = true;
  ApplicationTitle = kApplicationTitle;
  MainForm = std::make_unique<TMainForm>(context_, ProgrammerTypeForm);
  TMainForm& form = *MainForm;
  // Until the user declines, every opening of the link offers the dongle upgrade.
  form.Dongle.UpgradeOfferPending = true;
  form.RunHandler([&form] { form.ReadProgButtonClick(); });
  Splash.Visible = false;
  if (form.CloseRequested || form.Closed) return false;
  form.RunHandler([&form] { form.FormShow(); });
  return true;
}

std::vector<Window*> Loader::Windows() {
  std::vector<Window*> windows{&Splash};
  if (MainForm) windows.push_back(MainForm.get());
  windows.push_back(&ProgrammerTypeForm);
  if (MainForm) windows.push_back(&MainForm->UpdateForm);
  // The operation window exists while its operation runs.
  if (MainForm && MainForm->Form1) windows.push_back(MainForm->Form1);
  if (MainForm)
    for (Window* w : MainForm->SearchAndHelpWindows()) windows.push_back(w);
  return windows;
}

}  // namespace slotex::ui
