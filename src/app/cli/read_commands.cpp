// slotex read: identify the attached (or emulated) programmer and list its programs.

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "app/cli/cli_context.h"
#include "app/cli/commands.h"
#include "app/cli/device_job.h"
#include "app/cli/link_factory.h"
#include "app/cli/programmer_read.h"
#include "settings/folders.h"

namespace slotex::cli {

void registerReadCommands(CLI::App& app, CliContext& context) {
  auto json = std::make_shared<bool>(false);
  auto* read = app.add_subcommand(
      "read",
      "identify the programmer (type, dataflash geometry, firmware version) and list the\n"
      "programs stored in its slots; with --link sim:TYPE the emulated one");
  read->add_flag("--json", *json, "print one JSON document");
  read->callback([&context, json] {
    std::unique_ptr<LinkBackend> backend;
    try {
      backend = makeLink(context.link);
    } catch (const LinkError& e) {
      context.err << "slotex: " << e.what() << '\n';
      context.exitCode = 1;
      return;
    }
    const auto folders = programFolders();
    context.exitCode = readProgrammer(context, backend->d2xx(), backend->clock(), folders, *json);
    try {
      backend->finish();
    } catch (const LinkError& e) {
      context.err << "slotex: " << e.what() << '\n';
      context.exitCode = 1;
    }
  });
}

}  // namespace slotex::cli
