#pragma once
// TFileLoader: moves memory images to and from hex text files. Loading recognises the
// format from the content alone; saving writes a chosen format. Stateless.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hexfile/hex_list.h"

namespace slotex::hexfile {

// Detection codes (the load side).
enum DetectCode : int {
  kNoLines = -2,
  kNotRecognised = 0,
  kIntel = 1,
  kIntelSegment = 2,
  kIntelLinear = 3,
  kMotorola16 = 4,
  kMotorola24 = 5,
  kMotorola32 = 6,
  kTekExtended = 7,
  kTektronix = 8,
  kWordList = 9,
  kByteList = 10,
  kBitList = 11,
};

// Save codes (a separate numbering).
enum SaveCode : int {
  kSaveIntel = 1,
  kSaveIntel2 = 2,
  kSaveMotorola = 3,
  kSaveTekExtended = 4,
  kSaveTektronix = 5,
  kSaveList = 6,  // byte list; word list when the data reach beyond 0xFFFF
  kSaveBits = 7,
  kSaveBinary = 8,
};

// Name of a detection code ("Intel HEX", ...); "not recognised" for 0 and unknown codes.
std::string DetectCodeName(int code);

// The largest hex file read: a bit list of the largest unit (8 MB, ten characters a byte)
// fits with room to spare.
inline constexpr std::size_t kMaxHexFileBytes = 128u * 1024 * 1024;

// A file that cannot be opened or read (a folder or device, larger than kMaxHexFileBytes).
// LoadHexFile lets it reach the caller.
class HexFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a load found beyond its result code, for callers that report details.
struct LoadDetails {
  int format = kNotRecognised;      // detection code
  std::string error;                // the range error's message when a byte fell outside
  std::int64_t failedAddress = -1;  // and the address of that byte
};

// A file's text prepared once for detection and reading: every line upper-cased, the
// non-empty ones indexed. Lets a caller detect, measure and load without reading twice.
class HexFileLines {
 public:
  // Throws HexFileError when the file cannot be opened or read.
  static HexFileLines FromFile(const std::filesystem::path& fileName);
  // Lines given in memory are taken as they are; a CR or LF inside one is not a break.
  static HexFileLines FromLines(const std::vector<std::string>& lines);

  // All lines, empty ones included.
  std::size_t LineCount() const { return lineCount_; }
  // The non-empty lines, upper-cased.
  const std::vector<std::string_view>& Lines() const { return lines_; }

 private:
  void index();
  std::unique_ptr<std::string> text_ = std::make_unique<std::string>();
  std::vector<std::string_view> lines_;
  std::size_t lineCount_ = 0;
};

class TFileLoader {
 public:
  // With the switch set (as the loader always runs) a checksum mismatch does not
  // disqualify a line during detection. Readers never look at checksums.
  explicit TFileLoader(bool ignoreChecksums = true) : ignoreChecksums_(ignoreChecksums) {}

  // 0 loaded; -1 not recognised or a byte outside the image; -2 no lines.
  // Throws HexFileError when the file cannot be opened or read.
  int LoadHexFile(const std::filesystem::path& fileName, THexList& image,
                  LoadDetails* details = nullptr) const;
  int LoadHexLines(const std::vector<std::string>& lines, THexList& image,
                   LoadDetails* details = nullptr) const;
  // Detection code, -2 for no lines.
  int DetectFormat(const std::vector<std::string>& lines) const;
  // 0 on success, 1 on any error while the text is formed or written; a failed save
  // leaves no file (and no partial file) behind. Sets the image's file name either way.
  // `why`, when given, receives the reason of a failure (the system's words for a write).
  int SaveHexFile(const std::filesystem::path& fileName, THexList& image, int saveCode,
                  std::string* why = nullptr) const;

  // The text a save would write (empty on failure, with `ok` false).
  std::string FormatImage(const THexList& image, int saveCode, bool& ok) const;

  // The same on text prepared once.
  int LoadHexFileLines(const HexFileLines& text, THexList& image,
                       LoadDetails* details = nullptr) const;
  int DetectFormat(const HexFileLines& text) const;

  // Highest address the file's data reach, or -1 when it holds no data bytes; the
  // detection code goes to `format`. For callers that size an image to fit a file.
  std::int64_t HighestAddress(const HexFileLines& text, int& format) const;
  std::int64_t HighestAddress(const std::vector<std::string>& lines, int& format) const {
    return HighestAddress(HexFileLines::FromLines(lines), format);
  }

  // The file's text lines (CR, LF or CR LF separated). Throws HexFileError.
  static std::vector<std::string> ReadLines(const std::filesystem::path& fileName);

  bool ignoreChecksums() const { return ignoreChecksums_; }

 private:
  bool ignoreChecksums_;
};

}  // namespace slotex::hexfile
