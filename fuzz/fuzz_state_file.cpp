// Feeds arbitrary text to the emulator's unit state file reader. A file that reads must
// write back to a text that reads again to the same unit, so that a demonstration unit
// keeps its programs between runs; any other text must be refused with a message.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "sim/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slotex::sim;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string written;
  try {
    written = unitText(parseUnit(in, "unit.sim"));
  } catch (const StateFileError&) {
    return 0;
  }
  std::istringstream again(written);
  if (unitText(parseUnit(again, "unit.sim")) != written) std::abort();
  return 0;
}
