// slotex read: identify the attached (or emulated) programmer and list its programs.

#include <CLI/CLI.hpp>
#include <memory>

#include "app/cli/cli_context.h"
#include "app/cli/commands.h"
#include "app/cli/programmer_read.h"
#include "session/link_factory.h"

namespace slotex::cli {

void registerReadCommands(CLI::App& app, CliContext& context) {
  auto json = std::make_shared<bool>(false);
  auto* read = app.add_subcommand(
      "read",
      "identify the programmer (type, dataflash geometry, firmware version) and list the\n"
      "programs stored in its slots; with --link sim:TYPE the emulated one");
  read->add_flag("--json", *json, "print one JSON document");
  // The flag lives in a shared bool, so the callback that runs after parsing still holds the
  // storage the parser wrote into.
  read->callback([&context, json] {
    std::unique_ptr<session::LinkBackend> backend;
    try {
      backend = session::makeLink(context.link);
    } catch (const session::LinkError& e) {
      return context.fail(e.what());
    }
    context.exitCode =
        readProgrammer(context, backend->d2xx(), backend->clock(), context.folders(), *json);
    // finish runs even when the read failed. Its failure is reported through context.fail after
    // the read's exit code has already been set.
    try {
      backend->finish();
    } catch (const session::LinkError& e) {
      context.fail(e.what());
    }
  });
}

}  // namespace slotex::cli
