// Feeds arbitrary text to the device database as DEVICES.INI: list the devices, load every
// record the way the command line and the device selector do, and look each one up by its
// ID. A user may edit the file by hand, so no value may crash, hang or read out of bounds;
// a record the loader refuses ends in an exception with a message.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "devices/device_database.h"
#include "devices/tdata.h"
#include "settings/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slotex::devices;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DeviceDatabase db(slotex::settings::IniFile::fromText(text));

  const auto names = db.ListDevices();
  for (int family = kFamilyPic18F; family <= kFamilyPsd; ++family) FamilyDevices(names, family);
  for (const auto& name : names) {
    try {
      TData record;
      record.DeviceName = name;
      db.LoadDeviceRecord(record);
      db.FindDeviceByID(record.DeviceIDText);
      TData selected;
      db.ReadSelectedDevice(selected, name);
    } catch (const std::runtime_error&) {
    }
  }
  // The selector's fallback when the list is empty.
  try {
    TData selected;
    db.ReadSelectedDevice(selected, "");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
