// slotex config show: the configuration bytes a HEX file gives a device, laid out as the
// window's configuration viewer shows them.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "ui/console_dialogs.h"
#include "ui/view_config_form.h"

namespace slotex::cli {

namespace {

// CLI11 writes these fields while parsing, before the callback runs; the flags stay false unless
// given.
struct ShowOptions {
  std::string family;
  std::string device;
  std::string hexFile;
  std::string devicesFile;
  bool maskUnused = false;
  bool json = false;
};

// The grid as text columns, each as wide as its widest cell.
void printGrid(std::ostream& out, const std::vector<std::vector<std::string>>& cells) {
  // widths grows as longer rows appear, so rows of different lengths are handled; a column's width
  // counts only the rows that reach it.
  std::vector<std::size_t> widths;
  for (const auto& row : cells)
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], row[c].size());
    }
  for (const auto& row : cells) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Two spaces separate columns and the last cell is not padded: with widths[0] = 5, a cell
      // "ab" is followed by five spaces.
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

void runShow(const ShowOptions& o, CliContext& c) {
  // Messages go to stderr when stdout carries JSON.
  ui::ConsoleDialogs dialogs(o.json ? c.err : c.out, c.questionPolicy());
  auto job = prepareJob(c, o.family, o.device, o.hexFile, o.devicesFile,
                        devices::PrepareOptions{false, o.maskUnused}, dialogs);
  // prepareJob has already printed the failure and set the exit code, so nothing more is written
  // here.
  if (!job) return;
  // The mask callback captures o by reference; this is sound because viewer lives only within this
  // call.
  ui::TviewConfigForm viewer(job->data, dialogs, nullptr, [&o] { return o.maskUnused; });
  viewer.Fill();
  const auto& cells = viewer.StringGrid1.cells;
  if (o.json) {
    nlohmann::json rows = nlohmann::json::array();
    // Row 0 is the grid's heading row and is skipped; every later row is read at columns 0 to 2.
    for (std::size_t r = 1; r < cells.size(); ++r)
      rows.push_back({{"name", cells[r][0]}, {"hex", cells[r][1]}, {"binary", cells[r][2]}});
    c.out << jsonText(nlohmann::json{{"caption", viewer.Caption},
                                     {"device", viewer.Label1.text},
                                     {"file", viewer.Label4.text},
                                     {"title", viewer.Label2.text},
                                     {"status", viewer.Label3.text},
                                     {"editable", viewer.EditButton.visible},
                                     {"rows", rows}})
          << '\n';
    return;
  }
  // Text output gives device, file and title, then a blank line, then the grid with its heading
  // row, then the status only if it has text.
  c.out << viewer.Label1.text << '\n' << viewer.Label4.text << '\n' << viewer.Label2.text << "\n\n";
  printGrid(c.out, cells);
  if (!viewer.Label3.text.empty()) c.out << '\n' << viewer.Label3.text << '\n';
}

}  // namespace

void registerConfigCommands(CLI::App& app, CliContext& context) {
  auto* config = app.add_subcommand("config", "the configuration bytes of a prepared HEX file");
  // Giving "config" without "show" is rejected by CLI11.
  config->require_subcommand(1);
  // Held by a shared_ptr so that the callback, which copies it, keeps the options alive after
  // registration returns.
  auto o = std::make_shared<ShowOptions>();
  auto* show = config->add_subcommand(
      "show",
      "prepare a HEX file for a device and print its configuration bytes as the window's "
      "\"Show Config\" lists them: name, hexadecimal and binary value");
  show->add_option("--family", o->family, "device family (see slotex devices)")->required();
  show->add_option("--device", o->device, "device name as in the database")->required();
  show->add_option("--hex", o->hexFile, "the HEX file")->required();
  show->add_flag("--mask-unused", o->maskUnused,
                 "Mask Unimplemented Fuses to 0 (PIC18J: use the device's mask)");
  show->add_option("--devices", o->devicesFile,
                   "device database to read (default: DEVICES.INI in the program folder)");
  show->add_flag("--json", o->json, "print JSON");
  show->callback([o, &context] { runShow(*o, context); });
}

}  // namespace slotex::cli
