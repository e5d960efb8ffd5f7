#pragma once
// A D2xx for the link's own tests: answers from fields the test sets, keeps what it was
// given, and fails any call with the status the test chose for it. Like the library, a
// failing call leaves its outputs alone.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/d2xx.h"
#include "link/recording_d2xx.h"

namespace slotex::testing {

using namespace slotex::link;

class FakeD2xx : public D2xx {
 public:
  std::map<D2xxOp, FtStatus> failWith;  // status per call; absent means FT_OK

  std::uint32_t deviceCount = 0;
  std::string listedText;  // what a list-by-index call writes (cut to the buffer, no zero
                           // when it fills the buffer, as the library does)
  std::uint32_t lastListIndex = 0;
  std::uint32_t lastListFlags = 0;
  std::size_t lastListBufferSize = 0;

  FtHandle handleToGive = 0x5EED;
  std::string openedSerial;
  std::vector<FtHandle> handlesSeen;  // every handle a call was given, in order

  std::vector<std::uint8_t> toRead;         // delivered by read, in order
  std::optional<std::uint32_t> reportRead;  // a count to report instead of what was copied
  std::vector<std::size_t> readSizes;

  std::vector<std::uint8_t> written;
  std::optional<std::uint32_t> reportWritten;

  std::uint32_t rxQueue = 0;

  FtProgramData eeprom;  // what eeRead delivers
  std::optional<FtProgramData> recordSeenByRead;
  std::optional<FtProgramData> programmed;

  std::vector<std::uint8_t> userArea;
  std::optional<std::vector<std::uint8_t>> userAreaWritten;
  std::size_t lastUaReadBufferSize = 0;

  std::optional<std::uint8_t> latency;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> bitMode;
  int cyclePorts = 0;
  int closes = 0;

  FtStatus listDeviceCount(std::uint32_t& count) override {
    if (auto s = fail(D2xxOp::ListDeviceCount)) return s;
    count = deviceCount;
    return FT_OK;
  }
  FtStatus listDeviceByIndex(std::uint32_t index, std::uint32_t flags,
                             std::span<char> buffer) override {
    lastListIndex = index;
    lastListFlags = flags;
    lastListBufferSize = buffer.size();
    if (auto s = fail(D2xxOp::ListDeviceByIndex)) return s;
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::copy_n(listedText.begin(), std::min(listedText.size(), buffer.size()), buffer.begin());
    return FT_OK;
  }
  FtStatus openBySerialNumber(const char* serial, FtHandle& handle) override {
    openedSerial = serial;
    if (auto s = fail(D2xxOp::OpenBySerialNumber)) return s;
    handle = handleToGive;
    return FT_OK;
  }
  FtStatus close(FtHandle handle) override {
    handlesSeen.push_back(handle);
    ++closes;
    return fail(D2xxOp::Close);
  }
  FtStatus read(FtHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& returned) override {
    handlesSeen.push_back(handle);
    readSizes.push_back(buffer.size());
    if (auto s = fail(D2xxOp::Read)) return s;
    std::size_t n = std::min(buffer.size(), toRead.size());
    std::copy_n(toRead.begin(), n, buffer.begin());
    toRead.erase(toRead.begin(), toRead.begin() + n);
    returned = reportRead ? *reportRead : static_cast<std::uint32_t>(n);
    return FT_OK;
  }
  FtStatus write(FtHandle handle, std::span<const std::uint8_t> bytes,
                 std::uint32_t& count) override {
    handlesSeen.push_back(handle);
    if (auto s = fail(D2xxOp::Write)) return s;
    written.insert(written.end(), bytes.begin(), bytes.end());
    count = reportWritten ? *reportWritten : static_cast<std::uint32_t>(bytes.size());
    return FT_OK;
  }
  FtStatus getQueueStatus(FtHandle handle, std::uint32_t& queue) override {
    handlesSeen.push_back(handle);
    if (auto s = fail(D2xxOp::GetQueueStatus)) return s;
    queue = rxQueue;
    return FT_OK;
  }
  FtStatus cyclePort(FtHandle handle) override {
    handlesSeen.push_back(handle);
    ++cyclePorts;
    return fail(D2xxOp::CyclePort);
  }
  FtStatus eeRead(FtHandle handle, FtProgramData& data) override {
    handlesSeen.push_back(handle);
    recordSeenByRead = data;
    if (auto s = fail(D2xxOp::EeRead)) return s;
    data = eeprom;
    return FT_OK;
  }
  FtStatus eeProgram(FtHandle handle, const FtProgramData& data) override {
    handlesSeen.push_back(handle);
    if (auto s = fail(D2xxOp::EeProgram)) return s;
    programmed = data;
    return FT_OK;
  }
  FtStatus eeUaRead(FtHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& read) override {
    handlesSeen.push_back(handle);
    lastUaReadBufferSize = buffer.size();
    if (auto s = fail(D2xxOp::EeUaRead)) return s;
    std::size_t n = std::min(buffer.size(), userArea.size());
    std::copy_n(userArea.begin(), n, buffer.begin());
    read = static_cast<std::uint32_t>(n);
    return FT_OK;
  }
  FtStatus eeUaWrite(FtHandle handle, std::span<const std::uint8_t> bytes) override {
    handlesSeen.push_back(handle);
    if (auto s = fail(D2xxOp::EeUaWrite)) return s;
    userAreaWritten = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return FT_OK;
  }
  FtStatus setLatencyTimer(FtHandle handle, std::uint8_t ms) override {
    handlesSeen.push_back(handle);
    if (auto s = fail(D2xxOp::SetLatencyTimer)) return s;
    latency = ms;
    return FT_OK;
  }
  FtStatus setBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override {
    handlesSeen.push_back(handle);
    if (auto s = fail(D2xxOp::SetBitMode)) return s;
    bitMode = {mask, mode};
    return FT_OK;
  }

 private:
  FtStatus fail(D2xxOp op) const {
    auto it = failWith.find(op);
    return it == failWith.end() ? FT_OK : it->second;
  }
};

}  // namespace slotex::testing
