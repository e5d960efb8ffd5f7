#include "app/cli/command_support.h"

#include <iomanip>
#include <ostream>
#include <sstream>

namespace slotex::cli {

void runCommand(CliContext& ctx, const std::function<void()>& body) {
  try {
    body();
  } catch (const CommandError& e) {
    ctx.err << "slotex: " << e.message << '\n';
    ctx.exitCode = 1;
  }
}

std::string hexAddress(std::uint64_t address) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << std::setw(6) << std::setfill('0') << address;
  return s.str();
}

CheckedHexText readHexText(const std::string& file) {
  CheckedHexText t;
  try {
    t.text = hexfile::HexFileLines::FromFile(file);
  } catch (const hexfile::HexFileError& e) {
    throw CommandError{e.what()};
  }
  t.highest = hexfile::TFileLoader().HighestAddress(t.text, t.format);
  if (t.format == hexfile::kNoLines) throw CommandError{file + ": the file is empty"};
  if (t.format == hexfile::kNotRecognised)
    throw CommandError{file + ": not a hex file in any format slotex reads"};
  return t;
}

Usage usageOf(const hexfile::THexList& image) {
  Usage u;
  for (std::uint32_t a = 0; a < image.Size(); ++a) {
    if (*image.DataPointer(a) == hexfile::kErased) continue;
    if (u.lowest < 0) u.lowest = a;
    u.highest = a;
    ++u.used;
  }
  return u;
}

}  // namespace slotex::cli
