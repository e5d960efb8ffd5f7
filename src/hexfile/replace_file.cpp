#include "hexfile/replace_file.h"

#include <fstream>
#include <random>

namespace slotex::hexfile {

std::string ReplaceFile(const std::filesystem::path& target, std::string_view bytes) {
  std::random_device rd;
  std::filesystem::path temp = target;
  temp += ".tmp" + std::to_string(rd() % 1000000);
  const auto fail = [&](std::string why) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return why;
  };
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot create a file in its folder");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return fail("write error");
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace slotex::hexfile
