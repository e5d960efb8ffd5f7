/*
 * Reads, checks and writes the encrypted firmware files. ReadFirmwareFile reads the file with a
 * size bound, and SplitLines cuts it into lines. ParseFirmwareLines checks the shape of the
 * integrity line, computes the digest of the lines after it, hex-decodes and decrypts each of
 * them, and separates the version line from the Intel HEX body; LoadImage then loads that body
 * into a flash image. Writing runs the other way: PackFirmware formats the image as Intel HEX,
 * PackFirmwareLines encrypts the version and each record and puts their digest in front, and
 * WriteFirmwareFile checks the size before WriteFileReplacing.
 */
#include "maintenance/firmware_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "hexfile/file_loader.h"
#include "hexfile/hex_digits.h"
#include "hexfile/replace_file.h"
#include "maintenance/firmware_cipher.h"
#include "util/bounded_read.h"
#include "util/text.h"

namespace slotex::maintenance {

namespace {

using hexfile::TFileLoader;
using hexfile::THexList;

// 32 digest bytes take ceil(32/3) = 11 Base64 groups of 4 characters, the last ending in one '='.
constexpr std::size_t kDigestBase64Length = 44;

std::string printable(char c) {
  if (util::isPrintableAscii(c)) return std::string("'") + c + "'";
  return "byte 0x" + util::hexByte(static_cast<std::uint8_t>(c));
}

// lineNumber is the 1-based line of the file and only shapes the error messages; an odd length is
// refused before any digit is looked at.
Bytes decodeHexLine(const std::string& line, std::size_t lineNumber) {
  const std::string where = "line " + std::to_string(lineNumber);
  if (line.size() % 2 != 0)
    throw FirmwareFileError(
        FirmwareFileFault::Malformed,
        where + " has an odd number of hexadecimal digits (" + std::to_string(line.size()) + ")");
  Bytes bytes;
  bytes.reserve(line.size() / 2);
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const int hi = hexfile::hexDigit(line[i]);
    const int lo = hexfile::hexDigit(line[i + 1]);
    if (hi < 0 || lo < 0) {
      // The column is 1-based and points at the first bad digit of the pair: in "4G" the high
      // digit is good, so column 2 is reported.
      const std::size_t bad = hi < 0 ? i : i + 1;
      throw FirmwareFileError(FirmwareFileFault::Malformed,
                              where + ", column " + std::to_string(bad + 1) + ": " +
                                  printable(line[bad]) + " is not a hexadecimal digit");
    }
    bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return bytes;
}

std::string encodeHex(const Bytes& bytes) {
  std::string s;
  s.reserve(bytes.size() * 2);
  // Two digits per byte, so the text is exactly twice as long as the bytes.
  for (std::uint8_t b : bytes) util::appendHexField(s, b, 2);
  return s;
}

// The digest is always formed with CR LF after every line, whatever line ends the file
// arrived with, so that a file whose line ends were converted still checks.
std::string integrityOf(const std::vector<std::string>& encryptedLines, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < encryptedLines.size(); ++i) {
    text += encryptedLines[i];
    text += "\r\n";
  }
  return Base64Encode(Ripemd256(text));
}

std::string hexAddress(std::uint64_t a) {
  return "0x" + util::hexDigits(a, 6);
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one line end, while two CRs make an empty line: "a\r\rb" gives "a", "" and
    // "b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // After a final line end, start equals the size and no empty line is added; empty text gives no
  // lines.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::uint8_t FirmwareFile::RequireVersion() const {
  if (version) return *version;
  std::string shown;
  // At most 16 characters are shown, each non-printable one as '?', so a garbled decryption still
  // gives a readable message.
  for (char c : versionText.substr(0, 16)) shown += util::isPrintableAscii(c) ? c : '?';
  if (versionText.size() > 16) shown += "...";
  throw FirmwareFileError(FirmwareFileFault::BadVersion,
                          "the version line is not two hexadecimal digits: \"" + shown + "\"");
}

void FirmwareFile::LoadImage(THexList& image, std::uint32_t flashSize) const {
  // The image is resized before any check, so it has the new size even when one of the throws
  // below follows.
  image.SetSize(flashSize);
  const TFileLoader loader;
  // all_of holds on an empty range, so a file with only a version line is refused here too, before
  // format detection.
  if (std::all_of(hexLines.begin(), hexLines.end(), [](const auto& l) { return l.empty(); }))
    throw FirmwareFileError(FirmwareFileFault::BadImage, "the firmware holds no Intel HEX records");
  const int format = loader.DetectFormat(hexLines);
  if (format != hexfile::kIntel && format != hexfile::kIntelSegment &&
      format != hexfile::kIntelLinear)
    throw FirmwareFileError(FirmwareFileFault::BadImage, "the firmware is not Intel HEX");
  hexfile::LoadDetails details;
  if (loader.LoadHexLines(hexLines, image, &details) != 0) {
    // Clear runs before either throw, so a failed load does not hand back the records loaded so
    // far.
    image.Clear();
    if (details.failedAddress >= 0)
      throw FirmwareFileError(FirmwareFileFault::BadImage,
                              "the firmware sets a byte at " +
                                  hexAddress(static_cast<std::uint64_t>(details.failedAddress)) +
                                  ", beyond the flash size of " + std::to_string(flashSize) +
                                  " bytes");
    throw FirmwareFileError(FirmwareFileFault::BadImage, "the firmware's Intel HEX does not load");
  }
}

FirmwareFile ParseFirmwareLines(const std::vector<std::string>& lines) {
  if (lines.empty()) throw FirmwareFileError(FirmwareFileFault::Malformed, "the file is empty");

  FirmwareFile file;
  file.integrityLine = lines[0];
  const auto stored = Base64Decode(file.integrityLine);
  // 44 characters ending in "==" decode to only 31 bytes, so the length test alone does not prove
  // a 32-byte digest.
  if (file.integrityLine.size() != kDigestBase64Length || !stored || stored->size() != 32)
    throw FirmwareFileError(FirmwareFileFault::Malformed,
                            "line 1 is not a RIPEMD-256 digest in Base64 (44 characters)");
  if (lines.size() < 2)
    throw FirmwareFileError(FirmwareFileFault::Malformed,
                            "the file ends after its integrity line: no version line");

  // The digest is only computed and compared here; a mismatch does not stop the parsing.
  file.computedIntegrity = integrityOf(lines, 1);
  file.integrityOk = file.computedIntegrity == file.integrityLine;

  const FirmwareCipher cipher;
  std::vector<std::string> plain;
  plain.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // i + 1 is the 1-based file line named in decodeHexLine's messages.
    const Bytes p = cipher.DecryptLine(decodeHexLine(lines[i], i + 1));
    plain.emplace_back(p.begin(), p.end());
  }

  // plain has at least one element, because lines.size() >= 2 was checked above.
  file.versionText = std::move(plain[0]);
  // Any other length, or a non-hexadecimal character, leaves version empty, which RequireVersion
  // later reports.
  if (file.versionText.size() == 2) {
    const int hi = hexfile::hexDigit(file.versionText[0]);
    const int lo = hexfile::hexDigit(file.versionText[1]);
    if (hi >= 0 && lo >= 0) file.version = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  file.hexLines.assign(std::make_move_iterator(plain.begin() + 1),
                       std::make_move_iterator(plain.end()));
  return file;
}

FirmwareFile ReadFirmwareFile(const std::filesystem::path& fileName) {
  const std::string name = fileName.string();
  const std::string_view kind = util::unreadableKind(fileName);
  if (!kind.empty())
    throw FirmwareFileError(FirmwareFileFault::Unreadable, "Cannot read \"" + name + "\": it is " +
                                                               std::string(kind) + ", not a file");
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // The error_code form of exists does not throw, and a failed check reads as "no such file".
    const bool exists = std::filesystem::exists(fileName, ec);
    throw FirmwareFileError(FirmwareFileFault::Unreadable,
                            "Cannot open \"" + name + "\": " +
                                (exists ? "permission denied or unreadable" : "no such file"));
  }
  // Bounded while reading: the size the system reports is missing for a pipe.
  const auto text = util::readAtMost(in, kMaxFirmwareFileBytes);
  // readAtMost gives no text when the stream holds more than the limit.
  if (!text)
    throw FirmwareFileError(FirmwareFileFault::Unreadable,
                            "\"" + name + "\" is more than " +
                                std::to_string(kMaxFirmwareFileBytes) +
                                " bytes, far too large to be a firmware file");
  // bad() marks a read error, as distinct from the normal end of the file.
  if (in.bad())
    throw FirmwareFileError(FirmwareFileFault::Unreadable, "Cannot read \"" + name + "\"");
  return ParseFirmwareLines(SplitLines(*text));
}

std::string PackFirmwareLines(std::uint8_t version, const std::vector<std::string>& hexLines) {
  const FirmwareCipher cipher;
  std::vector<std::string> encrypted;
  encrypted.reserve(hexLines.size() + 2);
  encrypted.emplace_back();  // the integrity line, filled in below
  const auto encryptText = [&](std::string_view plain) {
    encrypted.push_back(encodeHex(cipher.EncryptLine(
        std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()))));
  };
  // The version goes in as the two-digit hex text of the byte and is encrypted like any other
  // line.
  encryptText(util::hexByte(version));
  for (const auto& line : hexLines) encryptText(line);
  // The digest covers the encrypted hexadecimal text, not the plain lines, which is what
  // ParseFirmwareLines recomputes.
  encrypted[0] = integrityOf(encrypted, 1);

  std::string text;
  for (const auto& line : encrypted) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string PackFirmware(std::uint8_t version, const THexList& image) {
  bool ok = false;
  const std::string intel = TFileLoader().FormatImage(image, hexfile::kSaveIntel, ok);
  if (!ok)
    throw FirmwareFileError(FirmwareFileFault::BadImage,
                            "the image cannot be written as Intel HEX (its size of " +
                                std::to_string(image.Size()) +
                                " bytes ends inside a 16-byte line that holds data)");
  // SplitLines adds no empty line after the Intel HEX text's final line end, so no empty record is
  // encrypted.
  return PackFirmwareLines(version, SplitLines(intel));
}

void WriteFileReplacing(const std::filesystem::path& fileName, std::string_view text) {
  // An empty reason from ReplaceFile means the write succeeded.
  const std::string why = hexfile::ReplaceFile(fileName, text);
  if (!why.empty())
    throw FirmwareFileError(FirmwareFileFault::WriteFailed,
                            "Cannot write \"" + fileName.string() + "\": " + why);
}

void WriteFirmwareFile(const std::filesystem::path& fileName, std::uint8_t version,
                       const THexList& image) {
  const std::string text = PackFirmware(version, image);
  // What ReadFirmwareFile would refuse is not written.
  if (text.size() > kMaxFirmwareFileBytes)
    throw FirmwareFileError(FirmwareFileFault::BadImage,
                            "the firmware file would be " + std::to_string(text.size()) +
                                " bytes, more than the " + std::to_string(kMaxFirmwareFileBytes) +
                                " a firmware file may have");
  WriteFileReplacing(fileName, text);
}

}  // namespace slotex::maintenance
