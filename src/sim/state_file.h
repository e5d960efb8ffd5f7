#pragma once
// The emulated unit in one file, so that a demonstration programmer keeps its programs,
// its firmware and its dongle's identity between runs.
//
// Format: text, one item per line, fields separated by one space, numbers in hexadecimal
// unless said otherwise. Memory is written in chunks and chunks that are all 0xFF are left
// out, so an empty unit is a few lines long.
//
//   SLOTEX-SIM-UNIT 1
//   type 4                                  programmer type, decimal 0..6
//   controller 1E9404                       signature of the AVR controller
//   dataflash-id 1F 27                      ID of the dataflash part
//   binary-pages 1                          page size in force is a power of two
//   binary-pages-pending 0                  set, waiting for a power cycle
//   rover-revision 13                       decimal
//   fuses EF D9 F9                          low, high, extended
//   lock FC
//   dongle-vid 0403
//   dongle-pid 6001
//   dongle-manufacturer FTDI                text to the end of the line; "\\" and "\xHH"
//   dongle-manufacturer-id FT               escape a backslash and control characters
//   dongle-description Dual RS232
//   dongle-serial ZEL
//   dongle-max-power 100                    decimal
//   dongle-self-powered 0
//   dongle-remote-wakeup 0
//   dongle-user-area 00000000...            all of it, hex
//   dongle-opaque                           hex, may be empty
//   flash 0000 0C94...                      address, 256 bytes of the controller's flash
//   eeprom 0000 1234FFFF...                 address, up to 256 bytes of its EEPROM
//   dataflash 000000 FFFF...                address, one physical dataflash page
//   end
//
// Lines may come in any order between the first and "end"; every item but the memory
// chunks must be present once.

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "sim/unit_state.h"

namespace slotex::sim {

class StateFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a unit file. Writing it (safely, under a lock) is the caller's: the emulator
// knows nothing of the machine's file system beyond reading.
std::string unitText(const UnitState& unit);
// Throws StateFileError with a message that names the file and the line (and quotes at most
// a short, printable excerpt of it). Lines and the whole file are bounded, so a device or a
// huge file given by mistake ends in a message.
UnitState loadUnit(const std::filesystem::path& path);
// Reads a unit file's text from a stream; `name` stands for the file in messages.
UnitState parseUnit(std::istream& text, const std::filesystem::path& name);

}  // namespace slotex::sim
