// The slot image: sizes, placement, checksums and layout of one program slot.

#include "slots/slot_image.h"

#include <algorithm>
#include <string>
#include <vector>

#include "connection/programmer_models.h"
#include "devices/prepare_file.h"
#include "hexfile/file_loader.h"
#include "ui/dialogs.h"
#include "util/little_endian.h"

namespace slotex::slots {

using namespace connection;  // the slot header layout

namespace fs = std::filesystem;
using devices::TData;

SlotGeometry GeometryOf(const ProgrammerModel& model) {
  return SlotGeometry{model.dataflashSize, model.slotSize, model.pageSize};
}

std::optional<SlotGeometry> GeometryOfType(int programmerType) {
  const ProgrammerModel* m = findProgrammerModel(programmerType);
  if (!m) return std::nullopt;
  return GeometryOf(*m);
}

std::optional<connection::ProgrammerInfo> ProgrammerInfoOfType(int programmerType) {
  const ProgrammerModel* m = findProgrammerModel(programmerType);
  if (!m) return std::nullopt;
  connection::ProgrammerInfo info;
  info.ProgrammerType = m->type;
  connection::setGeometry(info, *m);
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
  return ChecksumByte(header.data(), kHeaderChecksum);
}

bool HeaderChecksumHolds(const SlotHeader& header) {
  return HeaderChecksum(header) == header[kHeaderChecksum];
}

namespace {

constexpr std::uint32_t kHeaderSizeBytes = static_cast<std::uint32_t>(kHeaderSize);

// The index of the last byte that is not 0xFF, plus 1.
std::uint32_t usedLength(const hexfile::THexList& image) {
  for (std::uint32_t i = image.Size(); i > 0; --i)
    if (image.GetValue(i - 1) != 0xFF) return i;
  return 0;
}

void put16(SlotHeader& h, std::size_t at, std::uint32_t v) {
  util::writeLe16(&h[at], static_cast<std::uint16_t>(v));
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

// Everything the assembly works on between its steps.
struct Assembly {
  BuildContext& c;
  const fs::path& dataFolder;
  bool replace;
  const connection::TProgramEntryList& list;
  SlotHeader& h;
  NewSlotEntry& entry;

  std::uint32_t flashSize = 0;
  std::uint32_t eepromSize = 0;
  // Positions are stored in bytes only on the known single-program types; placement
  // follows a slot chain only on the known multi-slot types. A build without an identified
  // programmer is neither: pages for positions, one slot for placement.
  bool bytePositions = false;
  bool slotChain = false;
  SlotGeometry g{};
  hexfile::THexList eeprom{};
  bool hasData = false;
  hexfile::THexList code{};
  std::uint32_t codeLength = 0;
  std::uint32_t dataPos = 0;   // where the data area starts in the slot
  std::uint32_t extraPos = 0;  // where the extra area (OTP, Q-device user IDs) starts
  std::uint32_t extraBytes = 0;
  hexfile::THexList otp{};
};

// A position in the slot as the header stores it: bytes on single-program units, pages
// (with a zero third byte) on multi-slot units, where slots are addressed by page.
void writeSlotPosition(Assembly& a, std::size_t at, std::uint32_t position) {
  if (a.bytePositions) {
    writeHeader24(&a.h[at], position);
  } else {
    writeHeader24(&a.h[at], position / a.g.pageSize & 0xFFFF);
  }
}

// The EEPROM split; a split without data does not make the slot carry a data area.
bool loadDataArea(Assembly& a) {
  TData& d = a.c.data;
  a.eeprom.SetSize(a.eepromSize + 1);
  if (a.eepromSize > 0 && !d.EepromFile.empty()) {
    if (!loadSplit(a.dataFolder / devices::kEepromFileName, a.eeprom, a.c.dialogs, true))
      return false;
    if (allBlank(a.eeprom)) {
      d.EepromFile.clear();
      if (d.Family == devices::kFamilyPic24 || d.Family == devices::kFamilyDsPic30)
        a.h[kHeaderAlgorithm] &= static_cast<std::uint8_t>(~kAlgorithmEeprom);
    } else {
      a.hasData = true;
    }
  }
  // Preserving the target's data needs the area reserved even with nothing to write.
  if (a.c.options.PreserveData) a.hasData = true;
  return true;
}

// The code split, its length measured and rounded to the family's programming unit; the
// K40 algorithm also needs its rows counted.
bool loadCodeArea(Assembly& a) {
  const TData& d = a.c.data;
  if (!loadCode(a.dataFolder / devices::kFlashFileName, a.flashSize, a.code, a.c.dialogs))
    return false;
  a.codeLength = RoundUp(MeasuredCodeLength(a.code), CodeRoundingUnit(d));
  if (d.ProgType == "K40" && d.BufferSize > 0) {
    put16(a.h, kHeaderRowCount, a.codeLength / d.BufferSize);
    a.h[kHeaderRowSize] = static_cast<std::uint8_t>(d.BufferSize / 2);
  }
  return true;
}

// More code than the device holds: only with the user's consent, and then cut to fit.
bool confirmTruncation(Assembly& a) {
  if (a.codeLength <= a.flashSize) return true;
  if (a.c.dialogs.warning(kTruncateQuestion, ui::Buttons::YesNo) != ui::Answer::Yes) return false;
  a.codeLength = a.flashSize;
  return true;
}

// Where data and extra area go: each on the next page boundary strictly above what
// precedes it.
void planAreas(Assembly& a) {
  const TData& d = a.c.data;
  a.dataPos = NextPageBoundary(kHeaderSizeBytes + a.flashSize, a.g.pageSize);
  a.extraPos = NextPageBoundary(a.dataPos + a.eepromSize, a.g.pageSize);
  if (d.OtpPresent) a.extraBytes = 3u * d.BufferSize;
  if (d.QType) a.extraBytes = static_cast<std::uint32_t>(devices::kUserIdByteCount);
}

// The slot must hold what it needs: a new slot one block, a replaced one its own pages.
// All problems are shown in one box.
bool checkSpace(Assembly& a) {
  const std::uint32_t needed = a.hasData ? a.dataPos + a.eepromSize : a.dataPos;
  std::vector<std::string> problems;
  const std::string blockText = std::to_string(a.g.blockBytes);
  if (a.replace) {
    const auto& selected = a.list.Get(a.list.CurrentIndex);
    if (std::uint64_t{selected.PageCount()} * a.g.pageSize < needed)
      problems.push_back(kCodeTooBig + blockText);
  } else if (a.g.blockBytes < needed) {
    problems.push_back(kSpaceTooLarge + blockText);
  }
  // The extra area must lie inside the block as well, or it would be cut off.
  if (problems.empty() && a.extraBytes > 0 &&
      std::uint64_t{a.extraPos} + a.extraBytes > a.g.blockBytes)
    problems.push_back(kSpaceTooLarge + blockText);
  if (problems.empty()) return true;
  std::string text;
  for (const auto& p : problems) text += (text.empty() ? "" : "\r") + p;
  a.c.dialogs.warning(text, ui::Buttons::Ok, kSizeWarningTitle);
  return false;
}

// Code length and code space; the 16-bit families count both in program words of the
// device (two bytes per three image bytes).
void writeCodeSizes(Assembly& a) {
  const TData& d = a.c.data;
  if (sixteenBitCodeType(d)) {
    writeHeader24(&a.h[kHeaderCodeLength], a.flashSize / 3 * 2);
    writeHeader24(&a.h[kHeaderCodeSpace], a.flashSize / 3 * 2);
    return;
  }
  writeHeader24(&a.h[kHeaderCodeLength], a.codeLength);
  writeHeader24(&a.h[kHeaderCodeSpace], a.flashSize);
  if (d.Column == 15 && d.RowSize > 0) {
    put16(a.h, kHeaderRowCount, a.codeLength / static_cast<std::uint32_t>(d.RowSize));
    a.h[kHeaderRowSize] = static_cast<std::uint8_t>(d.RowSize / 2);
  }
}

// The data length: the whole EEPROM when it is preserved (0 for Q43 devices), else the
// part of the split that holds data; then where the data area starts.
void writeDataArea(Assembly& a) {
  const TData& d = a.c.data;
  std::uint32_t dataLength = 0;
  if (a.c.options.PreserveData) {
    dataLength = d.Q43Type ? 0 : a.eepromSize;
  } else if (a.hasData) {
    dataLength = std::min(usedLength(a.eeprom), a.eepromSize);
  }
  put16(a.h, kHeaderDataLength, dataLength);
  writeSlotPosition(a, kHeaderDataPosition, a.dataPos);
}

// The OTP split; one without data clears the OTP option instead of pointing at it.
bool loadOtpArea(Assembly& a) {
  TData& d = a.c.data;
  if (!d.OtpPresent) return true;
  a.otp.SetSize(3u * d.BufferSize);
  if (!loadSplit(a.dataFolder / devices::kOtpFileName, a.otp, a.c.dialogs, false)) return false;
  if (allBlank(a.otp)) {
    d.OtpPresent = false;
    a.h[kHeaderOptions] &= static_cast<std::uint8_t>(~kOptionUserIdOrOtp);
  } else {
    writeSlotPosition(a, kHeaderUserId, a.extraPos);
  }
  return true;
}

// Q devices keep their user IDs in the extra area; Q43 devices have at most 32.
void writeQUserIds(Assembly& a) {
  const TData& d = a.c.data;
  if (!d.QType) return;
  if (d.UserIdCount < 1) {
    a.h[kHeaderHalfUserIds] = 0;
    return;
  }
  writeSlotPosition(a, kHeaderUserId, a.extraPos);
  const int count = d.Q43Type ? std::min(d.UserIdCount, 32) : d.UserIdCount;
  a.h[kHeaderHalfUserIds] = static_cast<std::uint8_t>(count / 2);
}

// Where the slot goes. A replaced slot keeps its pages; a new slot on a multi-slot unit
// follows the last one and spans one block; a single-program unit's slot is the unit.
void placeSlot(Assembly& a) {
  NewSlotEntry& e = a.entry;
  const std::uint32_t ppb = a.g.pagesPerBlock();
  if (a.replace) {
    const auto& selected = a.list.Get(a.list.CurrentIndex);
    e.StartPage = selected.StartPage();
    e.NextPage = selected.NextPage();
    e.PageCount = selected.PageCount();
  } else if (a.slotChain) {
    const std::uint32_t last = a.list.Empty() ? 0 : a.list.Get(a.list.Count() - 1).NextPage();
    e.StartPage = last;
    e.NextPage = last + ppb;
    e.PageCount = ppb;
  } else {
    e.StartPage = 0;
    e.NextPage = 0xFFFF;
    e.PageCount = ppb;
  }
  put16(a.h, kHeaderNextPage, e.NextPage);
  a.h[kHeaderValid] = 0;
  put16(a.h, kHeaderPageCount, e.PageCount);
  a.h[kHeaderZero5] = 0;
}

void writeText(SlotHeader& h, std::size_t at, std::string_view text, std::size_t length) {
  const std::string padded = PadText(text, length);
  std::copy(padded.begin(), padded.end(), h.begin() + static_cast<std::ptrdiff_t>(at));
}

void writeNames(Assembly& a) {
  writeText(a.h, kHeaderName, a.entry.Name, kHeaderNameLength);
  writeText(a.h, kHeaderFileName, a.entry.FileName, kHeaderFileNameLength);
  writeText(a.h, kHeaderDevice, a.c.data.DeviceName, kHeaderDeviceLength);
}

// The code checksum covers the code length as written (bytes past the image count as
// blank); the header checksum comes last, over everything before it.
void writeChecksums(Assembly& a) {
  std::uint8_t sum = 0;
  for (std::uint32_t i = 0; i < a.codeLength; ++i)
    sum = static_cast<std::uint8_t>(sum + (i < a.code.Size() ? a.code.GetValue(i) : 0xFF));
  a.h[kHeaderCodeChecksum] = static_cast<std::uint8_t>(-sum);
  a.h[kHeaderChecksum] = HeaderChecksum(a.h);
}

// One block: header, code, data area and extra area at their positions, 0xFF between.
void layOutImage(Assembly& a, hexfile::THexList& image) {
  const TData& d = a.c.data;
  image.SetSize(a.g.blockBytes);
  std::copy(a.h.begin(), a.h.end(), image.DataPointer(0));
  const std::uint32_t codeBytes = std::min(a.flashSize, a.code.Size());
  std::copy_n(a.code.DataPointer(0), codeBytes, image.DataPointer(kHeaderSizeBytes));
  if (a.hasData) std::copy_n(a.eeprom.DataPointer(0), a.eepromSize, image.DataPointer(a.dataPos));
  if (d.OtpPresent) std::copy_n(a.otp.DataPointer(0), a.otp.Size(), image.DataPointer(a.extraPos));
  if (d.QType) std::copy(d.UserIdBytes.begin(), d.UserIdBytes.end(), image.DataPointer(a.extraPos));
  a.entry.Header = a.h;
}

}  // namespace

bool AssembleSlotImage(BuildContext& c, const fs::path& dataFolder, int replaceMode,
                       const connection::TProgramEntryList& list, SlotHeader& h,
                       NewSlotEntry& entry, hexfile::THexList& image) {
  Assembly a{c, dataFolder, replaceMode == kModeReplace, list, h, entry};
  a.flashSize = static_cast<std::uint32_t>(std::max(c.data.FlashSize, 0));
  a.eepromSize = static_cast<std::uint32_t>(std::max(c.data.EepromSize, 0));
  const ProgrammerModel* model = findProgrammerModel(c.info.ProgrammerType);
  a.bytePositions = model && !model->multiSlot();
  a.slotChain = model && model->multiSlot();
  // Without a programmer's geometry (building offline) the slot is laid out in the
  // fallback geometry.
  a.g = SlotGeometry{c.info.DataflashSize, c.info.SlotSize, c.info.PageSize};
  if (a.g.pageSize == 0 || a.g.blockBytes == 0) a.g = kFallbackGeometry;
  image.SetSize(0);

  if (!loadDataArea(a) || !loadCodeArea(a) || !confirmTruncation(a)) return false;
  planAreas(a);
  if (!checkSpace(a)) return false;
  writeCodeSizes(a);
  writeDataArea(a);
  if (!loadOtpArea(a)) return false;
  writeQUserIds(a);
  placeSlot(a);
  writeNames(a);
  writeChecksums(a);
  layOutImage(a, image);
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
  e.Name = PadText(kEmptySlotName, kHeaderNameLength);
  // What a directory read of the blank header gives back.
  e.FileName = std::string(kHeaderFileNameReadLength, ' ');
  e.Device = std::string(kHeaderDeviceReadLength, ' ');

  SlotHeader h;
  h.fill(0xFF);
  put16(h, kHeaderNextPage, e.NextPage);
  h[kHeaderValid] = 0;
  put16(h, kHeaderPageCount, e.PageCount);
  h[kHeaderZero5] = 0;
  writeText(h, kHeaderName, e.Name, kHeaderNameLength);
  std::copy(h.begin(), h.end(), slot.image.DataPointer(0));
  e.Header = h;
  return slot;
}

}  // namespace slotex::slots
