// Feeds arbitrary text to detection and every reader, then writes what was read in every
// format and reads the Intel output back: nothing may crash, hang or read out of bounds,
// and the Intel round trip must give back the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hexfile/file_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slotex::hexfile;
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);

  const TFileLoader lenient(true), strict(false);
  strict.DetectFormat(lines);
  int format = 0;
  const std::int64_t highest = lenient.HighestAddress(lines, format);

  THexList image;
  image.SetSize(4096);
  lenient.LoadHexLines(lines, image);
  for (int code = kSaveIntel; code <= kSaveBinary; ++code) {
    bool ok = false;
    lenient.FormatImage(image, code, ok);
  }

  // Whatever fits a small image must come back unchanged through Intel HEX.
  if (highest >= 0 && highest < 4096) {
    bool ok = false;
    const std::string text = lenient.FormatImage(image, kSaveIntel, ok);
    if (!ok) std::abort();
    std::vector<std::string> written;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      written.push_back(text.substr(start, end - start));
    THexList back;
    back.SetSize(4096);
    if (strict.LoadHexLines(written, back) != 0) std::abort();
    for (std::uint32_t a = 0; a < 4096; ++a)
      if (back.GetValue(a) != image.GetValue(a)) std::abort();
  }
  return 0;
}
