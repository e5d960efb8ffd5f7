#pragma once
// Shared by the family preparations; not for other callers.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "devices/prepare_file.h"
#include "devices/tdata.h"
#include "hexfile/file_loader.h"
#include "hexfile/hex_list.h"
#include "ui/dialogs.h"
#include "util/text.h"

namespace slotex::devices::detail {

// A split of the user's text that failed; the message is the user's text.
class PrepareError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PrepContext {
  TData& data;
  const PrepareOptions& options;
  std::filesystem::path folder;
  ui::Dialogs& dialogs;
  hexfile::TFileLoader loader{};

  std::filesystem::path file(const char* name) const { return folder / name; }

  // The user's file as text lines: upper-cased (markers are matched in upper case, and
  // the hex readers accept either case anyway), blank lines dropped. Throws
  // hexfile::HexFileError when the file cannot be read.
  std::vector<std::string> userLines() const;
  // Writes lines as a text file through a temporary name; throws PrepareError(failText).
  void saveLines(const char* name, const std::vector<std::string>& lines,
                 const std::string& failText) const;
  // Saves an image as Intel HEX; false on failure.
  bool saveImage(const char* name, hexfile::THexList& image) const;
  // Loads a split file (or the user's) into `image`; the loader's result code. Throws
  // what the loader throws.
  int load(const std::filesystem::path& path, hexfile::THexList& image) const {
    return loader.LoadHexFile(path, image);
  }

  void fail(const std::string& text, const std::string& title) const {
    dialogs.error(text, ui::Buttons::Ok, title);
  }
  void setUserIdOption(bool found) const {
    data.ProgramUserId = found;
    data.ProgramUserIdHint = found ? kUserIdHintFound : kUserIdHintNone;
  }
};

using util::contains;

inline constexpr const char* kEndRecord = ":00000001FF";

// The PIC18 split: throws PrepareError with the user's text on failure. Sets the
// configuration bytes when the file holds them (returns true), else NoConfigInFile.
bool SplitPic18(PrepContext& c);
bool PreparePic16(PrepContext& c);
bool PreparePic18J(PrepContext& c);
bool PreparePsd(PrepContext& c);
bool PreparePic24FJ(PrepContext& c);
bool PreparePic24F(PrepContext& c);
bool PrepareDsPic30(PrepContext& c);

}  // namespace slotex::devices::detail
