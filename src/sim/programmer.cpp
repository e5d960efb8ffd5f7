#include "sim/programmer.h"

#include <algorithm>
#include <utility>

#include "sim/hex_format.h"

namespace slotex::sim {

namespace {

constexpr std::uint64_t kNsPerUs = 1000;

std::uint32_t offsetBits(std::uint32_t pageBytes) {
  std::uint32_t bits = 0;
  while ((1u << bits) < pageBytes) ++bits;
  return bits;
}

// The multi-slot units whose firmware takes a page in two halves.
// ASSUMPTION: after a write shorter than a page these units wait for the rest of the page
// (the second half) before programming it; inferred from the loader, which always sends the
// two halves of a page one after the other, not from a description of the firmware.
bool takesHalfPages(int type) {
  return type == 2 || type == 4;
}

}  // namespace

Programmer::Programmer(UnitState state) : state_(std::move(state)) {
  pageBuffer_.assign(state_.controller->pageBytes, 0xFF);
  // Powered and running, as a unit lies on the bench.
  leaveReset(0);
  bootDoneNs_ = 0;
}

// ---------------------------------------------------------------- lines

void Programmer::setPins(std::uint8_t lowValue, std::uint8_t lowDirection, std::uint8_t highValue,
                         std::uint8_t highDirection, std::uint64_t timeNs) {
  auto drivenLow = [](std::uint8_t value, std::uint8_t direction, int bit) {
    return (direction >> bit & 1) && !(value >> bit & 1);
  };
  const bool reset = drivenLow(lowValue, lowDirection, 4) && drivenLow(lowValue, lowDirection, 5);
  if (reset && !resetAsserted_) enterReset(timeNs);
  if (!reset && resetAsserted_) leaveReset(timeNs);
  slaveSelected_ = drivenLow(highValue, highDirection, 2);

  const bool sckDriven = lowDirection & 0x01;
  const bool sck = sckDriven ? (lowValue & 0x01) : false;  // pulled down on the unit
  if (sck && !sckHigh_) risingClockEdge(!(lowDirection & 0x02) || (lowValue & 0x02), timeNs);
  sckHigh_ = sck;
}

void Programmer::releaseAllLines(std::uint64_t timeNs) {
  if (resetAsserted_) leaveReset(timeNs);
  slaveSelected_ = false;
  sckHigh_ = false;
}

void Programmer::risingClockEdge(bool mosi, std::uint64_t timeNs) {
  if (resetAsserted_) misoLevel_ = ispBit(mosi, timeNs);
  // A lone edge while the firmware runs is not a byte; the slave's counter restarts on /SS.
}

std::uint8_t Programmer::exchangeByte(std::uint8_t mosi, std::uint64_t timeNs,
                                      std::uint64_t sckPeriodNs) {
  std::uint8_t miso;
  if (resetAsserted_) {
    // Faster than a quarter of the controller's clock, the serial logic misses bits.
    const std::uint64_t minimumPeriodNs = 4'000'000'000ull / controllerClockHz();
    if (sckPeriodNs < minimumPeriodNs) {
      violation(timeNs, "SCK too fast for the controller clock");
      ispByte(0xFF, timeNs);
      miso = 0xFF;
    } else {
      miso = ispByte(mosi, timeNs);
    }
  } else if (slaveSelected_) {
    miso = firmwareByte(mosi, timeNs);
  } else {
    miso = 0xFF;  // nobody drives MISO; the unit pulls it up
  }
  misoLevel_ = miso & 0x01;
  return miso;
}

void Programmer::violation(std::uint64_t timeNs, std::string what) {
  violations_.push_back({timeNs, std::move(what)});
}

void Programmer::enterReset(std::uint64_t timeNs) {
  resetAsserted_ = true;
  resetSinceNs_ = timeNs;
  ispEnabled_ = false;
  ispBitPos_ = faults_.strayBits % 32;
  std::fill(std::begin(ispFrame_), std::end(ispFrame_), 0);
  ispOut_ = 0xFF;
  // The firmware stops; the dataflash finishes whatever it was doing on its own.
  replies_.clear();
  command_ = 0;
  firmwareVersion_.reset();
}

void Programmer::leaveReset(std::uint64_t timeNs) {
  resetAsserted_ = false;
  clockHz_ = clockFromFuses();
  ispEnabled_ = false;
  std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFF);
  firmwareVersion_ = state_.firmwareVersion();
  bootDoneNs_ = timeNs + std::uint64_t{kFirmwareBootUs} * kNsPerUs;
  firmwareBusyUntilNs_ = 0;
  replies_.clear();
  command_ = 0;
  spiShift_ = 0xFF;
}

void Programmer::powerCycle(std::uint64_t timeNs) {
  if (state_.binaryPagesPending) {
    state_.binaryPages = true;
    state_.binaryPagesPending = false;
  }
  dataflashBusyUntilNs_ = 0;
  ispBusyUntilNs_ = 0;
  if (resetAsserted_) {
    enterReset(timeNs);
  } else {
    leaveReset(timeNs);
  }
}

std::uint32_t Programmer::clockFromFuses() const {
  const ControllerModel& c = *state_.controller;
  const std::uint8_t low = state_.lowFuse;
  const std::uint8_t select = low & 0x0F;
  // Parts with a clock prescaler fuse (bit 7 of the low fuse, programmed = 0) divide by 8.
  const bool prescaler = c.signature[1] == 0x94 || c.signature[1] == 0x95;
  std::uint32_t hz;
  if (select >= 0x8) {
    hz = 8'000'000;  // the unit's crystal
  } else if (prescaler) {
    hz = select == 0x2 ? 8'000'000 : 1'000'000;  // calibrated RC oscillator
  } else {
    hz = (select >= 1 && select <= 4) ? (1'000'000u << (select - 1)) : 1'000'000;
  }
  if (prescaler && !(low & 0x80)) hz /= 8;
  return hz;
}

bool Programmer::firmwareRunning(std::uint64_t timeNs) const {
  return !resetAsserted_ && firmwareVersion_ && timeNs >= bootDoneNs_;
}

// ---------------------------------------------------------------- serial programming

bool Programmer::ispBit(bool mosi, std::uint64_t timeNs) {
  if (ispBitPos_ % 8 == 0) ispPrepareOut(timeNs);
  const std::uint32_t index = ispBitPos_ / 8;
  const bool miso = ispOut_ >> (7 - ispBitPos_ % 8) & 1;
  ispFrame_[index] = static_cast<std::uint8_t>(ispFrame_[index] << 1 | (mosi ? 1 : 0));
  if (++ispBitPos_ == 32) {
    ispExecute(timeNs);
    ispBitPos_ = 0;
  }
  return miso;
}

std::uint8_t Programmer::ispByte(std::uint8_t mosi, std::uint64_t timeNs) {
  if (ispBitPos_ % 8 != 0) {
    std::uint8_t miso = 0;
    for (int bit = 7; bit >= 0; --bit)
      miso = static_cast<std::uint8_t>(miso << 1 | ispBit(mosi >> bit & 1, timeNs));
    return miso;
  }
  ispPrepareOut(timeNs);
  const std::uint8_t miso = ispOut_;
  ispFrame_[ispBitPos_ / 8] = mosi;
  ispBitPos_ += 8;
  if (ispBitPos_ == 32) {
    ispExecute(timeNs);
    ispBitPos_ = 0;
  }
  return miso;
}

// What the controller shifts out during the byte that starts now. In programming mode it
// echoes the previous byte and gives read data in the fourth; before that it only echoes
// the 0x53 of a programming-enable instruction it received in step.
void Programmer::ispPrepareOut(std::uint64_t timeNs) {
  const std::uint32_t index = ispBitPos_ / 8;
  if (faults_.neverSync) {
    ispOut_ = 0xFF;
    return;
  }
  if (!ispEnabled_) {
    // Too soon after reset the serial logic is not listening yet.
    const bool ready = timeNs >= resetSinceNs_ + std::uint64_t{kResetToEnableUs} * kNsPerUs;
    ispOut_ = (ready && index == 2 && ispFrame_[0] == 0xAC && ispFrame_[1] == 0x53) ? 0x53 : 0xFF;
    return;
  }
  switch (index) {
    case 0:
      ispOut_ = 0xFF;
      break;
    case 1:
      ispOut_ = ispFrame_[0];
      break;
    case 2:
      ispOut_ = ispFrame_[1];
      break;
    default:
      ispOut_ = ispReadData(timeNs);
      break;
  }
}

std::uint8_t Programmer::ispReadData(std::uint64_t timeNs) {
  const std::uint8_t op = ispFrame_[0], a = ispFrame_[1], b = ispFrame_[2];
  const ControllerModel& c = *state_.controller;
  if (op == 0xF0) return timeNs < ispBusyUntilNs_ ? 0x01 : 0x00;
  if (timeNs < ispBusyUntilNs_) return 0xFF;  // busy: the instruction is not taken
  switch (op) {
    case 0x20:
    case 0x28: {
      const std::uint32_t address = ((std::uint32_t{a} << 8 | b) * 2 + (op == 0x28 ? 1 : 0));
      if ((state_.lockBits & 0x03) == 0x00) return 0xFF;  // verification disabled
      return state_.flash[address % c.flashBytes];
    }
    case 0x30:
      return (b & 0x03) < 3 ? c.signature[b & 0x03] : 0xFF;
    case 0x50:
      return a == 0x08 ? state_.extendedFuse : (a == 0x00 ? state_.lowFuse : b);
    case 0x58:
      return a == 0x08 ? state_.highFuse : (a == 0x00 ? state_.lockBits : b);
    case 0xA0:
      return state_.eeprom[(std::uint32_t{a} << 8 | b) % c.eepromBytes];
    default:
      return b;
  }
}

void Programmer::ispExecute(std::uint64_t timeNs) {
  const std::uint8_t op = ispFrame_[0], a = ispFrame_[1], b = ispFrame_[2], v = ispFrame_[3];
  const ControllerModel& c = *state_.controller;
  if (!ispEnabled_) {
    if (faults_.neverSync || op != 0xAC || a != 0x53) return;
    if (timeNs < resetSinceNs_ + std::uint64_t{kResetToEnableUs} * kNsPerUs) {
      violation(timeNs, "programming enable less than 20 ms after reset");
      return;
    }
    ispEnabled_ = true;
    return;
  }
  if (op != 0xF0 && timeNs < ispBusyUntilNs_) {
    violation(timeNs, "ISP instruction 0x" + hexNumber(op, 2) + " while the controller is busy");
    return;
  }
  ispLog_.push_back({timeNs, {op, a, b, v}});
  if (op == 0xF0) return;
  const std::uint32_t pageWords = c.pageBytes / 2;
  switch (op) {
    case 0xAC:
      if ((a & 0xE0) == 0x80) {
        std::fill(state_.flash.begin(), state_.flash.end(), 0xFF);
        std::fill(state_.eeprom.begin(), state_.eeprom.end(), 0xFF);
        state_.lockBits = 0xFF;
        ispBusyUntilNs_ = timeNs + std::uint64_t{c.chipEraseUs} * kNsPerUs;
      } else if ((a & 0xE0) == 0xE0) {
        state_.lockBits &= static_cast<std::uint8_t>(v | 0xC0);
        ispBusyUntilNs_ = timeNs + std::uint64_t{c.fuseWriteUs} * kNsPerUs;
      } else if (a == 0xA0 || a == 0xA8 || a == 0xA4) {
        if (flashLocked()) return;  // fuses are locked with the flash
        if (a == 0xA0) state_.lowFuse = v;
        if (a == 0xA8) state_.highFuse = v;
        if (a == 0xA4 && c.hasExtendedFuse) state_.extendedFuse = v;
        ispBusyUntilNs_ = timeNs + std::uint64_t{c.fuseWriteUs} * kNsPerUs;
      }
      return;
    case 0x40:
    case 0x48: {
      const std::uint32_t word = (std::uint32_t{a} << 8 | b) & (pageWords - 1);
      pageBuffer_[word * 2 + (op == 0x48 ? 1 : 0)] = v;
      return;
    }
    case 0x4C: {
      const std::uint32_t page = (std::uint32_t{a} << 8 | b) / pageWords;
      if (page * c.pageBytes < c.flashBytes && (state_.lockBits & 0x03) == 0x03) {
        // Programming only clears bits; an unerased page keeps its zeros.
        for (std::uint32_t i = 0; i < c.pageBytes; ++i) {
          const std::uint32_t address = page * c.pageBytes + i;
          std::uint8_t value = state_.flash[address] & pageBuffer_[i];
          if (auto stuck = faults_.flashBitsStuckHigh.find(address);
              stuck != faults_.flashBitsStuckHigh.end())
            value |= stuck->second;
          state_.flash[address] = value;
        }
      }
      std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFF);
      ispBusyUntilNs_ = timeNs + std::uint64_t{c.flashWriteUs} * kNsPerUs;
      return;
    }
    case 0xC0:
      if (flashLocked()) return;
      state_.eeprom[(std::uint32_t{a} << 8 | b) % c.eepromBytes] = v;
      ispBusyUntilNs_ = timeNs + 9000 * kNsPerUs;
      return;
    default:
      return;  // reads: their data went out in the fourth byte
  }
}

// ---------------------------------------------------------------- firmware

std::uint8_t Programmer::firmwareByte(std::uint8_t mosi, std::uint64_t timeNs) {
  if (!firmwareVersion_) {
    // No valid firmware: what is left running answers 'D' with '?' and nothing else.
    if (timeNs < bootDoneNs_) {
      violation(timeNs, "byte before the controller has started");
      return 0xFF;
    }
    std::uint8_t miso = replies_.empty() ? spiShift_ : replies_.front();
    if (!replies_.empty()) replies_.pop_front();
    spiShift_ = mosi;
    if (mosi == 'D') {
      replies_.clear();
      reply('?');
    }
    return miso;
  }
  if (faults_.firmwareSilent) return 0xFF;
  if (timeNs < bootDoneNs_) {
    violation(timeNs, "byte before the firmware has started");
    return 0xFF;
  }
  if (timeNs < firmwareBusyUntilNs_) {
    violation(timeNs, "byte 0x" + hexNumber(mosi, 2) + " while the firmware is busy");
    const std::uint8_t miso = spiShift_;
    spiShift_ = mosi;
    return miso;
  }
  std::uint8_t miso = spiShift_;
  if (!replies_.empty()) {
    miso = replies_.front();
    replies_.pop_front();
  }
  spiShift_ = mosi;
  firmwareCommand(mosi, timeNs);
  return miso;
}

void Programmer::logCommand(std::uint64_t timeNs, std::uint32_t address, std::uint32_t count) {
  firmwareLog_.push_back({timeNs, command_, address, count});
}

void Programmer::reply(std::uint8_t byte) {
  if (faults_.loseReplies > 0) {
    --faults_.loseReplies;
    return;
  }
  if (faults_.corruptReplies > 0) {
    --faults_.corruptReplies;
    byte ^= faults_.corruptMask;
  }
  replies_.push_back(byte);
}

std::uint64_t Programmer::waitForDataflash(std::uint64_t timeNs) const {
  return std::max(timeNs, dataflashBusyUntilNs_);
}

std::uint32_t Programmer::pageBytesInForce() const {
  return state_.binaryPages ? state_.dataflash->binaryPageBytes
                            : state_.dataflash->standardPageBytes;
}

// The dataflash takes a page number and a byte offset packed into 24 bits, the offset in
// as many low bits as the page size in force needs (9 for 264 or 512 bytes, 10 for 528
// or 1024, 11 for 1056).
// ASSUMPTION: the firmware passes the loader's address to the dataflash as it is, so this
// is also how the firmware decodes it; inferred from the addresses the loader sends.
std::size_t Programmer::dataflashIndex(std::uint32_t address) const {
  const DataflashModel& d = *state_.dataflash;
  const std::uint32_t pageBytes = pageBytesInForce();
  const std::uint32_t bits = offsetBits(pageBytes);
  const std::uint32_t page = (address >> bits) % d.pages;
  const std::uint32_t offset = (address & ((1u << bits) - 1)) % pageBytes;
  return std::size_t{page} * d.standardPageBytes + offset;
}

std::uint8_t Programmer::dataflashStatus(std::uint64_t timeNs) const {
  const DataflashModel& d = *state_.dataflash;
  return static_cast<std::uint8_t>((timeNs >= dataflashBusyUntilNs_ ? 0x80 : 0x00) |
                                   (d.densityCode << 2) | (state_.binaryPages ? 0x01 : 0x00));
}

// The opcodes the firmware answers; every other byte is idle or unknown and ignored. The
// revision query exists only on the type 3 unit.
bool Programmer::startsCommand(std::uint8_t byte) const {
  switch (byte) {
    case 'D':
    case 'V':
    case 'S':
    case 'B':
    case 'N':
    case 'n':
    case 'R':
    case 'W':
    case 'C':
    case 'e':
    case 'E':
      return true;
    case 'v':
      return state_.type == 3;
    default:
      return false;
  }
}

void Programmer::firmwareCommand(std::uint8_t byte, std::uint64_t timeNs) {
  if (command_ == 0) {
    if (!startsCommand(byte)) return;
    // A new command abandons whatever reply the host did not fetch.
    replies_.clear();
    command_ = byte;
    args_.clear();
  } else {
    args_.push_back(byte);
  }

  // A command that still waits for argument or data bytes returns; one that is complete
  // breaks out and the firmware waits for the next opcode.
  switch (command_) {
    case 'D':
      logCommand(timeNs);
      replyDataflashId();
      break;
    case 'V':
      logCommand(timeNs);
      replyFramed(*firmwareVersion_);
      break;
    case 'v':
      logCommand(timeNs);
      replyFramed(state_.roverRevision);
      break;
    case 'S':
      if (args_.size() < 1) return;
      logCommand(timeNs);
      reply(dataflashStatus(timeNs));
      reply(dataflashStatus(timeNs));
      break;
    case 'B':
      logCommand(timeNs);
      requestBinaryPages();
      break;
    case 'N':
      logCommand(timeNs);
      reply('*');
      reply(state_.eeprom[0]);
      reply(state_.eeprom[1]);
      reply('!');
      break;
    case 'n':
      if (args_.size() < 2) return;
      logCommand(timeNs, std::uint32_t{args_[0]} << 8 | args_[1]);
      // The EEPROM write runs in the background; the firmware answers at once.
      state_.eeprom[0] = args_[0];
      state_.eeprom[1] = args_[1];
      reply('!');
      break;
    case 'C':
      logCommand(timeNs);
      replyFramed(dataflashStatus(timeNs));
      break;
    case 'e':
      logCommand(timeNs);
      eraseChip(timeNs);
      break;
    case 'E':
      if (args_.size() < 4) return;
      if (args_[3] == 'P') eraseBlock(timeNs);
      break;
    case 'R':
      if (args_.size() < 5) return;
      logCommand(timeNs, commandAddress(), commandCount());
      startPageRead(timeNs);
      break;
    case 'W':
      if (args_.size() < 5) return;
      if (args_.size() == 5) {
        beginPageWrite(timeNs);
      } else {
        takePageWriteByte(byte, timeNs);
      }
      return;
    default:
      break;
  }
  command_ = 0;
}

// The 24-bit dataflash address of a command's first three argument bytes, low byte first.
std::uint32_t Programmer::commandAddress() const {
  return static_cast<std::uint32_t>(args_[0] | args_[1] << 8 | args_[2] << 16);
}

// The byte count in a read or write command's fourth and fifth argument bytes.
std::uint32_t Programmer::commandCount() const {
  return static_cast<std::uint32_t>(args_[3] | args_[4] << 8);
}

void Programmer::replyFramed(std::uint8_t value) {
  reply('*');
  reply(value);
  reply('!');
}

void Programmer::replyDataflashId() {
  const DataflashModel& d = *state_.dataflash;
  reply('*');
  reply(d.manufacturerId);
  reply(d.deviceId);
  reply(d.manufacturerId == 0xFF ? 0xFF : 0x00);
}

void Programmer::requestBinaryPages() {
  if (state_.dataflash->supportsBinaryPages) {
    // The page size setting is one-time programmable and read at power-up.
    if (!state_.binaryPages) state_.binaryPagesPending = true;
    reply('!');
  } else {
    reply('?');
  }
}

void Programmer::eraseChip(std::uint64_t timeNs) {
  const DataflashModel& d = *state_.dataflash;
  const std::uint64_t start = waitForDataflash(timeNs);
  firmwareBusyUntilNs_ = start;
  std::fill(state_.dataflashData.begin(), state_.dataflashData.end(), 0xFF);
  dataflashBusyUntilNs_ = start + std::uint64_t{d.chipEraseMs} * 1000 * kNsPerUs;
  reply('!');
}

// Erases the block of eight pages that holds the addressed page.
void Programmer::eraseBlock(std::uint64_t timeNs) {
  const DataflashModel& d = *state_.dataflash;
  const std::uint32_t address = commandAddress();
  logCommand(timeNs, address);
  const std::size_t first = dataflashIndex(address) / d.standardPageBytes & ~std::size_t{7};
  const std::size_t end = std::min<std::size_t>(first + 8, d.pages);
  std::fill(state_.dataflashData.begin() + first * d.standardPageBytes,
            state_.dataflashData.begin() + end * d.standardPageBytes, 0xFF);
  const std::uint64_t start = waitForDataflash(timeNs);
  dataflashBusyUntilNs_ = start + std::uint64_t{kBlockEraseUs} * kNsPerUs;
  firmwareBusyUntilNs_ = dataflashBusyUntilNs_;
  reply('!');
}

// The write command's header is complete: address and length known, data bytes to come.
void Programmer::beginPageWrite(std::uint64_t timeNs) {
  writeAddress_ = commandAddress();
  writeLength_ = commandCount();
  logCommand(timeNs, writeAddress_, writeLength_);
  writeReceived_ = 0;
  writeSecondHalf_ = false;
  writeData_.clear();
  const std::uint32_t pageBytes = pageBytesInForce();
  writeWanted_ =
      (takesHalfPages(state_.type) && writeLength_ < pageBytes) ? pageBytes : writeLength_;
  if (writeWanted_ == 0) finishPageWrite(timeNs);
}

// Data bytes go into the dataflash buffer at the addressed offset, wrapping within the page
// as the buffer does.
void Programmer::takePageWriteByte(std::uint8_t byte, std::uint64_t timeNs) {
  const DataflashModel& d = *state_.dataflash;
  const std::uint32_t pageBytes = pageBytesInForce();
  const std::size_t at = dataflashIndex(writeAddress_);
  const std::size_t pageStart = at - at % d.standardPageBytes;
  const std::size_t offset = (at - pageStart + writeReceived_) % pageBytes;
  writeData_.emplace_back(pageStart + offset, byte);
  ++writeReceived_;
  args_.resize(5);  // keep only the header
  if (writeReceived_ == writeLength_ && writeReceived_ < writeWanted_ && !writeSecondHalf_) {
    writeSecondHalf_ = true;
    firmwareBusyUntilNs_ = timeNs + std::uint64_t{kHalfPageMoveUs} * kNsPerUs;
    return;
  }
  if (writeReceived_ == writeWanted_) finishPageWrite(timeNs);
}

void Programmer::startPageRead(std::uint64_t timeNs) {
  const std::uint32_t address = commandAddress();
  const std::uint32_t count = commandCount();
  const DataflashModel& d = *state_.dataflash;
  const std::uint32_t pageBytes = pageBytesInForce();
  const std::uint64_t start = waitForDataflash(timeNs);
  firmwareBusyUntilNs_ = start + std::uint64_t{kPageFetchUs} * kNsPerUs;
  // Continuous read: at the end of a page it goes on at the start of the next one.
  std::size_t at = dataflashIndex(address);
  std::uint32_t page = static_cast<std::uint32_t>(at / d.standardPageBytes);
  std::uint32_t offset = static_cast<std::uint32_t>(at % d.standardPageBytes);
  for (std::uint32_t i = 0; i < count; ++i) {
    reply(state_.dataflashData[std::size_t{page} * d.standardPageBytes + offset]);
    if (++offset == pageBytes) {
      offset = 0;
      page = (page + 1) % d.pages;
    }
  }
  if (faults_.dropEndMarkers > 0) {
    --faults_.dropEndMarkers;
  } else {
    reply('!');
  }
}

void Programmer::finishPageWrite(std::uint64_t timeNs) {
  const std::uint64_t start = waitForDataflash(timeNs);
  for (const auto& [index, value] : writeData_) state_.dataflashData[index] = value;
  writeData_.clear();
  dataflashBusyUntilNs_ = start + std::uint64_t{kPageProgramUs} * kNsPerUs;
  // The firmware waits for the page to be programmed before it answers.
  firmwareBusyUntilNs_ = dataflashBusyUntilNs_;
  command_ = 0;
  reply('!');
  reply('!');
}

}  // namespace slotex::sim
