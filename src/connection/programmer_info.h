#pragma once
// The program-wide values that identification settles and every later operation reads:
// the programmer's type and dataflash geometry, its firmware code and what the installed
// loader expects of it. One value, owned by the application context and passed by
// reference, so that several loaders can live side by side (tests do).

#include <cstdint>
#include <string>

#include "connection/prog_settings.h"
#include "connection/programmer_models.h"

namespace slotex::connection {

// Programmer types. Types 2, 3 and 4 hold several programs (slots); 0, 1, 5, 6 hold one.
enum : std::uint8_t {
  kTypeV1Single = 0,   // single-program unit, version-1 controller
  kTypeNoFlashId = 1,  // single-program unit without a dataflash ID
  kTypeV1Multi = 2,    // eight-slot unit, version-1 controller
  kTypeRover = 3,      // Rover multi-slot unit
  kTypeV3Multi = 4,    // eight-slot unit, version-3 controller
  kTypeV3Single = 5,   // single-program unit, version-3 controller
  kTypeMinnow = 6,     // Minnow single-program unit, version 3
  kTypeUnknown = 255,  // not detected
};

// True for the types that hold several slots.
inline bool isMultiSlot(std::uint8_t type) {
  const ProgrammerModel* model = findProgrammerModel(type);
  return model != nullptr && model->multiSlot();
}

struct ProgrammerInfo {
  std::uint8_t ProgrammerType = kTypeUnknown;
  std::uint32_t PageSize = 0;
  std::uint32_t SlotSize = 0;
  std::uint32_t DataflashSize = 0;
  std::uint32_t MaxPrograms = 0;
  // After a version query: the firmware version byte. On the no-firmware paths: 0 version-3
  // controller, 1 version-1 controller, 2 Rover, 3 Minnow.
  std::uint8_t FirmwareCode = 0;
  // The Rover reported hardware revision 13.
  bool RoverIsV3 = false;
  // 0 version 1, 1 version 3, 3 Rover, 32 Minnow version 3. The job record keeps a copy.
  std::uint32_t ProgrammerVersionCode = 0;
  // The installation settings as read at the last identification: expected firmware
  // versions, firmware file names, hardware version text, caption versions.
  ProgSettings Settings;
};

// Sets the dataflash geometry of `info` to that of `model`.
inline void setGeometry(ProgrammerInfo& info, const ProgrammerModel& model) {
  info.PageSize = model.pageSize;
  info.SlotSize = model.slotSize;
  info.DataflashSize = model.dataflashSize;
  info.MaxPrograms = model.maxPrograms();
}

}  // namespace slotex::connection
