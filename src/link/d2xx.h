#pragma once
// The USB seam: one virtual per FTDI D2XX call the loader makes, each returning the
// D2XX status code (FT_STATUS, 0 = success). Backends: the emulated dongle, libftdi1,
// the vendor library loaded at run time, and a recording decorator for protocol tests.
// Nothing here throws.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace slotex::link {

using FtStatus = std::uint32_t;
using FtHandle = std::uintptr_t;

// FT_STATUS values as the D2XX library numbers them.
enum : FtStatus {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INSUFFICIENT_RESOURCES = 5,
  FT_INVALID_PARAMETER = 6,
  FT_INVALID_BAUD_RATE = 7,
  FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
  FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
  FT_FAILED_TO_WRITE_DEVICE = 10,
  FT_EEPROM_READ_FAILED = 11,
  FT_EEPROM_WRITE_FAILED = 12,
  FT_EEPROM_ERASE_FAILED = 13,
  FT_EEPROM_NOT_PRESENT = 14,
  FT_EEPROM_NOT_PROGRAMMED = 15,
  FT_INVALID_ARGS = 16,
  FT_NOT_SUPPORTED = 17,
  FT_OTHER_ERROR = 18,
  FT_DEVICE_LIST_NOT_READY = 19,
};

// FT_ListDevices flags the loader uses.
inline constexpr std::uint32_t FT_LIST_NUMBER_ONLY = 0x80000000u;
inline constexpr std::uint32_t FT_LIST_BY_INDEX = 0x40000000u;
inline constexpr std::uint32_t FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr std::uint32_t FT_OPEN_BY_DESCRIPTION = 2;

// The EEPROM program data record (FT_PROGRAM_DATA) as far as the loader relies on it.
// The strings are the texts the record's pointers refer to. `opaque` carries every other
// field of the backend's record unchanged from a read to the next program call.
struct FtProgramData {
  std::uint32_t signature1 = 0x00000000;
  std::uint32_t signature2 = 0xFFFFFFFF;
  std::uint32_t version = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string manufacturer;    // at most 63 characters
  std::string manufacturerId;  // at most 15
  std::string description;     // at most 63
  std::string serialNumber;    // at most 15
  std::uint16_t maxPower = 0;
  bool selfPowered = false;
  bool remoteWakeup = false;
  std::vector<std::uint8_t> opaque;
};

class D2xx {
 public:
  virtual ~D2xx() = default;

  // FT_ListDevices(&count, null, FT_LIST_NUMBER_ONLY)
  virtual FtStatus listDeviceCount(std::uint32_t& count) = 0;
  // FT_ListDevices(index, buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER or
  // FT_OPEN_BY_DESCRIPTION): fills `buffer` with a zero-terminated text, cut to its size.
  virtual FtStatus listDeviceByIndex(std::uint32_t index, std::uint32_t openByFlag,
                                     std::span<char> buffer) = 0;
  // FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle); `serial` is zero-terminated.
  virtual FtStatus openBySerialNumber(const char* serial, FtHandle& handle) = 0;
  virtual FtStatus close(FtHandle handle) = 0;
  // FT_Read: asks for buffer.size() bytes; `returned` is what the library delivered.
  virtual FtStatus read(FtHandle handle, std::span<std::uint8_t> buffer,
                        std::uint32_t& returned) = 0;
  virtual FtStatus write(FtHandle handle, std::span<const std::uint8_t> bytes,
                         std::uint32_t& written) = 0;
  virtual FtStatus getQueueStatus(FtHandle handle, std::uint32_t& rxQueue) = 0;
  virtual FtStatus cyclePort(FtHandle handle) = 0;
  virtual FtStatus eeRead(FtHandle handle, FtProgramData& data) = 0;
  virtual FtStatus eeProgram(FtHandle handle, const FtProgramData& data) = 0;
  // FT_EE_UARead(handle, buffer, buffer.size(), &read)
  virtual FtStatus eeUaRead(FtHandle handle, std::span<std::uint8_t> buffer,
                            std::uint32_t& read) = 0;
  virtual FtStatus eeUaWrite(FtHandle handle, std::span<const std::uint8_t> bytes) = 0;
  virtual FtStatus setLatencyTimer(FtHandle handle, std::uint8_t milliseconds) = 0;
  virtual FtStatus setBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) = 0;
};

}  // namespace slotex::link
