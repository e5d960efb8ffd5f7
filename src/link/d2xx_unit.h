#pragma once
// The link state: the one open D2XX device, its two transfer buffers, the list and
// EEPROM buffers, and the wrappers that report a failing call in an error box. Everything
// above composes MPSSE bytes into TxBuffer and calls FtWrite / FtRead here; only the dongle
// maintenance uses the EEPROM wrappers. No wrapper throws: each returns the library's
// status (read and write return the byte count and leave the status in LinkStatus).
//
// The member names are the ones the rest of the loader knows them by, so they keep the
// spelling instead of the usual camelCase.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/d2xx.h"
#include "ui/dialogs.h"

namespace slotex::link {

class D2XXUnit {
 public:
  static constexpr std::size_t kBufferSize = 65536;
  static constexpr std::size_t kOpenSerialSize = 50;  // 49 characters and the zero
  static constexpr std::size_t kListSerialSize = 16;
  static constexpr std::size_t kListDescriptionSize = 64;
  static constexpr std::size_t kUserAreaSize = 64;

  D2XXUnit(D2xx& d2xx, ui::Dialogs& dialogs);
  D2XXUnit(const D2XXUnit&) = delete;
  D2XXUnit& operator=(const D2XXUnit&) = delete;

  // FT_ListDevices(&DeviceCount, null, FT_LIST_NUMBER_ONLY). "GetFTDeviceCount"
  FtStatus GetFTDeviceCount();
  // FT_ListDevices(index, ListSerial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER); on
  // success ListText is the serial number. "GetFTDeviceSerialNo"
  FtStatus GetFTDeviceSerialNo(std::uint32_t index);
  // FT_ListDevices(index, ListDescription, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION); on
  // success ListText is the description. "GetFTDeviceDescription"
  FtStatus GetFTDeviceDescription(std::uint32_t index);
  // Copies at most 49 characters of `serial` into OpenSerial, then FT_OpenEx into
  // LinkHandle. "Open_USB_Device_By_Serial_Number"
  FtStatus Open_USB_Device_By_Serial_Number(std::string_view serial);
  // FT_Close(LinkHandle); LinkHandle keeps its value. "FT_Close"
  FtStatus FtClose();
  // FT_Read(LinkHandle, RxBuffer, count, &returned): returns `returned`, the status goes to
  // LinkStatus. A short read is not an error here. "FT_Read"
  std::uint32_t FtRead(std::uint32_t count);
  // FT_Write(LinkHandle, TxBuffer, count, &written): returns `written`, the status goes to
  // LinkStatus. "FT_Write"
  std::uint32_t FtWrite(std::uint32_t count);
  // FT_GetQueueStatus(LinkHandle, &RxQueue). "FT_GetQueueStatus"
  FtStatus FtGetQueueStatus();
  // FT_CyclePort(LinkHandle). "FT_CyclePort"
  FtStatus FtCyclePort();
  // Prepares EepromData, then FT_EE_Read(LinkHandle, &EepromData). "FT_EE_Read "
  FtStatus FtEeRead();
  // FT_EE_Program(LinkHandle, &EepromData). "FT_EE_Program"
  FtStatus FtEeProgram();
  // FT_EE_UARead(LinkHandle, UserArea, 64, &UserAreaLength). "FT_EE_UARead "
  FtStatus FtEeUaRead();
  // FT_EE_UAWrite(LinkHandle, UserArea, UserAreaLength). "FT_EE_UAWrite "
  FtStatus FtEeUaWrite();
  // FT_SetLatencyTimer(LinkHandle, ms). "FT_SetLatencyTimer "
  FtStatus FtSetLatencyTimer(std::uint32_t milliseconds);
  // FT_SetBitMode(LinkHandle, mask & 0xFF, mode & 0xFF); mode 0 resets, 2 is MPSSE.
  // "FT_SetBitMode "
  FtStatus FtSetBitMode(std::uint32_t mask, std::uint32_t mode);

  // The text of the error box for a failing call: the label followed by the status text.
  static std::string LinkErrorText(std::string_view label, FtStatus status);
  // Shows LinkErrorText in an error box with OK, unless ReportLinkErrors is off or the
  // status is 0. Every wrapper calls it with its own label.
  void ReportLinkError(std::string_view label, FtStatus status);

  // The EEPROM record as the read expects it: signatures 0 / 0xFFFFFFFF, version 0, every
  // other field and every string empty.
  static FtProgramData PreparedEepromData();

  FtHandle LinkHandle = 0;
  FtStatus LinkStatus = FT_OK;  // status of the last FtRead or FtWrite
  std::uint32_t DeviceCount = 0;
  std::uint32_t RxQueue = 0;  // stored by FtGetQueueStatus, used by nobody
  std::array<std::uint8_t, kBufferSize> TxBuffer{};
  std::array<std::uint8_t, kBufferSize> RxBuffer{};
  std::array<char, kOpenSerialSize> OpenSerial{};
  std::array<char, kListSerialSize> ListSerial{};
  std::array<char, kListDescriptionSize> ListDescription{};
  std::string ListText;
  // The record's strings stand in for the four string buffers of the library's record
  // (64 + 16 + 64 + 16 bytes): the read cuts them to 63, 15, 63 and 15 characters.
  FtProgramData EepromData = PreparedEepromData();
  std::array<std::uint8_t, kUserAreaSize> UserArea{};
  std::uint32_t UserAreaLength = 0;
  bool ReportLinkErrors = true;

 private:
  D2xx& d2xx_;
  ui::Dialogs& dialogs_;
};

}  // namespace slotex::link
