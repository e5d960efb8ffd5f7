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
// Time: the engine shifts on its own time line (SCK period = (1 + divisor) / 6
// microseconds, as on a 12 MHz-based chip). How USB adds to that is a choice (UsbTiming):
// - Free: a written block is executed at once; a read returns when the bytes it asks for
//   were clocked in, plus the latency timer. A read that asks for more than was clocked
//   returns what there is (as after a time-out).
// - VendorDriver and HostDriven: the USB timing model of usb_timing.cpp, with USB frames,
//   the chip's OUT and IN buffers, IN packets and the latency timer; see there.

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

enum class UsbTiming {
  Free,
  // The vendor's D2XX driver: it keeps reading IN in the background and answers the queue
  // query from its own buffer.
  VendorDriver,
  // libftdi: IN is read only while the host is inside a read. The D2xx calls behave as a
  // plain libftdi backend would (a synchronous write, a read loop); a host that drives
  // USB itself uses the usb* calls below.
  HostDriven,
};

// What the USB cost, per kind of call (see usbCounters()).
struct UsbCounters {
  std::uint64_t calls = 0;
  std::uint64_t frames = 0;            // USB frame starts (1 ms) the calls waited through
  std::uint64_t waitUs = 0;            // virtual time spent inside the calls
  std::uint64_t latencyFlushes = 0;    // IN data sent because the latency timer ran out
  std::uint64_t immediateFlushes = 0;  // IN data sent on send-immediate (0x87)
  std::uint64_t fullPackets = 0;       // IN packets sent because they were full
  std::uint64_t stallUs = 0;           // the MPSSE waited for room in IN
  std::uint64_t bytesOut = 0;
  std::uint64_t bytesIn = 0;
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
  UsbTiming usbTiming = UsbTiming::Free;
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

  // --- the USB timing model (VendorDriver and HostDriven only) ---
  // Counters by call: "write", "read", "queue", "control", "usbWrite", "usbRead".
  const std::map<std::string, UsbCounters>& usbCounters() const { return usbCounters_; }
  void resetUsbCounters() { usbCounters_.clear(); }

  // libftdi's calls on an open channel, for a host that drives USB itself (HostDriven):
  // ftdi_write_data_submit; then waiting for it (> 0 the count written once done, 0 still
  // running after `milliseconds`, < 0 failed); ftdi_transfer_data_cancel; ftdi_read_data
  // (what IN delivered, up to buffer.size(); 0 when only the latency timer's empty packet
  // came); and what was received and not handed out yet.
  bool usbSubmitWrite(link::FtHandle handle, std::span<const std::uint8_t> bytes);
  int usbWaitWrite(link::FtHandle handle, std::uint32_t milliseconds);
  void usbCancelWrite(link::FtHandle handle);
  int usbReadData(link::FtHandle handle, std::span<std::uint8_t> buffer);
  std::uint32_t usbBuffered(link::FtHandle handle);

 private:
  struct Channel {
    std::string description;
    std::string serial;
    bool ourChip = false;         // a channel of the dongle (its EEPROM is the unit's)
    bool programmerLink = false;  // channel A of the dongle
    DongleEeprom ownEeprom;       // for other devices
  };
  // One IN packet on its way to the host.
  struct Packet {
    std::uint64_t visibleNs;  // the host has it from then on
    std::vector<std::uint8_t> data;
  };
  // The USB side of an open channel in the timing model.
  struct UsbState {
    std::deque<std::uint8_t> chipIn;  // the chip's IN buffer: clocked in, not yet sent
    std::deque<Packet> inFlight;      // sent, not yet at the host
    std::uint64_t simNs = 0;          // the chip has been run up to here
    std::uint64_t lastSendNs = 0;     // the latency timer restarts with every packet
    bool flushRequested = false;      // 0x87 while nobody was reading
    std::optional<std::uint64_t> stallSinceNs;
    std::uint64_t written = 0;   // bytes the host has written so far
    std::uint64_t consumed = 0;  // bytes the MPSSE has taken
    // (bytes written up to and including a write, when they reach the chip)
    std::deque<std::pair<std::uint64_t, std::uint64_t>> arrivals;
    bool polling = false;          // the host is asking for IN right now
    bool shortPacketSent = false;  // a packet with less than 62 bytes (ends a transfer)
    // A write submitted with usbSubmitWrite: done no earlier than this, once `consumed`
    // reaches `writeTarget`.
    std::optional<std::uint64_t> writeDoneAt;
    std::uint64_t writeTarget = 0;
    std::uint64_t writeBefore = 0;  // `written` before it
  };
  struct Open {
    std::size_t channel;
    bool stale = false;  // after a port cycle only close works
    bool mpsse = false;
    std::uint8_t latencyMs = 16;
    std::uint8_t lowValue = 0, lowDirection = 0, highValue = 0, highDirection = 0;
    std::uint16_t divisor = 0;
    bool loopback = false;
    std::deque<std::uint8_t> pending;  // written, not yet taken by the MPSSE
    std::uint8_t activeOp = 0;         // a clocking command under way
    std::size_t activeLeft = 0;        // its bytes still to shift
    std::deque<std::uint8_t> rx;       // on the host side
    std::uint64_t deviceNs = 0;
    UsbState usb;
  };
  // The engine's next step: a whole command, or one byte of a clocking command.
  struct Unit {
    bool ready = false;
    unsigned in = 0;        // bytes it puts into IN
    std::size_t bytes = 0;  // bytes it takes from OUT
  };

  bool countCall();  // false when the dongle has just been pulled out
  void enumerate();
  bool visible(const Channel& c) const;
  std::vector<std::size_t> listed() const;  // channel numbers in list order
  Open* openFor(link::FtHandle handle, link::FtStatus& status);
  DongleEeprom& eepromOf(const Open& open);
  void runMpsse(Open& open);
  Unit nextUnit(const Open& open) const;
  void stepMpsse(Open& open);
  std::deque<std::uint8_t>& inSink(Open& open);

  // The timing model (usb_timing.cpp).
  bool timed() const { return options_.usbTiming != UsbTiming::Free; }
  using Stop = std::function<bool(const Open&)>;
  std::uint64_t simulate(Open& open, std::uint64_t untilNs, bool polling, const Stop& stop);
  void sendPacket(Open& open, std::uint64_t atNs, std::size_t count,
                  std::uint64_t UsbCounters::*why);
  void sendImmediate(Open& open);
  void resumePolling(Open& open, std::uint64_t atNs);
  void deliver(Open& open, std::uint64_t atNs);
  void submitBytes(Open& open, std::span<const std::uint8_t> bytes);
  std::uint64_t availableNs(const Open& open, std::size_t bytes) const;
  UsbCounters& count(const char* call, std::uint64_t fromNs, std::uint64_t toNs);
  void controlFrame(std::uint32_t frames = 1);
  link::FtStatus timedWrite(Open& open, std::span<const std::uint8_t> bytes,
                            std::uint32_t& written);
  link::FtStatus timedRead(Open& open, std::span<std::uint8_t> buffer, std::uint32_t& returned);
  int readTransfers(Open& open, std::span<std::uint8_t> buffer);
  Open* hostDriven(link::FtHandle handle);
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
  std::map<std::string, UsbCounters> usbCounters_;
  UsbCounters events_;  // packets and stalls not yet counted to a call
  // Bytes that shift with no USB between them: the chip's OUT and IN buffers.
  static constexpr std::uint64_t kOutBuffer = 384, kInBuffer = 128, kPacketData = 62;
};

}  // namespace slotex::sim
