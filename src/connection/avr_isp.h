#pragma once
// The serial programming instructions of the programmers' AVR controllers, as the 4-byte
// templates their datasheets give, with the operand bytes filled in by the functions below.
// Every instruction is clocked out in one piece with the select line low; the controller
// answers each byte while the next goes out, so a reply's byte k is the controller's
// answer to byte k - 1.

#include <array>
#include <cstdint>

namespace slotex::connection::avr_isp {

using Instruction = std::array<std::uint8_t, 4>;

// The templates; 0xFF stands where the controller ignores a byte.
inline constexpr Instruction kProgrammingEnable{0xAC, 0x53, 0xFF, 0xFF};
inline constexpr Instruction kChipErase{0xAC, 0x80, 0xFF, 0xFF};
inline constexpr Instruction kReadSignatureByte{0x30, 0xFF, 0x00, 0xFF};  // byte 2: index
inline constexpr Instruction kReadLowFuse{0x50, 0x00, 0xFF, 0xFF};
inline constexpr Instruction kReadHighFuse{0x58, 0x08, 0xFF, 0xFF};
inline constexpr Instruction kReadExtendedFuse{0x50, 0x08, 0x00, 0xFF};
inline constexpr Instruction kWriteLowFuse{0xAC, 0xA0, 0x00, 0x00};       // byte 3: fuse
inline constexpr Instruction kWriteHighFuse{0xAC, 0xA8, 0x00, 0x00};      // byte 3: fuse
inline constexpr Instruction kWriteExtendedFuse{0xAC, 0xA4, 0x00, 0x00};  // byte 3: fuse
inline constexpr Instruction kWriteLockBits{0xAC, 0xFF, 0xFF, 0x00};      // byte 3: lock
// Page buffer loads: byte 2 is the word within the page, byte 3 the data.
inline constexpr Instruction kLoadProgramPageLow{0x40, 0xFF, 0x00, 0x00};
inline constexpr Instruction kLoadProgramPageHigh{0x48, 0xFF, 0x00, 0x00};
// Bytes 1 and 2: the page's word address, high byte first.
inline constexpr Instruction kWriteProgramPage{0x4C, 0x00, 0x00, 0xFF};
inline constexpr Instruction kReadProgramLow{0x20, 0x00, 0x00, 0xFF};
inline constexpr Instruction kReadProgramHigh{0x28, 0x00, 0x00, 0xFF};

// A template with operand byte `at` set to `value`.
constexpr Instruction with(Instruction t, std::size_t at, std::uint8_t value) {
  t[at] = value;
  return t;
}

// A template with a 16-bit word address in bytes 1 and 2, high byte first.
constexpr Instruction withWordAddress(Instruction t, std::uint32_t word) {
  t[1] = static_cast<std::uint8_t>((word >> 8) & 0xFF);
  t[2] = static_cast<std::uint8_t>(word & 0xFF);
  return t;
}

constexpr Instruction readSignatureByte(std::uint8_t index) {
  return with(kReadSignatureByte, 2, index);
}

// The byte of program memory at byte address `address` (a word's low or high byte).
constexpr Instruction readProgramByte(std::uint32_t address) {
  return withWordAddress((address & 1) ? kReadProgramHigh : kReadProgramLow, address / 2);
}

// Loads byte `index` of a page into the page buffer; `wordMask` keeps the word within the
// page.
constexpr Instruction loadProgramPageByte(std::uint32_t index, std::uint32_t wordMask,
                                          std::uint8_t value) {
  const Instruction t = (index & 1) ? kLoadProgramPageHigh : kLoadProgramPageLow;
  return with(with(t, 2, static_cast<std::uint8_t>((index / 2) & wordMask)), 3, value);
}

// Where a controller in programming mode echoes a byte it was sent: the second byte comes
// back while the third is clocked.
constexpr bool echoed(const Instruction& sent, std::uint8_t replyByte2) {
  return replyByte2 == sent[1];
}

}  // namespace slotex::connection::avr_isp
