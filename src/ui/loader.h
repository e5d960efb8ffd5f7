#pragma once
// Program start: the splash window while the start-up Read runs, the windows in their
// order of creation, and the main window shown unless the Read decided the loader must end.
// The desktop program, the command-line driver and the tests start the loader through this
// one sequence.

#include <memory>
#include <string>
#include <vector>

#include "ui/main_form/main_form.h"
#include "ui/programmer_type_form.h"
#include "ui/splash_screen.h"

namespace slotex::ui {

inline constexpr const char* kApplicationTitle = "PIC Programmer USB Loader";

class Loader {
 public:
  explicit Loader(MainFormContext& context) : context_(context) {}

  // Runs program start up to the message loop. True when the main window is shown and the
  // message loop runs; false when the start-up Read closed the loader.
  bool Start();

  // Every window, for a view or a dump.
  std::vector<Window*> Windows();
  // What the windows work with; a driver without a screen plays the modal loops through it.
  MainFormContext& context() { return context_; }

  TsplashScreen Splash;
  TProgrammerTypeForm ProgrammerTypeForm;
  std::unique_ptr<TMainForm> MainForm;
  std::string ApplicationTitle;

 private:
  MainFormContext& context_;
};

}  // namespace slotex::ui
