// The rules of whole-unit image files.

#include "slots/prg_file.h"

#include <algorithm>

#include "connection/programmer_info.h"
#include "connection/programmer_models.h"
#include "slots/slot_image.h"
#include "util/little_endian.h"

namespace slotex::slots {

using namespace connection;  // the slot header layout and the programmer types

namespace {

// A Rover unit file may count its pages in 1,024 bytes; the Rover addresses 256-byte pages.
constexpr std::uint32_t kRoverOldPageSize = 1024;

constexpr std::uint32_t roverPagesPerSlot(std::uint32_t pageSize) {
  return kProgrammerModels[kTypeRover].slotSize / pageSize;
}

}  // namespace

int PrgFileType(std::uint8_t pageCountHigh, std::uint8_t nextPageHigh, int connectedType,
                std::string_view connectedSignature) {
  // Files do not tell the two controller versions apart; a file of the connected unit's
  // layout counts as made on the connected type.
  auto eightSlot = [&] { return connectedType == kTypeV3Multi ? kTypeV3Multi : kTypeV1Multi; };
  auto single = [&] { return connectedType == kTypeV3Single ? kTypeV3Single : kTypeV1Single; };
  switch (pageCountHigh) {
    case 2:  // 512 pages per slot
      return eightSlot();
    case 4:  // 1,024 pages: a single-program unit (no next slot) or an eight-slot one
      if (nextPageHigh == 0xFF)
        return connectedSignature == kSignatureMinnow ? kTypeMinnow : single();
      return eightSlot();
    default:
      return single();
  }
}

RoverPrgLayout RoverLayout(std::uint16_t firstNextPage) {
  if (firstNextPage == roverPagesPerSlot(kProgrammerModels[kTypeRover].pageSize))
    return RoverPrgLayout::Pages256;
  if (firstNextPage == roverPagesPerSlot(kRoverOldPageSize)) return RoverPrgLayout::Pages1024;
  return RoverPrgLayout::Unusable;
}

std::uint16_t FirstNextPage(const hexfile::THexList& image) {
  if (image.Size() < kHeaderNextPage + 2) return 0;
  return util::readLe16(image.DataPointer(kHeaderNextPage));
}

int ConvertRoverPrg(hexfile::THexList& image, std::uint32_t blockBytes) {
  if (blockBytes < kHeaderSize) return 0;
  // The highest address holding a byte other than 0xFF.
  std::int64_t highest = -1;
  for (std::uint32_t i = image.Size(); i > 0; --i)
    if (image.GetValue(i - 1) != 0xFF) {
      highest = i - 1;
      break;
    }
  int converted = 0;
  for (std::uint64_t start = 0;
       static_cast<std::int64_t>(start) < highest && start + kHeaderSize <= image.Size();
       start += blockBytes) {
    SlotHeader h;
    std::copy_n(image.DataPointer(static_cast<std::uint32_t>(start)), h.size(), h.begin());
    if (h[kHeaderValid] != 0) continue;
    const std::uint32_t next = util::readLe16(&h[kHeaderNextPage]) *
                               (kRoverOldPageSize / kProgrammerModels[kTypeRover].pageSize);
    util::writeLe16(&h[kHeaderNextPage], static_cast<std::uint16_t>(next));
    h[kHeaderChecksum] = HeaderChecksum(h);
    std::copy(h.begin(), h.end(), image.DataPointer(static_cast<std::uint32_t>(start)));
    ++converted;
  }
  return converted;
}

std::optional<std::string> CheckPrgImage(hexfile::THexList& image, int connectedType,
                                         std::string_view connectedSignature,
                                         std::uint32_t blockBytes) {
  if (image.Size() < kHeaderSize) return std::string(kPrgWrongType);
  if (connectedType == kTypeRover) {
    switch (RoverLayout(FirstNextPage(image))) {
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
      PrgFileType(image.GetValue(kHeaderPageCount + 1), image.GetValue(kHeaderNextPage + 1),
                  connectedType, connectedSignature);
  if (fileType != connectedType) return std::string(kPrgWrongType);
  return std::nullopt;
}

std::uint32_t PrgLoadPageCount(const hexfile::THexList& image, std::uint32_t pageSize) {
  const std::int32_t last = image.LastUsedAddress();
  if (last < 0 || pageSize == 0) return 0;
  return static_cast<std::uint32_t>(last) / pageSize + 1;
}

}  // namespace slotex::slots
