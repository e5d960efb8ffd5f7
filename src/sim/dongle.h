#pragma once
// The emulated USB side: the FTDI dual-channel chip of the dongle (and whatever other FTDI
// devices a test puts on the bus), seen through the D2XX calls the loader makes. Channel A
// of the dongle runs the MPSSE engine whose lines drive the emulated programmer.
//
// MPSSE commands emulated (FTDI's published command set): 0x80/0x82 set low/high byte
// value and direction, 0x81/0x83 read low/high byte pins, 0x84/0x85 loopback on/off, 0x86
// clock divisor, 0x87 send immediate, 0x31 bytes out on -ve and in on +ve edge MSB first,
// 0x11 bytes out on -ve edge MSB first, 0x20 bytes in on +ve edge MSB first. Any other
// opcode is answered as the chip answers a bad command: 0xFA followed by that opcode.
// A command cut off at the end of a write waits for the rest in the next write.
//
// Time: the engine executes a written block at once on its own time line (SCK period =
// (1 + divisor) / 6 microseconds, as on a 12 MHz-based chip); a read returns when the bytes
// it asks for were clocked in, plus the latency timer, and moves the virtual clock there.
// A read that asks for more than was clocked returns what there is (as after a time-out).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/d2xx.h"
#include "sim/programmer.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"

namespace slotex::sim {

// Another FTDI device (or channel) on the bus, with nothing behind it.
struct OtherDevice {
  std::string description;
  std::string serial;
};

struct DongleOptions {
  // The dongle is plugged in.
  bool dongleAttached = true;
  // The programmer is connected to the dongle's cable.
  bool programmerConnected = true;
  std::vector<OtherDevice> devicesBefore;  // listed before the dongle's two channels
  std::vector<OtherDevice> devicesAfter;
  // Newer FTDI drivers no longer serve product ID 0x6001: such a dongle is not listed.
  bool driverServesLegacyPid = true;
};

struct DongleFaults {
  // After this many more D2XX calls the dongle is pulled out (the call that reaches zero
  // already fails).
  std::optional<std::uint32_t> unplugAfterCalls;
  // EEPROM and user-area writes fail with FT_EEPROM_WRITE_FAILED and change nothing.
  bool eepromWriteFails = false;
  // The next N bytes the chip clocks in never reach the host.
  std::uint32_t dropRxBytes = 0;
};

class Dongle : public link::D2xx {
 public:
  Dongle(VirtualClock& clock, UnitState unit, DongleOptions options = {});
  ~Dongle() override;

  // --- D2xx ---
  link::FtStatus listDeviceCount(std::uint32_t& count) override;
  link::FtStatus listDeviceByIndex(std::uint32_t index, std::uint32_t openByFlag,
                                   std::span<char> buffer) override;
  link::FtStatus openBySerialNumber(const char* serial, link::FtHandle& handle) override;
  link::FtStatus close(link::FtHandle handle) override;
  link::FtStatus read(link::FtHandle handle, std::span<std::uint8_t> buffer,
                      std::uint32_t& returned) override;
  link::FtStatus write(link::FtHandle handle, std::span<const std::uint8_t> bytes,
                       std::uint32_t& written) override;
  link::FtStatus getQueueStatus(link::FtHandle handle, std::uint32_t& rxQueue) override;
  link::FtStatus cyclePort(link::FtHandle handle) override;
  link::FtStatus eeRead(link::FtHandle handle, link::FtProgramData& data) override;
  link::FtStatus eeProgram(link::FtHandle handle, const link::FtProgramData& data) override;
  link::FtStatus eeUaRead(link::FtHandle handle, std::span<std::uint8_t> buffer,
                          std::uint32_t& read) override;
  link::FtStatus eeUaWrite(link::FtHandle handle, std::span<const std::uint8_t> bytes) override;
  link::FtStatus setLatencyTimer(link::FtHandle handle, std::uint8_t milliseconds) override;
  link::FtStatus setBitMode(link::FtHandle handle, std::uint8_t mask, std::uint8_t mode) override;

  // --- for tests and tools ---
  VirtualClock& clock() { return clock_; }
  Programmer& programmer() { return programmer_; }
  const Programmer& programmer() const { return programmer_; }
  UnitState& unit() { return programmer_.state(); }
  DongleFaults& faults() { return faults_; }
  ProgrammerFaults& programmerFaults() { return programmer_.faults(); }
  // Timing violations seen by the emulated hardware so far.
  std::uint32_t timingViolations() const { return programmer_.timingViolations(); }

  void unplug();
  void replug();  // re-enumerates with the EEPROM as it is now
  bool plugged() const { return plugged_; }
  // Cycles the programmer's power (battery out and in).
  void powerCycleProgrammer();

  // The state of the dongle's channel A as last set, for tests.
  struct PinState {
    std::uint8_t lowValue, lowDirection, highValue, highDirection;
    std::uint16_t divisor;
    std::uint8_t latencyMs;
    bool mpsse;
    bool loopback;
  };
  std::optional<PinState> programmerChannelPins() const;
  std::uint32_t badCommands() const { return badCommands_; }

 private:
  struct Channel {
    std::string description;
    std::string serial;
    bool ourChip = false;         // a channel of the dongle (its EEPROM is the unit's)
    bool programmerLink = false;  // channel A of the dongle
    DongleEeprom ownEeprom;       // for other devices
  };
  struct Open {
    std::size_t channel;
    bool stale = false;  // after a port cycle only close works
    bool mpsse = false;
    std::uint8_t latencyMs = 16;
    std::uint8_t lowValue = 0, lowDirection = 0, highValue = 0, highDirection = 0;
    std::uint16_t divisor = 0;
    bool loopback = false;
    std::vector<std::uint8_t> pending;  // bytes of a command not yet complete
    std::deque<std::uint8_t> rx;
    std::uint64_t deviceNs = 0;
  };

  bool countCall();  // false when the dongle has just been pulled out
  void enumerate();
  bool visible(const Channel& c) const;
  std::vector<std::size_t> listed() const;  // channel numbers in list order
  Open* openFor(link::FtHandle handle, link::FtStatus& status);
  DongleEeprom& eepromOf(const Open& open);
  void runMpsse(Open& open);
  void pinsChanged(Open& open);
  void releaseLines(Open& open);
  std::uint8_t clockByte(Open& open, std::optional<std::uint8_t> out, bool keep);

  VirtualClock& clock_;
  Programmer programmer_;
  DongleOptions options_;
  DongleFaults faults_;
  std::vector<Channel> channels_;
  std::map<link::FtHandle, Open> open_;
  link::FtHandle nextHandle_ = 0x1000;
  bool plugged_ = true;
  std::uint16_t enumeratedProductId_ = 0;
  std::uint32_t badCommands_ = 0;
};

}  // namespace slotex::sim
