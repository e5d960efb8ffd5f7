#pragma once
// Installation settings held in memory, for connections under test: what progsetting.ini
// would hold, whether it is there at all or cannot be read, and the paths looked at.

#include <filesystem>
#include <string>
#include <vector>

#include "connection/prog_settings.h"

namespace slotex::testing {

class MemorySettings : public connection::ProgSettingsReader {
 public:
  bool present = true;
  bool unreadable = false;
  connection::ProgSettings values;
  std::vector<std::string> paths;

  bool exists(const std::filesystem::path& file) override {
    paths.push_back(file.string());
    return present;
  }
  connection::ProgSettings read(const std::filesystem::path& file) override {
    if (unreadable) throw connection::ProgSettingsError("cannot read " + file.string());
    return present ? values : connection::ProgSettings{};
  }
};

}  // namespace slotex::testing
