#pragma once
// setting.ini, the per-user file that keeps the main window's choices from one run to the
// next, and job profiles (.prj), which keep one programming job's choices. Both are plain
// values here; the main window model reads them from and applies them to its controls.
//
// Numbers outside what their control can hold are clamped, so a hand-edited or damaged
// file can never put a control into a state the window could not reach itself.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace slotex::settings {

// The remembered device position of each family position (0 PIC18F, 1 PIC12F-16F,
// 2 PIC18J, 3 PIC18 K, 4 PIC24F, 5 dsPIC30, 6 PSD).
inline constexpr int kFamilyPositions = 7;
using DevicePositions = std::array<int, kFamilyPositions>;

struct UserSettings {
  int PICFamily = 0;  // -1 (no family) is kept; the window turns it into 0
  int Device = 0;     // written only
  DevicePositions DevicePosition{};
  std::string FlashFile;
  bool LimitPrograms = false;
  bool LockProgrammer = false;
  int ProgCount = 5;
  bool MatchDeviceID = true;
  bool VerifyConfig = false;
  int SPE = 1;
  int DEL = 40;
  int DEL2 = 20;
  int REPEAT = 5;
  bool progUserId = false;
  bool DataSave = false;
  bool BootSave = false;
  bool VDDVoltage = false;
  int ProgMode = 0;
  // Hidden flags: no control; kept and written back as loaded.
  bool KonOld = false;
  bool ResetPulse = false;
  bool EraseDeviceSize = false;
  bool EraseWholeSlot = false;
  bool VDD1st = true;
  bool PP_Led_on = false;
  bool e2_skipFF = false;
};

// Reads setting.ini. nullopt when there is no file (or it cannot be read at all): the
// window then applies its own defaults, which differ from a file's missing keys.
std::optional<UserSettings> ReadUserSettings(const std::filesystem::path& file);

// Re-reads the one hidden flag that a Read consults ("KonOld", default false).
bool ReadKonOld(const std::filesystem::path& file);

// Writes every key in the file's order into `file`, keeping whatever else the file holds.
// EraseDeviceSize and EraseWholeSlot are always written false. Throws IniError naming the
// file when it cannot be written; the old file is then intact.
void WriteUserSettings(const std::filesystem::path& file, const UserSettings& settings);

struct JobProfile {
  int PICFamily = 0;
  int Device = 0;
  std::string FlashFile;
  bool LimitPrograms = false;
  bool LockProgrammer = false;
  bool MatchDeviceID = false;
  bool VerifyConfig = false;
  bool progUserId = false;
  int ProgCount = 10;
  int SPE = 1;
  int DEL = 40;
  int DEL2 = 15;
  int REPEAT = 5;
  bool DataSave = false;
  bool BootSave = false;
  std::string Description;
  bool VDDVoltage = false;
  bool UnusedFuses = false;
  int ProgramOps = 0;
  int ProgramMode = 1;
  bool KonOld = false;  // read only: Save never writes it
};

// Reads a profile; a missing key, or a file that is not an INI file or cannot be read,
// gives the defaults.
JobProfile ReadJobProfile(const std::filesystem::path& file);

// Writes a profile as a new file in one step. Throws IniError on failure; an existing file
// is then intact.
void WriteJobProfile(const std::filesystem::path& file, const JobProfile& profile);

}  // namespace slotex::settings
