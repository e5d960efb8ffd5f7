/*
 * Holds the helpers that command callbacks share: folder and DEVICES.INI resolution with the
 * command-line overrides, failure reporting through CliContext::fail, registration of the global
 * options, reading a hex file with its format checks, hexadecimal texts, JSON output and a scan of
 * an image's used bytes. Failures take one of two paths. A CommandError thrown inside a body
 * passed to runCommand, or a session::SessionError inside prepareJob, is caught and handed to
 * fail. fail writes the stderr line and sets the exit code.
 */
#include "app/cli/command_support.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>

#include "connection/programmer_models.h"
#include "session/folders.h"
#include "session/session_error.h"
#include "util/text.h"

namespace slotex::cli {

// Each folder is replaced only when its own override is non-empty, so giving --data-dir alone
// still keeps the installation's program folder.
settings::Folders CliContext::folders() const {
  settings::Folders f = session::programFolders();
  if (!programFolder.empty()) f.programFolder = programFolder;
  if (!dataDir.empty()) f.dataFolder = dataDir;
  return f;
}

void CliContext::fail(const std::string& text, int code) {
  // Each call overwrites exitCode, so when a command fails twice the code of the last failure is
  // the one returned.
  err << "slotex: " << util::printable(ui::WithLineBreaks(text), true) << '\n';
  exitCode = code;
}

void registerGlobalOptions(CLI::App& app, CliContext& context) {
  // Subcommands made after this inherit it: an option they do not know goes to the tool.
  app.fallthrough();
  app.add_option("--link", context.link,
                 "how to reach the programmer: sim:TYPE[:STATEFILE] (emulated), libftdi, d2xx")
      ->capture_default_str();
  auto* yes = app.add_flag("--yes", context.answerYes, "answer every question with Yes");
  // CLI11 rejects a command line that gives both flags, so questionPolicy never sees answerYes and
  // answerNo set together.
  app.add_flag("--no", context.answerNo, "answer every question with No")->excludes(yes);
  app.add_option("--program-folder", context.programFolder,
                 "take DEVICES.INI, progsetting.ini and FirmWare/ from this folder instead of "
                 "the installation's")
      ->type_name("DIR");
  app.add_option("--data-dir", context.dataDir,
                 "folder for the split files and the loader's own files (default: the "
                 "per-user data folder)")
      ->type_name("DIR");
}

// Only CommandError is caught here; it ends up as exit code 1 through fail's default code, and any
// other exception leaves this function unchanged.
void runCommand(CliContext& ctx, const std::function<void()>& body) {
  try {
    body();
  } catch (const CommandError& e) {
    ctx.fail(e.message);
  }
}

std::filesystem::path devicesIni(const CliContext& ctx, const std::string& override) {
  // An empty override means --devices was not given; the default goes through folders(), so
  // --program-folder still moves it.
  return override.empty() ? ctx.folders().devicesIni() : std::filesystem::path(override);
}

std::string refusedHint(const ui::ConsoleDialogs& dialogs) {
  return dialogs.refusedQuestion() ? " (a question was refused; see --yes/--no)" : "";
}

std::optional<session::PreparedJob> prepareJob(CliContext& ctx, const std::string& family,
                                               const std::string& device,
                                               const std::string& hexFile,
                                               const std::string& devicesFile,
                                               const devices::PrepareOptions& options,
                                               ui::ConsoleDialogs& dialogs) {
  try {
    return session::prepareJob(
        {family, device, hexFile, devicesIni(ctx, devicesFile), ctx.folders().dataFolder, options},
        dialogs);
  } catch (const session::SessionError& e) {
    // The hint is appended only when the dialogs recorded a refused question, telling the user
    // which flag would have answered it.
    ctx.fail(e.what() + refusedHint(dialogs));
    return std::nullopt;
  }
}

std::string jsonText(const nlohmann::json& j) {
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {
// Types are indices into kProgrammerModels: with seven models the last is 6, giving the range 0 to
// 6.
constexpr int kLastProgrammerType = static_cast<int>(connection::kProgrammerModels.size()) - 1;
}  // namespace

CLI::Validator programmerTypeCheck() {
  return CLI::Range(0, kLastProgrammerType);
}

std::string programmerTypeRange() {
  return "0 to " + std::to_string(kLastProgrammerType);
}

std::string unknownProgrammerType(int type) {
  return "unknown programmer type " + std::to_string(type) + " (" + programmerTypeRange() + ")";
}

std::string hexNumber(std::uint64_t value, int digits) {
  return "0x" + util::hexDigits(value, digits);
}

// An address is padded to six digits: 0x1234 prints as "0x001234".
std::string hexAddress(std::uint64_t address) {
  return hexNumber(address, 6);
}

CheckedHexText readHexText(const std::string& file) {
  CheckedHexText t;
  try {
    t.text = hexfile::HexFileLines::FromFile(file);
  } catch (const hexfile::HexFileError& e) {
    throw CommandError{e.what()};
  }
  // HighestAddress also fills t.format, which the two checks below read, so it must run before
  // them.
  t.highest = hexfile::TFileLoader().HighestAddress(t.text, t.format);
  if (t.format == hexfile::kNoLines) throw CommandError{file + ": the file is empty"};
  if (t.format == hexfile::kNotRecognised)
    throw CommandError{file + ": not a hex file in any format slotex reads"};
  return t;
}

Usage usageOf(const hexfile::THexList& image) {
  Usage u;
  // Every byte is visited. For example, bytes FF 12 FF 34 give lowest 1, highest 3 and used 2.
  for (std::uint32_t a = 0; a < image.Size(); ++a) {
    if (*image.DataPointer(a) == hexfile::kErased) continue;
    if (u.lowest < 0) u.lowest = a;
    u.highest = a;
    ++u.used;
  }
  return u;
}

}  // namespace slotex::cli
