#pragma once
// File preparation: before a program is built, the user's HEX file is split per memory
// space of the selected device's family into Intel HEX files in the data folder, and the
// configuration and user ID bytes are taken into the job record. The program builder
// reads only what this leaves behind.
//
// Files written into the data folder (fixed names, overwritten by each preparation):
//   vx_flash.hex   code memory in the family's code layout
//   vx_eeprom.hex  data EEPROM bytes from address 0 (TData::EepromFile names it)
//   vx_otp.hex     one-time-programmable area, packed (PIC24FJ, dsPIC30)
//   vx_fuses.hex, vx_e2.hex  intermediate files of the 16-bit families

#include <filesystem>

#include "devices/tdata.h"

namespace slotex::ui {
class Dialogs;
}

namespace slotex::devices {

inline constexpr const char* kFlashFileName = "vx_flash.hex";
inline constexpr const char* kEepromFileName = "vx_eeprom.hex";
inline constexpr const char* kOtpFileName = "vx_otp.hex";
inline constexpr const char* kFusesFileName = "vx_fuses.hex";
inline constexpr const char* kE2FileName = "vx_e2.hex";

// The window's options that change what the preparation writes.
struct PrepareOptions {
  bool PreserveDataMemory = false;  // "Preserve Data Memory"
  bool MaskUnusedFuses = false;     // "Mask Unimplemented Fuses to 0"
};

inline constexpr const char* kUserIdHintFound = "File contains User ID data";
inline constexpr const char* kUserIdHintNone = "No User ID data in file";

// PrepareFile: prepares `data.HexFileName` for `data`'s device (LoadDeviceRecord first) into
// `dataFolder`, which is created when missing. Every message and question goes through
// `dialogs` with its title and buttons. Returns data.Prepared: false after a failure (its
// message shown) or a refused question. For the PIC18F, PIC18K, PIC12F/16F and PIC18J
// families it returns at once while data.Prepared is set.
// data.ProgramUserId / ProgramUserIdHint receive the "Program User ID" outcome, if any.
bool PrepareFile(TData& data, const PrepareOptions& options,
                 const std::filesystem::path& dataFolder, ui::Dialogs& dialogs);

}  // namespace slotex::devices
