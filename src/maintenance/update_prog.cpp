/*
 * Drives the erase, fuse, flash and lock-bit steps of the controller rewrite as serial programming
 * instructions on the inherited ISP link. Every transfer is followed by a link status check that
 * raises EISPException, so no step runs past a failed USB transfer. WriteFlash and VerifyFlash
 * need PageSize and FlashSize set from the controller table and an image of at least FlashSize
 * bytes.
 */
#include "maintenance/update_prog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "connection/avr_isp.h"
#include "link/clock.h"

namespace slotex::maintenance {

namespace {

using connection::EISPException;
namespace isp = connection::avr_isp;

void append(std::vector<std::uint8_t>& bytes, const isp::Instruction& instruction) {
  bytes.insert(bytes.end(), instruction.begin(), instruction.end());
}

}  // namespace

TUpdateProg::TUpdateProg(const connection::ConnectionParts& parts) : TReadProg(parts) {}

// Reads only the link's last status, so it must come straight after the transfer it guards.
void TUpdateProg::checkLink(const char* what) {
  if (link_.LinkStatus != link::FT_OK)
    throw EISPException(std::string("USB transfer failed during ") + what + "\r" +
                        link::D2XXUnit::LinkErrorText("FT_Write", link_.LinkStatus));
}

void TUpdateProg::ispTransfer(std::span<const std::uint8_t> bytes) {
  IspInstruction(bytes);
  checkLink("serial programming");
}

void TUpdateProg::ChipErase() {
  // The erase is sent twice, each time with its wait; if either one is not echoed, the erase
  // aborts before any page is written.
  for (int i = 0; i < 2; ++i) {
    ispTransfer(isp::kChipErase);
    // A controller in programming mode echoes the instruction; anything else means it did
    // not take the erase.
    if (!isp::echoed(isp::kChipErase, link_.RxBuffer[2]))
      throw EISPException("Chip erase not accepted by the controller");
    wait(kEraseWaitMs);
  }
}

std::uint8_t TUpdateProg::ReadFuse(const connection::avr_isp::Instruction& read) {
  // Clocks the instruction out and reads the reply in separate send and receive steps, with the
  // fuse wait between them; the fuse value is reply byte 3.
  link::mpsse::Block b = block();
  b.bytesOutIn(read);
  send(b);
  checkLink("fuse reading");
  wait(kFuseWaitMs);
  // Bytes that did not arrive read as 0x00: the fuse is then written, never skipped.
  receive(static_cast<std::uint32_t>(b.readCount()));
  checkLink("fuse reading");
  return link_.RxBuffer[3];
}

void TUpdateProg::ProgramFuses(const ControllerSpec& controller) {
  struct Fuse {
    isp::Instruction read;
    isp::Instruction write;
    std::uint8_t target;
  };
  std::vector<Fuse> fuses{{isp::kReadLowFuse, isp::kWriteLowFuse, controller.lowFuse},
                          {isp::kReadHighFuse, isp::kWriteHighFuse, controller.highFuse}};
  if (controller.extendedFuse)
    fuses.push_back({isp::kReadExtendedFuse, isp::kWriteExtendedFuse, *controller.extendedFuse});
  for (const Fuse& f : fuses) {
    const std::uint8_t now = ReadFuse(f.read);
    // A fuse already at its target is not rewritten.
    if (now == f.target) continue;
    ispTransfer(isp::with(f.write, 3, f.target));
    wait(kFuseWaitMs);
  }
  SetClockSpeed(ClockSpeedIndex);
}

void TUpdateProg::WriteFlash(const hexfile::THexList& image) {
  if (PageSize == 0 || FlashSize == 0 || FlashSize % PageSize != 0 || image.Size() < FlashSize)
    throw EISPException("No flash image of " + std::to_string(FlashSize) + " bytes to write");
  link::PriorityGuard priority(clock_);
  const std::uint32_t pageCount = FlashSize / PageSize;
  // A page holds PageSize/2 words, so this mask assumes a power-of-two page. Example: PageSize 128
  // and FlashSize 32768 give 256 pages and mask 63; page 3 starts at byte 384, which is word 192,
  // and 192 & ~63 stays 192.
  const std::uint32_t wordMask = PageSize / 2 - 1;
  progress(0, static_cast<int>(pageCount));
  std::vector<std::uint8_t> bytes;
  // Each instruction is four bytes, so PageSize loads plus the one page write fit without
  // reallocating.
  bytes.reserve(4 * (PageSize + 1));
  for (std::uint32_t p = 0; p < pageCount; ++p) {
    bytes.clear();
    const std::uint32_t base = p * PageSize;
    // Blank pages are written too: the flash was erased, but a page that is loaded and
    // written is known to hold exactly the image.
    for (std::uint32_t i = 0; i < PageSize; ++i)
      append(bytes, isp::loadProgramPageByte(i, wordMask, *image.DataPointer(base + i)));
    append(bytes, isp::withWordAddress(isp::kWriteProgramPage, (base / 2) & ~wordMask));
    ispTransfer(bytes);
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
    for (std::uint32_t b = a; b < a + n; ++b) append(bytes, isp::readProgramByte(b));
    ispTransfer(bytes);
    // The read byte for instruction k is the fourth byte of that instruction's reply.
    for (std::uint32_t k = 0; k < n; ++k) readBack.SetValue(a + k, link_.RxBuffer[4 * k + 3]);
  }
  // All bytes are compared before raising, so the message counts every mismatch.
  std::uint32_t errors = 0;
  for (std::uint32_t a = 0; a < FlashSize; ++a)
    if (*readBack.DataPointer(a) != *image.DataPointer(a)) ++errors;
  if (errors != 0)
    throw EISPException("Flash Failed Verify - " + std::to_string(errors) +
                        " errors found : Check Setup button for options");
}

void TUpdateProg::ProgramLockBits() {
  // Runs after verification, which the set lock bits would no longer allow.
  ispTransfer(isp::with(isp::kWriteLockBits, 3, kLockByte));
  wait(kFuseWaitMs);
}

}  // namespace slotex::maintenance
