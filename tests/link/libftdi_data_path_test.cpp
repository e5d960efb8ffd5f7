// The libftdi backend's write, read and queue logic against a scripted port: a chip whose
// write only completes once the host has taken the replies that block its IN buffer.
// The same logic against the emulated chip's USB timing is in tests/sim/usb_timing_test.cpp.

#include "link/libftdi_data_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <numeric>
#include <vector>

namespace slotex::testing {
namespace {

using namespace slotex::link;
using Bytes = std::vector<std::uint8_t>;

class ScriptedPort : public FtdiPort {
 public:
  // Replies the chip holds; the write completes once `blocking` of them were read.
  std::deque<std::uint8_t> replies;
  std::size_t blocking = 0;
  bool stuck = false;  // the write never completes

  std::size_t submitted = 0;
  int reads = 0;
  int cancels = 0;
  std::uint64_t now = 0;

  bool submitWrite(std::span<const std::uint8_t> bytes) override {
    submitted = bytes.size();
    inFlight_ = true;
    return true;
  }
  int waitWrite(std::uint32_t milliseconds) override {
    now += milliseconds;
    if (!inFlight_) return -1;
    if (stuck || taken_ < blocking) return 0;
    inFlight_ = false;
    return static_cast<int>(submitted);
  }
  void cancelWrite() override {
    ++cancels;
    inFlight_ = false;
  }
  int readData(std::span<std::uint8_t> buffer) override {
    ++reads;
    now += 1;
    // One packet's payload per read.
    std::size_t n = std::min({buffer.size(), replies.size(), std::size_t{62}});
    std::copy_n(replies.begin(), n, buffer.begin());
    replies.erase(replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(n));
    taken_ += n;
    return static_cast<int>(n);
  }
  std::uint32_t buffered() const override { return 3; }
  std::uint64_t nowMs() override { return now; }

 private:
  bool inFlight_ = false;
  std::size_t taken_ = 0;
};

Bytes counting(std::size_t n) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

TEST(LibFtdiDataPath, AWriteBlockedByRepliesDrainsThemAndReadHandsThemOutInOrder) {
  ScriptedPort port;
  const Bytes replies = counting(264);
  port.replies.assign(replies.begin(), replies.end());
  port.blocking = 136;  // a 792-byte page-read block: 136 replies before its last 384 bytes
  LibFtdiDataPath path;
  const Bytes block(792, 0x20);
  std::uint32_t written = 0;
  ASSERT_EQ(path.write(port, block, written), FT_OK);
  EXPECT_EQ(written, 792u);
  EXPECT_EQ(port.cancels, 0);
  const int readsDuringWrite = port.reads;
  EXPECT_GE(readsDuringWrite, 3);  // 136 bytes at 62 a read

  // The queue is what is on the host side already, without a USB read.
  EXPECT_EQ(path.queued(port), 186u + 3u);
  EXPECT_EQ(port.reads, readsDuringWrite);

  Bytes got(264);
  std::uint32_t returned = 0;
  ASSERT_EQ(path.read(port, got, returned), FT_OK);
  EXPECT_EQ(returned, 264u);
  EXPECT_EQ(got, replies);
}

TEST(LibFtdiDataPath, AWriteThatNeverCompletesIsCancelledAfterItsTimeout) {
  ScriptedPort port;
  port.stuck = true;
  LibFtdiDataPath path({.readMs = 100, .writeMs = 50});
  std::uint32_t written = 99;
  EXPECT_EQ(path.write(port, Bytes(10, 0x20), written), FT_IO_ERROR);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(port.cancels, 1);
  EXPECT_GE(port.now, 50u);
  EXPECT_LT(port.now, 60u);
}

TEST(LibFtdiDataPath, AReadOfMoreThanComesReturnsShortAfterAQuietTimeout) {
  ScriptedPort port;
  port.replies = {0x41, 0x42};
  LibFtdiDataPath path({.readMs = 20, .writeMs = 50});
  Bytes got(5);
  std::uint32_t returned = 0;
  ASSERT_EQ(path.read(port, got, returned), FT_OK);
  EXPECT_EQ(returned, 2u);
  EXPECT_EQ(got[0], 0x41);
  EXPECT_EQ(got[1], 0x42);
  EXPECT_GE(port.now, 20u);
}

TEST(LibFtdiDataPath, APurgeForgetsWhatWasDrained) {
  ScriptedPort port;
  port.replies = {1, 2, 3};
  port.blocking = 3;
  LibFtdiDataPath path;
  std::uint32_t written = 0;
  ASSERT_EQ(path.write(port, Bytes(9, 0x20), written), FT_OK);
  EXPECT_EQ(path.queued(port), 3u + 3u);
  path.purge();
  EXPECT_EQ(path.queued(port), 3u);
}

}  // namespace
}  // namespace slotex::testing
