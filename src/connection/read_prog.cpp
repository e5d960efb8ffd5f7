// The byte protocol: pins, the SPI byte exchange, the firmware commands, page read and
// write, erases, the unit tag and closing the link.

#include "connection/read_prog.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

#include "hexfile/file_loader.h"

namespace slotex::connection {

namespace {

// Pin directions: the high byte drives its lower four pins; the low byte the SPI clock and
// data out, the reset line and the rest of the programmer's lines (0x33 while the clock
// is idle, 0x7B while it is driven as a plain pin, 0x2B while the firmware runs).
constexpr std::uint8_t kHighDirection = 0x0F;
constexpr std::uint8_t kLowDirection = 0x33;
constexpr std::uint8_t kLowDirectionClockPin = 0x7B;
constexpr std::uint8_t kLowDirectionFirmware = 0x2B;

constexpr std::uint8_t lo(std::uint32_t v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}
constexpr std::uint8_t hi(std::uint32_t v) {
  return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
constexpr std::uint8_t b2(std::uint32_t v) {
  return static_cast<std::uint8_t>((v >> 16) & 0xFF);
}

// Bytes the page writer treats as unprogrammed: erased flash, and the erased value of a
// 14-bit PIC word's high byte.
bool blankByte(std::uint8_t b) {
  return b == 0xFF || b == 0x3F;
}

// The image's byte for a page write; bytes past its end are erased ones.
std::uint8_t programByte(const hexfile::THexList& image, std::uint64_t address) {
  return address < image.Size() ? *image.DataPointer(static_cast<std::uint32_t>(address))
                                : hexfile::kErased;
}

// A page of blank bytes only is not sent.
bool pageIsBlank(const hexfile::THexList& image, std::uint32_t source, std::uint32_t pageSize) {
  for (std::uint32_t i = 0; i < pageSize; ++i)
    if (!blankByte(programByte(image, std::uint64_t{source} + i))) return false;
  return true;
}

}  // namespace

TReadProg::TReadProg(const ConnectionParts& parts)
    : link_(parts.link),
      clock_(parts.clock),
      timing_(parts.timing),
      dialogs_(parts.dialogs),
      info_(parts.info),
      observer_(parts.observer),
      settings_(parts.settings),
      programFolder_(parts.programFolder),
      dataFolder_(parts.dataFolder) {}

// --- the link ---

link::mpsse::Block TReadProg::block() {
  return link::mpsse::Block(link_.TxBuffer);
}

void TReadProg::send(link::mpsse::Block& b) {
  if (SendImmediate && b.readCount() > 0) b.sendImmediate();
  link_.FtWrite(static_cast<std::uint32_t>(b.size()));
}

std::uint32_t TReadProg::transfer(link::mpsse::Block& b) {
  send(b);
  return receive(static_cast<std::uint32_t>(b.readCount()));
}

std::uint32_t TReadProg::receive(std::uint32_t count) {
  std::uint32_t got = link_.FtRead(count);
  if (link_.LinkStatus != link::FT_OK) got = 0;
  got = std::min(got, count);
  std::fill(link_.RxBuffer.begin() + got, link_.RxBuffer.begin() + count, 0x00);
  return got;
}

// --- pins and clock ---

void TReadProg::HoldReset() {
  send(block().setLow(0x02, kLowDirection));
}

void TReadProg::ReleaseReset() {
  send(block().setLow(0x32, kLowDirection));
}

void TReadProg::setHighPins(std::uint8_t value) {
  send(block().setHigh(value, kHighDirection));
}

void TReadProg::updateHighPins(std::uint8_t clear, std::uint8_t set) {
  transfer(block().readHigh());
  std::uint8_t h = link_.RxBuffer[0];
  h = static_cast<std::uint8_t>((h & ~clear) | set);
  setHighPins(h);
}

void TReadProg::IspSelect() {
  updateHighPins(static_cast<std::uint8_t>(1u << kSelectPin),
                 static_cast<std::uint8_t>(1u << kAuxPin));
}

void TReadProg::IspDeselect() {
  updateHighPins(0, static_cast<std::uint8_t>((1u << kSelectPin) | (1u << kAuxPin)));
}

void TReadProg::IndicatorOn() {
  updateHighPins(static_cast<std::uint8_t>(1u << kIndicatorPin),
                 static_cast<std::uint8_t>(1u << kAuxPin));
}

void TReadProg::IndicatorOff() {
  updateHighPins(0, static_cast<std::uint8_t>((1u << kIndicatorPin) | (1u << kAuxPin)));
}

void TReadProg::DriveClock(std::uint8_t bit, bool high) {
  transfer(block().divisor(1).readLow());
  std::uint8_t l = link_.RxBuffer[0];
  l = static_cast<std::uint8_t>(l & ~(1u << kResetPin));
  if (high) {
    l = static_cast<std::uint8_t>(l | (1u << bit));
  } else {
    l = static_cast<std::uint8_t>(l & ~(1u << bit));
  }
  lowPins_ = l;
  link::mpsse::Block b = block();
  b.setLow(l, kLowDirectionClockPin).divisor(static_cast<std::uint16_t>(ClockDivisor));
  // The level is set twice so that the edge lasts long enough for the controller.
  if (high) b.setLow(l, kLowDirectionClockPin);
  send(b);
}

std::uint32_t TReadProg::ClockSpeedDivisor(std::uint32_t index) {
  constexpr std::uint32_t kDivisors[] = {2, 23, 64, 128, 288, 352, 512, 544};
  constexpr std::uint32_t kSlowest = 12288;
  return index < std::size(kDivisors) ? kDivisors[index] : kSlowest;
}

void TReadProg::SetClockSpeed(std::uint32_t index) {
  ClockDivisor = ClockSpeedDivisor(index);
  send(block().divisor(static_cast<std::uint16_t>(ClockDivisor)));
}

void TReadProg::SetLoaderSpeed(std::uint32_t listIndex) {
  constexpr std::uint32_t kDivisors[] = {5, 23, 47, 99};
  constexpr std::uint32_t kSlowest = 250;
  ClockDivisor = listIndex < std::size(kDivisors) ? kDivisors[listIndex] : kSlowest;
}

void TReadProg::StartFirmware() {
  link_.FtSetLatencyTimer(5);
  send(block().setLow(0x16, kLowDirection));
  wait(750);
  setHighPins(0x02);
  wait(300);
  send(block().setLow(0x06, kLowDirectionFirmware));
  wait(100);
}

// --- byte exchange ---

std::uint8_t TReadProg::ExchangeByte(std::uint8_t b) {
  const std::uint8_t out[] = {b};
  transfer(block().bytesOutIn(out));
  return link_.RxBuffer[0];
}

std::uint8_t TReadProg::ClockInByte() {
  transfer(block().bytesIn(1));
  return link_.RxBuffer[0];
}

void TReadProg::IspInstruction(std::span<const std::uint8_t> bytes) {
  const auto n = static_cast<std::uint32_t>(bytes.size());
  if (n == 0 || n + 3 > link::D2XXUnit::kBufferSize)
    throw EISPException("ISP instruction of " + std::to_string(n) + " bytes cannot be sent");
  IspSelect();
  transfer(block().bytesOutIn(bytes));
  link_.FtGetQueueStatus();
  // Deselecting reads the pins through RxBuffer; put the instruction's reply back after.
  std::vector<std::uint8_t> reply(link_.RxBuffer.begin(), link_.RxBuffer.begin() + n);
  IspDeselect();
  std::copy(reply.begin(), reply.end(), link_.RxBuffer.begin());
}

// --- pages ---

std::uint32_t TReadProg::PageAddress(std::uint32_t page) const {
  const ProgrammerModel* model = findProgrammerModel(info_.ProgrammerType);
  // A unit not yet identified is addressed by plain byte address.
  if (model == nullptr) return page;
  return page << (BinaryPages ? model->binaryPageShift : model->pageShift);
}

bool TReadProg::ReadPage(std::uint32_t page, std::uint32_t count, int half) {
  // Three clock-in bytes per data byte must fit the transmit buffer.
  if (count == 0 || count > link::D2XXUnit::kBufferSize / 3)
    throw EISPException("Page read of " + std::to_string(count) + " bytes cannot be sent");
  std::uint32_t a = PageAddress(page);
  if (half == 2) a += info_.PageSize / 2;

  std::uint64_t base = 0;
  if (UnitReadMode) {
    base = std::uint64_t{page} * info_.PageSize + (half == 2 ? info_.PageSize / 2 : 0);
  }
  if (base + count > Scratch.Size()) {
    try {
      hexfile::THexList::ThrowSetValueRange(std::max<std::uint64_t>(base, Scratch.Size()));
    } catch (const hexfile::EISPException& e) {
      throw EISPException(e.what());
    }
  }

  ExchangeByte(kCmdRead);
  const std::uint8_t request[] = {lo(a), hi(a), b2(a), lo(count), hi(count)};
  send(block().bytesOut(request));
  wait(50);

  // One clock-in command per byte: the firmware paces its bytes one at a time.
  link::mpsse::Block clockIn = block();
  for (std::uint32_t i = 0; i < count; ++i) clockIn.bytesIn(1);
  send(clockIn);
  wait(UnitReadMode ? 10 : 5);
  const std::uint32_t got = receive(static_cast<std::uint32_t>(clockIn.readCount()));
  std::copy_n(link_.RxBuffer.begin(), count, Scratch.DataPointer(static_cast<std::uint32_t>(base)));

  // A page of which bytes went missing is as wrong as one without its end marker, even if
  // the marker itself arrives.
  const bool complete = got == count;
  if (ClockInByte() != '!' || !complete) {
    for (int i = 0; i < 3; ++i) ClockInByte();
    std::error_code ec;
    std::filesystem::create_directories(dataFolder_, ec);
    hexfile::TFileLoader().SaveHexFile(dataFolder_ / "dferror.hex", Scratch, hexfile::kSaveIntel);
    return false;
  }
  return true;
}

void TReadProg::sendWriteBlock(const hexfile::THexList& image, std::uint32_t address,
                               std::uint32_t length, std::uint32_t source) {
  link::mpsse::Block b = block();
  b.bytesOutInHeader(length + 6)
      .out(kCmdWrite)
      .out(lo(address))
      .out(hi(address))
      .out(b2(address))
      .out(lo(length))
      .out(hi(length));
  for (std::uint32_t i = 0; i < length; ++i) b.out(programByte(image, std::uint64_t{source} + i));
  transfer(b);
  link_.FtGetQueueStatus();
}

void TReadProg::WritePage(const hexfile::THexList& image, std::uint32_t page, std::uint32_t length,
                          std::uint32_t source) {
  if (length + 9 > link::D2XXUnit::kBufferSize)
    throw EISPException("Page write of " + std::to_string(length) + " bytes cannot be sent");
  if (pageIsBlank(image, source, info_.PageSize)) return;

  sendWriteBlock(image, PageAddress(page), length, source);
  wait(PageProgramDelay);
  dialogs_.processMessages();
  ReadReplyByte();
  ReadReplyByte();
  ClockInByte();
}

void TReadProg::WritePageInHalves(const hexfile::THexList& image, std::uint32_t page,
                                  std::uint32_t halfLength, std::uint32_t source,
                                  std::uint32_t firstPage, const PageWriteOptions& options) {
  if (halfLength == 0 || halfLength + 9 > link::D2XXUnit::kBufferSize)
    throw EISPException("Page write of " + std::to_string(halfLength) + " bytes cannot be sent");
  // Blank pages inside the device's code and data are written all the same: the slot may
  // hold an older program there.
  const std::int64_t offset =
      (static_cast<std::int64_t>(page) - static_cast<std::int64_t>(firstPage)) *
      static_cast<std::int64_t>(info_.PageSize);
  const std::int64_t extent =
      static_cast<std::int64_t>(options.deviceCodeAndDataBytes + info_.PageSize);
  if (pageIsBlank(image, source, info_.PageSize) && extent < offset && !options.eraseWholeSlot)
    return;

  sendWriteBlock(image, PageAddress(page), halfLength, source);
  wait(HalfPageDelay);

  link::mpsse::Block b = block();
  b.bytesOutInHeader(halfLength);
  for (std::uint32_t i = 0; i < halfLength; ++i)
    b.out(programByte(image, std::uint64_t{source} + halfLength + i));
  transfer(b);
  link_.FtGetQueueStatus();
  wait(PageProgramDelay);

  dialogs_.processMessages();
  ReadReplyByte();
  ReadReplyByte();
}

void TReadProg::LoadProgram(const TProgramEntry& entry, const hexfile::THexList& image,
                            const PageWriteOptions& options) {
  try {
    ExchangeByte(kCmdVersion);
    ReadReplyByte();
    ReadReplyByte();
    if (ReadReplyByte() != '!') throw EISPException("Programmer not detected");

    const std::uint32_t first = entry.StartPage();
    const std::uint32_t n = entry.PageCount();
    const ProgrammerModel* model = findProgrammerModel(info_.ProgrammerType);
    const bool halves = model != nullptr && model->halfPageWrites;
    progress(0, static_cast<int>(n));
    if (OnMessage) OnMessage("Loading Programmer");
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t source = k * info_.PageSize;
      if (halves)
        WritePageInHalves(image, first + k, info_.PageSize / 2, source, first, options);
      else
        WritePage(image, first + k, info_.PageSize, source);
      progress(static_cast<int>(k), static_cast<int>(n));
    }
    ClockInByte();
    CloseLink(false);
  } catch (const std::exception& e) {
    CloseLink(false);
    throw EISPException(e.what());
  }
}

bool TReadProg::EraseChip() {
  // A unit not yet identified gets the polls of the smaller dataflash chips.
  const ProgrammerModel* model = findProgrammerModel(info_.ProgrammerType);
  const int m = (model != nullptr ? *model : kProgrammerModels[kTypeV1Single]).erasePolls;
  progress(0, m);
  ExchangeByte(kCmdChipErase);
  ReadReplyByte();
  wait(1000);
  bool ready = false;
  for (int i = 0; i < m + 4; ++i) {
    ExchangeByte(kCmdStatus);
    ExchangeByte(0x00);
    const std::uint8_t s = ReadReplyByte();
    ReadReplyByte();
    if (s & 0x80) {
      ready = i < m + 3;
      break;
    }
    progress(i, m);
    wait(1000);
  }
  progress(0, m);
  return ready;
}

void TReadProg::EraseDataflash() {
  const std::uint32_t total = info_.PageSize == 0 ? 0 : info_.DataflashSize / info_.PageSize;
  for (std::uint32_t p = 0;; p += 8) {
    progress(static_cast<int>(p), static_cast<int>(total));
    if (p >= total) return;
    const std::uint32_t a = PageAddress(p);
    ExchangeByte(kCmdBlockErase);
    ExchangeByte(lo(a));
    ExchangeByte(hi(a));
    ExchangeByte(b2(a));
    ExchangeByte('P');
    wait(100);
    if (ReadReplyByte() != '!') throw EFirmwareUpdate("Erase Failed");
  }
}

void TReadProg::storeNewUnitTag() {
  std::mt19937 random(static_cast<std::uint32_t>(clock_.nowUs() ^ clock_.readTimeStamp()));
  // 0 means "no tag yet", so a stored tag is never 0.
  UnitTag = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(1, 65534)(random));
  ExchangeByte(kCmdStoreTag);
  ExchangeByte(hi(UnitTag));
  ExchangeByte(lo(UnitTag));
  ReadReplyByte();
}

bool TReadProg::UnitTagCheck() {
  if (UnitTag == 0) {
    storeNewUnitTag();
    return true;
  }
  ExchangeByte(kCmdReadTag);
  ReadReplyByte();
  const std::uint8_t high = ReadReplyByte();
  const std::uint8_t low = ReadReplyByte();
  ReadReplyByte();
  if (static_cast<std::uint16_t>(high * 256 + low) == UnitTag) return true;
  storeNewUnitTag();
  return false;
}

void TReadProg::CloseLink(bool cyclePort) {
  IspDeselect();
  link_.GetFTDeviceCount();
  if (link_.DeviceCount >= 1) {
    if (cyclePort) link_.FtCyclePort();
    link_.FtClose();
  }
  LinkOpen = false;
}

}  // namespace slotex::connection
