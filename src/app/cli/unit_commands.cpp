// slotex unit copy / load / erase: the main window's Copy Unit, Load Unit and Erase Unit on
// a connected programmer.

#include <CLI/CLI.hpp>
#include <memory>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "app/cli/form_session.h"

namespace slotex::cli {

namespace {

namespace fs = std::filesystem;

// One instance per unit subcommand. file is used by copy and load, eraseFirst only by load.
struct UnitFlags {
  std::string file;
  bool eraseFirst = false;
  SessionOptions session;
};

}  // namespace

void registerUnitCommands(CLI::App& app, CliContext& context) {
  auto* unit = app.add_subcommand(
      "unit", "whole programmers: copy one into a .prg file, load one from it, erase one");
  // Running "unit" with no child command, or with more than one, is a parse error.
  unit->require_subcommand(1);

  // Shared with the callback, so the parsed file name is still there when the command runs after
  // parsing.
  auto c = std::make_shared<UnitFlags>();
  auto* copy = unit->add_subcommand(
      "copy",
      "read every slot of the connected programmer into a .prg file (Copy Unit; asks: needs "
      "--yes). No file is written unless every page was read");
  copy->add_option("FILE", c->file, "the .prg file to write")->required();
  addSessionOptions(*copy, c->session);
  copy->callback([c, &context] {
    runOnForm(context, "unit copy", c->session, [c](FormSession& s) {
      // Copy's file is an output, so unlike load there is no existence check. Its absolute path is
      // queued for the window before the click.
      s.dialogs().files.push_back(fs::absolute(c->file));
      s.form().CopyButtonClick();
      return outcome(s, "Programmer Copied successfully");
    });
  });

  auto l = std::make_shared<UnitFlags>();
  auto* load = unit->add_subcommand(
      "load",
      "write a .prg file made on a programmer of the same type into the connected one "
      "(Load Unit). Multi-slot units keep the slots the file does not hold unless "
      "--erase-first; single-program units are always erased and ask: needs --yes");
  load->add_option("FILE", l->file, "the .prg file to load")->required();
  load->add_flag("--erase-first", l->eraseFirst,
                 "erase the whole unit before loading (block by block: minutes on a Rover)");
  addSessionOptions(*load, l->session);
  load->callback([l, &context] {
    runOnForm(context, "unit load", l->session, [l, &context](FormSession& s) {
      // A missing file fails before the window is touched.
      if (!fs::exists(l->file)) throw CommandError{"no file " + l->file};
      s.dialogs().files.push_back(fs::absolute(l->file));
      // Answers the load's three-way question in advance. --no gives Cancel and wins over
      // --erase-first; otherwise --erase-first gives Yes and its absence gives No.
      s.dialogs().yesNoCancel = context.answerNo ? ui::Answer::Cancel
                                : l->eraseFirst  ? ui::Answer::Yes
                                                 : ui::Answer::No;
      s.form().LoadButtonClick();
      return outcome(s, "Programmer Loaded successfully");
    });
  });

  auto e = std::make_shared<UnitFlags>();
  auto* erase = unit->add_subcommand(
      "erase", "erase every program of the connected programmer (Erase Unit; asks: needs --yes)");
  addSessionOptions(*erase, e->session);
  erase->callback([e, &context] {
    // Erase needs no file. Its question is left to the session options.
    runOnForm(context, "unit erase", e->session, [](FormSession& s) {
      s.form().EraseButtonClick();
      return outcome(s, "Programmer Erased");
    });
  });
}

}  // namespace slotex::cli
