#pragma once
// The programmer's encrypted firmware file (.upd): reading, checking and packing.
//
// A text file of CR LF terminated lines (CR LF, LF or CR accepted when reading):
//   line 1      Base64 of the RIPEMD-256 digest of lines 2..n, each followed by CR LF
//   lines 2..n  one encrypted line each, as hexadecimal text (upper case when written)
// The plain lines are the firmware version (two hexadecimal digits) followed by the flash
// image as Intel HEX records, addresses from 0.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hexfile/hex_list.h"

namespace slotex::maintenance {

// What kind of problem a FirmwareFileError reports, so that a caller can word its own
// message (a file that cannot be read is "not found", any other fault "Corrupted").
enum class FirmwareFileFault {
  Unreadable,   // the file cannot be opened or read, or is far too large to be a firmware file
  Malformed,    // empty, lines missing, integrity line not a Base64 digest, bad hexadecimal text
  BadVersion,   // the first plain line is not two hexadecimal digits
  BadImage,     // the Intel HEX body does not load into the flash image
  WriteFailed,  // a file could not be written
};

class FirmwareFileError : public std::runtime_error {
 public:
  FirmwareFileError(FirmwareFileFault fault, const std::string& message)
      : std::runtime_error(message), fault_(fault) {}
  FirmwareFileFault fault() const { return fault_; }

 private:
  FirmwareFileFault fault_;
};

// A firmware file after reading: the integrity verdict and the decrypted contents. Reading
// does not stop at a failed integrity check, so a caller can still report what the file
// claims to be; it must not use the contents unless integrityOk is set.
struct FirmwareFile {
  std::string integrityLine;      // line 1 as stored
  std::string computedIntegrity;  // Base64 of the digest of lines 2..n
  bool integrityOk = false;       // the two are identical

  std::string versionText;              // the first plain line, as decrypted
  std::optional<std::uint8_t> version;  // its value when it is two hexadecimal digits
  std::vector<std::string> hexLines;    // the remaining plain lines: Intel HEX records

  // The version byte; throws FirmwareFileError(BadVersion) when the version line is not
  // two hexadecimal digits.
  std::uint8_t RequireVersion() const;

  // Sizes `image` to `flashSize` bytes (all 0xFF) and loads the Intel HEX records into it.
  // Throws FirmwareFileError(BadImage) when the body holds no records, is not Intel HEX, or
  // sets a byte at or beyond `flashSize`: a firmware that does not fit is refused rather
  // than cut short.
  void LoadImage(hexfile::THexList& image, std::uint32_t flashSize) const;
};

// Reads the lines of a firmware file (without their line ends). Throws
// FirmwareFileError(Malformed) for anything that is not a firmware file's structure.
FirmwareFile ParseFirmwareLines(const std::vector<std::string>& lines);

// The largest firmware file, read or written. The largest controller has 128 KiB of flash,
// which packs to well under 1 MiB; a larger file is not a firmware file and is not read
// into memory, and an image that would pack to more is not written.
inline constexpr std::size_t kMaxFirmwareFileBytes = 16u * 1024 * 1024;

// Reads a firmware file from disk. Throws FirmwareFileError: Unreadable when the file
// cannot be read, is a folder or device, or is larger than kMaxFirmwareFileBytes; otherwise
// as ParseFirmwareLines.
FirmwareFile ReadFirmwareFile(const std::filesystem::path& fileName);

// The text of a firmware file whose plain lines are the version as two upper-case digits
// followed by `hexLines`: integrity line first, upper-case hexadecimal, CR LF after every
// line.
std::string PackFirmwareLines(std::uint8_t version, const std::vector<std::string>& hexLines);

// The same for a flash image, written as Intel HEX with addresses from 0. Throws
// FirmwareFileError(BadImage) when the image cannot be written as Intel HEX.
std::string PackFirmware(std::uint8_t version, const hexfile::THexList& image);

// Writes `text` to `fileName` under a temporary name beside it and renames it into place,
// so that a failure never leaves a half-written file. Throws FirmwareFileError(WriteFailed).
void WriteFileReplacing(const std::filesystem::path& fileName, std::string_view text);

// Packs `image` and writes it with WriteFileReplacing. Throws FirmwareFileError(BadImage)
// when the packed file would be larger than kMaxFirmwareFileBytes.
void WriteFirmwareFile(const std::filesystem::path& fileName, std::uint8_t version,
                       const hexfile::THexList& image);

// Splits text at CR LF, LF or CR; a final line end does not start another line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace slotex::maintenance
