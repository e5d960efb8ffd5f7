#pragma once
// The vendor's own D2XX library, loaded when the backend is created, so that the loader
// builds and starts without it. When it cannot be loaded every call fails with
// FT_DEVICE_NOT_FOUND and loadError() says why, for the message the user sees.
// A function the library does not export (FT_CyclePort exists on Windows only) fails with
// FT_NOT_SUPPORTED.
// On Windows the library is looked for in the program's folder and the system folders,
// never in the current directory, so that a planted ftd2xx.dll there is not loaded.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/d2xx.h"
#include "link/platform/timer_resolution.h"

namespace slotex::link {

class VendorD2xx : public D2xx {
 public:
  // Tries the names in order; the first that loads is used.
  explicit VendorD2xx(const std::vector<std::string>& libraryNames = defaultLibraryNames());
  ~VendorD2xx() override;
  VendorD2xx(const VendorD2xx&) = delete;
  VendorD2xx& operator=(const VendorD2xx&) = delete;

  // ftd2xx.dll, libftd2xx.so or libftd2xx.dylib, as the platform names it.
  static std::vector<std::string> defaultLibraryNames();

  bool available() const;
  // A link session is under way (a device is open): the system timer runs at 1 ms.
  bool sessionOpen() const { return timer_.held(); }
  const std::string& loadError() const;

  FtStatus listDeviceCount(std::uint32_t& count) override;
  FtStatus listDeviceByIndex(std::uint32_t index, std::uint32_t openByFlag,
                             std::span<char> buffer) override;
  FtStatus openBySerialNumber(const char* serial, FtHandle& handle) override;
  FtStatus close(FtHandle handle) override;
  FtStatus read(FtHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& returned) override;
  FtStatus write(FtHandle handle, std::span<const std::uint8_t> bytes,
                 std::uint32_t& written) override;
  FtStatus getQueueStatus(FtHandle handle, std::uint32_t& rxQueue) override;
  FtStatus cyclePort(FtHandle handle) override;
  FtStatus eeRead(FtHandle handle, FtProgramData& data) override;
  FtStatus eeProgram(FtHandle handle, const FtProgramData& data) override;
  FtStatus eeUaRead(FtHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& read) override;
  FtStatus eeUaWrite(FtHandle handle, std::span<const std::uint8_t> bytes) override;
  FtStatus setLatencyTimer(FtHandle handle, std::uint8_t milliseconds) override;
  FtStatus setBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override;

 private:
  struct Library;
  std::unique_ptr<Library> library_;
  std::set<FtHandle> open_;
  platform::TimerResolutionWhileOpen timer_;
};

std::unique_ptr<D2xx> makeVendorD2xx();

}  // namespace slotex::link
