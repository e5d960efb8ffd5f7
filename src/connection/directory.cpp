// The program directory: the chain of slot headers read from the programmer.

#include <algorithm>
#include <memory>

#include "connection/read_prog.h"

namespace slotex::connection {

int TReadProg::ReadDirectory(TProgramEntryList& directory) {
  directory.Clear();
  UnitReadMode = false;
  Scratch.SetSize(std::max<std::uint32_t>(info_.SlotSize, kHeaderSize));

  const bool eightSlots = info_.ProgrammerType == 2 || info_.ProgrammerType == 4;
  const std::uint32_t pages = info_.PageSize == 0 ? 0 : info_.DataflashSize / info_.PageSize;
  std::uint32_t page = 0;
  std::uint32_t examined = 0;
  for (;;) {
    // Never more entries than the unit has slots, and never a page beyond its dataflash
    // (a single-program unit's header points to page 0xFFFF).
    if (examined >= info_.MaxPrograms || page >= pages) break;
    if (!ReadPage(page, kHeaderSize, 1))
      throw EISPException("Error reading Programmer Page " + std::to_string(examined));

    const std::uint8_t* b = Scratch.DataPointer(0);
    const std::uint32_t thisPage = page;
    page = b[0] + 256u * b[1];
    const std::uint32_t pageCount = b[3] + 256u * b[4];
    if (b[kHeaderValid] != 0) break;

    SlotHeader header;
    std::copy_n(b, kHeaderSize, header.begin());
    std::string name(reinterpret_cast<const char*>(b + kHeaderName), kHeaderNameLength);
    directory.Add(std::make_unique<TProgramEntry>(
        thisPage, header, filterHeaderText(b + kHeaderDevice, kHeaderDeviceLength),
        filterHeaderText(b + kHeaderFileName, kHeaderFileNameLength), std::move(name), pageCount,
        page));
    ++examined;
    if (eightSlots && examined == 8) break;
  }
  directory.CurrentIndex = 0;

  if (eightSlots) {
    ExchangeByte(kCmdCheck);
    if (ReadReplyByte() != '*') throw EISPException("Communication Failure");
    ReadReplyByte();
    ReadReplyByte();
  }
  Scratch.SetSize(0);
  return 1;
}

}  // namespace slotex::connection
