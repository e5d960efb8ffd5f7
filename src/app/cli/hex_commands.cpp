// slotex hex info / hex convert: the hex file family without a programmer.

#include <CLI/CLI.hpp>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "hexfile/file_loader.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

using hexfile::TFileLoader;
using hexfile::THexList;

// Larger images are refused rather than allocated: no programmer holds more, and an
// address record pointing near 4 GiB would otherwise ask for gigabytes of memory.
constexpr std::uint64_t kMaxImageBytes = 256ull * 1024 * 1024;
// A bit list or binary larger than this and more than kMaxExpansion times its input is
// refused: that is a far address in a small file, not an image anyone means to write.
constexpr std::uint64_t kMaxExpandedOutputBytes = 64ull * 1024 * 1024;
constexpr std::uint64_t kMaxExpansion = 1000;

// Loads a file into an image sized to fit its data (or to `size` when given).
THexList loadSized(const std::string& file, std::optional<std::uint64_t> size, bool roundToLine,
                   int& format) {
  const CheckedHexText text = readHexText(file);
  format = text.format;
  const std::int64_t highest = text.highest;

  std::uint64_t bytes = size.value_or(static_cast<std::uint64_t>(highest + 1));
  if (!size && roundToLine) bytes = (bytes + 15) / 16 * 16;
  if (bytes > kMaxImageBytes)
    throw CommandError{file + ": data reach address " + hexAddress(bytes - 1) +
                       "; images above 256 MiB are not supported"};
  THexList image;
  image.SetSize(static_cast<std::uint32_t>(bytes));
  hexfile::LoadDetails details;
  if (TFileLoader().LoadHexFileLines(text.text, image, &details) != 0) {
    if (details.failedAddress >= 0)
      throw CommandError{file + ": data at address " +
                         hexAddress(static_cast<std::uint64_t>(details.failedAddress)) +
                         " lie beyond the image size of " + std::to_string(bytes) + " bytes"};
    throw CommandError{file + ": could not be loaded"};
  }
  image.SetFileName(file);
  return image;
}

void info(CliContext& ctx, const std::string& file, bool json) {
  int format = 0;
  const THexList image = loadSized(file, std::nullopt, false, format);
  const Usage u = usageOf(image);
  if (json) {
    nlohmann::json j;
    j["file"] = file;
    j["format"] = {{"code", format}, {"name", hexfile::DetectCodeName(format)}};
    j["lowest"] = u.lowest < 0 ? nlohmann::json(nullptr) : nlohmann::json(u.lowest);
    j["highest"] = u.highest < 0 ? nlohmann::json(nullptr) : nlohmann::json(u.highest);
    j["usedBytes"] = u.used;
    ctx.out << jsonText(j) << '\n';
    return;
  }
  ctx.out << "file:        " << util::printable(file) << '\n'
          << "format:      " << format << " (" << hexfile::DetectCodeName(format) << ")\n"
          << "lowest:      " << (u.lowest < 0 ? "none" : hexAddress(u.lowest)) << '\n'
          << "highest:     " << (u.highest < 0 ? "none" : hexAddress(u.highest)) << '\n'
          << "used bytes:  " << u.used << " (bytes other than 0xFF)\n";
}

const std::map<std::string, int>& writerNames() {
  static const std::map<std::string, int> names = {
      {"intel", hexfile::kSaveIntel},        {"motorola", hexfile::kSaveMotorola},
      {"tekext", hexfile::kSaveTekExtended}, {"tek", hexfile::kSaveTektronix},
      {"list", hexfile::kSaveList},          {"bits", hexfile::kSaveBits},
      {"binary", hexfile::kSaveBinary}};
  return names;
}

void convert(CliContext& ctx, const std::string& in, const std::string& out, const std::string& to,
             std::optional<std::uint64_t> size) {
  const int saveCode = writerNames().at(to);
  int format = 0;
  // Text writers work in whole 16-byte lines; a raw binary holds exactly the data.
  THexList image = loadSized(in, size, saveCode != hexfile::kSaveBinary, format);
  // The end of the last 16-byte line that holds data; -1 when every byte is erased.
  const std::int64_t last = image.LastUsedAddress();
  if (last < 0) throw CommandError{in + ": holds no data (every byte is 0xFF); nothing to convert"};
  if (saveCode == hexfile::kSaveTektronix && last > 0xFFFF)
    throw CommandError{in + ": data above address 0xFFFF cannot be written as Tektronix hex"};
  // The word list's six digits of word address reach 32 MiB.
  if (saveCode == hexfile::kSaveList && last > 0x1FFFFFF)
    throw CommandError{in + ": data above address 0x1FFFFFF cannot be written as a list"};
  // The bit list writes ten characters and the binary one byte for every address up to the
  // last, used or not: a small file with one far address would ask for gigabytes.
  const std::uint64_t outputBytes = saveCode == hexfile::kSaveBits
                                        ? 10 * static_cast<std::uint64_t>(last + 1)
                                    : saveCode == hexfile::kSaveBinary ? image.Size()
                                                                       : 0;
  std::error_code ec;
  const std::uint64_t inputBytes = std::max<std::uint64_t>(std::filesystem::file_size(in, ec), 1);
  if (outputBytes > kMaxExpandedOutputBytes && outputBytes / kMaxExpansion > inputBytes)
    throw CommandError{
        in + ": converted to " + to + " it would take " + std::to_string(outputBytes) +
        " bytes for a " + std::to_string(ec ? 0 : inputBytes) + "-byte file (data reach " +
        hexAddress(static_cast<std::uint64_t>(usageOf(image).highest)) + "); refused"};
  if (last >= static_cast<std::int64_t>(image.Size()) && saveCode != hexfile::kSaveBinary)
    throw CommandError{"--size " + std::to_string(image.Size()) +
                       " ends inside a 16-byte line that holds data; use a multiple of 16"};
  std::string why;
  if (TFileLoader().SaveHexFile(out, image, saveCode, &why) != 0)
    throw CommandError{"cannot write " + out + ": " + why};
  ctx.out << "wrote " << util::printable(out) << " (" << to << ", " << image.Size()
          << "-byte image, read as " << hexfile::DetectCodeName(format) << ")\n";
}

}  // namespace

void registerHexCommands(CLI::App& app, CliContext& ctx) {
  auto* hex = app.add_subcommand("hex", "hex files: inspect and convert");
  hex->require_subcommand(1);

  struct InfoArgs {
    std::string file;
    bool json = false;
  };
  auto infoArgs = std::make_shared<InfoArgs>();
  auto* infoCmd = hex->add_subcommand(
      "info", "show a hex file's detected format, used address range and used bytes");
  infoCmd->add_option("FILE", infoArgs->file, "the hex file")->required();
  infoCmd->add_flag("--json", infoArgs->json, "print one JSON document");
  infoCmd->callback(
      [&ctx, infoArgs] { runCommand(ctx, [&] { info(ctx, infoArgs->file, infoArgs->json); }); });

  struct ConvertArgs {
    std::string in, out, to;
    std::optional<std::uint64_t> size;
  };
  auto convertArgs = std::make_shared<ConvertArgs>();
  auto* convertCmd = hex->add_subcommand(
      "convert", "read a hex file in any format and write it in the chosen one");
  convertCmd->add_option("IN", convertArgs->in, "the file to read")->required();
  convertCmd->add_option("OUT", convertArgs->out, "the file to write (replaced only on success)")
      ->required();
  std::vector<std::string> names;
  for (const auto& [name, code] : writerNames()) names.push_back(name);
  convertCmd->add_option("--to", convertArgs->to, "output format")
      ->required()
      ->check(CLI::IsMember(names));
  convertCmd
      ->add_option("--size", convertArgs->size,
                   "image size in bytes; data beyond it is an error (default: fit the data)")
      ->check(CLI::Range(std::uint64_t{1}, kMaxImageBytes));
  convertCmd->callback([&ctx, convertArgs] {
    runCommand(ctx, [&] {
      convert(ctx, convertArgs->in, convertArgs->out, convertArgs->to, convertArgs->size);
    });
  });
}

}  // namespace slotex::cli
