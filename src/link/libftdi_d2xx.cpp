#include "link/libftdi_d2xx.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "link/ftdi_eeprom_image.h"
#include "link/libftdi_data_path.h"

namespace slotex::link {

namespace {

constexpr int kFtdiVendor = 0x0403;
// FT232R/FT232BM, FT2232C/D/H, FT232H: the chips a dongle of this family is built on.
constexpr std::array<int, 3> kFtdiProducts = {0x6001, 0x6010, 0x6014};

struct ContextDeleter {
  void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

// One D2XX device: a channel of a chip.
struct Entry {
  libusb_device* usb = nullptr;
  int channel = 0;   // 0 = A
  int channels = 1;  // 2 on a dual chip
};

int channelCount(libusb_device* usb, int product) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(usb, &config) == 0 ||
      libusb_get_config_descriptor(usb, 0, &config) == 0) {
    int count = config->bNumInterfaces;
    libusb_free_config_descriptor(config);
    if (count >= 1) return count;
  }
  return product == 0x6010 ? 2 : 1;
}

// The devices as D2XX numbers them, valid while the list lives.
class DeviceList {
 public:
  ~DeviceList() {
    for (auto* list : lists_) ftdi_list_free(&list);
  }

  FtStatus scan(ftdi_context* context) {
    for (int product : kFtdiProducts) {
      ftdi_device_list* list = nullptr;
      int found = ftdi_usb_find_all(context, &list, kFtdiVendor, product);
      if (found < 0) {
        if (list) ftdi_list_free(&list);
        return found == -3 ? FT_INSUFFICIENT_RESOURCES : FT_IO_ERROR;
      }
      lists_.push_back(list);
      for (auto* node = list; node; node = node->next) {
        int channels = channelCount(node->dev, product);
        for (int channel = 0; channel < channels; ++channel)
          entries.push_back(Entry{node->dev, channel, channels});
      }
    }
    return FT_OK;
  }

  std::vector<Entry> entries;

 private:
  std::vector<ftdi_device_list*> lists_;
};

struct Names {
  std::string serial;       // as D2XX lists it, channel letter included
  std::string description;  // likewise
  std::string chipSerial;   // as the EEPROM holds it
};

// Opens the device briefly to read its strings (libftdi has no cache of them).
FtStatus namesOf(ftdi_context* context, const Entry& entry, Names& names,
                 const LibFtdiD2xx::Diagnostic& diagnostic) {
  std::array<char, 128> description{};
  std::array<char, 128> serial{};
  if (ftdi_usb_get_strings(context, entry.usb, nullptr, 0, description.data(),
                           static_cast<int>(description.size()), serial.data(),
                           static_cast<int>(serial.size())) < 0) {
    // Mostly missing permission on the device node (udev rules).
    diagnostic(std::string("cannot read the names of an FTDI device: ") +
               ftdi_get_error_string(context));
    return FT_DEVICE_NOT_OPENED;
  }
  names.chipSerial = serial.data();
  names.serial = names.chipSerial;
  names.description = description.data();
  if (entry.channels > 1) {
    char letter = static_cast<char>('A' + entry.channel);
    names.serial += letter;
    names.description += ' ';
    names.description += letter;
  }
  return FT_OK;
}

void copyText(const std::string& text, std::span<char> buffer) {
  if (buffer.empty()) return;
  std::size_t length = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), length, buffer.begin());
  std::fill(buffer.begin() + length, buffer.end(), '\0');
}

// Where a chip's fixed EEPROM fields end and the strings may begin, and whether a
// port-name record may follow them.
ftdi_eeprom::Chip chipOf(ftdi_chip_type type) {
  switch (type) {
    case TYPE_AM:
    case TYPE_BM:
      return {0x14, false};
    case TYPE_2232C:
      return {0x16, true};
    case TYPE_R:
      return {0x18, false};
    case TYPE_232H:
      return {0x20, false};
    case TYPE_2232H:
    case TYPE_4232H:
      return {0x1A, true};
    default:
      return {0x1A, false};
  }
}

// The data path's libftdi calls on one open context.
class ContextPort : public FtdiPort {
 public:
  explicit ContextPort(ftdi_context* context) : context_(context) {}
  ~ContextPort() override { cancelWrite(); }

  bool submitWrite(std::span<const std::uint8_t> bytes) override {
    cancelWrite();
    // libftdi does not write to the buffer; its prototype is not const-correct.
    transfer_ = ftdi_write_data_submit(context_, const_cast<std::uint8_t*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    return transfer_ != nullptr;
  }
  int waitWrite(std::uint32_t milliseconds) override {
    if (!transfer_) return -1;
    if (!transfer_->completed) {
      timeval limit{0, static_cast<long>(milliseconds) * 1000};
      libusb_handle_events_timeout_completed(context_->usb_ctx, &limit, &transfer_->completed);
    }
    if (!transfer_->completed) return 0;
    int result = ftdi_transfer_data_done(transfer_);  // frees the transfer
    transfer_ = nullptr;
    return result < 0 ? result : std::max(result, 1);
  }
  void cancelWrite() override {
    if (!transfer_) return;
    timeval limit{1, 0};
    ftdi_transfer_data_cancel(transfer_, &limit);  // frees the transfer
    transfer_ = nullptr;
  }
  int readData(std::span<std::uint8_t> buffer) override {
    int chunk = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 20));
    return ftdi_read_data(context_, buffer.data(), chunk);
  }
  std::uint32_t buffered() const override { return context_->readbuffer_remaining; }
  std::uint64_t nowMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }

 private:
  ftdi_context* context_;
  ftdi_transfer_control* transfer_ = nullptr;
};

std::string cut(std::string text, std::size_t bufferSize) {
  if (text.size() > bufferSize - 1) text.resize(bufferSize - 1);
  return text;
}

}  // namespace

struct LibFtdiD2xx::Device {
  Device(Context opened, LibFtdiDataPath::Timeouts timeouts)
      : context(std::move(opened)), port(context.get()), path(timeouts) {}

  Context context;
  ContextPort port;
  LibFtdiDataPath path;

  // The EEPROM image, word by word, cut to the part's size.
  FtStatus readImage(std::vector<std::uint8_t>& image) {
    ftdi_context* c = context.get();
    const int words = c->type == TYPE_R ? 64 : static_cast<int>(ftdi_eeprom::kMaxSize / 2);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(words) * 2);
    for (int i = 0; i < words; ++i) {
      unsigned short value = 0;
      int result = ftdi_read_eeprom_location(c, i, &value);
      if (result == -2) return FT_IO_ERROR;
      if (result < 0) return FT_EEPROM_READ_FAILED;
      raw[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
      raw[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    if (std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 0xFF; }))
      return FT_EEPROM_NOT_PROGRAMMED;
    std::size_t size = c->type == TYPE_R ? 128 : ftdi_eeprom::detectSize(raw);
    if (size == 0) return FT_EEPROM_NOT_PROGRAMMED;
    raw.resize(size);
    image = std::move(raw);
    return FT_OK;
  }

  // Writes every word in order after the preamble FTDI's own tool sends (some chips only
  // accept EEPROM writes after it), then reads the part back to verify.
  FtStatus writeImage(const std::vector<std::uint8_t>& image) {
    ftdi_context* c = context.get();
    unsigned char latency = 16;
    ftdi_get_latency_timer(c, &latency);
    unsigned short modem = 0;
    if (ftdi_usb_reset(c) < 0 || ftdi_poll_modem_status(c, &modem) < 0 ||
        ftdi_set_latency_timer(c, 0x77) < 0) {
      return FT_IO_ERROR;
    }
    FtStatus status = FT_OK;
    for (std::size_t i = 0; i + 1 < image.size(); i += 2) {
      auto value = static_cast<std::uint16_t>(image[i] | image[i + 1] << 8);
      if (libusb_control_transfer(c->usb_dev, FTDI_DEVICE_OUT_REQTYPE, SIO_WRITE_EEPROM_REQUEST,
                                  value, static_cast<std::uint16_t>(i / 2), nullptr, 0,
                                  c->usb_write_timeout) < 0) {
        status = FT_EEPROM_WRITE_FAILED;
        break;
      }
    }
    ftdi_set_latency_timer(c, latency);
    if (status != FT_OK) return status;
    std::vector<std::uint8_t> back;
    if (readImage(back) != FT_OK || back != image) return FT_EEPROM_WRITE_FAILED;
    return FT_OK;
  }

  // The image and where its strings and user area lie; refuses an image whose layout or
  // checksum it does not understand, so that nothing is written over it.
  FtStatus readForUpdate(std::vector<std::uint8_t>& image, ftdi_eeprom::Layout& where) {
    FtStatus status = readImage(image);
    if (status != FT_OK) return status;
    auto found = ftdi_eeprom::layout(image, chipOf(context->type));
    if (!found || !ftdi_eeprom::checksumValid(image)) return FT_EEPROM_READ_FAILED;
    where = *found;
    return FT_OK;
  }
};

LibFtdiD2xx::LibFtdiD2xx() : LibFtdiD2xx(Options{}) {}
LibFtdiD2xx::LibFtdiD2xx(Options options) : options_(std::move(options)) {
  if (!options_.diagnostic)
    options_.diagnostic = [](const std::string& text) {
      std::cerr << "slotex: libftdi: " << text << '\n';
    };
}

LibFtdiD2xx::~LibFtdiD2xx() {
  for (auto& [handle, device] : open_) release(*device);
}

// The lines go back to inputs, so that the programmer's controller leaves reset, and the
// serial driver gets the channel back.
void LibFtdiD2xx::release(Device& device) {
  device.port.cancelWrite();
  ftdi_set_bitmode(device.context.get(), 0x00, BITMODE_RESET);
  ftdi_usb_close(device.context.get());
}

LibFtdiD2xx::Device* LibFtdiD2xx::find(FtHandle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : it->second.get();
}

FtStatus LibFtdiD2xx::listDeviceCount(std::uint32_t& count) {
  count = 0;
  Context context(ftdi_new());
  // Without a usable USB stack there is nothing attached, as far as the loader can tell.
  if (!context) return FT_OK;
  DeviceList devices;
  FtStatus status = devices.scan(context.get());
  if (status == FT_OK)
    count = static_cast<std::uint32_t>(devices.entries.size());
  else
    options_.diagnostic(std::string("cannot list USB devices: ") +
                        ftdi_get_error_string(context.get()));
  return status;
}

FtStatus LibFtdiD2xx::listDeviceByIndex(std::uint32_t index, std::uint32_t openByFlag,
                                        std::span<char> buffer) {
  Context context(ftdi_new());
  if (!context) return FT_DEVICE_NOT_FOUND;
  DeviceList devices;
  FtStatus status = devices.scan(context.get());
  if (status != FT_OK) return status;
  if (index >= devices.entries.size()) return FT_DEVICE_NOT_FOUND;
  Names names;
  status = namesOf(context.get(), devices.entries[index], names, options_.diagnostic);
  if (status != FT_OK) return status;
  switch (openByFlag & ~FT_LIST_BY_INDEX) {
    case FT_OPEN_BY_SERIAL_NUMBER:
      copyText(names.serial, buffer);
      return FT_OK;
    case FT_OPEN_BY_DESCRIPTION:
      copyText(names.description, buffer);
      return FT_OK;
    default:
      return FT_INVALID_PARAMETER;
  }
}

FtStatus LibFtdiD2xx::openBySerialNumber(const char* serial, FtHandle& handle) {
  if (!serial) return FT_INVALID_PARAMETER;
  Context context(ftdi_new());
  if (!context) return FT_DEVICE_NOT_FOUND;
  DeviceList devices;
  FtStatus status = devices.scan(context.get());
  if (status != FT_OK) return status;

  // The serial as D2XX lists it picks that channel; the chip's own serial picks its
  // first channel.
  std::optional<Entry> chosen;
  for (const auto& entry : devices.entries) {
    Names names;
    if (namesOf(context.get(), entry, names, options_.diagnostic) != FT_OK) continue;
    if (names.serial == serial) {
      chosen = entry;
      break;
    }
    if (!chosen && entry.channel == 0 && names.chipSerial == serial) chosen = entry;
  }
  if (!chosen) return FT_DEVICE_NOT_FOUND;

  if (ftdi_set_interface(context.get(),
                         static_cast<ftdi_interface>(INTERFACE_A + chosen->channel)) < 0)
    return FT_INVALID_PARAMETER;
  // The serial driver that had the channel gets it back when the link closes.
  context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  int result = ftdi_usb_open_dev(context.get(), chosen->usb);
  if (result < 0) {
    options_.diagnostic(std::string("cannot open ") + serial + ": " +
                        ftdi_get_error_string(context.get()));
    return openFailure(result);
  }
  auto device = std::make_unique<Device>(
      std::move(context),
      LibFtdiDataPath::Timeouts{static_cast<std::uint32_t>(options_.readTimeout.count()),
                                static_cast<std::uint32_t>(options_.writeTimeout.count())});
  handle = nextHandle_++;
  open_[handle] = std::move(device);
  timer_.update(true);
  return FT_OK;
}

FtStatus LibFtdiD2xx::close(FtHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return FT_INVALID_HANDLE;
  // After a port cycle the device may already be gone; the handle is released anyway.
  release(*it->second);
  open_.erase(it);
  timer_.update(!open_.empty());
  return FT_OK;
}

FtStatus LibFtdiD2xx::read(FtHandle handle, std::span<std::uint8_t> buffer,
                           std::uint32_t& returned) {
  returned = 0;
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  return device->path.read(device->port, buffer, returned);
}

FtStatus LibFtdiD2xx::write(FtHandle handle, std::span<const std::uint8_t> bytes,
                            std::uint32_t& written) {
  written = 0;
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  return device->path.write(device->port, bytes, written);
}

FtStatus LibFtdiD2xx::getQueueStatus(FtHandle handle, std::uint32_t& rxQueue) {
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  rxQueue = device->path.queued(device->port);
  return FT_OK;
}

FtStatus LibFtdiD2xx::cyclePort(FtHandle handle) {
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  int result = libusb_reset_device(device->context->usb_dev);
  // NOT_FOUND: the device re-enumerated as something else (a new product ID), which is
  // what cycling the port after an EEPROM change is for.
  if (result == 0 || result == LIBUSB_ERROR_NOT_FOUND) return FT_OK;
  return FT_IO_ERROR;
}

FtStatus LibFtdiD2xx::eeRead(FtHandle handle, FtProgramData& data) {
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::vector<std::uint8_t> image;
  FtStatus status = device->readImage(image);
  if (status != FT_OK) return status;
  auto decoded = ftdi_eeprom::decode(image, chipOf(device->context->type));
  if (!decoded) return FT_EEPROM_READ_FAILED;
  decoded->signature1 = data.signature1;
  decoded->signature2 = data.signature2;
  decoded->version = data.version;
  data = std::move(*decoded);
  return FT_OK;
}

FtStatus LibFtdiD2xx::eeProgram(FtHandle handle, const FtProgramData& data) {
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::vector<std::uint8_t> image;
  ftdi_eeprom::Layout where;
  FtStatus status = device->readForUpdate(image, where);
  if (status != FT_OK) return status;
  auto current = ftdi_eeprom::decode(image, chipOf(device->context->type));
  if (!current) return FT_EEPROM_READ_FAILED;
  // Only the identity is rewritten; a record that wants anything else changed (or that
  // never came from a read, with its empty strings) is refused before the part is touched.
  if (data.vendorId == 0 || data.productId == 0 ||
      data.manufacturer != cut(current->manufacturer, 64) ||
      data.description != cut(current->description, 64) ||
      data.serialNumber != cut(current->serialNumber, 16) || data.maxPower != current->maxPower ||
      data.selfPowered != current->selfPowered || data.remoteWakeup != current->remoteWakeup) {
    return FT_INVALID_ARGS;
  }
  if (data.vendorId == current->vendorId && data.productId == current->productId) return FT_OK;
  ftdi_eeprom::setIds(image, data.vendorId, data.productId);
  ftdi_eeprom::updateChecksum(image);
  return device->writeImage(image);
}

FtStatus LibFtdiD2xx::eeUaRead(FtHandle handle, std::span<std::uint8_t> buffer,
                               std::uint32_t& read) {
  read = 0;
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::vector<std::uint8_t> image;
  ftdi_eeprom::Layout where;
  FtStatus status = device->readForUpdate(image, where);
  if (status != FT_OK) return status;
  auto area = ftdi_eeprom::userArea(image, where);
  std::size_t length = std::min(area.size(), buffer.size());
  std::copy_n(area.begin(), length, buffer.begin());
  read = static_cast<std::uint32_t>(length);
  return FT_OK;
}

FtStatus LibFtdiD2xx::eeUaWrite(FtHandle handle, std::span<const std::uint8_t> bytes) {
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  if (bytes.empty()) return FT_OK;
  std::vector<std::uint8_t> image;
  ftdi_eeprom::Layout where;
  FtStatus status = device->readForUpdate(image, where);
  if (status != FT_OK) return status;
  std::vector<std::uint8_t> updated = image;
  if (!ftdi_eeprom::setUserArea(updated, where, bytes)) return FT_INVALID_PARAMETER;
  if (updated == image) return FT_OK;
  ftdi_eeprom::updateChecksum(updated);
  return device->writeImage(updated);
}

FtStatus LibFtdiD2xx::setLatencyTimer(FtHandle handle, std::uint8_t milliseconds) {
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  int result = ftdi_set_latency_timer(device->context.get(), milliseconds);
  if (result == -1) return FT_INVALID_PARAMETER;  // libftdi takes 1 to 255
  return result < 0 ? FT_IO_ERROR : FT_OK;
}

FtStatus LibFtdiD2xx::setBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) {
  Device* device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  // libftdi numbers the modes as D2XX does (0 reset, 1 bit-bang, 2 MPSSE, ...).
  int result = ftdi_set_bitmode(device->context.get(), mask, mode);
  if (result < 0) return FT_IO_ERROR;
  // Whatever the chip sent in the old mode means nothing in the new one.
  device->path.purge();
  return ftdi_tcioflush(device->context.get()) < 0 ? FT_IO_ERROR : FT_OK;
}

FtStatus LibFtdiD2xx::openFailure(int libftdiResult) {
  // -3 cannot configure, -4 cannot open, -5 cannot claim, -8 inappropriate permissions:
  // another program (or a kernel driver that would not let go) has the device, or the
  // device node is not ours.
  switch (libftdiResult) {
    case -3:
    case -4:
    case -5:
    case -8:
      return FT_DEVICE_NOT_OPENED;
    default:
      return FT_IO_ERROR;
  }
}

std::unique_ptr<D2xx> makeLibFtdiD2xx() {
  return std::make_unique<LibFtdiD2xx>();
}

}  // namespace slotex::link
