/*
 * Connects the emulated dongle to the libftdi backend's data path. SimFtdiPort passes each
 * FtdiPort call (submit, wait, cancel, read, buffered count, time) to the dongle's USB model for
 * one handle. LibFtdiOnSim is a D2xx whose read, write and queue-status calls go through a
 * LibFtdiDataPath over that port, while every other call goes straight to the dongle. The port
 * exists only from a successful openBySerialNumber until close; while it is absent, the data calls
 * also go straight to the dongle. The path is purged on close and on every setBitMode.
 */
#pragma once
// The libftdi backend's data path on the emulated chip: its libftdi calls answered by the
// dongle's USB timing model (UsbTiming::HostDriven), on the virtual clock.

#include <optional>

#include "link/libftdi_data_path.h"
#include "sim/dongle.h"

namespace slotex::sim::testing {

class SimFtdiPort : public link::FtdiPort {
 public:
  // Keeps a reference to the dongle, so the dongle must outlive the port. The handle is fixed for
  // the port's lifetime.
  SimFtdiPort(Dongle& dongle, link::FtHandle handle) : dongle_(dongle), handle_(handle) {}

  bool submitWrite(std::span<const std::uint8_t> bytes) override {
    return dongle_.usbSubmitWrite(handle_, bytes);
  }
  int waitWrite(std::uint32_t milliseconds) override {
    return dongle_.usbWaitWrite(handle_, milliseconds);
  }
  void cancelWrite() override { dongle_.usbCancelWrite(handle_); }
  int readData(std::span<std::uint8_t> buffer) override {
    return dongle_.usbReadData(handle_, buffer);
  }
  std::uint32_t buffered() const override { return dongle_.usbBuffered(handle_); }
  // Time comes from the dongle's clock, so the data path's waits are measured in the tests'
  // virtual time.
  std::uint64_t nowMs() override { return dongle_.clock().nowMs(); }

 private:
  Dongle& dongle_;
  link::FtHandle handle_;
};

// The emulated dongle seen through the libftdi backend: the data calls go through the
// backend's data path, everything else straight to the dongle.
class LibFtdiOnSim : public link::D2xx {
 public:
  explicit LibFtdiOnSim(Dongle& dongle) : dongle_(dongle) {}

  link::FtStatus listDeviceCount(std::uint32_t& count) override {
    return dongle_.listDeviceCount(count);
  }
  link::FtStatus listDeviceByIndex(std::uint32_t index, std::uint32_t flag,
                                   std::span<char> buffer) override {
    return dongle_.listDeviceByIndex(index, flag, buffer);
  }
  link::FtStatus openBySerialNumber(const char* serial, link::FtHandle& handle) override {
    link::FtStatus status = dongle_.openBySerialNumber(serial, handle);
    // The port is created only on success, bound to the returned handle. A failed open leaves any
    // existing port as it was.
    if (status == link::FT_OK) port_.emplace(dongle_, handle);
    return status;
  }
  link::FtStatus close(link::FtHandle handle) override {
    // The port is dropped and the path purged before the dongle closes, whatever handle is passed
    // and even if close fails. Later data calls then go straight to the dongle.
    port_.reset();
    path_.purge();
    return dongle_.close(handle);
  }
  link::FtStatus read(link::FtHandle handle, std::span<std::uint8_t> buffer,
                      std::uint32_t& returned) override {
    // With no open port, the call goes to the dongle's own read.
    if (!port_) return dongle_.read(handle, buffer, returned);
    return path_.read(*port_, buffer, returned);
  }
  link::FtStatus write(link::FtHandle handle, std::span<const std::uint8_t> bytes,
                       std::uint32_t& written) override {
    if (!port_) return dongle_.write(handle, bytes, written);
    return path_.write(*port_, bytes, written);
  }
  link::FtStatus getQueueStatus(link::FtHandle handle, std::uint32_t& rxQueue) override {
    if (!port_) return dongle_.getQueueStatus(handle, rxQueue);
    // The count comes from the data path rather than the dongle, and the status is FT_OK
    // regardless.
    rxQueue = path_.queued(*port_);
    return link::FT_OK;
  }
  link::FtStatus cyclePort(link::FtHandle handle) override { return dongle_.cyclePort(handle); }
  link::FtStatus eeRead(link::FtHandle handle, link::FtProgramData& data) override {
    return dongle_.eeRead(handle, data);
  }
  link::FtStatus eeProgram(link::FtHandle handle, const link::FtProgramData& data) override {
    return dongle_.eeProgram(handle, data);
  }
  link::FtStatus eeUaRead(link::FtHandle handle, std::span<std::uint8_t> buffer,
                          std::uint32_t& read) override {
    return dongle_.eeUaRead(handle, buffer, read);
  }
  link::FtStatus eeUaWrite(link::FtHandle handle, std::span<const std::uint8_t> bytes) override {
    return dongle_.eeUaWrite(handle, bytes);
  }
  link::FtStatus setLatencyTimer(link::FtHandle handle, std::uint8_t milliseconds) override {
    return dongle_.setLatencyTimer(handle, milliseconds);
  }
  link::FtStatus setBitMode(link::FtHandle handle, std::uint8_t mask, std::uint8_t mode) override {
    // The path is purged on every mode change, whether or not a port is open.
    path_.purge();
    return dongle_.setBitMode(handle, mask, mode);
  }

 private:
  Dongle& dongle_;
  // Engaged only between a successful open and close. Whether it is engaged decides the route
  // read, write and getQueueStatus take.
  std::optional<SimFtdiPort> port_;
  link::LibFtdiDataPath path_;
};

}  // namespace slotex::sim::testing
