#include "maintenance/update_prog.h"

#include <algorithm>
#include <string>

#include "link/clock.h"

namespace slotex::maintenance {

namespace {

using connection::EISPException;

constexpr std::uint8_t kBytesOutIn = 0x31;

}  // namespace

TUpdateProg::TUpdateProg(const connection::ConnectionParts& parts) : TReadProg(parts) {}

void TUpdateProg::checkLink(const char* what) {
  if (link_.LinkStatus != link::FT_OK)
    throw EISPException(std::string("USB transfer failed during ") + what + "\r" +
                        link::D2XXUnit::LinkErrorText("FT_Write", link_.LinkStatus));
}

void TUpdateProg::transfer(const std::vector<std::uint8_t>& bytes) {
  IspInstruction(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  checkLink("serial programming");
}

void TUpdateProg::ChipErase() {
  for (int i = 0; i < 2; ++i) {
    transfer({0xAC, 0x80, 0xFF, 0xFF});
    // A controller in programming mode echoes the second byte during the third; anything
    // else means it did not take the erase.
    if (link_.RxBuffer[2] != 0x80) throw EISPException("Chip erase not accepted by the controller");
    wait(kEraseWaitMs);
  }
}

std::uint8_t TUpdateProg::ReadFuse(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  auto& tx = link_.TxBuffer;
  tx[0] = kBytesOutIn;
  tx[1] = 0x03;
  tx[2] = 0x00;
  tx[3] = b0;
  tx[4] = b1;
  tx[5] = b2;
  tx[6] = 0xFF;
  send(7);
  checkLink("fuse reading");
  wait(kFuseWaitMs);
  // Bytes that did not arrive read as 0x00: the fuse is then written, never skipped.
  receive(4);
  checkLink("fuse reading");
  return link_.RxBuffer[3];
}

void TUpdateProg::ProgramFuses(const ControllerSpec& controller) {
  struct Fuse {
    std::uint8_t read[3];
    std::uint8_t write;
    std::uint8_t target;
  };
  std::vector<Fuse> fuses{{{0x50, 0x00, 0xFF}, 0xA0, controller.lowFuse},
                          {{0x58, 0x08, 0xFF}, 0xA8, controller.highFuse}};
  if (controller.extendedFuse)
    fuses.push_back({{0x50, 0x08, 0x00}, 0xA4, *controller.extendedFuse});
  for (const Fuse& f : fuses) {
    const std::uint8_t now = ReadFuse(f.read[0], f.read[1], f.read[2]);
    if (now == f.target) continue;
    transfer({0xAC, f.write, 0x00, f.target});
    wait(kFuseWaitMs);
  }
  SetClockSpeed(ClockSpeedIndex);
}

void TUpdateProg::WriteFlash(const hexfile::THexList& image) {
  if (PageSize == 0 || FlashSize == 0 || FlashSize % PageSize != 0 || image.Size() < FlashSize)
    throw EISPException("No flash image of " + std::to_string(FlashSize) + " bytes to write");
  link::PriorityGuard priority(clock_);
  const std::uint32_t pageCount = FlashSize / PageSize;
  const std::uint32_t wordMask = PageSize / 2 - 1;
  progress(0, static_cast<int>(pageCount));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 * (PageSize + 1));
  for (std::uint32_t p = 0; p < pageCount; ++p) {
    bytes.clear();
    const std::uint32_t base = p * PageSize;
    // Blank pages are written too: the flash was erased, but a page that is loaded and
    // written is known to hold exactly the image.
    for (std::uint32_t i = 0; i < PageSize; ++i) {
      bytes.push_back((i & 1) ? 0x48 : 0x40);
      bytes.push_back(0xFF);
      bytes.push_back(static_cast<std::uint8_t>((i / 2) & wordMask));
      bytes.push_back(*image.DataPointer(base + i));
    }
    const std::uint32_t w = base / 2;
    bytes.push_back(0x4C);
    bytes.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF & ~wordMask));
    bytes.push_back(0xFF);
    transfer(bytes);
    wait(kPageWaitMs);
    progress(static_cast<int>(p), static_cast<int>(pageCount));
  }
}

void TUpdateProg::VerifyFlash(const hexfile::THexList& image) {
  if (FlashSize == 0 || image.Size() < FlashSize)
    throw EISPException("No flash image of " + std::to_string(FlashSize) + " bytes to verify");
  link::PriorityGuard priority(clock_);
  hexfile::THexList readBack;
  readBack.SetSize(FlashSize);
  // A flash size that is not a multiple of 64 still gets every byte read: the last chunk
  // is shorter.
  const std::uint32_t chunk = std::max<std::uint32_t>(1, FlashSize / kVerifyChunks);
  progress(0, static_cast<int>(kVerifyChunks));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 * chunk);
  for (std::uint32_t a = 0; a < FlashSize; a += chunk) {
    progress(static_cast<int>(a), static_cast<int>(FlashSize));
    const std::uint32_t n = std::min(chunk, FlashSize - a);
    bytes.clear();
    for (std::uint32_t b = a; b < a + n; ++b) {
      const std::uint32_t word = b / 2;
      bytes.push_back((b & 1) ? 0x28 : 0x20);
      bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
      bytes.push_back(0xFF);
    }
    transfer(bytes);
    for (std::uint32_t k = 0; k < n; ++k) readBack.SetValue(a + k, link_.RxBuffer[4 * k + 3]);
  }
  std::uint32_t errors = 0;
  for (std::uint32_t a = 0; a < FlashSize; ++a)
    if (*readBack.DataPointer(a) != *image.DataPointer(a)) ++errors;
  if (errors != 0)
    throw EISPException("Flash Failed Verify - " + std::to_string(errors) +
                        " errors found : Check Setup button for options");
}

void TUpdateProg::ProgramLockBits() {
  transfer({0xAC, 0xFF, 0xFF, kLockByte});
  wait(kFuseWaitMs);
}

}  // namespace slotex::maintenance
