// The processor clock on Windows: the "~MHz" value the system keeps for the first
// processor. No key means no clock (0); a key without a usable value means measuring.

#include <windows.h>

#include "link/platform/platform.h"

namespace slotex::link::platform {

CpuClockReading readCpuClock() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    return {CpuClockReading::Kind::Unavailable, 0};
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  LONG result =
      RegQueryValueExA(key, "~MHz", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
    return {CpuClockReading::Kind::Unreadable, 0};
  }
  return {CpuClockReading::Kind::Value, static_cast<std::uint32_t>(value)};
}

}  // namespace slotex::link::platform
