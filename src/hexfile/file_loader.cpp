/*
 * Loads hex text into a THexList and writes images back out, using three tables. A load reads the
 * file once into an upper-cased HexFileLines and runs the checks in kChecks order until one
 * returns a detection code. It then finds that code's reader in kFormats, and the reader puts
 * bytes through a ByteSink bound to the image's buffer. The image must already be sized, because a
 * byte past its end stops the load with -1; HighestAddress runs the same reader with a measuring
 * sink so a caller can size the image first. A save picks a writer from kWriters by save code and
 * hands its text to ReplaceFile.
 */
#include "hexfile/file_loader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

#include "hexfile/formats.h"
#include "hexfile/replace_file.h"
#include "util/bounded_read.h"
#include "util/text.h"

namespace slotex::hexfile {

namespace {

using namespace detail;

// Detection runs the checks in this order; the first that recognises the whole file wins.
struct CheckEntry {
  // A check can return any of several codes, so the reader is not paired with the check here but
  // chosen afterwards through kFormats.
  CheckFn check;
};
constexpr std::array<CheckEntry, 6> kChecks{{
    {checkIntel},
    {checkMotorola},
    {checkTekExtended},
    {checkTektronix},
    {checkWordByteList},
    {checkBitList},
}};

struct FormatEntry {
  int code;
  const char* name;
  ReadFn read;
};
// Every code a check can return needs a row here, or load and HighestAddress treat the file as not
// recognised; the three Intel codes share readIntel, which handles every record type itself.
constexpr std::array<FormatEntry, 11> kFormats{{
    {kIntel, "Intel HEX", readIntel},
    {kIntelSegment, "Intel HEX with extended segment addresses", readIntel},
    {kIntelLinear, "Intel HEX with extended linear addresses", readIntel},
    {kMotorola16, "Motorola S-records, 16-bit addresses", readMotorola},
    {kMotorola24, "Motorola S-records, 24-bit addresses", readMotorola},
    {kMotorola32, "Motorola S-records, 32-bit addresses", readMotorola},
    {kTekExtended, "Tektronix extended hex", readTekExtended},
    {kTektronix, "Tektronix hex", readTektronix},
    {kWordList, "word list", readWordList},
    {kByteList, "byte list", readByteList},
    {kBitList, "bit list", readBitList},
}};

struct WriterEntry {
  int saveCode;
  WriteFn write;
};
// Both Intel save codes reach the same writer, which adds extended linear address records only
// when the data pass 0xFFFF.
constexpr std::array<WriterEntry, 8> kWriters{{
    {kSaveIntel, writeIntel},
    {kSaveIntel2, writeIntel},
    {kSaveMotorola, writeMotorola},
    {kSaveTekExtended, writeTekExtended},
    {kSaveTektronix, writeTektronix},
    {kSaveList, writeList},
    {kSaveBits, writeBitList},
    {kSaveBinary, writeBinary},
}};

// kNoLines and kNotRecognised have no row, so both give nullptr.
const FormatEntry* findFormat(int code) {
  for (const auto& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

// Splits text at CR, LF or CR LF. A final terminator does not start another line.
template <typename Out>
void splitLines(std::string_view text, Out&& emit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    emit(text.substr(start, i - start));
    // A CR followed by LF counts as one break, so it yields no extra empty line; two separate
    // terminators do, e.g. "A\n\nB" emits A, an empty line, then B.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) emit(text.substr(start));
}

std::string readFile(const std::filesystem::path& fileName) {
  // Folders and devices are refused by kind before opening; the exists() check further down only
  // chooses the wording of the open error.
  const std::string_view kind = util::unreadableKind(fileName);
  if (!kind.empty())
    throw HexFileError("Cannot read \"" + fileName.string() + "\": it is " + std::string(kind) +
                       ", not a file");
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(fileName, ec);
    throw HexFileError("Cannot open \"" + fileName.string() +
                       "\": " + (exists ? "permission denied or unreadable" : "no such file"));
  }
  // Read to the end rather than by the size the system reports: a pipe has none.
  auto text = util::readAtMost(in, kMaxHexFileBytes);
  // An empty result means the limit was passed; the message gives it in whole MiB, 128 for
  // kMaxHexFileBytes.
  if (!text)
    throw HexFileError("Cannot read \"" + fileName.string() + "\": more than " +
                       std::to_string(kMaxHexFileBytes / (1024 * 1024)) +
                       " MiB, too large for a hex file");
  // Reaching the end sets eof and fail, which are expected; only bad() marks a real read error.
  if (in.bad()) throw HexFileError("Cannot read \"" + fileName.string() + "\"");
  return std::move(*text);
}

int detect(const HexFileLines& p, bool ignoreChecksums) {
  if (p.LineCount() == 0) return kNoLines;
  // A file made only of empty lines (e.g. "\n\n", LineCount 2) counts as not recognised; only a
  // file with no lines at all is kNoLines.
  if (p.Lines().empty()) return kNotRecognised;
  for (const auto& c : kChecks) {
    const int code = c.check(p.Lines(), ignoreChecksums);
    if (code != 0) return code;
  }
  return kNotRecognised;
}

int load(const HexFileLines& p, THexList& image, bool ignoreChecksums, LoadDetails* details) {
  image.Clear();
  const int code = detect(p, ignoreChecksums);
  // The detection code reaches the caller even when no reader is found or reading fails.
  if (details) *details = LoadDetails{code, {}};
  if (code == kNoLines) return -2;
  const FormatEntry* format = findFormat(code);
  if (format == nullptr) return -1;
  // A zero-size image gets a null buffer of size 0, so its first data byte throws the range error
  // and the load returns -1.
  ByteSink sink{image.Size() ? image.DataPointer(0) : nullptr, image.Size()};
  try {
    format->read(p.Lines(), sink);
  } catch (const EISPException& e) {
    // The image keeps what was read up to the byte that did not fit.
    if (details) {
      details->error = e.what();
      details->failedAddress = static_cast<std::int64_t>(sink.failedAddress);
    }
    return -1;
  }
  return 0;
}

}  // namespace

std::string DetectCodeName(int code) {
  if (code == kNoLines) return "empty file";
  const FormatEntry* f = findFormat(code);
  return f ? f->name : "not recognised";
}

HexFileLines HexFileLines::FromFile(const std::filesystem::path& fileName) {
  HexFileLines t;
  *t.text_ = util::upperCase(readFile(fileName));
  t.index();
  return t;
}

HexFileLines HexFileLines::FromLines(const std::vector<std::string>& lines) {
  HexFileLines t;
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size();
  std::string& text = *t.text_;
  text.reserve(total);
  // Only offsets are recorded here, because upper-casing replaces the buffer; the views are taken
  // afterwards from the final text.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  spans.reserve(lines.size());
  for (const auto& l : lines) {
    spans.emplace_back(text.size(), l.size());
    text += l;
  }
  text = util::upperCase(text);
  // Empty given lines still count toward LineCount but get no view.
  t.lineCount_ = lines.size();
  for (auto [offset, size] : spans)
    if (size > 0) t.lines_.push_back(std::string_view(text).substr(offset, size));
  return t;
}

void HexFileLines::index() {
  lines_.clear();
  lineCount_ = 0;
  splitLines(*text_, [&](std::string_view l) {
    ++lineCount_;
    if (!l.empty()) lines_.push_back(l);
  });
}

std::vector<std::string> TFileLoader::ReadLines(const std::filesystem::path& fileName) {
  const std::string text = readFile(fileName);
  std::vector<std::string> lines;
  // Unlike FromFile, the lines keep their case and the empty ones are kept.
  splitLines(text, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

int TFileLoader::LoadHexFile(const std::filesystem::path& fileName, THexList& image,
                             LoadDetails* details) const {
  // The name is set and the image cleared before the file is read, so both hold even when reading
  // throws HexFileError.
  image.SetFileName(fileName.string());
  image.Clear();
  return load(HexFileLines::FromFile(fileName), image, ignoreChecksums_, details);
}

int TFileLoader::LoadHexLines(const std::vector<std::string>& lines, THexList& image,
                              LoadDetails* details) const {
  // No file name is set for lines given in memory.
  image.Clear();
  return load(HexFileLines::FromLines(lines), image, ignoreChecksums_, details);
}

int TFileLoader::LoadHexFileLines(const HexFileLines& text, THexList& image,
                                  LoadDetails* details) const {
  return load(text, image, ignoreChecksums_, details);
}

int TFileLoader::DetectFormat(const std::vector<std::string>& lines) const {
  return detect(HexFileLines::FromLines(lines), ignoreChecksums_);
}

int TFileLoader::DetectFormat(const HexFileLines& text) const {
  return detect(text, ignoreChecksums_);
}

std::int64_t TFileLoader::HighestAddress(const HexFileLines& text, int& format) const {
  format = detect(text, ignoreChecksums_);
  const FormatEntry* f = findFormat(format);
  if (f == nullptr) return -1;
  // A measuring sink never throws, so every data byte is seen; data ending at 0x1FFFF return
  // 0x1FFFF, and an image needs size 0x20000 to hold them.
  ByteSink sink;
  sink.measureOnly = true;
  f->read(text.Lines(), sink);
  return sink.highest;
}

std::string TFileLoader::FormatImage(const THexList& image, int saveCode, bool& ok) const {
  ok = false;
  std::string out;
  for (const auto& w : kWriters) {
    // An unknown save code matches no row and leaves ok false.
    if (w.saveCode != saveCode) continue;
    try {
      ok = w.write(image, out);
    } catch (const EISPException&) {
      ok = false;
    }
    break;
  }
  // Partial text from a writer that failed or threw is never returned.
  if (!ok) out.clear();
  return out;
}

int TFileLoader::SaveHexFile(const std::filesystem::path& fileName, THexList& image, int saveCode,
                             std::string* why) const {
  image.SetFileName(fileName.string());
  bool ok = false;
  const std::string text = FormatImage(image, saveCode, ok);
  if (!ok) {
    if (why) *why = "the image cannot be written in this format";
    return 1;
  }
  // ReplaceFile returns an empty string on success and the reason otherwise.
  std::string reason = ReplaceFile(fileName, text);
  if (reason.empty()) return 0;
  if (why) *why = std::move(reason);
  return 1;
}

}  // namespace slotex::hexfile
