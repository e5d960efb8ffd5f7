#pragma once
// Runs the command-line tool's subcommands in-process with captured output.

#include <CLI/CLI.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli_context.h"
#include "app/cli/commands.h"

namespace slotex::testing {

struct CliResult {
  int exitCode = 0;
  std::string out;
  std::string err;
};

// `registerAll` adds the command families under test to the app.
template <typename Register>
CliResult runCli(std::vector<std::string> args, Register registerAll) {
  std::ostringstream out, err;
  cli::CliContext context{out, err};
  CLI::App app{"slotex"};
  cli::registerGlobalOptions(app, context);
  registerAll(app, context);
  std::vector<const char*> argv{"slotex"};
  for (auto& a : args) argv.push_back(a.c_str());
  CliResult r;
  try {
    app.parse(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    r.exitCode = context.exitCode;
  } catch (const CLI::ParseError& e) {
    r.exitCode = e.get_exit_code();
    err << e.what();
  }
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace slotex::testing
