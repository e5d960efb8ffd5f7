// Feeds arbitrary text to the firmware file reader, both as a file's lines and as the plain
// lines of a freshly packed file: nothing may crash or read out of bounds, and a packed file
// must read back with its integrity intact and the same lines.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hexfile/hex_list.h"
#include "maintenance/firmware_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slotex::maintenance;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitLines(text);

  try {
    const FirmwareFile file = ParseFirmwareLines(lines);
    slotex::hexfile::THexList image;
    file.LoadImage(image, 4096);
  } catch (const FirmwareFileError&) {
  }

  const std::uint8_t version = size > 0 ? data[0] : 0;
  const FirmwareFile packed = ParseFirmwareLines(SplitLines(PackFirmwareLines(version, lines)));
  if (!packed.integrityOk || packed.version != version || packed.hexLines != lines) std::abort();
  return 0;
}
