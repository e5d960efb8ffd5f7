#pragma once
// What the main window model works with, built by whoever starts the loader (the desktop
// program, the command-line driver, a test): the USB link, the clock, the people, the
// program-wide values and the folders. All of it outlives the window.

#include <functional>
#include <string>
#include <vector>

#include "connection/prog_settings.h"
#include "connection/programmer_info.h"
#include "link/clock.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "settings/folders.h"
#include "ui/dialogs.h"

namespace slotex::ui {

class Window;

struct MainFormContext {
  link::D2XXUnit& link;
  link::Clock& clock;
  link::CpuTiming& timing;
  Dialogs& dialogs;
  connection::ProgrammerInfo& info;
  connection::ProgSettingsReader& progSettings;
  settings::Folders folders;
  // The loader's command-line parameters (program name excluded).
  std::vector<std::string> parameters;
  // Runs a window modally; the Qt view blocks in it. Without one the window keeps the
  // choices it holds (a script sets them beforehand).
  std::function<void(Window&)> showModal;
};

}  // namespace slotex::ui
