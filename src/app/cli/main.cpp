/*
 * Entry point of the command-line loader. It builds one context over standard output and error and
 * lets each command group register its subcommands and options on a single parser. It then parses
 * the arguments and returns the exit code that the chosen command's callback left in the context.
 * Exactly one top-level subcommand is required.
 */
#include <CLI/CLI.hpp>
#include <iostream>

#include "app/cli/cli_context.h"
#include "app/cli/commands.h"

#ifndef SLOTEX_VERSION
// Used when the build defines no version; it only feeds the --version text.
#define SLOTEX_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
  slotex::cli::CliContext context{std::cout, std::cerr};

  CLI::App app{
      "slotex - loader for stand-alone PIC programmers: hex files, programmer slots,\n"
      "unit images, firmware and the USB dongle, from the command line."};
  app.set_version_flag("--version", std::string("slotex ") + SLOTEX_VERSION);
  app.require_subcommand(1);
  slotex::cli::registerGlobalOptions(app, context);
  slotex::cli::registerSimCommands(app, context);
  slotex::cli::registerHexCommands(app, context);
  slotex::cli::registerDevicesCommands(app, context);
  slotex::cli::registerConfigCommands(app, context);
  slotex::cli::registerFirmwareCommands(app, context);
  slotex::cli::registerSlotCommands(app, context);
  slotex::cli::registerSlotWriteCommands(app, context);
  slotex::cli::registerUnitCommands(app, context);
  slotex::cli::registerReadCommands(app, context);
  slotex::cli::registerUpdateCommands(app, context);
  slotex::cli::registerDriveCommands(app, context);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end well; any other parse failure is a usage error.
    return app.exit(e) == 0 ? 0 : 2;
  }
  return context.exitCode;
}
