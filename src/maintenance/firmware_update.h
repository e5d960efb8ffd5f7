#pragma once
// The programmer firmware update: reads the installed firmware file for the controller it
// finds, checks the file's integrity and version, and writes it into the controller over
// ISP with fuses, verification and lock bits.
//
// Everything that can be checked is checked before the controller is erased: the
// controller's signature against the programmer last identified and the controller table,
// the file's presence, integrity, version and Intel HEX body. Once erased, a write or
// verification that fails leaves the controller erased, so that a half-written firmware
// never runs.

#include <filesystem>
#include <string>

#include "connection/read_prog.h"

namespace slotex::maintenance {

// The update window ("Update Programmer"): a status line and a progress bar.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowProgress(int position, int maximum) = 0;
};

// The update window's caption and its fixed line.
inline constexpr const char* kUpdateWindowCaption = "Update Programmer";
inline constexpr const char* kUpdateWindowNotice =
    "Window cannot be closed until operation finished";

// The texts the update reports.
inline constexpr const char* kUnableToEnterIsp = "Unable to enter ISP Mode";
inline constexpr const char* kTypeChanged =
    "Programmer Type has changed. Unable to do firmware update";
inline constexpr const char* kWrongSignature =
    "Unable to read correct device signature\rClosing...";
inline constexpr const char* kVersionIncorrect =
    "Firmware File version is incorrect\ror wrong programmer selected\rClosing...";
inline constexpr const char* kEraseFailed = "Device Erase Failed\rClosing...";
inline constexpr const char* kUpdateFailed =
    "Firmware Update failed - try again or contact Orvik Support";
inline constexpr const char* kUpdateProblem = "Firmware Update Problem\r";

// "Firmware file not found\r" + path + "\rClosing..." and the same for "Corrupted".
std::string FirmwareNotFoundText(const std::string& path);
std::string FirmwareCorruptedText(const std::string& path);

// Runs the whole update on a new TUpdateProg built from `parts`. `connection` is the
// loader's own connection: its link is closed first and its signature is the one the
// controller must still show. The programmer type and version code in parts.info are
// brought in line with the controller found. Raises connection::EISPException with the
// user's text on failure; the link is closed on every path.
void UpdateFirmware(connection::TReadProg& connection, const connection::ConnectionParts& parts,
                    UpdateView& view);

enum class UpdateOutcome {
  Updated,  // the new firmware runs
  Failed,   // reported to the user; the loader closes so that it restarts on a known unit
  Ended,    // ended by an unexpected error without a message; the caller detects again
};

// The update window's run: the update, and for a failure the text in the status line and
// the error box "Firmware Update Problem\r" + text.
UpdateOutcome RunUpdateWindow(connection::TReadProg& connection,
                              const connection::ConnectionParts& parts, UpdateView& view);

// A path of the installation written with either separator ("FirmWare\zelpicusb.upd"),
// below `folder`.
std::filesystem::path InstalledFile(const std::filesystem::path& folder, const std::string& name);

}  // namespace slotex::maintenance
