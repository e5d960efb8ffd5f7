/*
 * Builds the link the desktop program talks through. Given link text, it makes that backend.
 * Otherwise it uses an emulated Rover state file in the data folder, written with demonstration
 * slots when the file is missing. demoUnit lays stored slot headers onto a blank unit, each header
 * naming the first page of the next slot. putHeader turns a page number into a byte offset in the
 * stored dataflash image.
 */
#include "app/gui/gui_link.h"

#include <array>
#include <cstring>

#include "connection/program_entry.h"
#include "connection/programmer_models.h"
#include "connection/slot_header_layout.h"
#include "maintenance/dongle_maintenance.h"
#include "session/unit_file.h"
#include "sim/state_file.h"
#include "slots/slot_build.h"
#include "slots/slot_image.h"
#include "util/little_endian.h"

namespace slotex::gui {

namespace {

// A stored slot header: the page after the slot, its length, the description, file and
// device.
connection::SlotHeader demoHeader(std::uint32_t next, std::uint32_t pages,
                                  const std::string& description, const std::string& file,
                                  const std::string& device) {
  using namespace connection;
  // Value-initialising zeroes every byte that the writes below leave untouched.
  SlotHeader h{};
  util::writeLe16(&h[kHeaderNextPage], static_cast<std::uint16_t>(next));
  util::writeLe16(&h[kHeaderPageCount], static_cast<std::uint16_t>(pages));
  // Each text is padded to its field width and exactly that many bytes are copied, so the whole
  // field is written.
  auto put = [&h](std::size_t at, const std::string& text, std::size_t width) {
    std::memcpy(&h[at], slots::PadText(text, width).data(), width);
  };
  put(kHeaderName, description, kHeaderNameLength);
  put(kHeaderFileName, file, kHeaderFileNameLength);
  put(kHeaderDevice, device, kHeaderDeviceLength);
  h[kHeaderVoltage] = 0xFF;
  return h;
}

void putHeader(sim::UnitState& unit, std::uint32_t page, const connection::SlotHeader& h) {
  const std::uint64_t address = std::uint64_t{page} * slots::GeometryOfType(unit.type)->pageSize;
  const auto& flash = *unit.dataflash;
  // In the binary page layout, each binary page is stored in a standard-size page. With 512-byte
  // binary pages in 528-byte standard pages, address 1100 maps to 2*528 + 76 = 1132.
  std::size_t at = page * flash.standardPageBytes;
  if (unit.binaryPages)
    at = (address / flash.binaryPageBytes) * flash.standardPageBytes +
         address % flash.binaryPageBytes;
  // A header that would run past the image throws LinkError rather than writing out of bounds.
  if (at + h.size() > unit.dataflashData.size()) throw session::LinkError("demo unit too small");
  std::memcpy(&unit.dataflashData[at], h.data(), h.size());
}

}  // namespace

sim::UnitState demoUnit(int type, int slots) {
  sim::UnitState unit = sim::blankUnit(type);
  // A dongle that already carries the current USB identity: no upgrade offer on first run.
  unit.dongle.productId = maintenance::kCurrentProductId;
  const std::array<std::array<const char*, 3>, 4> jobs = {{
      {"Demo blink PIC18", "blink18.hex", "PIC18F452"},
      {"Demo counter PIC16", "counter.hex", "PIC16F628A"},
      {"Demo motor control", "motor.hex", "PIC18F2520"},
      {"Demo sensor node", "sensor.hex", "PIC16F877A"},
  }};
  // Each slot takes one block. With 64 pages per block, slot 1 starts at page 64 and its header
  // names page 128 as the next. The jobs repeat from the fifth slot on.
  const std::uint32_t pages = slots::GeometryOfType(type)->pagesPerBlock();
  for (int i = 0; i < slots; ++i) {
    const auto& job = jobs[static_cast<std::size_t>(i) % jobs.size()];
    putHeader(
        unit, i * pages,
        demoHeader((i + 1) * pages, pages, slots::SlotDescription(i + 1, job[0]), job[1], job[2]));
  }
  return unit;
}

void createDemoRover(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  session::saveUnitFile(demoUnit(connection::kTypeRover, 2), file);
}

GuiLink openGuiLink(const std::string& linkText, const std::filesystem::path& dataFolder) {
  if (!linkText.empty()) {
    GuiLink link{session::makeLink(linkText), {}};
    // rfind at position 0 tests for the prefix only.
    if (linkText.rfind("sim:", 0) == 0)
      link.description = "emulated programmer (" + linkText + ")";
    else
      link.description = "USB dongle (" + linkText + ")";
    return link;
  }
  const std::filesystem::path file = dataFolder / kDemoUnitFile;
  std::error_code error;
  // With the error_code overload, a path that cannot be checked counts as missing. The failure
  // then surfaces as a LinkError from the creation attempt.
  if (!std::filesystem::exists(file, error)) {
    try {
      createDemoRover(file);
    } catch (const std::exception& e) {
      throw session::LinkError("cannot create the demonstration unit " + file.string() + ": " +
                               e.what());
    }
  }
  return {session::makeLink("sim:3:" + file.string()), "emulated Rover, " + file.string()};
}

}  // namespace slotex::gui
