// slotex drive: the loader's windows without a screen. Starts them as the desktop program
// does (splash, start-up Read, window shown with its settings) on the chosen link and then
// performs a script of user actions; see ui/driver.h for the actions.

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/cli/cli_context.h"
#include "app/cli/commands.h"
#include "connection/prog_settings.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "session/link_factory.h"
#include "ui/driver.h"
#include "ui/loader.h"

namespace slotex::cli {

namespace {

struct DriveOptions {
  std::string script = "-";
};

void drive(CliContext& context, const DriveOptions& options) {
  std::ifstream file;
  std::istream* script = &std::cin;
  if (options.script != "-") {
    file.open(options.script);
    if (!file) return context.fail("cannot read " + options.script);
    script = &file;
  }

  std::unique_ptr<session::LinkBackend> backend;
  try {
    backend = session::makeLink(context.link);
  } catch (const session::LinkError& e) {
    return context.fail(e.what());
  }
  // The window model owns its connection (it is the connection's observer), so only the
  // link, clock and folders come from the session side.
  ui::Driver driver(context.out);
  link::D2XXUnit link(backend->d2xx(), driver.dialogs());
  link::CpuTiming timing(backend->clock());
  connection::ProgrammerInfo info;
  connection::IniProgSettingsReader progSettings;
  ui::MainFormContext windows{
      link, backend->clock(), timing, driver.dialogs(), info, progSettings, context.folders(), {},
      {}};
  ui::Loader loader(windows);
  try {
    driver.run(loader, *script);
  } catch (const ui::DriveError& e) {
    context.fail(e.what());
  }
  try {
    backend->finish();
  } catch (const session::LinkError& e) {
    context.fail(e.what());
  }
}

}  // namespace

void registerDriveCommands(CLI::App& app, CliContext& context) {
  auto options = std::make_shared<DriveOptions>();
  auto* cmd = app.add_subcommand(
      "drive",
      "start the loader's windows as the desktop program does (splash, Read, settings) and\n"
      "perform a script of user actions, one a line: click CONTROL, select CONTROL TEXT|INDEX,\n"
      "check/uncheck CONTROL, type CONTROL TEXT (on a grid: ROW TEXT), key Shift+Ctrl+F3,\n"
      "answer Yes|No|Ok|Cancel|Abort|Retry|Ignore (the next question), file PATH (the next\n"
      "file dialog; no PATH cancels), close, dump (every window's controls, the boxes and\n"
      "documents so far and the clipboard, as JSON). Another window's controls are written\n"
      "WINDOW.CONTROL (QuickSearchForm.QuickSearch); a modal window takes the lines addressed\n"
      "to it that follow. Answers and file choices before the first other action serve the\n"
      "start-up Read. A question nobody scripted fails the run with its text");
  cmd->add_option("script", options->script, "the actions file, or - for standard input")
      ->type_name("ACTIONS-FILE|-")
      ->capture_default_str();
  cmd->callback([&context, options] { drive(context, *options); });
}

}  // namespace slotex::cli
