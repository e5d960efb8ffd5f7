/*
 * A fake D2xx answers pin-read commands with one fixed byte and every other read from a queue of
 * scripted bytes, a clock whose time moves only when slept on, and an observer that turns each
 * window call into a text event. In ScriptedD2xx, write looks at the last byte it is given: if
 * that byte is a pin-read command, the next read returns pinByte alone and leaves the queue
 * untouched. Other reads drain replies in order, can be cut short once, and pad with 0xFF when the
 * queue is empty.
 */
#pragma once
// Test doubles for the connection: a D2xx that answers pin reads with a fixed level and
// every other read from a scripted stream of bytes (the bytes the programmer clocks back),
// a clock that advances on sleep and remembers every wait, an observer that records the
// window effects, and (from memory_settings.h) installation settings held in memory.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connection/connection_observer.h"
#include "link/clock.h"
#include "link/d2xx.h"
#include "memory_settings.h"

namespace slotex::testing {

class ScriptedD2xx : public link::D2xx {
 public:
  struct Device {
    std::string description;
    std::string serial;
  };
  // The two default entries serve both listDeviceByIndex, which returns the description or the
  // serial depending on the flags, and openBySerialNumber, which matches on the serial only.
  std::vector<Device> devices{{"Dual RS232 A", "ZELA"}, {"Dual RS232 B", "ZELB"}};
  // A status other than FT_OK is returned as it is, and count is left unchanged.
  link::FtStatus countStatus = link::FT_OK;
  link::FtStatus openStatus = link::FT_OK;  // used when the serial is listed

  // Answer to 0x81 / 0x83 (pin reads).
  std::uint8_t pinByte = 0xFF;
  // The bytes every other read delivers, in order; once used up, reads see 0xFF (an idle
  // MISO line).
  std::deque<std::uint8_t> replies;
  // The next read of `shortOnSize` bytes delivers `shortBy` bytes fewer.
  std::uint32_t shortOnSize = 0;
  // A shortened read happens only once: the read clears shortBy, so later reads of the same size
  // are full. Example: shortOnSize 4 and shortBy 1 make the next 4-byte read return 3 bytes and
  // take only 3 replies.
  std::uint32_t shortBy = 0;

  // The counters of close and cyclePort calls start at zero and are never reset.
  int closes = 0;
  int cycles = 0;

  // Each call appends to the bytes still queued, so several script calls come back in the order
  // they were made.
  void script(std::initializer_list<std::uint8_t> bytes) { replies.insert(replies.end(), bytes); }
  void script(const std::vector<std::uint8_t>& bytes) {
    replies.insert(replies.end(), bytes.begin(), bytes.end());
  }

  link::FtStatus listDeviceCount(std::uint32_t& count) override {
    if (countStatus != link::FT_OK) return countStatus;
    count = static_cast<std::uint32_t>(devices.size());
    return link::FT_OK;
  }
  link::FtStatus listDeviceByIndex(std::uint32_t index, std::uint32_t flags,
                                   std::span<char> buffer) override {
    if (index >= devices.size()) return link::FT_DEVICE_NOT_FOUND;
    const std::string& text =
        (flags & link::FT_OPEN_BY_DESCRIPTION) ? devices[index].description : devices[index].serial;
    // The buffer is zeroed and at most size-1 characters are copied, so the text always ends with
    // a NUL. An 8-byte buffer holds the first 7 characters of "Dual RS232 A".
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::copy_n(text.begin(), std::min(text.size(), buffer.size() - 1), buffer.begin());
    return link::FT_OK;
  }
  link::FtStatus openBySerialNumber(const char* serial, link::FtHandle& handle) override {
    for (auto& d : devices)
      if (d.serial == serial) {
        // openStatus is checked only after the serial matches, so an unlisted serial still returns
        // FT_DEVICE_NOT_FOUND.
        if (openStatus != link::FT_OK) return openStatus;
        // Every successful open gives the same handle, and no other method looks at the handle.
        handle = 0x77;
        return link::FT_OK;
      }
    return link::FT_DEVICE_NOT_FOUND;
  }
  link::FtStatus close(link::FtHandle) override {
    ++closes;
    return link::FT_OK;
  }
  link::FtStatus read(link::FtHandle, std::span<std::uint8_t> buffer,
                      std::uint32_t& returned) override {
    // A pending pin read returns one byte, whatever the buffer size, and takes nothing from
    // replies.
    if (pinReadPending_) {
      pinReadPending_ = false;
      buffer[0] = pinByte;
      returned = 1;
      return link::FT_OK;
    }
    std::size_t n = buffer.size();
    if (shortBy != 0 && buffer.size() == shortOnSize) {
      // The min stops n from wrapping below zero when shortBy is larger than the request.
      n -= std::min<std::size_t>(shortBy, n);
      shortBy = 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (replies.empty()) {
        buffer[i] = 0xFF;
      } else {
        buffer[i] = replies.front();
        replies.pop_front();
      }
    }
    returned = static_cast<std::uint32_t>(n);
    return link::FT_OK;
  }
  link::FtStatus write(link::FtHandle, std::span<const std::uint8_t> bytes,
                       std::uint32_t& written) override {
    // Each write sets the flag again, so a pin-read command is answered only if the very next call
    // is a read.
    pinReadPending_ = !bytes.empty() && (bytes.back() == 0x81 || bytes.back() == 0x83);
    written = static_cast<std::uint32_t>(bytes.size());
    return link::FT_OK;
  }
  link::FtStatus getQueueStatus(link::FtHandle, std::uint32_t& rxQueue) override {
    rxQueue = 0;
    return link::FT_OK;
  }
  link::FtStatus cyclePort(link::FtHandle) override {
    ++cycles;
    return link::FT_OK;
  }
  link::FtStatus eeRead(link::FtHandle, link::FtProgramData&) override { return link::FT_OK; }
  link::FtStatus eeProgram(link::FtHandle, const link::FtProgramData&) override {
    return link::FT_OK;
  }
  link::FtStatus eeUaRead(link::FtHandle, std::span<std::uint8_t>, std::uint32_t& read) override {
    read = 0;
    return link::FT_OK;
  }
  link::FtStatus eeUaWrite(link::FtHandle, std::span<const std::uint8_t>) override {
    return link::FT_OK;
  }
  link::FtStatus setLatencyTimer(link::FtHandle, std::uint8_t) override { return link::FT_OK; }
  link::FtStatus setBitMode(link::FtHandle, std::uint8_t, std::uint8_t) override {
    return link::FT_OK;
  }

 private:
  bool pinReadPending_ = false;
};

// A clock that moves only when slept on.
class StepClock : public link::Clock {
 public:
  std::vector<std::uint32_t> sleeps;
  std::uint64_t us = 0;

  std::uint64_t nowMs() override { return us / 1000; }
  std::uint64_t nowUs() override { return us; }
  // Each wait is recorded in order before time moves on. From 0, sleepMs(3) makes nowUs 3000 and
  // nowMs 3.
  void sleepMs(std::uint32_t ms) override {
    sleeps.push_back(ms);
    us += std::uint64_t{ms} * 1000;
  }
  // The timestamp runs at 1000 ticks per microsecond of this clock.
  std::uint64_t readTimeStamp() override { return us * 1000; }
  int raiseThreadPriority() override { return 0; }
  void restoreThreadPriority(int) override {}
};

class RecordingObserver : public connection::ConnectionObserver {
 public:
  std::vector<std::string> events;
  bool forceUpdate = false;
  int upgradeOffers = 0;

  void setRoverVersionLabel(const std::optional<std::string>& text) override {
    // An empty optional is recorded as "Label22 hidden".
    events.push_back(text ? "Label22 " + *text : "Label22 hidden");
  }
  void setProgrammerLabel(const std::string& text) override { events.push_back("Label23 " + text); }
  void setCaption(const std::string& text) override { events.push_back("caption " + text); }
  void setProgramCountControlsVisible(bool visible) override {
    events.push_back(visible ? "count controls shown" : "count controls hidden");
  }
  bool forceUpdateRequested() override { return forceUpdate; }
  // Turning force update off clears the flag that forceUpdateRequested reports and records the
  // event.
  void forceUpdateOff() override {
    forceUpdate = false;
    events.push_back("force update off");
  }
  // The unit passed in is ignored; only the number of offers is counted.
  void offerDongleUpgrade(link::D2XXUnit&) override { ++upgradeOffers; }
};

}  // namespace slotex::testing
