#pragma once
// What the file commands share: the one-line failure, address texts, and reading a hex
// file with the checks every command makes before it trusts the data.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "app/cli/cli_context.h"
#include "hexfile/file_loader.h"
#include "session/device_job.h"

namespace CLI {
class Validator;
}

namespace slotex::cli {

// A failure that ends the command: one line on stderr, exit code 1.
struct CommandError {
  std::string message;
};

// Runs a command's body; a CommandError becomes its line on stderr and exit code 1.
void runCommand(CliContext& ctx, const std::function<void()>& body);

// DEVICES.INI of the program folder, or `override` when given (--devices).
std::filesystem::path devicesIni(const CliContext& ctx, const std::string& override);

// Said after a failure that followed a question the command line refused.
std::string refusedHint(const ui::ConsoleDialogs& dialogs);

// Prepares the HEX file for the device the command names (--devices, the data folder of
// the context); a failure is reported and gives nullopt.
std::optional<session::PreparedJob> prepareJob(CliContext& ctx, const std::string& family,
                                               const std::string& device,
                                               const std::string& hexFile,
                                               const std::string& devicesFile,
                                               const devices::PrepareOptions& options,
                                               ui::ConsoleDialogs& dialogs);

// `j` as indented JSON text. Text that is not valid UTF-8 (a file name, a description read
// from a unit) has each bad byte replaced by U+FFFD, so the output is always valid JSON.
std::string jsonText(const nlohmann::json& j);

// The programmer types the loader knows: their range as a check of an option and as text
// ("0 to 6"), and the message for a type outside it.
CLI::Validator programmerTypeCheck();
std::string programmerTypeRange();
std::string unknownProgrammerType(int type);

// "0x" and at least `digits` upper-case hexadecimal digits; an address has six.
std::string hexNumber(std::uint64_t value, int digits);
std::string hexAddress(std::uint64_t address);

// A hex file read and recognised, with the highest address its data reach (-1: none).
struct CheckedHexText {
  hexfile::HexFileLines text;
  int format = hexfile::kNotRecognised;
  std::int64_t highest = -1;
};

// Throws CommandError when the file cannot be read, is empty or is in no known format.
CheckedHexText readHexText(const std::string& file);

// Where an image holds bytes other than 0xFF.
struct Usage {
  std::int64_t lowest = -1, highest = -1;
  std::uint64_t used = 0;
};
Usage usageOf(const hexfile::THexList& image);

}  // namespace slotex::cli
