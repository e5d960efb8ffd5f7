#pragma once
// The vendor D2XX library's C interface as the loader calls it: the function types and
// the head of its EEPROM record. DWORD is 32 bits on every platform the library ships for;
// the record's tail (the chip-specific extensions) is carried as bytes, large enough for
// every version of the record.

#include <cstdint>

#ifdef _WIN32
#define SLOTEX_FTAPI __stdcall
#else
#define SLOTEX_FTAPI
#endif

namespace slotex::link::vendor {

using Status = std::uint32_t;
using Handle = void*;

struct ProgramData {
  std::uint32_t Signature1;
  std::uint32_t Signature2;
  std::uint32_t Version;
  std::uint16_t VendorId;
  std::uint16_t ProductId;
  char* Manufacturer;
  char* ManufacturerId;
  char* Description;
  char* SerialNumber;
  std::uint16_t MaxPower;
  std::uint16_t PnP;
  std::uint16_t SelfPowered;
  std::uint16_t RemoteWakeup;
  std::uint8_t Extensions[1024];
};

extern "C" {
using ListDevicesFn = Status(SLOTEX_FTAPI*)(void* arg1, void* arg2, std::uint32_t flags);
using OpenExFn = Status(SLOTEX_FTAPI*)(void* arg, std::uint32_t flags, Handle* handle);
using CloseFn = Status(SLOTEX_FTAPI*)(Handle handle);
using ReadFn = Status(SLOTEX_FTAPI*)(Handle handle, void* buffer, std::uint32_t toRead,
                                     std::uint32_t* returned);
using WriteFn = Status(SLOTEX_FTAPI*)(Handle handle, void* buffer, std::uint32_t toWrite,
                                      std::uint32_t* written);
using GetQueueStatusFn = Status(SLOTEX_FTAPI*)(Handle handle, std::uint32_t* rxBytes);
using CyclePortFn = Status(SLOTEX_FTAPI*)(Handle handle);
using EeReadFn = Status(SLOTEX_FTAPI*)(Handle handle, ProgramData* data);
using EeProgramFn = Status(SLOTEX_FTAPI*)(Handle handle, ProgramData* data);
using EeUaReadFn = Status(SLOTEX_FTAPI*)(Handle handle, std::uint8_t* data, std::uint32_t length,
                                         std::uint32_t* read);
using EeUaWriteFn = Status(SLOTEX_FTAPI*)(Handle handle, std::uint8_t* data, std::uint32_t length);
using SetLatencyTimerFn = Status(SLOTEX_FTAPI*)(Handle handle, std::uint8_t milliseconds);
using SetBitModeFn = Status(SLOTEX_FTAPI*)(Handle handle, std::uint8_t mask, std::uint8_t mode);
}

}  // namespace slotex::link::vendor
