/*
 * Loads the vendor D2XX shared library at run time and forwards each D2xx call to the function
 * resolved from it. Library owns the loaded library, the resolved pointers and the load error;
 * each method first asks missing() about its pointer, so a failed load or an unexported function
 * returns a status instead of calling through null. Handles are cast between FtHandle and the
 * library's pointer type, and the set of open handles drives the timer hold. EEPROM records are
 * translated to and from FtProgramData, with the untranslated fields carried as opaque bytes from
 * a read to the next program.
 */
#include "link/vendor_d2xx.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "link/platform/shared_library.h"
#include "link/vendor_d2xx_abi.h"

namespace slotex::link {

namespace {

vendor::Handle toVendor(FtHandle handle) {
  return reinterpret_cast<vendor::Handle>(handle);
}
FtHandle fromVendor(vendor::Handle handle) {
  return reinterpret_cast<FtHandle>(handle);
}

// The library writes zero-terminated texts into caller buffers without being told their
// size; these are far larger than anything it writes.
using TextBuffer = std::array<char, 256>;

// Takes the text up to the first zero, or all 256 bytes if none is found.
std::string textOf(const TextBuffer& buffer) {
  return std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'));
}

// At most size-1 characters are copied and the rest zero-filled, so the caller's text is always
// terminated: "ABC" into 3 bytes gives 'A', 'B', 0. An empty buffer gets nothing.
void copyText(const std::string& text, std::span<char> buffer) {
  if (buffer.empty()) return;
  std::size_t length = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), length, buffer.begin());
  std::fill(buffer.begin() + length, buffer.end(), '\0');
}

// Caps the text at limit-1 characters and at 255, leaving a terminator: a 20-character serial with
// limit 16 keeps its first 15.
void putText(TextBuffer& buffer, const std::string& text, std::size_t limit) {
  buffer.fill('\0');
  std::copy_n(text.begin(), std::min({text.size(), limit - 1, buffer.size() - 1}), buffer.begin());
}

}  // namespace

// One pointer per D2XX function; a pointer stays null when the library does not export that name,
// which missing() reports.
struct VendorD2xx::Library {
  platform::SharedLibrary library;
  std::string error;
  vendor::ListDevicesFn listDevices = nullptr;
  vendor::OpenExFn openEx = nullptr;
  vendor::CloseFn close = nullptr;
  vendor::ReadFn read = nullptr;
  vendor::WriteFn write = nullptr;
  vendor::GetQueueStatusFn getQueueStatus = nullptr;
  vendor::CyclePortFn cyclePort = nullptr;
  vendor::EeReadFn eeRead = nullptr;
  vendor::EeProgramFn eeProgram = nullptr;
  vendor::EeUaReadFn eeUaRead = nullptr;
  vendor::EeUaWriteFn eeUaWrite = nullptr;
  vendor::SetLatencyTimerFn setLatencyTimer = nullptr;
  vendor::SetBitModeFn setBitMode = nullptr;

  template <typename Fn>
  void resolve(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(library.symbol(name));
  }

  bool load(const std::string& name) {
    if (!library.open(name)) {
      error = library.error();
      return false;
    }
    resolve(listDevices, "FT_ListDevices");
    resolve(openEx, "FT_OpenEx");
    // Only these two decide whether the file is the D2XX library; resetting both keeps loaded()
    // false for a file that merely opened.
    if (!listDevices || !openEx) {
      error = name + " is not the D2XX library (no FT_ListDevices / FT_OpenEx)";
      listDevices = nullptr;
      openEx = nullptr;
      return false;
    }
    resolve(close, "FT_Close");
    resolve(read, "FT_Read");
    resolve(write, "FT_Write");
    resolve(getQueueStatus, "FT_GetQueueStatus");
    resolve(cyclePort, "FT_CyclePort");
    resolve(eeRead, "FT_EE_Read");
    resolve(eeProgram, "FT_EE_Program");
    resolve(eeUaRead, "FT_EE_UARead");
    resolve(eeUaWrite, "FT_EE_UAWrite");
    resolve(setLatencyTimer, "FT_SetLatencyTimer");
    resolve(setBitMode, "FT_SetBitMode");
    // Clears the message a previous candidate's failed load left in this field.
    error.clear();
    return true;
  }

  // listDevices is set only by a load that got past the check above, so it marks the library as
  // usable.
  bool loaded() const { return listDevices != nullptr; }

  // FT_DEVICE_NOT_FOUND without the library, FT_NOT_SUPPORTED without the function.
  template <typename Fn>
  FtStatus missing(Fn fn) const {
    if (!loaded()) return FT_DEVICE_NOT_FOUND;
    return fn ? FT_OK : FT_NOT_SUPPORTED;
  }
};

VendorD2xx::VendorD2xx(const std::vector<std::string>& libraryNames)
    : library_(std::make_unique<Library>()) {
  std::string errors;
  // Stops at the first name that loads, leaving error empty; each failure's message is joined with
  // "; " to the earlier ones.
  for (const auto& name : libraryNames) {
    if (library_->load(name)) return;
    if (!errors.empty()) errors += "; ";
    errors += library_->error;
  }
  // An empty name list leaves no message, so a fixed one is set.
  library_->error = errors.empty() ? "no D2XX library named" : errors;
}

VendorD2xx::~VendorD2xx() = default;

std::vector<std::string> VendorD2xx::defaultLibraryNames() {
#if defined(_WIN32)
  return {"ftd2xx.dll", "ftd2xx64.dll"};
#elif defined(__APPLE__)
  return {"libftd2xx.dylib"};
#else
  return {"libftd2xx.so", "libftd2xx.so.1"};
#endif
}

bool VendorD2xx::available() const {
  return library_->loaded();
}
const std::string& VendorD2xx::loadError() const {
  return library_->error;
}

FtStatus VendorD2xx::listDeviceCount(std::uint32_t& count) {
  // missing() returns FT_OK, which is zero, when the call can go ahead, so the if returns only a
  // failure status.
  if (auto s = library_->missing(library_->listDevices)) return s;
  std::uint32_t devices = 0;
  FtStatus status = library_->listDevices(&devices, nullptr, FT_LIST_NUMBER_ONLY);
  // On failure the caller's count is left untouched.
  if (status == FT_OK) count = devices;
  return status;
}

FtStatus VendorD2xx::listDeviceByIndex(std::uint32_t index, std::uint32_t openByFlag,
                                       std::span<char> buffer) {
  if (auto s = library_->missing(library_->listDevices)) return s;
  TextBuffer text{};
  // For FT_LIST_BY_INDEX the index travels in place of the first pointer argument, and the library
  // writes its text into the 256-byte local buffer.
  FtStatus status = library_->listDevices(reinterpret_cast<void*>(std::uintptr_t{index}),
                                          text.data(), openByFlag);
  // The caller's buffer is written only on success and may be shorter than the text, which is then
  // cut.
  if (status == FT_OK) copyText(textOf(text), buffer);
  return status;
}

FtStatus VendorD2xx::openBySerialNumber(const char* serial, FtHandle& handle) {
  if (auto s = library_->missing(library_->openEx)) return s;
  // A null serial is refused before it reaches the library.
  if (!serial) return FT_INVALID_PARAMETER;
  vendor::Handle opened = nullptr;
  FtStatus status = library_->openEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &opened);
  if (status == FT_OK) {
    handle = fromVendor(opened);
    // The handle joins the set and the timer hold is taken on every successful open.
    open_.insert(handle);
    timer_.update(true);
  }
  return status;
}

FtStatus VendorD2xx::close(FtHandle handle) {
  if (auto s = library_->missing(library_->close)) return s;
  FtStatus status = library_->close(toVendor(handle));
  // The handle leaves the set whatever the library's close returned; the hold is released once no
  // handle remains.
  open_.erase(handle);
  timer_.update(!open_.empty());
  return status;
}

FtStatus VendorD2xx::read(FtHandle handle, std::span<std::uint8_t> buffer,
                          std::uint32_t& returned) {
  if (auto s = library_->missing(library_->read)) return s;
  // The span's size is passed as the 32-bit count the library takes.
  return library_->read(toVendor(handle), buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                        &returned);
}

FtStatus VendorD2xx::write(FtHandle handle, std::span<const std::uint8_t> bytes,
                           std::uint32_t& written) {
  if (auto s = library_->missing(library_->write)) return s;
  // The library's prototype is not const-correct; it does not write to the bytes.
  return library_->write(toVendor(handle), const_cast<std::uint8_t*>(bytes.data()),
                         static_cast<std::uint32_t>(bytes.size()), &written);
}

FtStatus VendorD2xx::getQueueStatus(FtHandle handle, std::uint32_t& rxQueue) {
  if (auto s = library_->missing(library_->getQueueStatus)) return s;
  return library_->getQueueStatus(toVendor(handle), &rxQueue);
}

FtStatus VendorD2xx::cyclePort(FtHandle handle) {
  if (auto s = library_->missing(library_->cyclePort)) return s;
  return library_->cyclePort(toVendor(handle));
}

FtStatus VendorD2xx::eeRead(FtHandle handle, FtProgramData& data) {
  if (auto s = library_->missing(library_->eeRead)) return s;
  vendor::ProgramData record{};
  // The caller's signatures and version go in with the record; the four text fields point at local
  // buffers that only textOf copies carry past this call.
  record.Signature1 = data.signature1;
  record.Signature2 = data.signature2;
  record.Version = data.version;
  TextBuffer manufacturer{}, manufacturerId{}, description{}, serial{};
  record.Manufacturer = manufacturer.data();
  record.ManufacturerId = manufacturerId.data();
  record.Description = description.data();
  record.SerialNumber = serial.data();
  FtStatus status = library_->eeRead(toVendor(handle), &record);
  if (status != FT_OK) return status;
  data.vendorId = record.VendorId;
  data.productId = record.ProductId;
  data.manufacturer = textOf(manufacturer);
  data.manufacturerId = textOf(manufacturerId);
  data.description = textOf(description);
  data.serialNumber = textOf(serial);
  data.maxPower = record.MaxPower;
  data.selfPowered = record.SelfPowered != 0;
  data.remoteWakeup = record.RemoteWakeup != 0;
  // Everything else goes back unchanged with the next program call; the pointers into
  // this call's buffers mean nothing later.
  record.Manufacturer = record.ManufacturerId = record.Description = record.SerialNumber = nullptr;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  // The whole record, extension bytes included, is kept; eeProgram starts from these bytes.
  data.opaque.assign(bytes, bytes + sizeof record);
  return FT_OK;
}

FtStatus VendorD2xx::eeProgram(FtHandle handle, const FtProgramData& data) {
  if (auto s = library_->missing(library_->eeProgram)) return s;
  vendor::ProgramData record{};
  // Opaque bytes of any other size, none included, leave the record zeroed except for the fields
  // set below.
  if (data.opaque.size() == sizeof record) std::memcpy(&record, data.opaque.data(), sizeof record);
  record.Signature1 = data.signature1;
  record.Signature2 = data.signature2;
  record.Version = data.version;
  record.VendorId = data.vendorId;
  record.ProductId = data.productId;
  record.MaxPower = data.maxPower;
  record.SelfPowered = data.selfPowered ? 1 : 0;
  record.RemoteWakeup = data.remoteWakeup ? 1 : 0;
  TextBuffer manufacturer{}, manufacturerId{}, description{}, serial{};
  // Limits of 64 and 16 cap these texts at 63 and 15 characters.
  putText(manufacturer, data.manufacturer, 64);
  putText(manufacturerId, data.manufacturerId, 16);
  putText(description, data.description, 64);
  putText(serial, data.serialNumber, 16);
  record.Manufacturer = manufacturer.data();
  record.ManufacturerId = manufacturerId.data();
  record.Description = description.data();
  record.SerialNumber = serial.data();
  // The local text buffers stay alive until the library returns.
  return library_->eeProgram(toVendor(handle), &record);
}

FtStatus VendorD2xx::eeUaRead(FtHandle handle, std::span<std::uint8_t> buffer,
                              std::uint32_t& read) {
  if (auto s = library_->missing(library_->eeUaRead)) return s;
  return library_->eeUaRead(toVendor(handle), buffer.data(),
                            static_cast<std::uint32_t>(buffer.size()), &read);
}

FtStatus VendorD2xx::eeUaWrite(FtHandle handle, std::span<const std::uint8_t> bytes) {
  if (auto s = library_->missing(library_->eeUaWrite)) return s;
  // Same const cast as write: the library's prototype takes a non-const pointer.
  return library_->eeUaWrite(toVendor(handle), const_cast<std::uint8_t*>(bytes.data()),
                             static_cast<std::uint32_t>(bytes.size()));
}

FtStatus VendorD2xx::setLatencyTimer(FtHandle handle, std::uint8_t milliseconds) {
  if (auto s = library_->missing(library_->setLatencyTimer)) return s;
  return library_->setLatencyTimer(toVendor(handle), milliseconds);
}

FtStatus VendorD2xx::setBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) {
  if (auto s = library_->missing(library_->setBitMode)) return s;
  return library_->setBitMode(toVendor(handle), mask, mode);
}

// Built with the platform's default library names; the object is returned whether or not one
// loaded.
std::unique_ptr<D2xx> makeVendorD2xx() {
  return std::make_unique<VendorD2xx>();
}

}  // namespace slotex::link
