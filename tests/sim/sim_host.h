#pragma once
// A hand-made USB host for the emulated dongle: raw D2XX calls and MPSSE bytes written
// from FTDI's command set, so that the tests check the emulation against the chip's and
// the parts' documented behaviour, not against the loader.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/dongle.h"
#include "sim/virtual_clock.h"

namespace slotex::sim::testing {

using Bytes = std::vector<std::uint8_t>;

class Host {
 public:
  explicit Host(UnitState unit, DongleOptions options = {})
      : dongle(clock, std::move(unit), std::move(options)) {}

  // Opens channel A in MPSSE mode, loopback off, SCK 250 kHz, every line an input.
  void open(const char* serial = "ZELA") {
    ASSERT_EQ(dongle.openBySerialNumber(serial, handle), link::FT_OK);
    ASSERT_EQ(dongle.setLatencyTimer(handle, 1), link::FT_OK);
    ASSERT_EQ(dongle.setBitMode(handle, 0x3B, 0), link::FT_OK);
    ASSERT_EQ(dongle.setBitMode(handle, 0x3B, 2), link::FT_OK);
    send({0x86, 23, 0x00, 0x85});
  }

  void send(const Bytes& bytes) {
    std::uint32_t written = 0;
    ASSERT_EQ(dongle.write(handle, bytes, written), link::FT_OK);
    ASSERT_EQ(written, bytes.size());
  }
  Bytes receive(std::size_t n) {
    Bytes buffer(n);
    std::uint32_t got = 0;
    EXPECT_EQ(dongle.read(handle, buffer, got), link::FT_OK);
    buffer.resize(got);
    return buffer;
  }
  std::uint32_t queued() {
    std::uint32_t n = 0;
    EXPECT_EQ(dongle.getQueueStatus(handle, n), link::FT_OK);
    return n;
  }

  // SPI exchange of whole bytes: 0x31, length - 1 low byte first, the data.
  Bytes spi(const Bytes& out) {
    Bytes command{0x31, static_cast<std::uint8_t>((out.size() - 1) & 0xFF),
                  static_cast<std::uint8_t>((out.size() - 1) >> 8)};
    command.insert(command.end(), out.begin(), out.end());
    send(command);
    return receive(out.size());
  }
  std::uint8_t exchange(std::uint8_t b) { return spi({b}).at(0); }
  // n bytes in with nothing driven out (0x20).
  Bytes clockIn(std::size_t n) {
    send(
        {0x20, static_cast<std::uint8_t>((n - 1) & 0xFF), static_cast<std::uint8_t>((n - 1) >> 8)});
    return receive(n);
  }

  // Reset lines: low bits 4 and 5 both driven low hold the controller in reset.
  void holdReset() { send({0x80, 0x02, 0x33}); }
  void releaseReset() { send({0x80, 0x32, 0x33}); }
  // High bit 2 is the controller's SPI slave select.
  void selectSlave() { send({0x82, 0x02, 0x0F}); }
  void deselectSlave() { send({0x82, 0x06, 0x0F}); }

  // Reset held long enough and programming enabled; returns the echo byte.
  std::uint8_t enterProgramming() {
    holdReset();
    clock.sleepMs(25);
    return spi({0xAC, 0x53, 0x00, 0x00}).at(2);
  }
  // The running firmware, addressed and past its start-up.
  void startFirmware() {
    releaseReset();
    selectSlave();
    clock.sleepMs(200);
  }

  VirtualClock clock;
  Dongle dongle;
  link::FtHandle handle = 0;
};

}  // namespace slotex::sim::testing
