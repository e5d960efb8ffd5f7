#pragma once
// TData: the current job record. One instance for the run, shared by the main window and
// the preparation code: the selected device's database parameters, the user's HEX file,
// the prepared configuration and user ID bytes, and the preparation state. Program options
// and programmer state are added by the program builder and the window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace slotex::devices {

// Family codes, in the family selector's order.
enum Family : int {
  kFamilyPic18F = 0,
  kFamilyPic16 = 1,  // PIC12F/16F
  kFamilyPic18J = 2,
  kFamilyPic18K = 3,
  kFamilyPic24 = 4,
  kFamilyDsPic30 = 5,
  kFamilyPsd = 6,
};

inline constexpr std::size_t kConfigByteCount = 40;
inline constexpr std::size_t kUserIdByteCount = 256;

struct TData {
  std::string HexFileName;
  std::string DeviceName;
  std::string DeviceIDText = "FFFF";
  int Family = kFamilyPic18F;
  int EepromSize = 0;
  int FlashSize = 0;
  // The prepared EEPROM file ("vx_eeprom.hex" in the data folder, or a full path to it);
  // empty when the job has no EEPROM data.
  std::string EepromFile;
  std::array<std::uint8_t, kConfigByteCount> ConfigBytes{};
  std::string ConfigMask;      // Fuses + Lockbits
  std::string ConfigDefaults;  // FDefs + LDefault
  std::array<std::uint8_t, kUserIdByteCount> UserIdBytes{};
  bool NoConfigInFile = false;
  std::uint16_t BlockSize = 8192;
  std::uint8_t BufferSize = 8;
  std::string EraseCommand = "8080";
  std::string ProgType = "A";
  int Column = 0;
  int ProgTime = 10;
  int EraseTime = 50;
  bool NoLvp = false;
  bool Is3VOnly = false;
  int FuseCount = 14;
  std::uint8_t EraseBlocks = 4;
  bool DASet = false;
  int RowSize = 1;
  int UserIdCount = 0;
  bool OtpPresent = false;
  // Which raw Type the device had before normalisation.
  bool QType = false;
  bool BType = false;
  bool DType = false;
  bool Q43Type = false;
  bool Q71Type = false;
  bool EType = false;
  bool D1Type = false;
  // The files and bytes match the current device and options.
  bool Prepared = false;

  // Read for the program record as well.
  int ProgTime16F = 255;
  bool Id14Bit = false;  // key 14bitID

  // What the last preparation decided for the "Program User ID" option, for the window to
  // apply: checked or not, and the hint to show. Empty when it decided nothing.
  std::optional<bool> ProgramUserId;
  std::string ProgramUserIdHint;

  TData() {
    ConfigBytes.fill(0xFF);
    UserIdBytes.fill(0xFF);
  }
};

}  // namespace slotex::devices
