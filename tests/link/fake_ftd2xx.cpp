// A stand-in for the vendor's D2XX library: one dual-channel dongle ("Dual RS232 A",
// "ZELA"), no FT_CyclePort (as on Linux), and a record of what it was called with.

#include <algorithm>
#include <cstring>

#include "fake_ftd2xx_state.h"

using slotex::link::vendor::Handle;
using slotex::link::vendor::ProgramData;
using slotex::link::vendor::Status;
using slotex::testing::FakeFtd2xxState;

namespace {

FakeFtd2xxState& state() {
  static FakeFtd2xxState s;
  return s;
}

Handle const kHandle = reinterpret_cast<Handle>(std::uintptr_t{0x1234});

}  // namespace

extern "C" {

FakeFtd2xxState* FakeFtd2xx_State() {
  return &state();
}

Status FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
  state().lastListArg = reinterpret_cast<std::uintptr_t>(arg1);
  state().lastListFlags = flags;
  if (flags == 0x80000000u) {
    *static_cast<std::uint32_t*>(arg1) = state().deviceCount;
    return 0;
  }
  auto index = reinterpret_cast<std::uintptr_t>(arg1);
  if (index >= state().deviceCount) return 2;
  const char* text = (flags & 3) == 1 ? (index == 0 ? "ZELA" : "ZELB")
                                      : (index == 0 ? "Dual RS232 A" : "Dual RS232 B");
  std::strcpy(static_cast<char*>(arg2), text);
  return 0;
}

Status FT_OpenEx(void* arg, std::uint32_t flags, Handle* handle) {
  std::strncpy(state().lastOpenSerial, static_cast<const char*>(arg),
               sizeof state().lastOpenSerial - 1);
  state().lastOpenFlags = flags;
  if (std::strcmp(static_cast<const char*>(arg), "ZELA") != 0) return 2;
  *handle = kHandle;
  return 0;
}

Status FT_Close(Handle handle) {
  state().lastHandle = handle;
  return handle == kHandle ? 0 : 1;
}

Status FT_Read(Handle handle, void* buffer, std::uint32_t toRead, std::uint32_t* returned) {
  state().lastHandle = handle;
  state().lastReadSize = toRead;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::uint32_t n = std::min<std::uint32_t>(toRead, 3);
  for (std::uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  *returned = n;
  return 0;
}

Status FT_Write(Handle handle, void* buffer, std::uint32_t toWrite, std::uint32_t* written) {
  state().lastHandle = handle;
  std::uint32_t n = std::min<std::uint32_t>(toWrite, sizeof state().written);
  std::memcpy(state().written, buffer, n);
  state().writtenCount = n;
  *written = toWrite;
  return 0;
}

Status FT_GetQueueStatus(Handle handle, std::uint32_t* rx) {
  state().lastHandle = handle;
  *rx = 5;
  return 0;
}

Status FT_EE_Read(Handle handle, ProgramData* data) {
  state().lastHandle = handle;
  state().readSignature1 = data->Signature1;
  state().readSignature2 = data->Signature2;
  state().readVersion = data->Version;
  data->VendorId = 0x0403;
  data->ProductId = 0x6001;
  std::strcpy(data->Manufacturer, "FTDI");
  std::strcpy(data->ManufacturerId, "FT");
  std::strcpy(data->Description, "Dual RS232");
  std::strcpy(data->SerialNumber, "ZEL");
  data->MaxPower = 90;
  data->PnP = 1;
  data->SelfPowered = 0;
  data->RemoteWakeup = 1;
  data->Extensions[0] = 0xDE;
  data->Extensions[1] = 0xAD;
  return 0;
}

Status FT_EE_Program(Handle handle, ProgramData* data) {
  state().lastHandle = handle;
  state().programmed = *data;
  std::strncpy(state().programmedDescription, data->Description, 63);
  std::strncpy(state().programmedSerial, data->SerialNumber, 63);
  state().programmed.Manufacturer = state().programmed.ManufacturerId =
      state().programmed.Description = state().programmed.SerialNumber = nullptr;
  return 0;
}

Status FT_EE_UARead(Handle handle, std::uint8_t* data, std::uint32_t length, std::uint32_t* read) {
  state().lastHandle = handle;
  const char text[] = "ZELDONGL1";
  std::uint32_t n = std::min<std::uint32_t>(length, sizeof text - 1);
  std::memcpy(data, text, n);
  *read = n;
  return 0;
}

Status FT_EE_UAWrite(Handle handle, std::uint8_t* data, std::uint32_t length) {
  state().lastHandle = handle;
  std::uint32_t n = std::min<std::uint32_t>(length, sizeof state().userAreaWritten);
  std::memcpy(state().userAreaWritten, data, n);
  state().userAreaWrittenCount = length;
  return 0;
}

Status FT_SetLatencyTimer(Handle handle, std::uint8_t ms) {
  state().lastHandle = handle;
  state().latency = ms;
  return 0;
}

Status FT_SetBitMode(Handle handle, std::uint8_t mask, std::uint8_t mode) {
  state().lastHandle = handle;
  state().mask = mask;
  state().mode = mode;
  return 0;
}

}  // extern "C"
