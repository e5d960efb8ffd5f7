// The new directory entry of a slot write and the hex-text writer of header fields.

#include <cstdio>

#include "connection/programmer_models.h"
#include "devices/hex_pairs.h"
#include "slots/slot_build.h"
#include "ui/dialogs.h"
#include "util/text.h"

namespace slotex::slots {

using namespace connection;  // the slot header layout

namespace {

// The file name part of a path written with either separator.
std::string fileNamePart(std::string_view path) {
  // Takes the part after the last '/' or '\', so "a\b/c.hex" gives "c.hex"; a path with no
  // separator is returned whole.
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

std::unique_ptr<connection::TProgramEntry> NewSlotEntry::toEntry() const {
  return std::make_unique<connection::TProgramEntry>(StartPage, Header, Device, FileName, Name,
                                                     PageCount, NextPage);
}

std::string PadText(std::string_view text, std::size_t length) {
  // Cut by whole characters: half a UTF-8 sequence would be stored in the unit otherwise.
  std::string s(util::utf8Prefix(text, length));
  s.resize(length, ' ');
  return s;
}

std::string SlotDescription(int slotNumber, std::string_view text) {
  char number[16];
  // %03d is a minimum width, so slot 7 gives "007 " and slot 1234 gives "1234 "; the joined text
  // is then cut or padded to kHeaderNameLength.
  std::snprintf(number, sizeof number, "%03d ", slotNumber);
  return PadText(std::string(number) + std::string(text), kHeaderNameLength);
}

std::optional<NewSlotEntry> PrepareSlotEntry(std::string_view description, int replaceMode,
                                             const connection::TProgramEntryList& list,
                                             const devices::TData& data,
                                             std::uint8_t programmerType, ui::Dialogs& dialogs) {
  // The find is case-sensitive, so a description holding "empty" passes. Each rejection shows its
  // warning and returns nullopt, and the caller builds nothing.
  if (description.empty() || description == kDescriptionPlaceholder ||
      description.find("Empty") != std::string_view::npos) {
    dialogs.warning(kEnterDescription);
    return std::nullopt;
  }
  // Line breaks, escapes and the like would reach the unit's display and every listing.
  if (util::hasControlCharacter(description)) {
    dialogs.warning(kDescriptionControlCharacters);
    return std::nullopt;
  }
  const bool replace = replaceMode == kModeReplace;
  // A Replace needs a valid selected slot; the throw ends the build before any entry exists.
  if (replace && (list.CurrentIndex < 0 || list.CurrentIndex >= list.Count()))
    throw SlotBuildError("No slot is selected to replace");

  int slot = 1;
  // Single-slot programmers always use slot 1. A Replace keeps the selected slot's number (index 2
  // gives slot 3). A New appends after the last entry (three entries give slot 4).
  if (!connection::isMultiSlot(programmerType)) {
    slot = 1;
  } else if (replace) {
    slot = list.CurrentIndex + 1;
  } else {
    slot = list.Empty() ? 1 : list.Count() + 1;
  }

  NewSlotEntry entry;
  entry.Name = SlotDescription(slot, description);
  entry.FileName = PadText(fileNamePart(data.HexFileName), kHeaderFileNameLength);
  entry.Device = data.DeviceName;
  // A Replace takes over the selected slot's start, next page and page count unchanged. A New
  // starts at the last entry's next page with page count 0, or page 0 on an empty list.
  if (replace) {
    const auto& selected = list.Get(list.CurrentIndex);
    entry.StartPage = selected.StartPage();
    entry.NextPage = selected.NextPage();
    entry.PageCount = selected.PageCount();
  } else {
    const std::uint32_t next = list.Empty() ? 0 : list.Get(list.Count() - 1).NextPage();
    entry.StartPage = next;
    entry.NextPage = next;
    entry.PageCount = 0;
  }
  return entry;
}

void WriteHexBytes(SlotHeader& header, std::size_t offset, std::size_t count,
                   std::string_view text) {
  // The range is checked before any byte is written. A bad pair found later still leaves the bytes
  // before it already written.
  if (offset + count > header.size())
    throw SlotBuildError("Header field at " + std::to_string(offset) + " is outside the header");
  for (std::size_t i = 0; i < count; ++i) {
    // Byte i comes from characters 2i and 2i+1, so "12AB" with count 2 gives 0x12 then 0xAB. A
    // text running out before the last pair reads as nullopt and throws.
    const auto value =
        2 * i + 2 <= text.size() ? devices::hexPairValue(text.substr(2 * i, 2)) : std::nullopt;
    if (!value)
      throw SlotBuildError("'" + std::string(text) + "' is not a valid hex value for " +
                           std::to_string(count) + " header byte" + (count == 1 ? "" : "s"));
    header[offset + i] = *value;
  }
}

}  // namespace slotex::slots
