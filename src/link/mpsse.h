#pragma once
// The dongle's MPSSE command vocabulary: the opcodes this loader uses and a block builder
// that composes them into a transmit buffer. A block is what one FtWrite sends; it keeps
// count of the bytes its commands clock or read back, so that the FtRead that follows asks
// for exactly those.
//
// Byte clocking uses the engine's two SPI modes the programmers answer in: bytes out on the
// falling edge (0x11), bytes in on the rising edge (0x20), and both at once (0x31). Lengths
// go on the wire as length - 1, low byte first.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>

namespace slotex::link::mpsse {

enum Opcode : std::uint8_t {
  kBytesOut = 0x11,      // clock bytes out, MSB first, on the falling edge
  kBytesIn = 0x20,       // clock bytes in, MSB first, on the rising edge
  kBytesOutIn = 0x31,    // clock bytes out on the falling edge and in on the rising edge
  kSetLow = 0x80,        // value and direction of the low pin byte
  kReadLow = 0x81,       // read the low pin byte
  kSetHigh = 0x82,       // value and direction of the high pin byte
  kReadHigh = 0x83,      // read the high pin byte
  kLoopbackOff = 0x85,   // disconnect the TDI/TDO loopback
  kDivisor = 0x86,       // clock divisor, low byte first
  kSendImmediate = 0x87  // flush the read buffer to the PC at once
};

// The longest byte run one clocking command can carry.
inline constexpr std::size_t kMaxClockedBytes = 65536;

class Block {
 public:
  // Composes into `buffer`, from its start.
  explicit Block(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

  Block& setLow(std::uint8_t value, std::uint8_t direction) {
    return put({kSetLow, value, direction});
  }
  Block& setHigh(std::uint8_t value, std::uint8_t direction) {
    return put({kSetHigh, value, direction});
  }
  Block& readLow() {
    reads_ += 1;
    return put({kReadLow});
  }
  Block& readHigh() {
    reads_ += 1;
    return put({kReadHigh});
  }
  Block& divisor(std::uint16_t value) { return put({kDivisor, low(value), high(value)}); }
  Block& loopbackOff() { return put({kLoopbackOff}); }
  Block& sendImmediate() { return put({kSendImmediate}); }

  // Clocks `data` out without reading.
  Block& bytesOut(std::span<const std::uint8_t> data) {
    clockHeader(kBytesOut, data.size());
    return put(data);
  }
  // Clocks `data` out and as many bytes in.
  Block& bytesOutIn(std::span<const std::uint8_t> data) {
    clockHeader(kBytesOutIn, data.size());
    reads_ += data.size();
    return put(data);
  }
  // The header of a bytes-out-in command of `count` bytes whose data the caller writes
  // next, through out(): for data made on the fly rather than held in a buffer.
  Block& bytesOutInHeader(std::size_t count) {
    clockHeader(kBytesOutIn, count);
    reads_ += count;
    return *this;
  }
  // Clocks `count` bytes in.
  Block& bytesIn(std::size_t count) {
    clockHeader(kBytesIn, count);
    reads_ += count;
    return *this;
  }
  // One data byte of the command just begun.
  Block& out(std::uint8_t b) { return put({b}); }

  // What one FtWrite sends, and how many bytes the FtRead after it takes.
  std::span<const std::uint8_t> bytes() const { return buffer_.first(size_); }
  std::size_t size() const { return size_; }
  std::size_t readCount() const { return reads_; }

 private:
  static constexpr std::uint8_t low(std::size_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
  static constexpr std::uint8_t high(std::size_t v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  void clockHeader(std::uint8_t opcode, std::size_t count) {
    if (count == 0 || count > kMaxClockedBytes)
      throw std::length_error("MPSSE clocking command of " + std::to_string(count) + " bytes");
    put({opcode, low(count - 1), high(count - 1)});
  }
  Block& put(std::initializer_list<std::uint8_t> data) {
    return put(std::span<const std::uint8_t>(data.begin(), data.size()));
  }
  Block& put(std::span<const std::uint8_t> data) {
    if (data.size() > buffer_.size() - size_)
      throw std::length_error("MPSSE block longer than the transmit buffer");
    for (std::uint8_t b : data) buffer_[size_++] = b;
    return *this;
  }

  std::span<std::uint8_t> buffer_;
  std::size_t size_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace slotex::link::mpsse
