// slotex firmware pack / unpack / verify: the vendor side of the programmer's encrypted
// firmware files, without a programmer attached.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "devices/hex_pairs.h"
#include "hexfile/file_loader.h"
#include "maintenance/firmware_file.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

using hexfile::TFileLoader;
using hexfile::THexList;
using maintenance::FirmwareFile;
using maintenance::FirmwareFileError;
using maintenance::FirmwareFileFault;

// The largest programmer controller has 128 KiB of flash.
constexpr std::uint32_t kDefaultFlashSize = 128 * 1024;
// Upper bound of --flash-size (16 MiB); the lower bound of 16 is set in addFlashSize.
constexpr std::uint32_t kMaxFlashSize = 16 * 1024 * 1024;

// Errors that already name the file keep their text; the others are prefixed with it.
CommandError fileError(const std::string& file, const FirmwareFileError& e) {
  // Unreadable and WriteFailed messages are returned unchanged; any other fault gets "FILE: " in
  // front.
  if (e.fault() == FirmwareFileFault::Unreadable || e.fault() == FirmwareFileFault::WriteFailed)
    return {e.what()};
  return {file + ": " + e.what()};
}

// `used` counts the image's bytes other than 0xFF, and `highest` is the last such address.
std::string usageText(const Usage& u) {
  return "code up to " + hexAddress(static_cast<std::uint64_t>(u.highest)) + ", " +
         std::to_string(u.used) + " bytes other than 0xFF";
}

// The version argument: exactly two hexadecimal digits, either case.
std::uint8_t parseVersion(const std::string& text) {
  // Any text that is not one two-digit hex pair gives nullopt, and the error quotes the text as
  // given.
  const std::optional<std::uint8_t> version = devices::hexPairValue(text);
  if (!version)
    throw CommandError{"--version must be two hexadecimal digits (for example E2), not \"" + text +
                       "\""};
  return *version;
}

// Reads a firmware file and insists on its integrity, its version line and an image that
// fits `flashSize`.
FirmwareFile readChecked(const std::string& file, std::uint32_t flashSize, THexList& image) {
  // Checks in order: integrity, then the version line, then an image within `flashSize`.
  // FirmwareFileErrors from any step are rethrown through fileError with the file name.
  try {
    FirmwareFile fw = maintenance::ReadFirmwareFile(file);
    if (!fw.integrityOk)
      throw CommandError{file + ": integrity check failed: the file was changed or damaged"};
    fw.RequireVersion();
    fw.LoadImage(image, flashSize);
    return fw;
  } catch (const FirmwareFileError& e) {
    throw fileError(file, e);
  }
}

void pack(CliContext& ctx, const std::string& versionArg, const std::string& in,
          const std::string& out, std::uint32_t flashSize) {
  // The version is parsed before the input is read, so a bad --version fails without touching IN.
  const std::uint8_t version = parseVersion(versionArg);
  const CheckedHexText text = readHexText(in);
  const std::int64_t highest = text.highest;
  // Data at or beyond the flash size are an error, not dropped. With 131072 bytes, highest address
  // 0x20000 (131072) is refused and 0x1FFFF passes.
  if (highest >= static_cast<std::int64_t>(flashSize))
    throw CommandError{in + ": data at address " + hexAddress(static_cast<std::uint64_t>(highest)) +
                       " lie beyond the flash size of " + std::to_string(flashSize) + " bytes"};
  THexList image;
  // The image spans the whole flash; a non-zero result from LoadHexFileLines is a load failure.
  image.SetSize(flashSize);
  if (TFileLoader().LoadHexFileLines(text.text, image) != 0)
    throw CommandError{in + ": could not be loaded"};
  const Usage u = usageOf(image);
  // A negative highest means the image holds no byte other than 0xFF.
  if (u.highest < 0) throw CommandError{in + ": holds no data (every byte is 0xFF)"};
  try {
    maintenance::WriteFirmwareFile(out, version, image);
  } catch (const FirmwareFileError& e) {
    throw fileError(in, e);
  }
  ctx.out << "wrote " << util::printable(out) << " (firmware version " << util::hexByte(version)
          << ", " << usageText(u) << ")\n";
}

void unpack(CliContext& ctx, const std::string& in, const std::string& out,
            std::uint32_t flashSize) {
  THexList image;
  // readChecked refuses a damaged file before anything is written. The image is used only for the
  // usage figures.
  const FirmwareFile fw = readChecked(in, flashSize, image);
  std::string text;
  // The decrypted HEX lines are written as stored, each one followed by CRLF, the last line
  // included.
  for (const auto& line : fw.hexLines) {
    text += line;
    text += "\r\n";
  }
  try {
    maintenance::WriteFileReplacing(out, text);
  } catch (const FirmwareFileError& e) {
    throw fileError(out, e);
  }
  // The version can be read directly because readChecked passed RequireVersion.
  ctx.out << "wrote " << util::printable(out) << " (firmware version " << util::hexByte(*fw.version)
          << ", " << usageText(usageOf(image)) << ")\n";
}

// An unreadable file throws. A failed integrity check does not throw: it is reported, then marked
// as failure at the end.
void verify(CliContext& ctx, const std::string& in, std::uint32_t flashSize, bool json) {
  FirmwareFile fw;
  try {
    fw = maintenance::ReadFirmwareFile(in);
  } catch (const FirmwareFileError& e) {
    throw fileError(in, e);
  }
  // The contents of a file that fails its integrity check are not to be trusted, so only
  // the verdict (and the version it claims, for orientation) is reported.
  std::optional<Usage> usage;
  // Version and image are checked only for an intact file; an intact file without a version or
  // with an oversized image still throws.
  if (fw.integrityOk) {
    try {
      fw.RequireVersion();
      THexList image;
      fw.LoadImage(image, flashSize);
      usage = usageOf(image);
    } catch (const FirmwareFileError& e) {
      throw fileError(in, e);
    }
  }
  if (json) {
    nlohmann::json j;
    j["file"] = in;
    j["integrity"] = fw.integrityOk ? "ok" : "failed";
    // Values that are unknown, such as usage for a damaged file, become JSON null. codeSize is
    // highest+1, so highest 0x7FFF gives 32768.
    j["version"] =
        fw.version ? nlohmann::json(util::hexByte(*fw.version)) : nlohmann::json(nullptr);
    j["highest"] = usage ? nlohmann::json(usage->highest) : nlohmann::json(nullptr);
    j["codeSize"] = usage ? nlohmann::json(usage->highest + 1) : nlohmann::json(nullptr);
    j["usedBytes"] = usage ? nlohmann::json(usage->used) : nlohmann::json(nullptr);
    ctx.out << jsonText(j) << '\n';
  } else {
    ctx.out << "file:        " << util::printable(in) << '\n';
    if (!fw.integrityOk) {
      ctx.out << "integrity:   FAILED (the file was changed or damaged)\n";
      if (fw.version)
        ctx.out << "version:     " << util::hexByte(*fw.version)
                << " (as the damaged file claims)\n";
    } else {
      // Dereferencing the version and usage is valid here because RequireVersion and LoadImage
      // succeeded above.
      ctx.out << "integrity:   ok\n"
              << "version:     " << util::hexByte(*fw.version) << '\n'
              << "highest:     " << hexAddress(static_cast<std::uint64_t>(usage->highest)) << '\n'
              << "code size:   " << usage->highest + 1 << " bytes (address 0 to the highest)\n"
              << "used bytes:  " << usage->used << " (bytes other than 0xFF)\n";
    }
  }
  // ctx.fail comes after the report, so stdout still carries the full result.
  if (!fw.integrityOk) {
    ctx.fail(in + ": integrity check failed: the file was changed or damaged");
  }
}

// Limits the value to 16 bytes through 16 MiB. capture_default_str shows each command's current
// value (128 KiB from Args) in the help.
void addFlashSize(CLI::App* cmd, std::uint32_t& flashSize) {
  cmd->add_option("--flash-size", flashSize,
                  "flash size of the controller in bytes; firmware data beyond it is an error")
      ->check(CLI::Range(std::uint32_t{16}, kMaxFlashSize))
      ->capture_default_str();
}

}  // namespace

void registerFirmwareCommands(CLI::App& app, CliContext& ctx) {
  auto* firmware =
      app.add_subcommand("firmware", "programmer firmware files (.upd): make, check and open them");
  // Exactly one of pack, unpack or verify must follow `firmware`.
  firmware->require_subcommand(1);

  // One Args layout serves all three commands, each with its own instance; fields a command does
  // not use keep their defaults.
  struct Args {
    std::string version, in, out;
    std::uint32_t flashSize = kDefaultFlashSize;
    bool json = false;
  };

  auto packArgs = std::make_shared<Args>();
  auto* packCmd = firmware->add_subcommand(
      "pack",
      "encrypt a flash image into a firmware file (the image is re-written as Intel HEX "
      "with addresses from 0)");
  packCmd
      ->add_option("--version", packArgs->version,
                   "firmware version as two hexadecimal digits, e.g. E2")
      ->required();
  packCmd->add_option("IN", packArgs->in, "the flash image, in any hex format slotex reads")
      ->required();
  packCmd->add_option("OUT", packArgs->out, "the firmware file to write (replaced only on success)")
      ->required();
  addFlashSize(packCmd, packArgs->flashSize);
  packCmd->callback([&ctx, packArgs] {
    runCommand(ctx, [&] {
      pack(ctx, packArgs->version, packArgs->in, packArgs->out, packArgs->flashSize);
    });
  });

  auto unpackArgs = std::make_shared<Args>();
  auto* unpackCmd = firmware->add_subcommand(
      "unpack",
      "decrypt a firmware file into its Intel HEX image; refuses a file that fails "
      "its integrity check");
  unpackCmd->add_option("IN", unpackArgs->in, "the firmware file")->required();
  unpackCmd->add_option("OUT", unpackArgs->out, "the Intel HEX file to write")->required();
  addFlashSize(unpackCmd, unpackArgs->flashSize);
  unpackCmd->callback([&ctx, unpackArgs] {
    runCommand(ctx, [&] { unpack(ctx, unpackArgs->in, unpackArgs->out, unpackArgs->flashSize); });
  });

  auto verifyArgs = std::make_shared<Args>();
  auto* verifyCmd = firmware->add_subcommand(
      "verify",
      "check a firmware file's integrity and show its version and code size; exits "
      "with 1 when the check fails");
  verifyCmd->add_option("IN", verifyArgs->in, "the firmware file")->required();
  verifyCmd->add_flag("--json", verifyArgs->json, "print one JSON document");
  addFlashSize(verifyCmd, verifyArgs->flashSize);
  verifyCmd->callback([&ctx, verifyArgs] {
    runCommand(ctx, [&] { verify(ctx, verifyArgs->in, verifyArgs->flashSize, verifyArgs->json); });
  });
}

}  // namespace slotex::cli
