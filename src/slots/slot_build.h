#pragma once
// Building a program slot, part one: the new directory entry with its description, and
// the 160-byte slot header's option and device fields, one builder per family. The sizes,
// placement and checksums are the slot image's (slot_image.h).
//
// Order of a New or Replace: capture the SlotOptions; PrepareSlotEntry; BuildSlotHeader on
// a header of 160 zero bytes; AssembleSlotImage unless the builder answered Error. BuildSlot
// (slot_image.h) runs the three in that order.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "connection/program_entry.h"
#include "connection/programmer_info.h"
#include "connection/slot_header_layout.h"
#include "devices/tdata.h"
#include "slots/slot_options.h"

namespace slotex::ui {
class Dialogs;
}

namespace slotex::slots {

using connection::SlotHeader;

// What the slot command is doing; selects the slot number, the placement and the message.
enum ReplaceMode : int {
  kModeNew = 0,
  kModeReplace = 1,
  kModeDelete = 2,
};

// The system's texts.
inline constexpr const char* kEnterDescription = "Please enter a Program Description";
inline constexpr const char* kDescriptionControlCharacters =
    "The Program Description must not contain control characters (line breaks, tabs, "
    "escapes)";
inline constexpr const char* kDescriptionPlaceholder = "*Enter Program Description *";
inline constexpr const char* kLockQuestion =
    "Locked Programmer Option is Checked.\rThis will Lock programmer and prevent further "
    "loads or Copy\r";
inline constexpr const char* kLockLastSlotLine =
    "Only last slot should be locked to lock Programmer";
inline constexpr const char* kContinueQuestion = "Do you want to Continue?";
inline constexpr const char* kDebugQuestion =
    "Background Debugger is Enabled in\rConfiguration Bytes in Hex File.\rThis may affect "
    "your code operation\r\rDo you want to switch DEBUG Off?\r";
inline constexpr const char* kDebugContinueQuestion =
    "Background Debugger is Enabled in\rConfiguration Bytes in Hex File.\rThis may affect "
    "your code operation\r\rDo you want to continue?\r";

// A device-record value that cannot be written into its header field (a hex text too
// short or not hexadecimal, a number too large for its byte). The build ends; the
// message names the field and the value.
class SlotBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The new directory entry while the slot is built.
struct NewSlotEntry {
  std::uint32_t StartPage = 0;
  std::uint32_t NextPage = 0;
  std::uint32_t PageCount = 0;
  std::string Name;      // slot number, blank, description: 32 characters
  std::string FileName;  // hex file name without folder, blank-padded to 20
  std::string Device;    // device name
  SlotHeader Header{};   // copy of the finished header

  // The directory entry the program list takes after a successful write.
  std::unique_ptr<connection::TProgramEntry> toEntry() const;
};

// What every builder works with.
struct BuildContext {
  devices::TData& data;
  const SlotOptions& options;
  const connection::ProgrammerInfo& info;
  ui::Dialogs& dialogs;
};

// Checks the description and creates the new entry. `list` is the program list with its
// CurrentIndex (the selected slot of a Replace). Shows kEnterDescription and answers
// nullopt when the description is empty, the placeholder or contains "Empty";
// kDescriptionControlCharacters when it holds a control character.
std::optional<NewSlotEntry> PrepareSlotEntry(std::string_view description, int replaceMode,
                                             const connection::TProgramEntryList& list,
                                             const devices::TData& data,
                                             std::uint8_t programmerType, ui::Dialogs& dialogs);

// The description as stored: three-digit slot number, a blank, the text; cut or
// blank-padded to 32 characters.
std::string SlotDescription(int slotNumber, std::string_view text);

// `text` cut to at most `length` bytes, never inside a UTF-8 sequence, and blank-padded to
// exactly `length` bytes.
std::string PadText(std::string_view text, std::size_t length);

// Writes `count` bytes from `offset` on, each from the next two characters of `text` read
// as hexadecimal ("A9" -> 0xA9). Extra characters are ignored; a text shorter than
// 2 x count, or a pair that is not hexadecimal, throws SlotBuildError.
void WriteHexBytes(SlotHeader& header, std::size_t offset, std::size_t count,
                   std::string_view text);

enum class BuildResult { Ok, Error };

// Fills the header fields of `context.data.Family`. Error: the user declined a question
// and nothing is to be written. Throws SlotBuildError for a device value that does not fit.
// The debugger questions may set a bit of data.ConfigBytes.
BuildResult BuildSlotHeader(BuildContext& context, SlotHeader& header);

// One builder per family.
BuildResult BuildPic18Header(BuildContext& context, SlotHeader& header);  // PIC18F, PIC18K
BuildResult BuildPic16Header(BuildContext& context, SlotHeader& header);  // PIC12F-16F
BuildResult BuildPic18JHeader(BuildContext& context, SlotHeader& header);
BuildResult BuildPic24Header(BuildContext& context, SlotHeader& header);
BuildResult BuildDsPic30Header(BuildContext& context, SlotHeader& header);
BuildResult BuildPsdHeader(BuildContext& context, SlotHeader& header);

// The PSD family's algorithm byte. The programmer has no algorithm choice for these
// devices, so the byte is a fixed value and the same job always gives the same header.
inline constexpr std::uint8_t kPsdAlgorithm = 0x00;

// The PIC12/16 erase flag: the algorithm byte before the user-ID bit, and what it does to
// bit 0x10 (bulk erase) of the option byte.
enum class BitEffect { Unchanged, Set, Clear };
struct EraseFlag {
  std::uint8_t value = 0;
  BitEffect bulkErase = BitEffect::Unchanged;
  bool operator==(const EraseFlag&) const = default;
};
EraseFlag Pic16EraseFlag(int column, int programOps, bool progUserIdChecked);

// The PIC12/16 algorithm number stored at offset 76 for a Column.
std::uint8_t Pic16AlgorithmNumber(int column);

}  // namespace slotex::slots
