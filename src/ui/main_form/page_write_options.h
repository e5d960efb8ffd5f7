#pragma once
// What the page writer is told of the job by every write the main window starts.

#include <algorithm>

#include "connection/read_prog.h"
#include "devices/tdata.h"
#include "settings/user_settings.h"

namespace slotex::ui {

// Blank pages inside the selected device's code and data are written all the same; the
// hidden "EraseWholeSlot" setting writes them everywhere.
inline connection::PageWriteOptions PageWriteOptionsOf(const devices::TData& data,
                                                       const settings::UserSettings& hidden) {
  connection::PageWriteOptions options;
  options.deviceCodeAndDataBytes =
      static_cast<std::uint64_t>(std::max(data.FlashSize, 0) + std::max(data.EepromSize, 0));
  options.eraseWholeSlot = hidden.EraseWholeSlot;
  return options;
}

}  // namespace slotex::ui
