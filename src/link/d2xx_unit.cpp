#include "link/d2xx_unit.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace slotex::link {

namespace {

// The texts follow the library's status numbers; 8 and 9 have never had a dash.
constexpr std::array<const char*, 18> kStatusTexts = {
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

// A text the library wrote into a fixed buffer: up to the first zero, at most the buffer.
template <std::size_t N>
std::string textOf(const std::array<char, N>& buffer) {
  auto end = std::find(buffer.begin(), buffer.end(), '\0');
  return std::string(buffer.begin(), end);
}

// The library's record holds its strings in caller buffers of a fixed size.
void cutToBuffer(std::string& text, std::size_t bufferSize) {
  auto zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  if (text.size() > bufferSize - 1) text.resize(bufferSize - 1);
}

}  // namespace

D2XXUnit::D2XXUnit(D2xx& d2xx, ui::Dialogs& dialogs) : d2xx_(d2xx), dialogs_(dialogs) {}

std::string D2XXUnit::LinkErrorText(std::string_view label, FtStatus status) {
  std::string text(label);
  if (status < kStatusTexts.size()) {
    text += kStatusTexts[status];
  } else {
    // The library has grown codes since the table was written; an empty box helps nobody.
    text += " - Unknown status " + std::to_string(status) + "...";
  }
  return text;
}

void D2XXUnit::ReportLinkError(std::string_view label, FtStatus status) {
  if (!ReportLinkErrors || status == FT_OK) return;
  dialogs_.show({ui::MessageKind::Error,
                 LinkErrorText(label, status),
                 ui::Buttons::Ok,
                 ui::Answer::None,
                 {}});
}

FtProgramData D2XXUnit::PreparedEepromData() {
  FtProgramData data;
  data.signature1 = 0x00000000;
  data.signature2 = 0xFFFFFFFF;
  data.version = 0;
  return data;  // every other field is zero or empty by construction
}

FtStatus D2XXUnit::GetFTDeviceCount() {
  FtStatus status = d2xx_.listDeviceCount(DeviceCount);
  ReportLinkError("GetFTDeviceCount", status);
  return status;
}

FtStatus D2XXUnit::GetFTDeviceSerialNo(std::uint32_t index) {
  FtStatus status =
      d2xx_.listDeviceByIndex(index, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, ListSerial);
  if (status == FT_OK) ListText = textOf(ListSerial);
  ReportLinkError("GetFTDeviceSerialNo", status);
  return status;
}

FtStatus D2XXUnit::GetFTDeviceDescription(std::uint32_t index) {
  FtStatus status =
      d2xx_.listDeviceByIndex(index, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, ListDescription);
  if (status == FT_OK) ListText = textOf(ListDescription);
  ReportLinkError("GetFTDeviceDescription", status);
  return status;
}

FtStatus D2XXUnit::Open_USB_Device_By_Serial_Number(std::string_view serial) {
  OpenSerial.fill('\0');
  auto length = std::min(serial.size(), kOpenSerialSize - 1);
  std::copy_n(serial.begin(), length, OpenSerial.begin());
  FtStatus status = d2xx_.openBySerialNumber(OpenSerial.data(), LinkHandle);
  ReportLinkError("Open_USB_Device_By_Serial_Number", status);
  return status;
}

FtStatus D2XXUnit::FtClose() {
  FtStatus status = d2xx_.close(LinkHandle);
  ReportLinkError("FT_Close", status);
  return status;
}

std::uint32_t D2XXUnit::FtRead(std::uint32_t count) {
  // A one-byte read counts as delivered unless the library says otherwise.
  std::uint32_t returned = count == 1 ? 1 : 0;
  if (count > kBufferSize) {
    // The library would write past the buffer; refuse instead of corrupting memory.
    LinkStatus = FT_INVALID_PARAMETER;
  } else {
    LinkStatus = d2xx_.read(LinkHandle, std::span(RxBuffer.data(), count), returned);
    returned = std::min(returned, count);
  }
  ReportLinkError("FT_Read", LinkStatus);
  return returned;
}

std::uint32_t D2XXUnit::FtWrite(std::uint32_t count) {
  std::uint32_t written = 0;
  if (count > kBufferSize) {
    LinkStatus = FT_INVALID_PARAMETER;
  } else {
    LinkStatus =
        d2xx_.write(LinkHandle, std::span<const std::uint8_t>(TxBuffer.data(), count), written);
  }
  ReportLinkError("FT_Write", LinkStatus);
  return written;
}

FtStatus D2XXUnit::FtGetQueueStatus() {
  FtStatus status = d2xx_.getQueueStatus(LinkHandle, RxQueue);
  ReportLinkError("FT_GetQueueStatus", status);
  return status;
}

FtStatus D2XXUnit::FtCyclePort() {
  FtStatus status = d2xx_.cyclePort(LinkHandle);
  ReportLinkError("FT_CyclePort", status);
  return status;
}

FtStatus D2XXUnit::FtEeRead() {
  EepromData = PreparedEepromData();
  FtStatus status = d2xx_.eeRead(LinkHandle, EepromData);
  cutToBuffer(EepromData.manufacturer, 64);
  cutToBuffer(EepromData.manufacturerId, 16);
  cutToBuffer(EepromData.description, 64);
  cutToBuffer(EepromData.serialNumber, 16);
  ReportLinkError("FT_EE_Read ", status);
  return status;
}

FtStatus D2XXUnit::FtEeProgram() {
  FtStatus status = d2xx_.eeProgram(LinkHandle, EepromData);
  ReportLinkError("FT_EE_Program", status);
  return status;
}

FtStatus D2XXUnit::FtEeUaRead() {
  // Read into scratch space: a failed read leaves the last user area and its length in
  // place, so a later write puts back what was last read (nothing, if nothing was).
  std::array<std::uint8_t, kUserAreaSize> area = UserArea;
  std::uint32_t length = UserAreaLength;
  FtStatus status = d2xx_.eeUaRead(LinkHandle, area, length);
  if (status == FT_OK) {
    UserArea = area;
    UserAreaLength = std::min<std::uint32_t>(length, kUserAreaSize);
  }
  ReportLinkError("FT_EE_UARead ", status);
  return status;
}

FtStatus D2XXUnit::FtEeUaWrite() {
  auto length = std::min<std::uint32_t>(UserAreaLength, kUserAreaSize);
  FtStatus status =
      d2xx_.eeUaWrite(LinkHandle, std::span<const std::uint8_t>(UserArea.data(), length));
  ReportLinkError("FT_EE_UAWrite ", status);
  return status;
}

FtStatus D2XXUnit::FtSetLatencyTimer(std::uint32_t milliseconds) {
  FtStatus status =
      d2xx_.setLatencyTimer(LinkHandle, static_cast<std::uint8_t>(milliseconds & 0xFF));
  ReportLinkError("FT_SetLatencyTimer ", status);
  return status;
}

FtStatus D2XXUnit::FtSetBitMode(std::uint32_t mask, std::uint32_t mode) {
  FtStatus status = d2xx_.setBitMode(LinkHandle, static_cast<std::uint8_t>(mask & 0xFF),
                                     static_cast<std::uint8_t>(mode & 0xFF));
  ReportLinkError("FT_SetBitMode ", status);
  return status;
}

}  // namespace slotex::link
