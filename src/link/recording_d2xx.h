#pragma once
// A D2xx that passes every call on to another and keeps a log of it: which call, with
// which arguments, every byte that went out and every byte that came back, and the
// status. Protocol tests compare the log byte for byte with the sequence the programmer
// expects.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/d2xx.h"

namespace slotex::link {

enum class D2xxOp {
  ListDeviceCount,
  ListDeviceByIndex,
  OpenBySerialNumber,
  Close,
  Read,
  Write,
  GetQueueStatus,
  CyclePort,
  EeRead,
  EeProgram,
  EeUaRead,
  EeUaWrite,
  SetLatencyTimer,
  SetBitMode,
};

// The D2XX function the operation stands for: "FT_ListDevices", "FT_Read", ...
const char* d2xxFunctionName(D2xxOp op);

struct D2xxCall {
  D2xxOp op{};
  // Call arguments, in the order of the D2XX function (the buffer itself excluded):
  //   ListDeviceCount: {}                 ListDeviceByIndex: {index, flags, buffer size}
  //   OpenBySerialNumber: {}              Close, GetQueueStatus, CyclePort, EeRead,
  //   EeProgram: {handle}                 Read, Write, EeUaRead, EeUaWrite: {handle, size}
  //   SetLatencyTimer: {handle, ms}       SetBitMode: {handle, mask, mode}
  std::vector<std::uint64_t> args;
  // Text in: the serial number passed to the open. Text out: the listed text.
  std::string text;
  std::vector<std::uint8_t> sent;      // Write, EeUaWrite: the bytes handed to the library
  std::vector<std::uint8_t> received;  // Read, EeUaRead: the bytes it delivered
  // The count or handle the call returned: device count, handle, bytes read or written,
  // queue length, user-area length.
  std::uint64_t result = 0;
  std::optional<FtProgramData> eeprom;  // EeRead: as read; EeProgram: as passed
  FtStatus status = FT_OK;

  std::string name() const { return d2xxFunctionName(op); }
};

class RecordingD2xx : public D2xx {
 public:
  explicit RecordingD2xx(D2xx& inner) : inner_(inner) {}

  FtStatus listDeviceCount(std::uint32_t& count) override;
  FtStatus listDeviceByIndex(std::uint32_t index, std::uint32_t openByFlag,
                             std::span<char> buffer) override;
  FtStatus openBySerialNumber(const char* serial, FtHandle& handle) override;
  FtStatus close(FtHandle handle) override;
  FtStatus read(FtHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& returned) override;
  FtStatus write(FtHandle handle, std::span<const std::uint8_t> bytes,
                 std::uint32_t& written) override;
  FtStatus getQueueStatus(FtHandle handle, std::uint32_t& rxQueue) override;
  FtStatus cyclePort(FtHandle handle) override;
  FtStatus eeRead(FtHandle handle, FtProgramData& data) override;
  FtStatus eeProgram(FtHandle handle, const FtProgramData& data) override;
  FtStatus eeUaRead(FtHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& read) override;
  FtStatus eeUaWrite(FtHandle handle, std::span<const std::uint8_t> bytes) override;
  FtStatus setLatencyTimer(FtHandle handle, std::uint8_t milliseconds) override;
  FtStatus setBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override;

  // Every call so far, oldest first.
  const std::vector<D2xxCall>& calls() const { return calls_; }
  // The D2XX function names of the calls, in order.
  std::vector<std::string> names() const;
  // The calls of one kind, in order.
  std::vector<D2xxCall> callsOf(D2xxOp op) const;
  std::size_t count(D2xxOp op) const;
  // Every byte handed to FT_Write, in order, all writes joined.
  std::vector<std::uint8_t> bytesWritten() const;
  // Every byte FT_Read delivered, in order, all reads joined.
  std::vector<std::uint8_t> bytesRead() const;
  // Each FT_Write's bytes on its own.
  std::vector<std::vector<std::uint8_t>> writes() const;
  // The log as text, one call a line, for a failing test's message.
  std::string toString() const;
  void clear() { calls_.clear(); }

 private:
  D2xxCall& add(D2xxOp op, std::vector<std::uint64_t> args);

  D2xx& inner_;
  std::vector<D2xxCall> calls_;
};

}  // namespace slotex::link
