// The USB timing model of the emulated dongle: what the bus and the chip's buffers add to
// the protocol's own waits, so that link cost is a measured figure.
//
// From FTDI's data sheets for the dual-channel full-speed chip:
// - Full-speed USB runs in 1 ms frames. A write and a control call go out with the next
//   frame; a packet the chip sends reaches the host at the start of the next frame.
// - Each channel has a 384-byte OUT buffer. A write completes only once the MPSSE has taken
//   all of it but what the OUT buffer holds.
// - Each channel has a 128-byte IN buffer, sent to the host in packets of 2 status bytes
//   and up to 62 data bytes. A packet goes when it is full, on send-immediate (0x87), or
//   when the latency timer runs out; the timer restarts with every packet, and when it
//   runs out with nothing to send an empty packet (status bytes only) goes.
// - The MPSSE stops clocking while IN is full.
// Assumptions where the data sheets say nothing:
// - The chip sends only while the host asks: the vendor driver asks all the time
//   (VendorDriver); libftdi only inside a read (HostDriven). A timer that ran out while
//   nobody asked sends at the next request.
// - OUT bytes cross the bus as fast as the buffer takes them (19 packets a frame outrun
//   the MPSSE at every clock divisor the loader uses).
// - A control call (latency timer, bit mode, open, close, port cycle) takes one frame; an
//   EEPROM or user-area call reads or writes the 64 words of the part, one frame each.
//   Listing devices and the vendor driver's queue query cost nothing: the driver answers
//   from what it holds.

#include <algorithm>
#include <limits>

#include "sim/dongle.h"

namespace slotex::sim {

using namespace link;

namespace {

constexpr std::uint64_t kFrameNs = 1'000'000;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// libftdi's default time-out for a write.
constexpr std::uint64_t kHostWriteTimeoutNs = 5000 * kFrameNs;

// A call made at `ns` goes out with the next frame.
std::uint64_t nextFrame(std::uint64_t ns) {
  return (ns / kFrameNs + 1) * kFrameNs;
}
// A packet sent at `ns` is at the host at the next frame start (or at `ns` if one starts
// then).
std::uint64_t frameCeil(std::uint64_t ns) {
  return (ns + kFrameNs - 1) / kFrameNs * kFrameNs;
}
std::uint64_t usCeil(std::uint64_t ns) {
  return (ns + 999) / 1000;
}

}  // namespace

std::uint64_t Dongle::availableNs(const Open& open, std::size_t bytes) const {
  if (bytes == 0) return 0;
  const std::uint64_t last = open.usb.consumed + bytes - 1;
  for (const auto& [end, at] : open.usb.arrivals)
    if (last < end) return at;
  return 0;
}

void Dongle::sendPacket(Open& open, std::uint64_t atNs, std::size_t count,
                        std::uint64_t UsbCounters::*why) {
  auto& u = open.usb;
  Packet packet{frameCeil(atNs), {}};
  packet.data.assign(u.chipIn.begin(), u.chipIn.begin() + static_cast<std::ptrdiff_t>(count));
  u.chipIn.erase(u.chipIn.begin(), u.chipIn.begin() + static_cast<std::ptrdiff_t>(count));
  u.inFlight.push_back(std::move(packet));
  u.lastSendNs = atNs;
  u.shortPacketSent = u.shortPacketSent || count < kPacketData;
  if (u.chipIn.empty()) u.flushRequested = false;
  ++(events_.*why);
}

void Dongle::sendImmediate(Open& open) {
  if (!timed()) return;
  auto& u = open.usb;
  if (!u.polling) {
    u.flushRequested = !u.chipIn.empty();
    return;
  }
  while (!u.chipIn.empty())
    sendPacket(open, open.deviceNs, std::min<std::size_t>(u.chipIn.size(), kPacketData),
               &UsbCounters::immediateFlushes);
}

// Runs the chip from where it was left to `untilNs` (kNever: as long as something can
// happen), or until `stop` holds. Returns the time reached.
std::uint64_t Dongle::simulate(Open& open, std::uint64_t untilNs, bool polling, const Stop& stop) {
  auto& u = open.usb;
  u.polling = polling;
  const std::uint64_t latencyNs = std::uint64_t{open.latencyMs} * kFrameNs;
  std::uint64_t now = u.simNs;
  auto finish = [&](std::uint64_t at) {
    u.simNs = std::max(u.simNs, at);
    u.polling = false;
    return at;
  };
  if (stop && stop(open)) return finish(now);
  for (;;) {
    while (!u.arrivals.empty() && u.arrivals.front().first <= u.consumed) u.arrivals.pop_front();
    const Unit next = open.mpsse ? nextUnit(open) : Unit{};
    const bool blocked = next.ready && next.in > 0 && u.chipIn.size() + next.in > kInBuffer;
    std::uint64_t engineAt = kNever;
    if (blocked && !u.stallSinceNs) u.stallSinceNs = std::max(now, open.deviceNs);
    if (next.ready && !blocked)
      engineAt = std::max({now, open.deviceNs, availableNs(open, next.bytes)});
    // With nothing left to do the timer would tick for ever; a bounded run still ticks.
    std::uint64_t timerAt = kNever;
    if (polling && (untilNs != kNever || engineAt != kNever || !u.chipIn.empty()))
      timerAt = std::max(now, u.lastSendNs + latencyNs);
    const std::uint64_t at = std::min(engineAt, timerAt);
    if (at == kNever) return finish(now);
    if (at > untilNs) return finish(untilNs);
    now = at;
    if (timerAt <= engineAt) {
      if (u.chipIn.empty()) {
        u.lastSendNs = now;  // an empty packet
        u.shortPacketSent = true;
      } else {
        sendPacket(open, now, std::min<std::size_t>(u.chipIn.size(), kPacketData),
                   &UsbCounters::latencyFlushes);
      }
    } else {
      if (u.stallSinceNs) {
        events_.stallUs += (now - *u.stallSinceNs) / 1000;
        u.stallSinceNs.reset();
      }
      open.deviceNs = now;
      stepMpsse(open);
      now = std::max(now, open.deviceNs);
      if (polling)
        while (u.chipIn.size() >= kPacketData)
          sendPacket(open, now, kPacketData, &UsbCounters::fullPackets);
    }
    if (stop && stop(open)) return finish(now);
  }
}

// The host starts asking for IN at `atNs`: what the chip kept back goes at once when the
// timer ran out meanwhile or 0x87 asked for it.
void Dongle::resumePolling(Open& open, std::uint64_t atNs) {
  auto& u = open.usb;
  simulate(open, atNs, false, {});
  const bool expired = atNs >= u.lastSendNs + std::uint64_t{open.latencyMs} * kFrameNs;
  if (!u.chipIn.empty() && (expired || u.flushRequested)) {
    auto why = u.flushRequested ? &UsbCounters::immediateFlushes : &UsbCounters::latencyFlushes;
    while (!u.chipIn.empty())
      sendPacket(open, atNs, std::min<std::size_t>(u.chipIn.size(), kPacketData), why);
  } else if (expired) {
    u.lastSendNs = atNs;
    u.shortPacketSent = true;
  }
}

void Dongle::deliver(Open& open, std::uint64_t atNs) {
  auto& u = open.usb;
  while (!u.inFlight.empty() && u.inFlight.front().visibleNs <= atNs) {
    const auto& data = u.inFlight.front().data;
    open.rx.insert(open.rx.end(), data.begin(), data.end());
    u.inFlight.pop_front();
  }
}

void Dongle::submitBytes(Open& open, std::span<const std::uint8_t> bytes) {
  auto& u = open.usb;
  const std::uint64_t now = clock_.nowUs() * 1000;
  open.deviceNs = std::max(open.deviceNs, now);
  u.written += bytes.size();
  u.arrivals.emplace_back(u.written, nextFrame(now));
  open.pending.insert(open.pending.end(), bytes.begin(), bytes.end());
}

UsbCounters& Dongle::count(const char* call, std::uint64_t fromNs, std::uint64_t toNs) {
  UsbCounters& c = usbCounters_[call];
  ++c.calls;
  c.frames += toNs / kFrameNs - fromNs / kFrameNs;
  c.waitUs += (toNs - std::min(fromNs, toNs)) / 1000;
  c.latencyFlushes += events_.latencyFlushes;
  c.immediateFlushes += events_.immediateFlushes;
  c.fullPackets += events_.fullPackets;
  c.stallUs += events_.stallUs;
  events_ = {};
  return c;
}

void Dongle::controlFrame(std::uint32_t frames) {
  if (!timed()) return;
  const std::uint64_t from = clock_.nowUs() * 1000;
  const std::uint64_t to = nextFrame(from) + std::uint64_t{frames - 1} * kFrameNs;
  clock_.advanceToUs(to / 1000);
  count("control", from, to);
}

FtStatus Dongle::timedWrite(Open& open, std::span<const std::uint8_t> bytes,
                            std::uint32_t& written) {
  auto& u = open.usb;
  const bool vendor = options_.usbTiming == UsbTiming::VendorDriver;
  const std::uint64_t from = clock_.nowUs() * 1000;
  simulate(open, from, vendor, {});
  const std::uint64_t before = u.written;
  submitBytes(open, bytes);
  const std::uint64_t target = u.written > kOutBuffer ? u.written - kOutBuffer : 0;
  auto taken = [target](const Open& o) { return o.usb.consumed >= target; };
  const std::uint64_t limit = vendor ? kNever : from + kHostWriteTimeoutNs;
  std::uint64_t end = simulate(open, limit, vendor, taken);
  if (u.consumed < target) {
    // Timed out (libftdi's synchronous write with IN full): what the OUT buffer did not
    // take never reached the chip.
    const std::uint64_t accepted = u.consumed + kOutBuffer - before;
    const std::uint64_t lost = u.written - before - accepted;
    open.pending.erase(open.pending.end() - static_cast<std::ptrdiff_t>(lost), open.pending.end());
    u.written -= lost;
    u.arrivals.back().first = u.written;
    written = static_cast<std::uint32_t>(accepted);
    clock_.advanceToUs(usCeil(limit));
    count("write", from, limit).bytesOut += accepted;
    return FT_IO_ERROR;
  }
  end = std::max(end, nextFrame(from));
  clock_.advanceToUs(usCeil(end));
  count("write", from, end).bytesOut += bytes.size();
  written = static_cast<std::uint32_t>(bytes.size());
  return FT_OK;
}

// libftdi's ftdi_read_data: bulk transfers, each ending with a short packet, until the
// buffer is full or a transfer brought nothing but status bytes.
int Dongle::readTransfers(Open& open, std::span<std::uint8_t> buffer) {
  auto& u = open.usb;
  std::uint64_t now = clock_.nowUs() * 1000;
  std::size_t got = 0;
  auto take = [&] {
    const std::size_t n = std::min(buffer.size() - got, open.rx.size());
    std::copy_n(open.rx.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(got));
    open.rx.erase(open.rx.begin(), open.rx.begin() + static_cast<std::ptrdiff_t>(n));
    got += n;
    return n;
  };
  take();
  while (got < buffer.size()) {
    u.shortPacketSent = false;
    resumePolling(open, now);
    const std::uint64_t sent =
        simulate(open, kNever, true, [](const Open& o) { return o.usb.shortPacketSent; });
    now = frameCeil(std::max(sent, now));
    deliver(open, now);
    if (take() == 0) break;
  }
  clock_.advanceToUs(usCeil(now));
  return static_cast<int>(got);
}

FtStatus Dongle::timedRead(Open& open, std::span<std::uint8_t> buffer, std::uint32_t& returned) {
  auto& u = open.usb;
  const std::uint64_t from = clock_.nowUs() * 1000;
  if (options_.usbTiming == UsbTiming::HostDriven) {
    // A plain libftdi read loop: transfers until the count is there or nothing comes.
    std::size_t got = 0;
    while (got < buffer.size()) {
      const int n = readTransfers(open, buffer.subspan(got));
      got += static_cast<std::size_t>(n);
      if (n == 0 && u.chipIn.empty() && u.inFlight.empty() && !nextUnit(open).ready) break;
    }
    returned = static_cast<std::uint32_t>(got);
    count("read", from, clock_.nowUs() * 1000).bytesIn += got;
    return FT_OK;
  }
  std::uint64_t end = from;
  simulate(open, end, true, {});
  deliver(open, end);
  while (open.rx.size() < buffer.size()) {
    if (!u.inFlight.empty()) {
      end = std::max(end, u.inFlight.front().visibleNs);
      simulate(open, end, true, {});
      deliver(open, end);
      continue;
    }
    simulate(open, kNever, true, [](const Open& o) { return !o.usb.inFlight.empty(); });
    if (u.inFlight.empty()) break;  // the chip has nothing more to send
  }
  const std::size_t n = std::min(buffer.size(), open.rx.size());
  std::copy_n(open.rx.begin(), n, buffer.begin());
  open.rx.erase(open.rx.begin(), open.rx.begin() + static_cast<std::ptrdiff_t>(n));
  returned = static_cast<std::uint32_t>(n);
  clock_.advanceToUs(usCeil(end));
  count("read", from, end).bytesIn += n;
  return FT_OK;
}

// ---------------------------------------------------------------- libftdi's own calls

Dongle::Open* Dongle::hostDriven(FtHandle handle) {
  if (options_.usbTiming != UsbTiming::HostDriven) return nullptr;
  FtStatus status;
  Open* open = openFor(handle, status);
  return open && open->mpsse ? open : nullptr;
}

bool Dongle::usbSubmitWrite(FtHandle handle, std::span<const std::uint8_t> bytes) {
  Open* open = hostDriven(handle);
  if (!open || open->usb.writeDoneAt) return false;
  auto& u = open->usb;
  const std::uint64_t now = clock_.nowUs() * 1000;
  simulate(*open, now, false, {});
  u.writeBefore = u.written;
  submitBytes(*open, bytes);
  u.writeTarget = u.written > kOutBuffer ? u.written - kOutBuffer : 0;
  u.writeDoneAt = nextFrame(now);
  count("usbWrite", now, now).bytesOut += bytes.size();
  return true;
}

int Dongle::usbWaitWrite(FtHandle handle, std::uint32_t milliseconds) {
  Open* open = hostDriven(handle);
  if (!open || !open->usb.writeDoneAt) return -1;
  auto& u = open->usb;
  const std::uint64_t from = clock_.nowUs() * 1000;
  const std::uint64_t limit = from + std::uint64_t{milliseconds} * kFrameNs;
  const std::uint64_t target = u.writeTarget;
  std::uint64_t end =
      simulate(*open, limit, false, [target](const Open& o) { return o.usb.consumed >= target; });
  if (u.consumed >= target) end = std::max(end, *u.writeDoneAt);
  if (u.consumed < target || end > limit) {
    clock_.advanceToUs(usCeil(limit));
    count("usbWait", from, limit);
    return 0;
  }
  clock_.advanceToUs(usCeil(end));
  count("usbWait", from, end);
  u.writeDoneAt.reset();
  return static_cast<int>(u.written - u.writeBefore);
}

void Dongle::usbCancelWrite(FtHandle handle) {
  Open* open = hostDriven(handle);
  if (!open || !open->usb.writeDoneAt) return;
  auto& u = open->usb;
  // What the OUT buffer has not taken is dropped.
  const std::uint64_t inChip = std::min(u.written, u.consumed + kOutBuffer);
  const std::uint64_t lost = u.written - std::max(inChip, u.writeBefore);
  open->pending.erase(open->pending.end() - static_cast<std::ptrdiff_t>(lost), open->pending.end());
  u.written -= lost;
  if (!u.arrivals.empty()) u.arrivals.back().first = u.written;
  u.writeDoneAt.reset();
}

int Dongle::usbReadData(FtHandle handle, std::span<std::uint8_t> buffer) {
  Open* open = hostDriven(handle);
  if (!open) return -1;
  const std::uint64_t from = clock_.nowUs() * 1000;
  const int got = readTransfers(*open, buffer);
  count("usbRead", from, clock_.nowUs() * 1000).bytesIn += static_cast<std::uint64_t>(got);
  return got;
}

std::uint32_t Dongle::usbBuffered(FtHandle handle) {
  Open* open = hostDriven(handle);
  return open ? static_cast<std::uint32_t>(open->rx.size()) : 0;
}

}  // namespace slotex::sim
