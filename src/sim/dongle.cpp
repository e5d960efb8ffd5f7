/*
 * Emulates the D2XX calls on a simulated FTDI dongle: a channel table built at enumeration, a map
 * of open handles, and an MPSSE engine that runs written command bytes on each handle's own device
 * time line. Every call first goes through countCall, which can pull the dongle out after a set
 * number of calls; the dongle's handles then go stale and fail with FT_IO_ERROR until closed. In
 * Free timing, written bytes collect in pending, runMpsse asks nextUnit whether a whole command
 * (or one byte of a clocking command) is there, and stepMpsse executes it; read advances the
 * shared clock to the device time plus the latency timer. Other timings hand writes, reads and
 * queue queries to the timing model. EEPROM calls reach the unit's EEPROM for the dongle's
 * channels and a per-channel record for other devices.
 */
#include "sim/dongle.h"

#include <algorithm>
#include <cstring>

namespace slotex::sim {

using namespace link;

namespace {

// First byte of the two-byte answer to an unknown opcode; the opcode itself follows.
constexpr std::uint8_t kBadCommand = 0xFA;
// The setBitMode mode that turns the engine on; any other mode leaves mpsse false.
constexpr std::uint8_t kMpsseMode = 0x02;
// An EEPROM or user-area call goes through the part's 64 words one control call each.
constexpr std::uint32_t kEepromWords = 64;

// FT2232-class string limits in the EEPROM record.
constexpr std::size_t kMaxManufacturer = 63, kMaxManufacturerId = 15, kMaxDescription = 63,
                      kMaxSerial = 15;

// One SCK period in nanoseconds, truncated: divisor 0 gives 1000/6 = 166 ns, divisor 5 gives
// 6000/6 = 1000 ns (1 MHz). A byte takes eight of these.
std::uint64_t bitNs(std::uint16_t divisor) {
  return (std::uint64_t{divisor} + 1) * 1000 / 6;
}

}  // namespace

Dongle::Dongle(VirtualClock& clock, UnitState unit, DongleOptions options)
    : clock_(clock), programmer_(std::move(unit)), options_(std::move(options)) {
  // The plug state must be set before listing, since visible() reads it; enumerate builds the
  // channels whether plugged or not.
  plugged_ = options_.dongleAttached;
  enumerate();
}

Dongle::~Dongle() = default;

void Dongle::enumerate() {
  // The table is built once, so later enumerations (replug, cyclePort) keep channel indices, and
  // with them the channel numbers held by open handles, valid. Order: devicesBefore, dongle A,
  // dongle B, devicesAfter.
  if (channels_.empty()) {
    for (const auto& d : options_.devicesBefore)
      channels_.push_back({d.description, d.serial, false, false, {}});
    channels_.push_back({"", "", true, true, {}});
    channels_.push_back({"", "", true, false, {}});
    for (const auto& d : options_.devicesAfter)
      channels_.push_back({d.description, d.serial, false, false, {}});
  }
  // The driver names the channels after the EEPROM texts it read when the chip enumerated.
  const DongleEeprom& e = programmer_.state().dongle;
  // Captured here, so a programmed product ID changes visibility only after replug or cyclePort.
  enumeratedProductId_ = e.productId;
  for (auto& c : channels_) {
    if (!c.ourChip) continue;
    // Description "X" and serial "S" give "X A"/"SA" for channel A and "X B"/"SB" for channel B.
    c.description = e.description + (c.programmerLink ? " A" : " B");
    c.serial = e.serialNumber + (c.programmerLink ? "A" : "B");
  }
}

bool Dongle::visible(const Channel& c) const {
  if (!c.ourChip) return true;
  // Other devices are always listed; the dongle's channels only while plugged and not enumerated
  // as 0x6001 under a driver that no longer serves it.
  return plugged_ && (options_.driverServesLegacyPid || enumeratedProductId_ != 0x6001);
}

// List positions shift when the dongle is hidden, so an index from listDeviceByIndex is only
// meaningful against the same state.
std::vector<std::size_t> Dongle::listed() const {
  std::vector<std::size_t> list;
  for (std::size_t i = 0; i < channels_.size(); ++i)
    if (visible(channels_[i])) list.push_back(i);
  return list;
}

// With N set, each call counts down; the call that would reach zero unplugs and fails. N = 2: the
// first call leaves 1 and succeeds, the second unplugs and returns false.
bool Dongle::countCall() {
  if (!faults_.unplugAfterCalls) return true;
  if (*faults_.unplugAfterCalls > 1) {
    --*faults_.unplugAfterCalls;
    return true;
  }
  faults_.unplugAfterCalls.reset();
  unplug();
  return false;
}

void Dongle::unplug() {
  // Idempotent; releasing the lines at the current time in ns lets the programmer see them let go
  // when the cable is pulled.
  if (!plugged_) return;
  plugged_ = false;
  programmer_.releaseAllLines(clock_.nowUs() * 1000);
  // Handles of the dongle stay allocated but every call on them fails.
  for (auto& [handle, open] : open_)
    if (channels_[open.channel].ourChip) open.stale = true;
}

void Dongle::replug() {
  if (plugged_) return;
  plugged_ = true;
  enumerate();
}

void Dongle::powerCycleProgrammer() {
  programmer_.powerCycle(clock_.nowUs() * 1000);
}

// The first live handle on channel A; nullopt when none is open or all are stale.
std::optional<Dongle::PinState> Dongle::programmerChannelPins() const {
  for (const auto& [handle, open] : open_)
    if (!open.stale && channels_[open.channel].programmerLink)
      return PinState{open.lowValue, open.lowDirection, open.highValue, open.highDirection,
                      open.divisor,  open.latencyMs,    open.mpsse,     open.loopback};
  return std::nullopt;
}

// ---------------------------------------------------------------- listing, open, close

FtStatus Dongle::listDeviceCount(std::uint32_t& count) {
  // The result is ignored: listing still answers, but a pull-out this call triggered already hides
  // the dongle from the count.
  countCall();
  count = static_cast<std::uint32_t>(listed().size());
  return FT_OK;
}

FtStatus Dongle::listDeviceByIndex(std::uint32_t index, std::uint32_t openByFlag,
                                   std::span<char> buffer) {
  countCall();
  const auto list = listed();
  if (index >= list.size()) return FT_DEVICE_NOT_FOUND;
  const Channel& c = channels_[list[index]];
  std::string text;
  // Only the low two bits choose the string; any other choice is an invalid parameter.
  if ((openByFlag & 0x3) == FT_OPEN_BY_SERIAL_NUMBER) {
    text = c.serial;
  } else if ((openByFlag & 0x3) == FT_OPEN_BY_DESCRIPTION) {
    text = c.description;
  } else {
    return FT_INVALID_PARAMETER;
  }
  if (buffer.empty()) return FT_INVALID_PARAMETER;
  // Truncates to leave room for the terminator: a 10-character serial in an 8-byte buffer copies 7
  // characters plus the NUL.
  const std::size_t n = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = '\0';
  return FT_OK;
}

FtStatus Dongle::openBySerialNumber(const char* serial, FtHandle& handle) {
  if (!countCall()) return FT_DEVICE_NOT_FOUND;
  if (serial == nullptr) return FT_INVALID_PARAMETER;
  // Only listed channels match, so a hidden dongle cannot be opened; the serial must match
  // exactly.
  for (std::size_t i : listed()) {
    if (channels_[i].serial != serial) continue;
    // One live handle per channel; a stale handle left from a port cycle does not block reopening.
    for (const auto& [h, open] : open_)
      if (open.channel == i && !open.stale) return FT_DEVICE_NOT_OPENED;  // in use
    controlFrame();
    handle = nextHandle_++;
    Open open;
    open.channel = i;
    // The new handle's device time line starts at the current clock.
    open.deviceNs = clock_.nowUs() * 1000;
    open_.emplace(handle, std::move(open));
    return FT_OK;
  }
  return FT_DEVICE_NOT_FOUND;
}

// Sets status on every path: unknown handle gives FT_INVALID_HANDLE, a stale one FT_IO_ERROR.
Dongle::Open* Dongle::openFor(FtHandle handle, FtStatus& status) {
  auto it = open_.find(handle);
  if (it == open_.end()) {
    status = FT_INVALID_HANDLE;
    return nullptr;
  }
  if (it->second.stale) {
    status = FT_IO_ERROR;
    return nullptr;
  }
  status = FT_OK;
  return &it->second;
}

void Dongle::releaseLines(Open& open) {
  // Device time never moves back. Queued commands and a half-done clocking command are dropped,
  // and all written bytes count as consumed so the timing model's write accounting balances.
  open.deviceNs = std::max(open.deviceNs, clock_.nowUs() * 1000);
  open.mpsse = false;
  open.lowDirection = open.highDirection = 0;
  open.pending.clear();
  open.activeLeft = 0;
  open.usb.consumed = open.usb.written;
  open.usb.arrivals.clear();
  open.usb.writeDoneAt.reset();
  if (channels_[open.channel].programmerLink) programmer_.releaseAllLines(open.deviceNs);
}

FtStatus Dongle::close(FtHandle handle) {
  const bool alive = countCall();
  auto it = open_.find(handle);
  if (it == open_.end()) return FT_INVALID_HANDLE;
  // Lines of a pulled-out dongle were already released by unplug and are not touched again.
  const bool gone = channels_[it->second.channel].ourChip && !plugged_;
  if (!it->second.stale && !gone) {
    // Closing leaves every line an input: the programmer's controller is let go.
    releaseLines(it->second);
  }
  // The handle is freed even when the call reports an error.
  open_.erase(it);
  return (alive && !gone) ? FT_OK : FT_IO_ERROR;
}

FtStatus Dongle::cyclePort(FtHandle handle) {
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  controlFrame();
  releaseLines(*open);
  // Stale from here: only close works, and the host has to open again.
  open->stale = true;
  // The chip re-enumerates and comes back with what its EEPROM now says.
  enumerate();
  return FT_OK;
}

// ---------------------------------------------------------------- settings

FtStatus Dongle::setLatencyTimer(FtHandle handle, std::uint8_t milliseconds) {
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  // Zero is rejected before anything changes.
  if (milliseconds == 0) return FT_INVALID_PARAMETER;
  controlFrame();
  open->latencyMs = milliseconds;
  return FT_OK;
}

FtStatus Dongle::setBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) {
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  (void)mask;  // MPSSE sets directions with its own commands
  controlFrame();
  // A mode change resets the lines and drops everything queued in both directions, including what
  // the host had not read yet.
  releaseLines(*open);
  open->rx.clear();
  open->usb.chipIn.clear();
  open->usb.inFlight.clear();
  open->usb.flushRequested = false;
  open->mpsse = (mode == kMpsseMode);
  if (open->mpsse) {
    // Only entering MPSSE resets the divisor; other modes keep the old one.
    open->divisor = 0;
    // Taken as on until 0x85 comes: a host must not rely on the power-up state.
    open->loopback = true;
  }
  return FT_OK;
}

FtStatus Dongle::getQueueStatus(FtHandle handle, std::uint32_t& rxQueue) {
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  if (timed()) {
    // Free: the driver (or libftdi) answers from what it already holds.
    const std::uint64_t now = clock_.nowUs() * 1000;
    // Polling is on only for VendorDriver, whose driver reads IN in the background; under
    // HostDriven the chip runs without anyone reading IN.
    simulate(*open, now, options_.usbTiming == UsbTiming::VendorDriver, {});
    deliver(*open, now);
    count("queue", now, now);
  }
  rxQueue = static_cast<std::uint32_t>(open->rx.size());
  return FT_OK;
}

// ---------------------------------------------------------------- data

FtStatus Dongle::write(FtHandle handle, std::span<const std::uint8_t> bytes,
                       std::uint32_t& written) {
  written = 0;
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  // Timed MPSSE writes go to timedWrite; bytes written outside MPSSE are accepted whole and
  // discarded in every timing.
  if (open->mpsse && timed()) return timedWrite(*open, bytes, written);
  written = static_cast<std::uint32_t>(bytes.size());
  if (!open->mpsse) return FT_OK;  // out of the serial port, nothing comes back
  // A command cannot start before the host wrote it, so device time is lifted to now first.
  open->deviceNs = std::max(open->deviceNs, clock_.nowUs() * 1000);
  open->pending.insert(open->pending.end(), bytes.begin(), bytes.end());
  runMpsse(*open);
  return FT_OK;
}

FtStatus Dongle::read(FtHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& returned) {
  returned = 0;
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  if (timed()) return timedRead(*open, buffer, returned);
  // The bytes arrive once clocked and the latency timer has flushed the chip's buffer.
  clock_.advanceToUs((open->deviceNs + 999) / 1000);
  clock_.advanceUs(std::uint64_t{open->latencyMs} * 1000);
  // Asking for more than was clocked in returns what there is, without an error.
  const std::size_t n = std::min(buffer.size(), open->rx.size());
  std::copy_n(open->rx.begin(), n, buffer.begin());
  open->rx.erase(open->rx.begin(), open->rx.begin() + static_cast<std::ptrdiff_t>(n));
  returned = static_cast<std::uint32_t>(n);
  return FT_OK;
}

void Dongle::pinsChanged(Open& open) {
  if (channels_[open.channel].programmerLink && options_.programmerConnected)
    programmer_.setPins(open.lowValue, open.lowDirection, open.highValue, open.highDirection,
                        open.deviceNs);
}

// Free puts clocked-in bytes straight into the host queue; the timing models put them into the
// chip's IN buffer.
std::deque<std::uint8_t>& Dongle::inSink(Open& open) {
  return options_.usbTiming == UsbTiming::Free ? open.rx : open.usb.chipIn;
}

// One byte through the shift engine. `out` empty: nothing is driven (MOSI keeps its level).
std::uint8_t Dongle::clockByte(Open& open, std::optional<std::uint8_t> out, bool keep) {
  // MOSI is low-byte bit 1; as an input it reads high. With nothing to send the engine shifts 0xFF
  // or 0x00 by that level.
  const bool mosiHigh = !(open.lowDirection & 0x02) || (open.lowValue & 0x02);
  const std::uint8_t mosi = out ? *out : (mosiHigh ? 0xFF : 0x00);
  std::uint8_t in = 0xFF;  // DI pulled up when nothing drives it
  // SCK is bit 0; unless it is an output (and the channel reaches a connected programmer) nothing
  // is exchanged and DI reads the pulled-up 0xFF.
  const bool clocking = open.lowDirection & 0x01;
  if (clocking && channels_[open.channel].programmerLink && options_.programmerConnected)
    in = programmer_.exchangeByte(mosi, open.deviceNs, bitNs(open.divisor));
  // The programmer has already seen the byte; loopback only replaces what comes back.
  if (open.loopback) in = mosi;
  // Time advances even when nothing is clocked out: divisor 5 costs 8000 ns a byte.
  open.deviceNs += 8 * bitNs(open.divisor);
  if (keep) {
    // A dropped byte still costs its time and is still returned.
    if (faults_.dropRxBytes > 0) {
      --faults_.dropRxBytes;
    } else {
      inSink(open).push_back(in);
    }
  }
  return in;
}

// What the engine does next, without doing it. A command is started only once all its
// bytes are there; the bytes of a clocking command are then shifted one at a time.
Dongle::Unit Dongle::nextUnit(const Open& open) const {
  const auto& p = open.pending;
  if (open.activeLeft > 0) {
    // During a clocking command, 0x20 only reads (takes no OUT byte), 0x11 only writes (puts
    // nothing into IN) and 0x31 does both.
    const bool out = open.activeOp != 0x20;
    return {true, open.activeOp != 0x11 ? 1u : 0u, out ? 1u : 0u};
  }
  if (p.empty()) return {};
  const std::uint8_t op = p[0];
  switch (op) {
    case 0x80:
    case 0x82:
    case 0x86:
      // Not ready until all three bytes are there; runMpsse then stops and the rest arrives with
      // the next write.
      return p.size() >= 3 ? Unit{true, 0, 3} : Unit{};
    case 0x81:
    case 0x83:
      return {true, 1, 1};
    case 0x84:
    case 0x85:
    case 0x87:
      return {true, 0, 1};
    case 0x31:
    case 0x11: {
      if (p.size() < 3) return {};
      // The length is little-endian count minus one: 0x03, 0x00 means 4 data bytes, so the command
      // waits until 7 bytes are pending, though only its 3 header bytes are taken at the start.
      const std::size_t n = (p[1] | p[2] << 8) + 1u;
      return p.size() >= 3 + n ? Unit{true, 0, 3} : Unit{};
    }
    case 0x20:
      return p.size() >= 3 ? Unit{true, 0, 3} : Unit{};
    default:
      // An unknown opcode takes one byte and answers two.
      return {true, 2, 1};
  }
}

void Dongle::stepMpsse(Open& open) {
  // Called only when nextUnit is ready, so p holds every byte read here.
  auto& p = open.pending;
  auto consume = [&](std::size_t n) {
    p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
    // Also counts toward usb.consumed, which the timing model compares with what was written.
    open.usb.consumed += n;
  };
  if (open.activeLeft > 0) {
    --open.activeLeft;
    if (open.activeOp == 0x20) {
      clockByte(open, std::nullopt, true);
    } else {
      const std::uint8_t out = p.front();
      consume(1);
      // 0x11 shifts but throws away what came in; 0x31 keeps it.
      clockByte(open, out, open.activeOp == 0x31);
    }
    return;
  }
  const std::uint8_t op = p[0];
  switch (op) {
    case 0x80:
    case 0x82:
      if (op == 0x80) {
        open.lowValue = p[1];
        open.lowDirection = p[2];
      } else {
        open.highValue = p[1];
        open.highDirection = p[2];
      }
      consume(3);
      // Applied after the bytes are taken, at the handle's current device time.
      pinsChanged(open);
      break;
    case 0x81: {
      // Outputs read back as driven; inputs: MISO on bit 2, pull-ups elsewhere.
      std::uint8_t pins = 0;
      for (int bit = 0; bit < 8; ++bit) {
        bool level;
        if (open.lowDirection >> bit & 1) {
          level = open.lowValue >> bit & 1;
        } else if (bit == 2) {
          // In loopback MISO follows MOSI (high when MOSI is an input); otherwise it reads high
          // unless this is channel A with a connected programmer, which then gives the level.
          level = open.loopback ? ((open.lowValue & 0x02) || !(open.lowDirection & 0x02))
                                : (!channels_[open.channel].programmerLink ||
                                   !options_.programmerConnected || programmer_.misoLevel());
        } else {
          level = true;
        }
        pins |= static_cast<std::uint8_t>(level) << bit;
      }
      inSink(open).push_back(pins);
      consume(1);
      break;
    }
    case 0x83: {
      // The high byte has four lines on this chip; the upper bits read 0.
      const std::uint8_t pins = static_cast<std::uint8_t>(
          ((open.highValue & open.highDirection) | (~open.highDirection & 0xFF)) & 0x0F);
      inSink(open).push_back(pins);
      consume(1);
      break;
    }
    case 0x84:
    case 0x85:
      open.loopback = (op == 0x84);
      consume(1);
      break;
    case 0x86:
      open.divisor = static_cast<std::uint16_t>(p[1] | p[2] << 8);
      consume(3);
      break;
    case 0x87:
      consume(1);
      sendImmediate(open);
      break;
    case 0x31:
    case 0x11:
    case 0x20:
      open.activeOp = op;
      // Same count-minus-one: 0xFFFF, 0xFFFF... a length of 0xFFFF gives 65536 bytes to shift.
      open.activeLeft = (p[1] | p[2] << 8) + 1u;
      consume(3);
      break;
    default:
      inSink(open).push_back(kBadCommand);
      inSink(open).push_back(op);
      ++badCommands_;
      consume(1);
      break;
  }
}

// Stops when pending is empty or its first command is incomplete.
void Dongle::runMpsse(Open& open) {
  while (nextUnit(open).ready) stepMpsse(open);
}

// ---------------------------------------------------------------- EEPROM

DongleEeprom& Dongle::eepromOf(const Open& open) {
  Channel& c = channels_[open.channel];
  // Both dongle channels share the unit's EEPROM, so a write through B shows through A.
  return c.ourChip ? programmer_.state().dongle : c.ownEeprom;
}

FtStatus Dongle::eeRead(FtHandle handle, FtProgramData& data) {
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  controlFrame(kEepromWords);
  const DongleEeprom& e = eepromOf(*open);
  data.vendorId = e.vendorId;
  data.productId = e.productId;
  data.manufacturer = e.manufacturer;
  data.manufacturerId = e.manufacturerId;
  data.description = e.description;
  data.serialNumber = e.serialNumber;
  data.maxPower = e.maxPower;
  data.selfPowered = e.selfPowered;
  data.remoteWakeup = e.remoteWakeup;
  data.opaque = e.opaque;
  return FT_OK;
}

FtStatus Dongle::eeProgram(FtHandle handle, const FtProgramData& data) {
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  controlFrame(kEepromWords);
  // The frames are charged before the signatures are checked, so a rejected call still costs its
  // time.
  if (data.signature1 != 0x00000000 || data.signature2 != 0xFFFFFFFF) return FT_INVALID_PARAMETER;
  // Limits are checked before the write fault, so too-long strings report an invalid parameter
  // even while writes are set to fail.
  if (data.manufacturer.size() > kMaxManufacturer ||
      data.manufacturerId.size() > kMaxManufacturerId ||
      data.description.size() > kMaxDescription || data.serialNumber.size() > kMaxSerial)
    return FT_INVALID_PARAMETER;
  if (faults_.eepromWriteFails) return FT_EEPROM_WRITE_FAILED;
  DongleEeprom& e = eepromOf(*open);
  e.vendorId = data.vendorId;
  e.productId = data.productId;
  e.manufacturer = data.manufacturer;
  e.manufacturerId = data.manufacturerId;
  e.description = data.description;
  e.serialNumber = data.serialNumber;
  e.maxPower = data.maxPower;
  e.selfPowered = data.selfPowered;
  e.remoteWakeup = data.remoteWakeup;
  e.opaque = data.opaque;
  return FT_OK;  // the new identity shows after the chip re-enumerates
}

FtStatus Dongle::eeUaRead(FtHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& read) {
  read = 0;
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  controlFrame(kEepromWords);
  const auto& area = eepromOf(*open).userArea;
  // A short buffer truncates without an error.
  const std::size_t n = std::min(buffer.size(), area.size());
  std::copy_n(area.begin(), n, buffer.begin());
  read = static_cast<std::uint32_t>(n);
  return FT_OK;
}

FtStatus Dongle::eeUaWrite(FtHandle handle, std::span<const std::uint8_t> bytes) {
  FtStatus status;
  if (!countCall()) return FT_IO_ERROR;
  Open* open = openFor(handle, status);
  if (!open) return status;
  controlFrame(kEepromWords);
  auto& area = eepromOf(*open).userArea;
  // Fewer bytes than the area holds overwrite only its start; the rest stays as it was.
  if (bytes.size() > area.size()) return FT_INVALID_PARAMETER;
  if (faults_.eepromWriteFails) return FT_EEPROM_WRITE_FAILED;
  std::copy(bytes.begin(), bytes.end(), area.begin());
  return FT_OK;
}

}  // namespace slotex::sim
