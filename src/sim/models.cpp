#include "sim/models.h"

#include <stdexcept>

#include "sim/hex_format.h"

namespace slotex::sim {

namespace {

// Factory fuses and write times from the parts' datasheets.
constexpr ControllerModel kAtmega8515{
    "ATmega8515", {0x1E, 0x93, 0x06}, 64, 8192, 512, false, 0xE1, 0xD9, 0xFF, 9000, 4500, 4500};
constexpr ControllerModel kAtmega162{
    "ATmega162", {0x1E, 0x94, 0x04}, 128, 16384, 512, true, 0x62, 0x99, 0xFF, 9000, 4500, 4500};
constexpr ControllerModel kAtmega328pb{
    "ATmega328PB", {0x1E, 0x95, 0x16}, 128, 32768, 1024, true, 0x62, 0xD9, 0xF7, 10500, 2600, 4500};
constexpr ControllerModel kAtmega128{
    "ATmega128", {0x1E, 0x97, 0x02}, 256, 131072, 4096, true, 0xE1, 0x99, 0xFD, 9000, 4500, 4500};

// AT45-style serial dataflashes. The part without an ID is an early 2 Mbit device whose
// ID read floats high.
constexpr DataflashModel kDataflashes[] = {
    {"2 Mbit dataflash", 0x1F, 0x23, 1024, 264, 256, 0x05, true, 4'000},
    {"4 Mbit dataflash", 0x1F, 0x24, 2048, 264, 256, 0x07, true, 6'000},
    {"16 Mbit dataflash", 0x1F, 0x26, 4096, 528, 512, 0x0B, true, 17'000},
    {"32 Mbit dataflash", 0x1F, 0x27, 8192, 528, 512, 0x0D, true, 30'000},
    {"64 Mbit dataflash", 0x1F, 0x28, 8192, 1056, 1024, 0x0F, true, 60'000},
    {"64 Mbit dataflash (later revision)", 0x1F, 0x38, 8192, 1056, 1024, 0x0F, true, 60'000},
    {"2 Mbit dataflash without ID", 0xFF, 0xFF, 1024, 264, 256, 0x05, false, 4'000},
};

constexpr const DataflashModel& dataflash(std::uint8_t device) {
  for (const auto& d : kDataflashes)
    if (d.deviceId == device) return d;
  return kDataflashes[0];
}

// Each programmer type with the parts it is built from and the firmware version that
// ships on it.
// ASSUMPTION: types 2 to 4 start in binary-page mode. Nothing documents how the units leave
// the factory; it is inferred from the loader, which addresses their dataflash in pages of
// 512 (types 2, 4) and 1,024 bytes (type 3), the binary page sizes of their parts.
const ProgrammerModel kProgrammers[kProgrammerTypes] = {
    {0, "single-program unit, version-1 controller", &kAtmega8515, &dataflash(0x23), false, 226},
    {1, "single-program unit without dataflash ID", &kAtmega8515, &dataflash(0xFF), false, 226},
    {2, "eight-slot unit, version-1 controller", &kAtmega8515, &dataflash(0x26), true, 226},
    {3, "Rover multi-slot unit", &kAtmega128, &dataflash(0x28), true, 130},
    {4, "eight-slot unit, version-3 controller", &kAtmega162, &dataflash(0x27), true, 48},
    {5, "single-program unit, version-3 controller", &kAtmega162, &dataflash(0x24), false, 48},
    {6, "Minnow single-program unit", &kAtmega328pb, &dataflash(0xFF), false, 96},
};

}  // namespace

const ControllerModel& atmega8515() {
  return kAtmega8515;
}
const ControllerModel& atmega162() {
  return kAtmega162;
}
const ControllerModel& atmega328pb() {
  return kAtmega328pb;
}
const ControllerModel& atmega128() {
  return kAtmega128;
}

const ControllerModel* findController(const Signature& signature) {
  for (const ControllerModel* c : {&kAtmega8515, &kAtmega162, &kAtmega328pb, &kAtmega128})
    if (c->signature == signature) return c;
  return nullptr;
}

const DataflashModel* findDataflash(std::uint8_t manufacturerId, std::uint8_t deviceId) {
  for (const auto& d : kDataflashes)
    if (d.manufacturerId == manufacturerId && d.deviceId == deviceId) return &d;
  return nullptr;
}

const ProgrammerModel& programmerModel(int type) {
  if (type < 0 || type >= kProgrammerTypes)
    throw std::out_of_range("programmer type must be 0 to 6, not " + std::to_string(type));
  return kProgrammers[type];
}

std::string signatureText(const Signature& signature) {
  return hexBytes(signature.data(), signature.size());
}

}  // namespace slotex::sim
