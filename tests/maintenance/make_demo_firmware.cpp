// Writes the demonstration firmware files into a program folder:
//   make_demo_firmware PROGRAM_FOLDER
// The versions and file names come from PROGRAM_FOLDER/progsetting.ini.

#include <iostream>

#include "demo_firmware.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_demo_firmware PROGRAM_FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  try {
    slotex::connection::IniProgSettingsReader reader;
    const auto settings = reader.read(folder / "progsetting.ini");
    for (const auto& demo : slotex::testing::demoFirmware(settings)) {
      const auto path = folder / demo.file;
      std::filesystem::create_directories(path.parent_path());
      slotex::maintenance::WriteFirmwareFile(path, demo.version, demo.image);
      std::cout << path.string() << "  version " << int(demo.version) << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "make_demo_firmware: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
