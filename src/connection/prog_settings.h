#pragma once
// The installation settings the connection needs from progsetting.ini (section
// "AppSetting"): which firmware versions this loader expects in each kind of programmer,
// where the firmware files are, the hardware version text and the caption versions.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace slotex::connection {

struct ProgSettings {
  int SVERZEL = 226;       // types 0 and 2
  int SVERZEL162 = 48;     // types 4 and 5
  int SVERZELMAGNA = 130;  // type 3
  int SVERMINNOWV3 = 96;   // type 6
  std::string FirmwareZEL = "FirmWare\\zelpicusb.upd";
  std::string FirmwareZEL162 = "FirmWare\\zelpic162.upd";
  std::string FirmwareZELMagna = "FirmWare\\magnapgm.upd";
  std::string FirmwareMinnowV3 = "FirmWare\\minnowv3.upd";
  std::string HVERZEL = "02";
  std::string ZAZAVAZ = "5.0.0";  // caption version of the Rover
  std::string ZIDUR = "5.0.0";    // caption version of every other type
};

// Could not read a settings file that exists.
class ProgSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the installation settings. Kept behind this small interface so that the INI
// reader behind it can change in one place.
class ProgSettingsReader {
 public:
  virtual ~ProgSettingsReader() = default;
  virtual bool exists(const std::filesystem::path& file) = 0;
  // Missing keys keep their defaults; a missing file gives the defaults. Throws
  // ProgSettingsError when the file exists and cannot be read.
  virtual ProgSettings read(const std::filesystem::path& file) = 0;
};

// The reader for files on disk, with the Windows INI semantics of the settings wrapper.
class IniProgSettingsReader : public ProgSettingsReader {
 public:
  bool exists(const std::filesystem::path& file) override;
  ProgSettings read(const std::filesystem::path& file) override;
};

// Parses the text of a progsetting.ini.
ProgSettings parseProgSettings(const std::string& text);

}  // namespace slotex::connection
