#include "devices/prepare_file.h"

#include <system_error>

#include "devices/device_database.h"
#include "devices/hex_pairs.h"
#include "devices/prepare_internal.h"
#include "settings/ini_file.h"
#include "util/text.h"

namespace slotex::devices {

namespace fs = std::filesystem;

namespace detail {

std::vector<std::string> PrepContext::userLines() const {
  auto raw = hexfile::TFileLoader::ReadLines(data.HexFileName);
  std::vector<std::string> lines;
  lines.reserve(raw.size());
  for (auto& line : raw) {
    std::string_view s(line);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
      s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (!s.empty()) lines.push_back(util::upperCase(s));
  }
  return lines;
}

void PrepContext::saveLines(const char* name, const std::vector<std::string>& lines,
                            const std::string& failText) const {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += '\n';
  }
  try {
    settings::replaceFileAtomically(file(name), text);
  } catch (const std::exception&) {
    throw PrepareError(failText);
  }
}

bool PrepContext::saveImage(const char* name, hexfile::THexList& image) const {
  return loader.SaveHexFile(file(name), image, hexfile::kSaveIntel) == 0;
}

}  // namespace detail

namespace {

constexpr const char* kNoConfigQuestion =
    "File does not contain Configuration Words TheData. Default values will be loaded. "
    "\rContinue?";
constexpr const char* kNoConfigTitle = "File Data Warning";

// The files a preparation writes into the data folder.
constexpr const char* kWrittenFiles[] = {kFlashFileName, kEepromFileName, kOtpFileName,
                                         kFusesFileName, kE2FileName};

// The written file that is the user's input itself (the same file however it is spelt:
// a relative name, another path, a link), if any; nullptr when none is.
const char* writtenFileThatIsInput(const fs::path& input, const fs::path& dataFolder) {
  for (const char* name : kWrittenFiles) {
    std::error_code ec;
    if (fs::equivalent(input, dataFolder / name, ec) && !ec) return name;
  }
  return nullptr;
}

bool keepsPreparation(int family) {
  return family == kFamilyPic18F || family == kFamilyPic18K || family == kFamilyPic16 ||
         family == kFamilyPic18J;
}

// The defaults question; on Yes the configuration bytes become the device's defaults.
bool acceptDefaults(TData& data, ui::Dialogs& dialogs, int count) {
  if (dialogs.warning(kNoConfigQuestion, ui::Buttons::YesNo, kNoConfigTitle) != ui::Answer::Yes)
    return false;
  // Every byte, not only the first 16: a device with more configuration bytes must not
  // keep a previous job's values.
  data.ConfigBytes.fill(0xFF);
  ApplyConfigText(data, data.ConfigDefaults, count);
  return true;
}

}  // namespace

bool PrepareFile(TData& data, const PrepareOptions& options, const fs::path& dataFolder,
                 ui::Dialogs& dialogs) {
  data.ProgramUserId.reset();
  data.ProgramUserIdHint.clear();
  if (data.Prepared && keepsPreparation(data.Family)) return true;

  // The split files are removed and rewritten below; when the user's file is one of them it
  // would be lost before it is read.
  if (const char* name = writtenFileThatIsInput(data.HexFileName, dataFolder)) {
    data.Prepared = false;
    dialogs.error("The HEX file " + data.HexFileName + " is the preparation's own " + name +
                      " in the data folder and would be overwritten.\rCopy it elsewhere "
                      "and prepare the copy.",
                  ui::Buttons::Ok, "File Warning");
    return false;
  }

  std::error_code ec;
  if (!data.Prepared) {
    fs::remove(dataFolder / kEepromFileName, ec);
    fs::remove(dataFolder / kFlashFileName, ec);
  }
  // A preparation that fails from here on must not leave an earlier success standing.
  data.Prepared = false;

  // Both levels of the data folder are made here when missing, directly by path: the
  // process's current folder is never changed.
  ec.clear();
  fs::create_directories(dataFolder, ec);
  if (ec || !fs::is_directory(dataFolder)) {
    dialogs.error("Can not create folder\r" + dataFolder.string(), ui::Buttons::Ok, "File Warning");
    return false;
  }

  detail::PrepContext c{data, options, dataFolder, dialogs};
  switch (data.Family) {
    case kFamilyPic18F:
    case kFamilyPic18K: {
      try {
        detail::SplitPic18(c);
      } catch (const detail::PrepareError& e) {
        dialogs.error(e.what());
        return false;
      }
      if (!data.NoConfigInFile) {
        ApplyConfigText(data, data.ConfigMask, data.FuseCount);
        data.Prepared = true;
      } else {
        data.Prepared = acceptDefaults(data, dialogs, data.FuseCount);
      }
      break;
    }
    case kFamilyPic16:
      data.Prepared = detail::PreparePic16(c);
      break;
    case kFamilyPic18J:
      data.Prepared = detail::PreparePic18J(c);
      break;
    case kFamilyPic24: {
      const bool fj = data.DeviceName.find("FJ") != std::string::npos;
      if (!(fj ? detail::PreparePic24FJ(c) : detail::PreparePic24F(c))) return false;
      ApplyConfigText(data, data.ConfigMask, 8);
      if (!data.NoConfigInFile) {
        data.Prepared = true;
      } else {
        data.Prepared = acceptDefaults(data, dialogs, 8);
      }
      break;
    }
    case kFamilyDsPic30:
      data.Prepared = detail::PrepareDsPic30(c);
      break;
    case kFamilyPsd:
      data.Prepared = detail::PreparePsd(c);
      break;
    default:
      data.Prepared = true;
      break;
  }
  return data.Prepared;
}

}  // namespace slotex::devices
