// The rules of whole-unit image files.

#include "slots/prg_file.h"

#include <algorithm>

#include "connection/programmer_info.h"
#include "slots/slot_image.h"

namespace slotex::slots {

int PrgFileType(std::uint8_t pageCountHigh, std::uint8_t nextPageHigh, int connectedType,
                std::string_view connectedSignature) {
  auto eightSlot = [&] { return connectedType == 4 ? 4 : 2; };
  auto single = [&] { return connectedType == 5 ? 5 : 0; };
  switch (pageCountHigh) {
    case 2:
      return eightSlot();
    case 4:
      if (nextPageHigh == 0xFF) return connectedSignature == kMinnowSignature ? 6 : single();
      return eightSlot();
    default:
      return single();
  }
}

RoverPrgLayout RoverLayout(std::uint16_t firstNextPage) {
  if (firstNextPage == 1032) return RoverPrgLayout::Pages256;
  if (firstNextPage == 258) return RoverPrgLayout::Pages1024;
  return RoverPrgLayout::Unusable;
}

int ConvertRoverPrg(hexfile::THexList& image, std::uint32_t blockBytes) {
  if (blockBytes < connection::kHeaderSize) return 0;
  // The highest address holding a byte other than 0xFF.
  std::int64_t highest = -1;
  for (std::uint32_t i = image.Size(); i > 0; --i)
    if (image.GetValue(i - 1) != 0xFF) {
      highest = i - 1;
      break;
    }
  int converted = 0;
  for (std::uint64_t start = 0; static_cast<std::int64_t>(start) < highest &&
                                start + connection::kHeaderSize <= image.Size();
       start += blockBytes) {
    SlotHeader h;
    std::copy_n(image.DataPointer(static_cast<std::uint32_t>(start)), h.size(), h.begin());
    if (h[2] != 0) continue;
    const std::uint32_t next = (h[0] + 256u * h[1]) * 4u;
    h[0] = static_cast<std::uint8_t>(next);
    h[1] = static_cast<std::uint8_t>(next >> 8);
    h[kOffHeaderChecksum] = HeaderChecksum(h);
    std::copy(h.begin(), h.end(), image.DataPointer(static_cast<std::uint32_t>(start)));
    ++converted;
  }
  return converted;
}

std::optional<std::string> CheckPrgImage(hexfile::THexList& image, int connectedType,
                                         std::string_view connectedSignature,
                                         std::uint32_t blockBytes) {
  if (image.Size() < connection::kHeaderSize) return std::string(kPrgWrongType);
  if (connectedType == connection::kTypeRover) {
    const std::uint16_t next =
        static_cast<std::uint16_t>(image.GetValue(0) + 256u * image.GetValue(1));
    switch (RoverLayout(next)) {
      case RoverPrgLayout::Pages256:
        return std::nullopt;
      case RoverPrgLayout::Pages1024:
        ConvertRoverPrg(image, blockBytes);
        return std::nullopt;
      case RoverPrgLayout::Unusable:
        return std::string(kPrgNotRover);
    }
  }
  const int fileType =
      PrgFileType(image.GetValue(4), image.GetValue(1), connectedType, connectedSignature);
  if (fileType != connectedType) return std::string(kPrgWrongType);
  return std::nullopt;
}

std::uint32_t PrgLoadPageCount(const hexfile::THexList& image, std::uint32_t pageSize) {
  const std::int32_t last = image.LastUsedAddress();
  if (last < 0 || pageSize == 0) return 0;
  return static_cast<std::uint32_t>(last) / pageSize + 1;
}

}  // namespace slotex::slots
