#pragma once
// The data path of the libftdi backend (FT_Write, FT_Read, FT_GetQueueStatus) over the
// few libftdi calls it needs, kept apart from libftdi itself so that it runs against the
// emulated chip's USB timing as well as against a real one.
//
// Why the write drains while it runs: the dual-channel full-speed chip has a 384-byte OUT
// and a 128-byte IN buffer per channel, and its MPSSE stops clocking while IN is full. The
// vendor driver empties IN in the background; libftdi only does so inside a read. A
// synchronous write of a block that clocks in more than IN holds (a 264-byte page read, a
// page write) therefore never completes and times out half-sent. So the write is submitted
// asynchronously and IN is read into `pending` until the write is done.

#include <cstdint>
#include <span>
#include <vector>

#include "link/d2xx.h"

namespace slotex::link {

// One open channel as libftdi offers it. Return values follow libftdi: negative = error.
class FtdiPort {
 public:
  virtual ~FtdiPort() = default;
  // ftdi_write_data_submit: starts writing `bytes` (kept alive by the caller until the
  // write is done); false when it could not be started.
  virtual bool submitWrite(std::span<const std::uint8_t> bytes) = 0;
  // Lets USB events run for at most `milliseconds` or until the submitted write is done:
  // > 0 done (the count written), 0 still running, < 0 failed. After a result other than 0
  // there is no write in flight.
  virtual int waitWrite(std::uint32_t milliseconds) = 0;
  // ftdi_transfer_data_cancel.
  virtual void cancelWrite() = 0;
  // ftdi_read_data: what the chip has sent, up to buffer.size(); 0 when it had nothing
  // before its latency timer ran out.
  virtual int readData(std::span<std::uint8_t> buffer) = 0;
  // Bytes libftdi has received and not handed out yet (no USB traffic).
  virtual std::uint32_t buffered() const = 0;
  // A monotonic millisecond clock for the time-outs.
  virtual std::uint64_t nowMs() = 0;
};

class LibFtdiDataPath {
 public:
  struct Timeouts {
    // A read gives up when no byte has come for this long.
    std::uint32_t readMs = 5000;
    // A write gives up when it has not finished in this long (the chip is stuck).
    std::uint32_t writeMs = 5000;
  };

  LibFtdiDataPath() = default;
  explicit LibFtdiDataPath(Timeouts timeouts) : timeouts_(timeouts) {}

  FtStatus write(FtdiPort& port, std::span<const std::uint8_t> bytes, std::uint32_t& written);
  FtStatus read(FtdiPort& port, std::span<std::uint8_t> buffer, std::uint32_t& returned);
  // What is already on the host side; never waits for the chip.
  std::uint32_t queued(const FtdiPort& port) const;
  // Forgets what was received (a purge, a bit-mode change).
  void purge() { pending_.clear(); }

 private:
  Timeouts timeouts_{};
  std::vector<std::uint8_t> pending_;  // drained while a write ran, not read yet
};

}  // namespace slotex::link
