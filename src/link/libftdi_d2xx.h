#pragma once
// The D2XX calls on top of libftdi1, for Linux users who have no vendor library (or do
// not want its kernel-driver juggling). It lists and names devices the way D2XX does: a
// chip with two channels is two devices, "<serial>A" / "<description> A" and
// "<serial>B" / "<description> B", so that the loader finds "Dual RS232 A" / "ZELA" here as
// it does under Windows.
//
// What libftdi cannot do the way D2XX does is emulated:
// - FT_Write drains the chip's IN buffer while it runs (see libftdi_data_path.h).
// - FT_Read blocks until the requested count has arrived, or until no byte has come for
//   `readTimeout`; then it returns what it has, with status 0, as D2XX does on a time-out.
// - FT_GetQueueStatus counts what is already on the host side and never waits.
// - Closing puts every line back to an input (the programmer's controller leaves reset)
//   and gives the channel back to the kernel's serial driver.
// - The EEPROM is read and written word by word (the raw image, see ftdi_eeprom_image.h):
//   FT_EE_Program changes the vendor and product ID and nothing else, and refuses a record
//   whose strings or power fields differ from the EEPROM's (FT_INVALID_ARGS); the user area
//   is the free space after the strings.
// - FT_CyclePort is a USB port reset; the device re-enumerates.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "link/d2xx.h"
#include "link/platform/timer_resolution.h"

namespace slotex::link {

class LibFtdiD2xx : public D2xx {
 public:
  // libftdi's own account of a failed listing or opening; the loader's boxes keep their
  // texts, this says what libusb found (mostly missing permissions).
  using Diagnostic = std::function<void(const std::string&)>;

  struct Options {
    // How long FT_Read waits for the next byte before it returns short.
    std::chrono::milliseconds readTimeout{5000};
    // How long FT_Write may take before it is given up.
    std::chrono::milliseconds writeTimeout{5000};
    // Empty: written to stderr.
    Diagnostic diagnostic;
  };

  LibFtdiD2xx();
  explicit LibFtdiD2xx(Options options);
  ~LibFtdiD2xx() override;
  LibFtdiD2xx(const LibFtdiD2xx&) = delete;

  // The status an opening that libftdi refused with `libftdiResult` gives.
  static FtStatus openFailure(int libftdiResult);

  LibFtdiD2xx& operator=(const LibFtdiD2xx&) = delete;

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
  struct Device;
  Device* find(FtHandle handle);
  static void release(Device& device);

  Options options_;
  std::map<FtHandle, std::unique_ptr<Device>> open_;
  platform::TimerResolutionWhileOpen timer_;
  FtHandle nextHandle_ = 1;
};

std::unique_ptr<D2xx> makeLibFtdiD2xx();

}  // namespace slotex::link
