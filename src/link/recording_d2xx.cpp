/*
 * Wraps another D2xx and keeps a log of D2xxCall records: the operation, its numeric arguments,
 * any text, bytes sent or received, EEPROM record, numeric result and status. Each wrapper returns
 * the inner status unchanged. The query methods below filter or concatenate that log for checks on
 * what went over the link, and toString renders it one line per call.
 */
#include "link/recording_d2xx.h"

#include <algorithm>
#include <cstring>

#include "util/text.h"

namespace slotex::link {

// Both listing operations share FT_ListDevices; a value outside the enumerators falls out of the
// switch and gives "?".
const char* d2xxFunctionName(D2xxOp op) {
  switch (op) {
    case D2xxOp::ListDeviceCount:
    case D2xxOp::ListDeviceByIndex:
      return "FT_ListDevices";
    case D2xxOp::OpenBySerialNumber:
      return "FT_OpenEx";
    case D2xxOp::Close:
      return "FT_Close";
    case D2xxOp::Read:
      return "FT_Read";
    case D2xxOp::Write:
      return "FT_Write";
    case D2xxOp::GetQueueStatus:
      return "FT_GetQueueStatus";
    case D2xxOp::CyclePort:
      return "FT_CyclePort";
    case D2xxOp::EeRead:
      return "FT_EE_Read";
    case D2xxOp::EeProgram:
      return "FT_EE_Program";
    case D2xxOp::EeUaRead:
      return "FT_EE_UARead";
    case D2xxOp::EeUaWrite:
      return "FT_EE_UAWrite";
    case D2xxOp::SetLatencyTimer:
      return "FT_SetLatencyTimer";
    case D2xxOp::SetBitMode:
      return "FT_SetBitMode";
  }
  return "?";
}

// The returned reference is only good until the next push_back reallocates calls_, so callers use
// it at once and reach the record later through its index.
D2xxCall& RecordingD2xx::add(D2xxOp op, std::vector<std::uint64_t> args) {
  calls_.push_back(D2xxCall{});
  calls_.back().op = op;
  calls_.back().args = std::move(args);
  return calls_.back();
}

// Each wrapper logs the call before passing it on and fills in the outcome after, so the
// order of the log is the order of the calls even if the inner D2xx calls back.
FtStatus RecordingD2xx::listDeviceCount(std::uint32_t& count) {
  // An index rather than a reference: it stays valid if records are added while the inner call
  // runs.
  std::size_t at = calls_.size();
  add(D2xxOp::ListDeviceCount, {});
  FtStatus status = inner_.listDeviceCount(count);
  // count is logged as the inner call left it, also when the status is an error.
  calls_[at].result = count;
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::listDeviceByIndex(std::uint32_t index, std::uint32_t openByFlag,
                                          std::span<char> buffer) {
  std::size_t at = calls_.size();
  // Only the buffer's size is logged as an argument; its contents are captured after the call.
  add(D2xxOp::ListDeviceByIndex, {index, openByFlag, buffer.size()});
  FtStatus status = inner_.listDeviceByIndex(index, openByFlag, buffer);
  // The text stops at the first NUL, or at the buffer's end when there is none; it is taken
  // whatever the status, so a failed listing logs whatever the buffer held.
  auto end = std::find(buffer.begin(), buffer.end(), '\0');
  calls_[at].text.assign(buffer.begin(), end);
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::openBySerialNumber(const char* serial, FtHandle& handle) {
  std::size_t at = calls_.size();
  // A null serial is logged as an empty text but passed on as null.
  add(D2xxOp::OpenBySerialNumber, {}).text = serial ? serial : "";
  FtStatus status = inner_.openBySerialNumber(serial, handle);
  // The handle is logged as the inner call left it, also on failure.
  calls_[at].result = handle;
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::close(FtHandle handle) {
  std::size_t at = calls_.size();
  add(D2xxOp::Close, {handle});
  FtStatus status = inner_.close(handle);
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::read(FtHandle handle, std::span<std::uint8_t> buffer,
                             std::uint32_t& returned) {
  std::size_t at = calls_.size();
  add(D2xxOp::Read, {handle, buffer.size()});
  FtStatus status = inner_.read(handle, buffer, returned);
  // The copy is clamped to the buffer: returned 10 with a 4-byte buffer logs 4 received bytes
  // while result still shows 10.
  auto delivered = std::min<std::size_t>(returned, buffer.size());
  calls_[at].received.assign(buffer.begin(), buffer.begin() + delivered);
  calls_[at].result = returned;
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::write(FtHandle handle, std::span<const std::uint8_t> bytes,
                              std::uint32_t& written) {
  std::size_t at = calls_.size();
  // The bytes are copied before the call, so the log holds everything asked for even when fewer
  // were written; result holds the written count.
  add(D2xxOp::Write, {handle, bytes.size()}).sent.assign(bytes.begin(), bytes.end());
  FtStatus status = inner_.write(handle, bytes, written);
  calls_[at].result = written;
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::getQueueStatus(FtHandle handle, std::uint32_t& rxQueue) {
  std::size_t at = calls_.size();
  add(D2xxOp::GetQueueStatus, {handle});
  FtStatus status = inner_.getQueueStatus(handle, rxQueue);
  calls_[at].result = rxQueue;
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::cyclePort(FtHandle handle) {
  std::size_t at = calls_.size();
  add(D2xxOp::CyclePort, {handle});
  FtStatus status = inner_.cyclePort(handle);
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::eeRead(FtHandle handle, FtProgramData& data) {
  std::size_t at = calls_.size();
  add(D2xxOp::EeRead, {handle});
  FtStatus status = inner_.eeRead(handle, data);
  // The EEPROM record is logged as the inner call left it, whatever the status.
  calls_[at].eeprom = data;
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::eeProgram(FtHandle handle, const FtProgramData& data) {
  std::size_t at = calls_.size();
  // The record to program is logged before the call, so a refused record still shows its VID and
  // PID.
  add(D2xxOp::EeProgram, {handle}).eeprom = data;
  FtStatus status = inner_.eeProgram(handle, data);
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::eeUaRead(FtHandle handle, std::span<std::uint8_t> buffer,
                                 std::uint32_t& read) {
  std::size_t at = calls_.size();
  add(D2xxOp::EeUaRead, {handle, buffer.size()});
  FtStatus status = inner_.eeUaRead(handle, buffer, read);
  // Clamped as in read, so a count larger than the buffer logs only the buffer.
  auto delivered = std::min<std::size_t>(read, buffer.size());
  calls_[at].received.assign(buffer.begin(), buffer.begin() + delivered);
  calls_[at].result = read;
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::eeUaWrite(FtHandle handle, std::span<const std::uint8_t> bytes) {
  std::size_t at = calls_.size();
  add(D2xxOp::EeUaWrite, {handle, bytes.size()}).sent.assign(bytes.begin(), bytes.end());
  FtStatus status = inner_.eeUaWrite(handle, bytes);
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::setLatencyTimer(FtHandle handle, std::uint8_t milliseconds) {
  std::size_t at = calls_.size();
  // The byte arguments widen to 64 bits like every other argument.
  add(D2xxOp::SetLatencyTimer, {handle, milliseconds});
  FtStatus status = inner_.setLatencyTimer(handle, milliseconds);
  calls_[at].status = status;
  return status;
}

FtStatus RecordingD2xx::setBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) {
  std::size_t at = calls_.size();
  add(D2xxOp::SetBitMode, {handle, mask, mode});
  FtStatus status = inner_.setBitMode(handle, mask, mode);
  calls_[at].status = status;
  return status;
}

// One entry per logged call, in call order, including both listing operations under the same name.
std::vector<std::string> RecordingD2xx::names() const {
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const auto& call : calls_) names.push_back(call.name());
  return names;
}

// Copies of the matching records, in call order.
std::vector<D2xxCall> RecordingD2xx::callsOf(D2xxOp op) const {
  std::vector<D2xxCall> result;
  for (const auto& call : calls_)
    if (call.op == op) result.push_back(call);
  return result;
}

std::size_t RecordingD2xx::count(D2xxOp op) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [op](const D2xxCall& c) { return c.op == op; }));
}

// Joins the requested bytes of every write, not only what was written: writes of 3 and 2 bytes
// give 5 bytes.
std::vector<std::uint8_t> RecordingD2xx::bytesWritten() const {
  std::vector<std::uint8_t> bytes;
  for (const auto& call : calls_)
    if (call.op == D2xxOp::Write) bytes.insert(bytes.end(), call.sent.begin(), call.sent.end());
  return bytes;
}

// Joins only what reads delivered; user-area EEPROM reads also fill received but are left out
// here.
std::vector<std::uint8_t> RecordingD2xx::bytesRead() const {
  std::vector<std::uint8_t> bytes;
  for (const auto& call : calls_)
    if (call.op == D2xxOp::Read)
      bytes.insert(bytes.end(), call.received.begin(), call.received.end());
  return bytes;
}

// Keeps each write's bytes apart, one vector per FT_Write, where bytesWritten runs them together.
std::vector<std::vector<std::uint8_t>> RecordingD2xx::writes() const {
  std::vector<std::vector<std::uint8_t>> result;
  for (const auto& call : calls_)
    if (call.op == D2xxOp::Write) result.push_back(call.sent);
  return result;
}

namespace {

void appendHex(std::string& out, const std::vector<std::uint8_t>& bytes) {
  // A long run is cut short with its full count: 100 bytes show 64 of them, then " ... (100
  // bytes)".
  constexpr std::size_t kShown = 64;
  for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) out += " " + util::hexByte(bytes[i]);
  if (bytes.size() > kShown) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
}

}  // namespace

// Each line holds the name, the arguments in parentheses, then the text, sent, received and
// VID/PID parts where present, and last the result and status.
std::string RecordingD2xx::toString() const {
  std::string out;
  for (const auto& call : calls_) {
    out += call.name();
    out += '(';
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      if (i) out += ", ";
      out += std::to_string(call.args[i]);
    }
    out += ')';
    if (!call.text.empty()) out += " \"" + call.text + "\"";
    if (!call.sent.empty()) {
      out += " sent";
      appendHex(out, call.sent);
    }
    if (!call.received.empty()) {
      out += " received";
      appendHex(out, call.received);
    }
    if (call.eeprom) {
      out += " VID " + util::hexDigits(call.eeprom->vendorId, 4) + " PID " +
             util::hexDigits(call.eeprom->productId, 4);
    }
    // Result and status are printed for every call, including operations that never set a result.
    out += " -> " + std::to_string(call.result) + ", status " + std::to_string(call.status);
    out += '\n';
  }
  return out;
}

}  // namespace slotex::link
