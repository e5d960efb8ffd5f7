// The slot image: sizes, placement, checksums and layout of one program slot.

#include "slots/slot_image.h"

#include <algorithm>
#include <string>
#include <vector>

#include "devices/prepare_file.h"
#include "hexfile/file_loader.h"
#include "ui/dialogs.h"

namespace slotex::slots {

namespace fs = std::filesystem;
using devices::TData;

std::optional<SlotGeometry> GeometryOfType(int programmerType) {
  switch (programmerType) {
    case 0:
    case 1:
    case 5:
    case 6:
      return SlotGeometry{270336, 270336, 264};
    case 2:
    case 4:
      return SlotGeometry{2097152, 262144, 512};
    case 3:
      return SlotGeometry{8388608, 264192, 256};
    default:
      return std::nullopt;
  }
}

std::optional<connection::ProgrammerInfo> ProgrammerInfoOfType(int programmerType) {
  const auto g = GeometryOfType(programmerType);
  if (!g) return std::nullopt;
  connection::ProgrammerInfo info;
  info.ProgrammerType = static_cast<std::uint8_t>(programmerType);
  info.PageSize = g->pageSize;
  info.SlotSize = g->blockBytes;
  info.DataflashSize = g->totalBytes;
  info.MaxPrograms = g->totalBytes / g->blockBytes;
  return info;
}

std::uint32_t NextPageBoundary(std::uint32_t position, std::uint32_t pageSize) {
  return position + pageSize - position % pageSize;
}

std::uint32_t RoundUp(std::uint32_t length, std::uint32_t unit) {
  if (unit == 0) return length;
  const std::uint32_t r = length % unit;
  return r ? length + (unit - r) : length;
}

std::uint32_t MeasuredCodeLength(const hexfile::THexList& code) {
  for (std::uint32_t i = code.Size(); i > 0; --i) {
    const std::uint8_t v = code.GetValue(i - 1);
    if (v != 0xFF && v != 0x3F) return i;
  }
  return 0;
}

std::uint32_t CodeRoundingUnit(const TData& d) {
  switch (d.Family) {
    case devices::kFamilyPic18F:
      return d.ProgType == "A" ? d.BlockSize : d.BufferSize;
    case devices::kFamilyPic16:
      return static_cast<std::uint32_t>(std::max(d.RowSize, 0));
    case devices::kFamilyPic24:
    case devices::kFamilyDsPic30:
      return 3u * d.BufferSize;
    default:
      return d.BufferSize;
  }
}

std::uint8_t ChecksumByte(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return static_cast<std::uint8_t>(-sum);
}

std::uint8_t HeaderChecksum(const SlotHeader& header) {
  return ChecksumByte(header.data(), kOffHeaderChecksum);
}

bool HeaderChecksumHolds(const SlotHeader& header) {
  return HeaderChecksum(header) == header[kOffHeaderChecksum];
}

namespace {

constexpr std::uint32_t kHeaderSizeBytes = static_cast<std::uint32_t>(connection::kHeaderSize);

// The index of the last byte that is not 0xFF, plus 1.
std::uint32_t usedLength(const hexfile::THexList& image) {
  for (std::uint32_t i = image.Size(); i > 0; --i)
    if (image.GetValue(i - 1) != 0xFF) return i;
  return 0;
}

void put16(SlotHeader& h, std::size_t at, std::uint32_t v) {
  h[at] = static_cast<std::uint8_t>(v);
  h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put24(SlotHeader& h, std::size_t at, std::uint32_t v) {
  put16(h, at, v);
  h[at + 2] = static_cast<std::uint8_t>(v >> 16);
}

bool singleSlotType(std::uint8_t type) {
  return type == 0 || type == 1 || type == 5 || type == 6;
}

// Loads a split file into `image` (already sized). False after its message was shown.
bool loadSplit(const fs::path& file, hexfile::THexList& image, ui::Dialogs& dialogs,
               bool folderInMessage) {
  const std::string badData = std::string(kBadSplitFile) + file.string();
  try {
    const int rc = hexfile::TFileLoader().LoadHexFile(file, image);
    if (rc == 0 || rc == hexfile::kNoLines) return true;
    dialogs.error(badData, ui::Buttons::Ok, "Error");
  } catch (const std::exception& e) {
    dialogs.error(folderInMessage ? badData : std::string(e.what()), ui::Buttons::Ok, "Error");
  }
  return false;
}

// The code split, in an image large enough for everything the file holds.
bool loadCode(const fs::path& file, std::uint32_t flashSize, hexfile::THexList& image,
              ui::Dialogs& dialogs) {
  try {
    const auto text = hexfile::HexFileLines::FromFile(file);
    const hexfile::TFileLoader loader;
    int format = 0;
    const std::int64_t highest = loader.HighestAddress(text, format);
    // A split file is ours and never reaches far beyond the device; anything that does
    // is not a prepared file.
    if (highest >= std::int64_t{64} * 1024 * 1024) {
      dialogs.error(std::string(kBadSplitFile) + file.string(), ui::Buttons::Ok, "Error");
      return false;
    }
    image.SetSize(static_cast<std::uint32_t>(std::max<std::int64_t>(flashSize, highest + 1)));
    const int rc = loader.LoadHexFileLines(text, image);
    if (rc == 0 || rc == hexfile::kNoLines) return true;
    dialogs.error(std::string(kBadSplitFile) + file.string(), ui::Buttons::Ok, "Error");
  } catch (const std::exception& e) {
    dialogs.error(e.what(), ui::Buttons::Ok, "Error");
  }
  return false;
}

bool allBlank(const hexfile::THexList& image) {
  for (std::uint32_t i = 0; i < image.Size(); ++i)
    if (image.GetValue(i) != 0xFF) return false;
  return true;
}

bool sixteenBitCodeType(const TData& d) {
  return d.ProgType == "24FJ" || d.ProgType == "24FJ-GA4" || d.ProgType == "ds30" ||
         d.ProgType == "24KA";
}

}  // namespace

bool AssembleSlotImage(BuildContext& c, const fs::path& dataFolder, int replaceMode,
                       const connection::TProgramEntryList& list, SlotHeader& h,
                       NewSlotEntry& entry, hexfile::THexList& image) {
  TData& d = c.data;
  const std::uint8_t type = c.info.ProgrammerType;
  const std::uint32_t flashSize = static_cast<std::uint32_t>(std::max(d.FlashSize, 0));
  const std::uint32_t eepromSize = static_cast<std::uint32_t>(std::max(d.EepromSize, 0));
  const bool replace = replaceMode == kModeReplace;
  image.SetSize(0);

  // 1. Data area.
  hexfile::THexList eeprom;
  eeprom.SetSize(eepromSize + 1);
  bool hasData = false;
  if (eepromSize > 0 && !d.EepromFile.empty()) {
    if (!loadSplit(dataFolder / devices::kEepromFileName, eeprom, c.dialogs, true)) return false;
    if (allBlank(eeprom)) {
      d.EepromFile.clear();
      if (d.Family == devices::kFamilyPic24 || d.Family == devices::kFamilyDsPic30)
        h[kOffAlgorithm] &= static_cast<std::uint8_t>(~0x10);
    } else {
      hasData = true;
    }
  }
  if (c.options.PreserveData) hasData = true;

  // 2. Code area, measured and rounded.
  hexfile::THexList code;
  if (!loadCode(dataFolder / devices::kFlashFileName, flashSize, code, c.dialogs)) return false;
  std::uint32_t codeLength = RoundUp(MeasuredCodeLength(code), CodeRoundingUnit(d));

  // 3. Row geometry of the K40 algorithm.
  if (d.ProgType == "K40" && d.BufferSize > 0) {
    put16(h, kOffRowCount, codeLength / d.BufferSize);
    h[kOffRowSize] = static_cast<std::uint8_t>(d.BufferSize / 2);
  }

  // 4. Too much code for the device.
  if (codeLength > flashSize) {
    if (c.dialogs.warning(kTruncateQuestion, ui::Buttons::YesNo) != ui::Answer::Yes) return false;
    codeLength = flashSize;
  }

  // 5. Geometry; without a programmer's, the fallback.
  SlotGeometry g{c.info.DataflashSize, c.info.SlotSize, c.info.PageSize};
  if (g.pageSize == 0 || g.blockBytes == 0) g = kFallbackGeometry;

  // 6. Data-area position and the space the slot needs.
  const std::uint32_t dataPos = NextPageBoundary(kHeaderSizeBytes + flashSize, g.pageSize);
  const std::uint32_t needed = hasData ? dataPos + eepromSize : dataPos;
  // 11. (computed here for the size check) The extra area after the data area.
  const std::uint32_t extraPos = NextPageBoundary(dataPos + eepromSize, g.pageSize);
  std::uint32_t extraBytes = 0;
  if (d.OtpPresent) extraBytes = 3u * d.BufferSize;
  if (d.QType) extraBytes = static_cast<std::uint32_t>(devices::kUserIdByteCount);

  // 7. Size checks, collected into one box.
  std::vector<std::string> problems;
  const std::string blockText = std::to_string(g.blockBytes);
  if (replace) {
    const auto& selected = list.Get(list.CurrentIndex);
    if (std::uint64_t{selected.PageCount()} * g.pageSize < needed)
      problems.push_back(kCodeTooBig + blockText);
  } else if (g.blockBytes < needed) {
    problems.push_back(kSpaceTooLarge + blockText);
  }
  // The extra area must lie inside the block as well, or it would be cut off.
  if (problems.empty() && extraBytes > 0 && std::uint64_t{extraPos} + extraBytes > g.blockBytes)
    problems.push_back(kSpaceTooLarge + blockText);
  if (!problems.empty()) {
    std::string text;
    for (const auto& p : problems) text += (text.empty() ? "" : "\r") + p;
    c.dialogs.warning(text, ui::Buttons::Ok, kSizeWarningTitle);
    return false;
  }

  // 8. Code length and code space.
  if (sixteenBitCodeType(d)) {
    put24(h, kOffCodeLength, flashSize / 3 * 2);
    put24(h, kOffCodeSpace, flashSize / 3 * 2);
  } else {
    put24(h, kOffCodeLength, codeLength);
    put24(h, kOffCodeSpace, flashSize);
    if (d.Column == 15 && d.RowSize > 0) {
      put16(h, kOffRowCount, codeLength / static_cast<std::uint32_t>(d.RowSize));
      h[kOffRowSize] = static_cast<std::uint8_t>(d.RowSize / 2);
    }
  }

  // 9. Data length.
  std::uint32_t dataLength = 0;
  if (c.options.PreserveData) {
    dataLength = d.Q43Type ? 0 : eepromSize;
  } else if (hasData) {
    dataLength = std::min(usedLength(eeprom), eepromSize);
  }
  put16(h, kOffDataLength, dataLength);

  // 10. Data-area position: bytes on single-slot units, pages on the others.
  const bool single = singleSlotType(type);
  if (single) {
    put24(h, kOffDataPosition, dataPos);
  } else {
    put16(h, kOffDataPosition, dataPos / g.pageSize);
    h[kOffDataPosition + 2] = 0;
  }
  auto writeExtraPointer = [&] {
    if (single) {
      put24(h, kOffUserId, extraPos);
    } else {
      put16(h, kOffUserId, extraPos / g.pageSize);
      h[kOffUserId + 2] = 0;
    }
  };

  // 12. OTP area.
  hexfile::THexList otp;
  if (d.OtpPresent) {
    otp.SetSize(3u * d.BufferSize);
    if (!loadSplit(dataFolder / devices::kOtpFileName, otp, c.dialogs, false)) return false;
    if (allBlank(otp)) {
      d.OtpPresent = false;
      h[kOffOptions] &= static_cast<std::uint8_t>(~0x20);
    } else {
      writeExtraPointer();
    }
  }

  // 13. User IDs of the Q devices live in the extra area.
  if (d.QType) {
    if (d.UserIdCount < 1) {
      h[kOffHalfUserIds] = 0;
    } else {
      writeExtraPointer();
      const int count = d.Q43Type ? std::min(d.UserIdCount, 32) : d.UserIdCount;
      h[kOffHalfUserIds] = static_cast<std::uint8_t>(count / 2);
    }
  }

  // 14. Placement.
  const std::uint32_t ppb = g.pagesPerBlock();
  if (replace) {
    const auto& selected = list.Get(list.CurrentIndex);
    entry.StartPage = selected.StartPage();
    entry.NextPage = selected.NextPage();
    entry.PageCount = selected.PageCount();
  } else if (connection::isMultiSlot(type)) {
    const std::uint32_t last = list.Empty() ? 0 : list.Get(list.Count() - 1).NextPage();
    entry.StartPage = last;
    entry.NextPage = last + ppb;
    entry.PageCount = ppb;
  } else {
    entry.StartPage = 0;
    entry.NextPage = 0xFFFF;
    entry.PageCount = ppb;
  }
  put16(h, 0, entry.NextPage);
  h[2] = 0;
  put16(h, 3, entry.PageCount);
  h[5] = 0;

  // 15. Names.
  const std::string name = PadText(entry.Name, kDescriptionLength);
  std::copy(name.begin(), name.end(), h.begin() + connection::kHeaderName);
  const std::string file = PadText(entry.FileName, kFileNameLength);
  std::copy(file.begin(), file.end(), h.begin() + kOffFileName);
  const std::string device = PadText(d.DeviceName, kDeviceNameLength);
  std::copy(device.begin(), device.end(), h.begin() + kOffDeviceName);

  // 16, 17. Checksums.
  std::uint8_t sum = 0;
  for (std::uint32_t i = 0; i < codeLength; ++i)
    sum = static_cast<std::uint8_t>(sum + (i < code.Size() ? code.GetValue(i) : 0xFF));
  h[kOffCodeChecksum] = static_cast<std::uint8_t>(-sum);
  h[kOffHeaderChecksum] = HeaderChecksum(h);

  // 18. The image.
  image.SetSize(g.blockBytes);
  std::copy(h.begin(), h.end(), image.DataPointer(0));
  const std::uint32_t codeBytes = std::min(flashSize, code.Size());
  std::copy_n(code.DataPointer(0), codeBytes, image.DataPointer(kHeaderSizeBytes));
  if (hasData) std::copy_n(eeprom.DataPointer(0), eepromSize, image.DataPointer(dataPos));
  if (d.OtpPresent) std::copy_n(otp.DataPointer(0), otp.Size(), image.DataPointer(extraPos));
  if (d.QType) std::copy(d.UserIdBytes.begin(), d.UserIdBytes.end(), image.DataPointer(extraPos));
  entry.Header = h;
  return true;
}

std::optional<BuiltSlot> BuildSlot(BuildContext& c, std::string_view description, int replaceMode,
                                   const connection::TProgramEntryList& list,
                                   const fs::path& dataFolder) {
  auto entry =
      PrepareSlotEntry(description, replaceMode, list, c.data, c.info.ProgrammerType, c.dialogs);
  if (!entry) return std::nullopt;
  SlotHeader header{};
  if (BuildSlotHeader(c, header) != BuildResult::Ok) return std::nullopt;
  BuiltSlot slot;
  if (!AssembleSlotImage(c, dataFolder, replaceMode, list, header, *entry, slot.image))
    return std::nullopt;
  slot.entry = std::move(*entry);
  return slot;
}

BuiltSlot BlankSlot(const connection::TProgramEntry& selected, std::uint32_t blockBytes) {
  BuiltSlot slot;
  slot.image.SetSize(std::max<std::uint32_t>(blockBytes, kHeaderSizeBytes));
  NewSlotEntry& e = slot.entry;
  e.StartPage = selected.StartPage();
  e.NextPage = selected.NextPage();
  e.PageCount = selected.PageCount();
  e.Name = PadText(kEmptySlotName, kDescriptionLength);
  // What a directory read of the blank header gives back.
  e.FileName = std::string(connection::kHeaderFileNameLength, ' ');
  e.Device = std::string(connection::kHeaderDeviceLength, ' ');

  SlotHeader h;
  h.fill(0xFF);
  put16(h, 0, e.NextPage);
  h[2] = 0;
  put16(h, 3, e.PageCount);
  h[5] = 0;
  std::copy(e.Name.begin(), e.Name.end(), h.begin() + connection::kHeaderName);
  std::copy(h.begin(), h.end(), slot.image.DataPointer(0));
  e.Header = h;
  return slot;
}

}  // namespace slotex::slots
