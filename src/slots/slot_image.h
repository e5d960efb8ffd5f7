#pragma once
// Building a program slot, part two: the slot image. Loads the split files the preparation
// left in the data folder, measures and rounds the code, places the slot, refuses what does
// not fit, fills the size, placement and name fields of the header, computes both
// checksums and lays header, code, data and extra area out in one block.
// Also the blank slot a Delete writes, and BuildSlot, the whole New/Replace build.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "connection/programmer_models.h"
#include "hexfile/hex_list.h"
#include "slots/slot_build.h"

namespace slotex::slots {

inline constexpr const char* kTruncateQuestion =
    "File Size is larger than Device Code Size \rFile will be truncated\r- Continue?";
inline constexpr const char* kSizeWarningTitle = "File Size Warning";
inline constexpr const char* kSpaceTooLarge = "Space needed is larger than block Size -";
inline constexpr const char* kCodeTooBig = "Code is bigger than slot Size.\rSlot Size is ";
inline constexpr const char* kBadSplitFile = "Error opening file or bad data \r";
inline constexpr const char* kEmptySlotName = "Empty";

// Where the programmer's dataflash is cut into slots.
struct SlotGeometry {
  std::uint32_t totalBytes = 0;
  std::uint32_t blockBytes = 0;  // one slot
  std::uint32_t pageSize = 0;
  std::uint32_t pagesPerBlock() const { return pageSize ? blockBytes / pageSize : 0; }
};

// The geometry of a programmer model, and of a programmer type (nullopt for an unknown
// type).
SlotGeometry GeometryOf(const connection::ProgrammerModel& model);
std::optional<SlotGeometry> GeometryOfType(int programmerType);
// The same as ProgrammerInfo values, with MaxPrograms.
std::optional<connection::ProgrammerInfo> ProgrammerInfoOfType(int programmerType);

// The geometry used when no programmer geometry is known at all.
inline constexpr SlotGeometry kFallbackGeometry{8192000, 33792, 1024};

// The next page boundary strictly above `position`: an exact multiple of the page still
// moves up a whole page.
std::uint32_t NextPageBoundary(std::uint32_t position, std::uint32_t pageSize);

// `length` rounded up to a whole number of `unit`s (unit 0: unchanged).
std::uint32_t RoundUp(std::uint32_t length, std::uint32_t unit);

// The index of the last byte that is neither 0xFF nor 0x3F, plus 1; 0 when none.
std::uint32_t MeasuredCodeLength(const hexfile::THexList& code);

// The code length's rounding unit of the job's family and type.
std::uint32_t CodeRoundingUnit(const devices::TData& data);

// Two's complement of the 8-bit sum: the byte that makes the bytes sum to 0 modulo 256.
std::uint8_t ChecksumByte(const std::uint8_t* bytes, std::size_t count);
// Byte 157 over header bytes 0..156.
std::uint8_t HeaderChecksum(const SlotHeader& header);
bool HeaderChecksumHolds(const SlotHeader& header);

// What a finished slot build hands to the write.
struct BuiltSlot {
  NewSlotEntry entry;       // with the header copy
  hexfile::THexList image;  // one block, 0xFF where nothing is written
};

// Assembles the slot image from the split files in `dataFolder`. `header` comes from the
// family's builder, `entry` from PrepareSlotEntry; `list` holds the program list with the
// selected slot (CurrentIndex) of a Replace. False: the image was refused (its message
// shown) or a split file was unreadable. May clear data.EepromFile and data.OtpPresent.
bool AssembleSlotImage(BuildContext& context, const std::filesystem::path& dataFolder,
                       int replaceMode, const connection::TProgramEntryList& list,
                       SlotHeader& header, NewSlotEntry& entry, hexfile::THexList& image);

// The whole build of New (replaceMode 0) or Replace (1): PrepareSlotEntry, BuildSlotHeader,
// AssembleSlotImage. nullopt when any of them refused. SlotBuildError passes through.
std::optional<BuiltSlot> BuildSlot(BuildContext& context, std::string_view description,
                                   int replaceMode, const connection::TProgramEntryList& list,
                                   const std::filesystem::path& dataFolder);

// The blank slot a Delete writes over `selected`: an entry named "Empty" with 27 blanks and
// the selected slot's pages, and an image one block long, 0xFF except the placement and
// the blank name in bytes 0..37. It carries no header checksum.
BuiltSlot BlankSlot(const connection::TProgramEntry& selected, std::uint32_t blockBytes);

}  // namespace slotex::slots
