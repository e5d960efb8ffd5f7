// Feeds arbitrary bytes to what `prg inspect` and `devices` print, text and JSON, through
// the command line run in-process over a temporary file. The first byte picks the command:
// even, the rest is a unit image (written as Intel HEX) for `prg inspect`; odd, the rest is
// a DEVICES.INI for `devices`. Header descriptions and device names are bytes a user or a
// damaged unit put there (not necessarily UTF-8), so printing must never throw; a JSON
// document printed must parse, and text and JSON must end alike.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "hexfile/file_loader.h"
#include "hexfile/hex_list.h"

namespace {

namespace fs = std::filesystem;
using slotex::testing::CliResult;

// A file of its own per run, so that parallel fuzzing jobs do not share one.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& text) {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("slotex-fuzz-cli-" + std::to_string(random()) + std::to_string(random()));
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TemporaryFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  std::string name() const { return path_.string(); }

 private:
  fs::path path_;
};

CliResult run(std::vector<std::string> args) {
  return slotex::testing::runCli(std::move(args), [](CLI::App& app, slotex::cli::CliContext& c) {
    slotex::cli::registerSlotCommands(app, c);
    slotex::cli::registerDevicesCommands(app, c);
  });
}

// Runs the command as text and as JSON; both must end alike, and a JSON run that succeeded
// must print one document that parses. Returns the text run.
CliResult checkBoth(std::vector<std::string> args) {
  const CliResult text = run(args);
  args.push_back("--json");
  const CliResult json = run(args);
  if (text.exitCode != json.exitCode) std::abort();
  if (json.exitCode != 1 && !nlohmann::json::accept(json.out)) std::abort();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::uint8_t* payload = data + 1;
  const std::size_t length = size - 1;

  if (data[0] % 2 == 0) {
    // Unit images are whole 16-byte lines; the rest of the last one stays erased.
    slotex::hexfile::THexList image;
    image.SetSize(static_cast<std::uint32_t>((length + 15) / 16 * 16));
    for (std::uint32_t i = 0; i < length; ++i) image.SetValue(i, payload[i]);
    bool ok = false;
    const std::string hex =
        slotex::hexfile::TFileLoader().FormatImage(image, slotex::hexfile::kSaveIntel, ok);
    if (!ok) return 0;
    const TemporaryFile file(hex);
    const bool hasData =
        std::any_of(payload, payload + length, [](std::uint8_t b) { return b != 0xFF; });
    const CliResult r = checkBoth({"prg", "inspect", file.name()});
    // A unit image with data inspects: 0, or 2 when a checksum does not hold; 1 only when
    // no slot header stands where the first slot starts.
    const bool noHeader = r.err.find("holds no unit image") != std::string::npos;
    if (hasData && r.exitCode != 0 && r.exitCode != 2 && !(r.exitCode == 1 && noHeader))
      std::abort();
  } else {
    const TemporaryFile file(std::string(reinterpret_cast<const char*>(payload), length));
    checkBoth({"devices", "--devices", file.name()});
  }
  return 0;
}
