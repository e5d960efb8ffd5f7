#pragma once
// One registration function per family of subcommands, each in its own file.

namespace CLI {
class App;
}

namespace slotex::cli {

struct CliContext;

void registerHexCommands(CLI::App& app, CliContext& context);
void registerDevicesCommands(CLI::App& app, CliContext& context);
void registerConfigCommands(CLI::App& app, CliContext& context);
void registerFirmwareCommands(CLI::App& app, CliContext& context);
void registerSimCommands(CLI::App& app, CliContext& context);
void registerSlotCommands(CLI::App& app, CliContext& context);
void registerReadCommands(CLI::App& app, CliContext& context);
void registerUpdateCommands(CLI::App& app, CliContext& context);
void registerDriveCommands(CLI::App& app, CliContext& context);
// After registerSlotCommands: adds to its "slot" command.
void registerSlotWriteCommands(CLI::App& app, CliContext& context);
void registerUnitCommands(CLI::App& app, CliContext& context);

}  // namespace slotex::cli
