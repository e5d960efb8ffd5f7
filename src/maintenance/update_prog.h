#pragma once
// TUpdateProg: the connection that rewrites the programmer's own AVR controller through its
// serial programming interface while the dongle holds it in reset. Chip erase, fuses, page
// writes, read-back verification and lock bits, each as the controller's serial
// programming instructions clocked in one MPSSE transfer.
//
// Every operation raises connection::EISPException with the user's text when it fails; a
// USB transfer that the link reports as failed is such a failure, so that a pulled cable
// never passes for a programmed controller.

#include <cstdint>
#include <span>

#include "connection/avr_isp.h"
#include "connection/read_prog.h"
#include "hexfile/hex_list.h"
#include "maintenance/controllers.h"

namespace slotex::maintenance {

class TUpdateProg : public connection::TReadProg {
 public:
  explicit TUpdateProg(const connection::ConnectionParts& parts);

  // The controller being programmed (from the controller table).
  std::uint16_t PageSize = 0;   // flash page, bytes
  std::uint32_t FlashSize = 0;  // bytes

  // Erases flash, EEPROM and lock bits. Raises when the controller did not take the
  // instruction (it echoes an instruction's second byte while the third is clocked).
  void ChipErase();
  // Reads low, high and (where the part has one) extended fuse and writes those that differ
  // from the controller's targets; then returns the ISP clock to ClockSpeedIndex.
  void ProgramFuses(const ControllerSpec& controller);
  // Writes every flash page of `image` (FlashSize bytes), one transfer per page.
  void WriteFlash(const hexfile::THexList& image);
  // Reads the flash back in 64 chunks and compares it with `image`; raises
  // "Flash Failed Verify - N errors found : Check Setup button for options".
  void VerifyFlash(const hexfile::THexList& image);
  // Programs both lock bits: no further ISP reading or writing of flash and EEPROM.
  void ProgramLockBits();

  // The fuse a controller holds, read with one of the fuse-read instructions outside the
  // select framing.
  std::uint8_t ReadFuse(const connection::avr_isp::Instruction& read);

  static constexpr std::uint32_t kVerifyChunks = 64;
  static constexpr std::uint32_t kEraseWaitMs = 45;
  static constexpr std::uint32_t kFuseWaitMs = 45;
  static constexpr std::uint32_t kPageWaitMs = 50;
  static constexpr std::uint8_t kLockByte = 0xFC;

 private:
  // One IspInstruction transfer; raises when the link reports the transfer as failed.
  void ispTransfer(std::span<const std::uint8_t> bytes);
  void checkLink(const char* what);
};

}  // namespace slotex::maintenance
