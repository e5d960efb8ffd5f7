// The program directory: the chain of slot headers read from the programmer.

#include <algorithm>
#include <memory>

#include "connection/programmer_models.h"
#include "connection/read_prog.h"
#include "util/little_endian.h"

namespace slotex::connection {

int TReadProg::ReadDirectory(TProgramEntryList& directory) {
  directory.Clear();
  UnitReadMode = false;
  Scratch.SetSize(std::max<std::uint32_t>(info_.SlotSize, kHeaderSize));

  // An eight-slot unit's walk ends after its last fixed slot even when the chain goes on,
  // and the unit answers a check command after it.
  const ProgrammerModel* model = findProgrammerModel(info_.ProgrammerType);
  const bool eightSlots = model && model->kind == UnitKind::EightSlot;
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
    page = util::readLe16(b + kHeaderNextPage);
    const std::uint32_t pageCount = util::readLe16(b + kHeaderPageCount);
    if (b[kHeaderValid] != 0) break;

    SlotHeader header;
    std::copy_n(b, kHeaderSize, header.begin());
    std::string name(reinterpret_cast<const char*>(b + kHeaderName), kHeaderNameLength);
    directory.Add(std::make_unique<TProgramEntry>(
        thisPage, header, filterHeaderText(b + kHeaderDevice, kHeaderDeviceReadLength),
        filterHeaderText(b + kHeaderFileName, kHeaderFileNameReadLength), std::move(name),
        pageCount, page));
    ++examined;
    if (eightSlots && examined == model->maxPrograms()) break;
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
