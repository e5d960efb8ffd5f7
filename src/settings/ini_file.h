#pragma once
// IniFile: the one way Slotex reads and writes INI files (DEVICES.INI, setting.ini,
// progsetting.ini, job profiles). Our users edit these files by hand and carry them between
// machines and systems, so a file must give the same values wherever it is read: section
// and key names compare without regard to case, a missing key gives the caller's default, integers are read from their leading
// digits and written in decimal, booleans are written "1"/"0" and read true for any
// non-zero integer, values are trimmed. Writes keep every other section, key and comment
// and replace the file in one step, so a crash never leaves half a settings file.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace slotex::settings {

// A file that could not be read or written; the message names the file.
class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The integer a settings value stands for: optional blanks, an optional sign, then the
// leading decimal digits (so "12 ; pages" reads as 12). No digit at all, or a number that does not fit an int,
// gives `fallback`.
int parseIniInteger(std::string_view text, int fallback);

class IniFile {
 public:
  IniFile();
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Reads the file. Throws IniError when it exists but cannot be read. A missing file
  // gives an empty IniFile bound to that path: every key reads as its default, and save()
  // creates the file.
  static IniFile load(const std::filesystem::path& file);
  // Reads the file; nullopt when it does not exist or cannot be read.
  static std::optional<IniFile> open(const std::filesystem::path& file);
  // Parses text already in memory (no file bound).
  static IniFile fromText(std::string_view text);

  const std::filesystem::path& path() const { return path_; }

  // Section names in file order, as spelled in the file.
  std::vector<std::string> sections() const;
  // Key names of a section in file order; empty when the section does not exist.
  std::vector<std::string> keys(std::string_view section) const;
  bool hasSection(std::string_view section) const;
  bool hasKey(std::string_view section, std::string_view key) const;

  std::string readString(std::string_view section, std::string_view key,
                         std::string_view fallback = {}) const;
  int readInteger(std::string_view section, std::string_view key, int fallback) const;
  bool readBool(std::string_view section, std::string_view key, bool fallback) const;

  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int value);
  void writeBool(std::string_view section, std::string_view key, bool value);
  void eraseKey(std::string_view section, std::string_view key);
  void eraseSection(std::string_view section);

  // The file's text as save() writes it.
  std::string text() const;
  // Writes to path() (or `file`): the text goes to a temporary file beside the target,
  // which then replaces it. Throws IniError on failure; the old file is then untouched.
  void save() const;
  void save(const std::filesystem::path& file);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::filesystem::path path_;
};

// Writes `text` to `file` through a temporary file in the same folder and a rename, so
// readers see either the old or the new file. Throws IniError naming the file.
void replaceFileAtomically(const std::filesystem::path& file, std::string_view text);

}  // namespace slotex::settings
