#pragma once
// The emulated programmer as its dongle sees it: four lines of the dongle's low byte
// (SCK, MOSI, MISO, and two reset drivers) and one of its high byte (the controller's SPI
// slave select), an AVR controller behind them and, when the controller runs, the
// programmer firmware with its dataflash.
//
// What the lines mean on this unit (low byte = ADBUS, high byte = ACBUS of the channel):
//   low bit 0   SCK          low bit 1  MOSI           low bit 2  MISO (input to the dongle)
//   low bits 4, 5  the controller's RESET: it is pulled low (controller held in reset, serial
//                programming possible) only while BOTH lines are driven low. Driving either
//                high, or leaving it an input (pulled up on the unit), lets the controller run.
//                That is why firmware start may drive bit 5 low with bit 4 high or released,
//                and why closing the dongle (all lines inputs) lets new firmware run.
//   high bit 2  /SS of the controller's SPI port. The running firmware is an SPI slave and
//                hears the bus only while /SS is low. In reset the serial-programming logic
//                ignores /SS, so instructions clocked without the select framing still work.
//   high bits 0, 1, 3  dongle-side lines (wake pulses, link indicator LED): no effect here.
//
// Time: every call carries the device time in nanoseconds at which the event happens on
// the wires. A byte that reaches the controller or firmware while it is still busy with a
// self-timed operation is treated as the parts treat it (ignored instruction, reply byte
// that is just the previous byte shifted back) and counted as a timing violation.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/unit_state.h"

namespace slotex::sim {

struct ProgrammerFaults {
  // The controller never echoes the programming-enable instruction.
  bool neverSync = false;
  // Bits the controller's serial logic has already taken when reset is asserted (a glitch
  // on SCK): it needs 32 - strayBits clock pulses before it is in step with the host.
  std::uint8_t strayBits = 0;
  // Flash bits that stay 1 whatever is programmed (address -> mask).
  std::map<std::uint32_t, std::uint8_t> flashBitsStuckHigh;
  // The firmware never answers (wrong firmware, flat battery).
  bool firmwareSilent = false;
  // The next N reply bytes the firmware sends are XORed with corruptMask.
  std::uint32_t corruptReplies = 0;
  std::uint8_t corruptMask = 0x01;
  // The next N reply bytes the firmware should send are lost (the host clocks in the
  // previous byte instead, and the rest of the reply moves up).
  std::uint32_t loseReplies = 0;
  // The next N page reads end without their '!' end marker.
  std::uint32_t dropEndMarkers = 0;
};

// A firmware command as the firmware carried it out: opcode, and for the commands that
// take them the dataflash address and byte count (arguments of 'n' in `address`).
struct FirmwareCommand {
  std::uint64_t timeNs;
  std::uint8_t opcode;
  std::uint32_t address = 0;
  std::uint32_t count = 0;
};

// A serial-programming instruction the controller took (in programming mode).
struct IspInstruction {
  std::uint64_t timeNs;
  std::uint8_t bytes[4];
};

struct TimingViolation {
  std::uint64_t timeNs;
  std::string what;
};

class Programmer {
 public:
  explicit Programmer(UnitState state);

  // --- the wires ---
  // New levels and directions of the dongle's low and high byte.
  void setPins(std::uint8_t lowValue, std::uint8_t lowDirection, std::uint8_t highValue,
               std::uint8_t highDirection, std::uint64_t timeNs);
  // All dongle lines released (dongle closed, reset or unplugged).
  void releaseAllLines(std::uint64_t timeNs);
  // One SPI byte, MSB first, data out on the falling and in on the rising edge, with an
  // SCK period of `sckPeriodNs`.
  std::uint8_t exchangeByte(std::uint8_t mosi, std::uint64_t timeNs, std::uint64_t sckPeriodNs);
  // A single rising SCK edge made by setting the pins (the sync pulse).
  void risingClockEdge(bool mosi, std::uint64_t timeNs);
  // The level of MISO as the dongle reads it now.
  bool misoLevel() const { return misoLevel_; }

  // --- for tests and tools ---
  void powerCycle(std::uint64_t timeNs);
  UnitState& state() { return state_; }
  const UnitState& state() const { return state_; }
  ProgrammerFaults& faults() { return faults_; }
  bool inReset() const { return resetAsserted_; }
  bool programmingEnabled() const { return ispEnabled_; }
  bool firmwareRunning(std::uint64_t timeNs) const;
  std::uint32_t timingViolations() const { return static_cast<std::uint32_t>(violations_.size()); }
  const std::vector<TimingViolation>& violationLog() const { return violations_; }
  void clearViolations() { violations_.clear(); }
  // What the unit was asked to do, in order, for tests that check what a host sent.
  const std::vector<FirmwareCommand>& firmwareLog() const { return firmwareLog_; }
  const std::vector<IspInstruction>& ispLog() const { return ispLog_; }
  void clearLogs() {
    firmwareLog_.clear();
    ispLog_.clear();
  }
  // The controller's clock as its fuses selected it when it last left programming mode
  // (new fuse values take effect only then). Serial programming needs SCK at most a
  // quarter of it.
  std::uint32_t controllerClockHz() const { return clockHz_; }
  // Dataflash geometry in force.
  std::uint32_t pageBytesInForce() const;

 private:
  void violation(std::uint64_t timeNs, std::string what);
  void enterReset(std::uint64_t timeNs);
  void leaveReset(std::uint64_t timeNs);

  // Serial programming (controller in reset).
  bool ispBit(bool mosi, std::uint64_t timeNs);
  std::uint8_t ispByte(std::uint8_t mosi, std::uint64_t timeNs);
  void ispPrepareOut(std::uint64_t timeNs);
  std::uint8_t ispReadData(std::uint64_t timeNs);
  void ispExecute(std::uint64_t timeNs);
  std::uint32_t clockFromFuses() const;
  bool flashLocked() const { return (state_.lockBits & 0x03) != 0x03; }

  // The firmware (controller running).
  std::uint8_t firmwareByte(std::uint8_t mosi, std::uint64_t timeNs);
  bool startsCommand(std::uint8_t byte) const;
  void firmwareCommand(std::uint8_t byte, std::uint64_t timeNs);
  std::uint32_t commandAddress() const;
  std::uint32_t commandCount() const;
  void replyFramed(std::uint8_t value);  // '*', the value, '!'
  void replyDataflashId();
  void requestBinaryPages();
  void eraseChip(std::uint64_t timeNs);
  void eraseBlock(std::uint64_t timeNs);
  void beginPageWrite(std::uint64_t timeNs);
  void takePageWriteByte(std::uint8_t byte, std::uint64_t timeNs);
  void reply(std::uint8_t byte);
  void logCommand(std::uint64_t timeNs, std::uint32_t address = 0, std::uint32_t count = 0);
  std::uint64_t waitForDataflash(std::uint64_t timeNs) const;
  void startPageRead(std::uint64_t timeNs);
  void finishPageWrite(std::uint64_t timeNs);
  std::size_t dataflashIndex(std::uint32_t address) const;  // to the storage
  std::uint8_t dataflashStatus(std::uint64_t timeNs) const;

  UnitState state_;
  ProgrammerFaults faults_;
  std::vector<TimingViolation> violations_;

  // Lines.
  bool resetAsserted_ = false;
  bool slaveSelected_ = false;
  bool sckHigh_ = false;
  bool misoLevel_ = true;

  // Serial programming.
  bool ispEnabled_ = false;
  std::uint32_t clockHz_ = 1'000'000;
  std::uint64_t resetSinceNs_ = 0;
  std::uint64_t ispBusyUntilNs_ = 0;
  std::uint32_t ispBitPos_ = 0;
  std::uint8_t ispFrame_[4] = {};
  std::uint8_t ispOut_ = 0xFF;
  std::vector<std::uint8_t> pageBuffer_;
  std::vector<IspInstruction> ispLog_;
  std::vector<FirmwareCommand> firmwareLog_;

  // Firmware.
  std::optional<std::uint8_t> firmwareVersion_;  // of the firmware running, when valid
  std::uint64_t bootDoneNs_ = 0;
  std::uint64_t firmwareBusyUntilNs_ = 0;
  std::uint64_t dataflashBusyUntilNs_ = 0;
  std::uint8_t spiShift_ = 0xFF;  // what the SPI slave sends when nothing was loaded
  std::deque<std::uint8_t> replies_;
  std::uint8_t command_ = 0;  // 0 = waiting for an opcode
  std::vector<std::uint8_t> args_;
  // Page write in progress.
  std::uint32_t writeAddress_ = 0, writeLength_ = 0, writeReceived_ = 0, writeWanted_ = 0;
  bool writeSecondHalf_ = false;
  std::vector<std::pair<std::size_t, std::uint8_t>> writeData_;
};

}  // namespace slotex::sim
