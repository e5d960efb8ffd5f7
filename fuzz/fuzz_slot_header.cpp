// Feeds arbitrary bytes to the slot header decoder and to the unit-file (.prg) rules.
// The bytes are read twice: as one 160-byte header followed by its code, and as a unit
// image whose blocks start with the input's successive 160-byte pieces (so a short input
// reaches several slots of the large real blocks). Nothing may crash or read out of bounds,
// and a decoded slot must stay inside the image.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "connection/programmer_models.h"
#include "slots/header_decode.h"
#include "slots/prg_file.h"
#include "slots/slot_image.h"

namespace {

using slotex::hexfile::THexList;
using slotex::slots::SlotHeader;

constexpr std::uint32_t kHeader = 160;

void checkInspection(const THexList& image, std::optional<int> type) {
  const auto r = slotex::slots::InspectPrg(image, type);
  for (const auto& s : r.slots)
    if (s.offset >= image.Size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slotex::slots;
  // Four blocks of the largest layout already make a 1 MB image; more only slow the run.
  if (size > 4 * kHeader) return 0;

  SlotHeader header{};
  std::fill(header.begin(), header.end(), 0xFF);
  std::copy_n(data, std::min<std::size_t>(size, kHeader), header.begin());
  HeaderFamily(header);
  const std::uint32_t rest = size > kHeader ? static_cast<std::uint32_t>(size - kHeader) : 0;
  DecodeSlotHeader(header, rest ? data + kHeader : nullptr, rest);

  // The unit image: block k starts with the input's k-th header-sized piece. The block size
  // comes from the layout the first header asks for, as an inspection judges it.
  THexList first;
  first.SetSize(kHeader);
  for (std::uint32_t i = 0; i < kHeader; ++i) first.SetValue(i, header[i]);
  const int layout = InferPrgLayout(first);
  const auto geometry = GeometryOfType(layout).value_or(kFallbackGeometry);
  const std::uint32_t pieces = static_cast<std::uint32_t>((size + kHeader - 1) / kHeader);
  THexList image;
  // The last block is cut short after its header: a truncated file must be safe too.
  image.SetSize((std::max<std::uint32_t>(pieces, 1) - 1) * geometry.blockBytes + kHeader);
  for (std::uint32_t i = 0; i < size; ++i)
    image.SetValue(i / kHeader * geometry.blockBytes + i % kHeader, data[i]);

  checkInspection(image, std::nullopt);
  checkInspection(image, size ? std::optional<int>(data[size - 1] % 7) : std::nullopt);
  // A plain image (the bytes as they come) must be inspected safely too, however short.
  THexList plain;
  plain.SetSize(static_cast<std::uint32_t>(size));
  for (std::uint32_t i = 0; i < size; ++i) plain.SetValue(i, data[i]);
  checkInspection(plain, std::nullopt);

  // The Load Unit checks on a connected programmer the input's first byte picks.
  using namespace slotex::connection;
  const int connected = size ? data[0] % 7 : 0;
  const std::string_view signature = connected == kTypeMinnow  ? kSignatureMinnow
                                     : connected == kTypeRover ? kSignatureRover
                                                               : kSignatureV3;
  PrgFileType(header[4], header[1], connected, signature);
  RoverLayout(FirstNextPage(image));
  PrgLoadPageCount(image, geometry.pageSize);
  CheckPrgImage(image, connected, signature,
                GeometryOfType(connected).value_or(kFallbackGeometry).blockBytes);
  return 0;
}
