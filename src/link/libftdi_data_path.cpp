#include "link/libftdi_data_path.h"

#include <algorithm>
#include <array>

namespace slotex::link {

namespace {

// Most blocks are taken within a USB frame or two; only a block whose replies fill the
// chip's IN buffer needs a read to make room.
constexpr std::uint32_t kWriteSliceMs = 2;

}  // namespace

FtStatus LibFtdiDataPath::write(FtdiPort& port, std::span<const std::uint8_t> bytes,
                                std::uint32_t& written) {
  written = 0;
  if (bytes.empty()) return FT_OK;
  if (!port.submitWrite(bytes)) return FT_IO_ERROR;
  const std::uint64_t start = port.nowMs();
  std::array<std::uint8_t, 4096> chunk{};
  for (;;) {
    int result = port.waitWrite(kWriteSliceMs);
    if (result < 0) return FT_IO_ERROR;
    if (result > 0) {
      written = static_cast<std::uint32_t>(result);
      return FT_OK;
    }
    // Still running: the MPSSE may be waiting for room in IN.
    int got = port.readData(chunk);
    if (got < 0 || port.nowMs() - start >= timeouts_.writeMs) {
      port.cancelWrite();
      return FT_IO_ERROR;
    }
    pending_.insert(pending_.end(), chunk.begin(), chunk.begin() + got);
  }
}

FtStatus LibFtdiDataPath::read(FtdiPort& port, std::span<std::uint8_t> buffer,
                               std::uint32_t& returned) {
  returned = 0;
  std::size_t got = std::min(pending_.size(), buffer.size());
  std::copy_n(pending_.begin(), got, buffer.begin());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(got));

  // Each libftdi read waits at most one latency period for the chip's next packet, so the
  // loop does not spin; it gives up after a quiet `readMs`.
  std::uint64_t lastByte = port.nowMs();
  while (got < buffer.size()) {
    int result = port.readData(buffer.subspan(got));
    if (result < 0) {
      returned = static_cast<std::uint32_t>(got);
      return FT_IO_ERROR;
    }
    const std::uint64_t now = port.nowMs();
    if (result > 0) {
      got += static_cast<std::size_t>(result);
      lastByte = now;
    } else if (now - lastByte >= timeouts_.readMs) {
      break;
    }
  }
  returned = static_cast<std::uint32_t>(got);
  return FT_OK;
}

std::uint32_t LibFtdiDataPath::queued(const FtdiPort& port) const {
  return static_cast<std::uint32_t>(pending_.size()) + port.buffered();
}

}  // namespace slotex::link
