#pragma once
// The 160-byte slot header as the programmer stores it at the first page of every slot:
// where each field sits, how long it is and what its flag bits mean. The directory reads
// it, the slot builders write it and the unit-file inspection decodes it, all from this
// one description. Multi-byte numbers are little-endian unless a field says otherwise;
// bytes no field names are 0.

#include <array>
#include <cstddef>
#include <cstdint>

#include "util/little_endian.h"

namespace slotex::connection {

inline constexpr std::size_t kHeaderSize = 160;
using SlotHeader = std::array<std::uint8_t, kHeaderSize>;

// Offsets from the first byte of the header.
inline constexpr std::size_t kHeaderNextPage = 0;   // 2 bytes: first page of the next slot
inline constexpr std::size_t kHeaderValid = 2;      // 0; anything else ends the directory
inline constexpr std::size_t kHeaderPageCount = 3;  // 2 bytes: pages of this slot's image
inline constexpr std::size_t kHeaderZero5 = 5;
inline constexpr std::size_t kHeaderName = 6;         // slot number, blank, description
inline constexpr std::size_t kHeaderCodeLength = 38;  // 3 bytes
inline constexpr std::size_t kHeaderDataLength = 41;  // 2 bytes
inline constexpr std::size_t kHeaderDeviceId = 43;    // 2 bytes in hex text order
// PSD devices: four ID bytes over the data length and device ID fields (the assembly then
// writes the data length over the first two).
inline constexpr std::size_t kHeaderPsdDeviceId = 41;
inline constexpr std::size_t kHeaderOptions = 45;    // option byte (kOption...)
inline constexpr std::size_t kHeaderAlgorithm = 46;  // algorithm byte (kAlgorithm...)
inline constexpr std::size_t kHeaderMode = 47;       // mode byte (kMode...)
// User ID bytes 1..8; where the job has an extra area (OTP bytes, Q-device user IDs) its
// position is stored in the first three instead.
inline constexpr std::size_t kHeaderUserId = 48;
inline constexpr std::size_t kHeaderConfig = 56;  // configuration bytes
inline constexpr std::size_t kHeaderConfigCount = 70;
inline constexpr std::size_t kHeaderBlockSize = 71;  // 71..72 block size, 73 buffer size
inline constexpr std::size_t kHeaderBufferSize = 73;
inline constexpr std::size_t kHeaderEraseCommand = 74;  // 2 bytes in hex text order
inline constexpr std::size_t kHeaderEraseBlocks = 76;   // erase-block count or algorithm
inline constexpr std::size_t kHeaderZero77 = 77;
inline constexpr std::size_t kHeaderProgTime = 78;
inline constexpr std::size_t kHeaderEraseTime = 79;
inline constexpr std::size_t kHeaderFixedFF = 80;  // always 0xFF
inline constexpr std::size_t kHeaderVoltage = 81;  // supply code (kVoltage...)
inline constexpr std::size_t kHeaderCount = 84;    // count byte (kCount...)
inline constexpr std::size_t kHeaderLedRepeat = 86;
inline constexpr std::size_t kHeaderCodeSpace = 87;  // 3 bytes
// 3 bytes: where the data area starts; bytes on single-program units, pages within the
// slot (and 0 in the third byte) on multi-slot units.
inline constexpr std::size_t kHeaderDataPosition = 90;
inline constexpr std::size_t kHeaderLock = 94;  // lock byte (kLock...)
inline constexpr std::size_t kHeaderFileName = 95;
inline constexpr std::size_t kHeaderDevice = 116;
inline constexpr std::size_t kHeaderCodeChecksum = 142;  // code bytes + this sum to 0
inline constexpr std::size_t kHeaderRowSize = 143;
inline constexpr std::size_t kHeaderRowCount = 144;  // 2 bytes
inline constexpr std::size_t kHeaderHalfUserIds = 147;
inline constexpr std::size_t kHeaderUserId2 = 148;     // user ID bytes 9..16
inline constexpr std::size_t kHeaderChecksum = 157;    // bytes 0..157 sum to 0
inline constexpr std::size_t kHeaderCountLimit = 158;  // 2 bytes, high byte first

// Field lengths. The builders write the file name into 20 bytes and the device name into
// 15; the byte after each is always 0. The directory reads one byte more of each (21 and
// 16): that byte shows as a blank, and the entries keep that width because Find and the
// program list compare and show the fields as read.
inline constexpr std::size_t kHeaderNameLength = 32;
inline constexpr std::size_t kHeaderUserIdLength = 8;
inline constexpr std::size_t kHeaderConfigLength = 14;
inline constexpr std::size_t kHeaderFileNameLength = 20;
inline constexpr std::size_t kHeaderDeviceLength = 15;
inline constexpr std::size_t kHeaderFileNameReadLength = 21;
inline constexpr std::size_t kHeaderDeviceReadLength = 16;

// Option byte: the meaning the families share. The lower bits select algorithm variants
// per family.
inline constexpr std::uint8_t kOptionMatchDeviceId = 0x80;
inline constexpr std::uint8_t kOptionHighVoltage = 0x40;  // low-voltage entry off
// Program the user ID (PIC12/16/18), or an OTP area is present (PIC24/dsPIC30).
inline constexpr std::uint8_t kOptionUserIdOrOtp = 0x20;
inline constexpr std::uint8_t kOptionBulkErase = 0x10;
inline constexpr std::uint8_t kOptionNoVerifyConfig = 0x08;
inline constexpr std::uint8_t kOptionPic16Family = 0x04;
inline constexpr std::uint8_t kOptionVariant = 0x02;

// Algorithm byte.
inline constexpr std::uint8_t kAlgorithmEeprom = 0x10;  // 16-bit families: data EEPROM
inline constexpr std::uint8_t kAlgorithmUserId = 0x02;  // PIC12/16: user ID selected

// Mode byte.
inline constexpr std::uint8_t kModePic18JFamily = 0x80;
inline constexpr std::uint8_t kModePreserveData = 0x40;
inline constexpr std::uint8_t kModeFamilyMarker = 0x20;
inline constexpr std::uint8_t kModeLowVoltage = 0x10;
inline constexpr std::uint8_t kModeResetPulse = 0x08;
inline constexpr std::uint8_t kModeAlgorithm = 0x04;
inline constexpr std::uint8_t kModeBootSave = 0x02;
inline constexpr std::uint8_t kModeIndicator = 0x01;

// Lock byte.
inline constexpr std::uint8_t kLockBase = 0x08;  // set on every programmed slot
inline constexpr std::uint8_t kLockProgrammer = 0x02;

// Count byte.
inline constexpr std::uint8_t kCountLimited = 0x80;
inline constexpr std::uint8_t kCountQDevice = 0x40;
inline constexpr std::uint8_t kCountD1Device = 0x20;
inline constexpr std::uint8_t kCountQ43Device = 0x10;

// Supply voltage codes.
inline constexpr std::uint8_t kVoltage3V3 = 0xA9;
inline constexpr std::uint8_t kVoltage5V = 0xFF;
inline constexpr std::uint8_t kVoltagePic24 = 0xB8;

// The three-byte numbers of the header (code length, code space, data-area position).
inline std::uint32_t readHeader24(const std::uint8_t* p) {
  return util::readLe16(p) | (static_cast<std::uint32_t>(p[2]) << 16);
}
inline void writeHeader24(std::uint8_t* p, std::uint32_t v) {
  util::writeLe16(p, static_cast<std::uint16_t>(v));
  p[2] = static_cast<std::uint8_t>(v >> 16);
}

}  // namespace slotex::connection
