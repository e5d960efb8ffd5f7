// The USB timing model: frames, the chip's OUT and IN buffers, IN packets and the latency
// timer, under the vendor driver (IN read in the background) and under libftdi (IN read
// only inside a read). Expected times are worked out from the chip's documented buffers.
#include "libftdi_sim_port.h"
#include "sim_host.h"

namespace slotex::sim::testing {
namespace {

using namespace link;

DongleOptions timing(UsbTiming profile) {
  DongleOptions options;
  options.usbTiming = profile;
  return options;
}

// n SPI bytes fetched one 0x20 command each, as a page read fetches them.
Bytes fetchBlock(std::size_t n) {
  Bytes block;
  for (std::size_t i = 0; i < n; ++i) block.insert(block.end(), {0x20, 0x00, 0x00});
  return block;
}

struct TimedHost : Host {
  explicit TimedHost(UsbTiming profile, std::uint8_t latencyMs = 5)
      : Host(blankUnit(0), timing(profile)) {
    open();
    EXPECT_EQ(dongle.setLatencyTimer(handle, latencyMs), FT_OK);
    clock.sleepMs(20);  // well clear of the set-up's frames
    dongle.resetUsbCounters();
  }
  std::uint64_t elapsedUs(const std::function<void()>& step) {
    const std::uint64_t from = clock.nowUs();
    step();
    return clock.nowUs() - from;
  }
};

TEST(UsbTiming, ABlockEndingInSendImmediateReadsBackInOneFrame) {
  TimedHost host(UsbTiming::VendorDriver);
  const std::uint64_t writeUs = host.elapsedUs([&] { host.send({0x31, 0x00, 0x00, 0x55, 0x87}); });
  EXPECT_EQ(writeUs, 1000u);  // out with the next frame
  const std::uint64_t readUs = host.elapsedUs([&] { EXPECT_EQ(host.receive(1).size(), 1u); });
  // Clocked 32 us into the frame, sent at once, at the host with the next frame.
  EXPECT_EQ(readUs, 1000u);
  const auto& read = host.dongle.usbCounters().at("read");
  EXPECT_EQ(read.immediateFlushes, 1u);
  EXPECT_EQ(read.latencyFlushes, 0u);
}

TEST(UsbTiming, ABlockWithoutSendImmediateWaitsForTheLatencyTimer) {
  for (std::uint8_t latency : {std::uint8_t{2}, std::uint8_t{5}, std::uint8_t{16}}) {
    TimedHost host(UsbTiming::VendorDriver, latency);
    host.send({0x31, 0x00, 0x00, 0x55});
    const std::uint64_t readUs = host.elapsedUs([&] { EXPECT_EQ(host.receive(1).size(), 1u); });
    // The byte waits for the timer's next expiry (which may fall into the same frame),
    // then for the next frame.
    EXPECT_GE(readUs, 1000u) << int{latency};
    EXPECT_LE(readUs, latency * 1000u + 1000u) << int{latency};
    const auto& read = host.dongle.usbCounters().at("read");
    EXPECT_EQ(read.latencyFlushes, 1u);
    EXPECT_EQ(read.immediateFlushes, 0u);
  }
}

TEST(UsbTiming, FullPacketsGoWithoutWaitingForTheTimer) {
  TimedHost host(UsbTiming::VendorDriver, 16);
  host.send(fetchBlock(124));  // two full packets of 62
  const std::uint64_t readUs = host.elapsedUs([&] { EXPECT_EQ(host.receive(124).size(), 124u); });
  // 124 bytes at 32 us each end 3.968 ms after the block reached the chip; the second
  // packet is at the host with the frame after that.
  EXPECT_EQ(readUs, 4000u);
  const auto& read = host.dongle.usbCounters().at("read");
  EXPECT_EQ(read.fullPackets, 2u);
  EXPECT_EQ(read.latencyFlushes, 0u);
}

TEST(UsbTiming, AControlCallTakesAFrameAndTheVendorQueueQueryNone) {
  TimedHost host(UsbTiming::VendorDriver);
  EXPECT_EQ(host.elapsedUs([&] { host.dongle.setLatencyTimer(host.handle, 5); }), 1000u);
  EXPECT_EQ(host.elapsedUs([&] { host.queued(); }), 0u);
}

// The chip stops clocking with 128 bytes in IN; a write completes only once all but the
// 384 bytes OUT holds were taken. A 264-byte fetch (792 bytes, a type-0 page read) needs
// 136 replies taken before its last 384 bytes; a 256-byte one (768 bytes) exactly 128.
TEST(UsbTiming, ALargeClockInBlockStallsUnderLibftdiUntilDrained) {
  struct Case {
    const char* name;
    UsbTiming profile;
    std::size_t fetched;
    FtStatus status;
  };
  const Case cases[] = {
      {"libftdi, 264 bytes", UsbTiming::HostDriven, 264, FT_IO_ERROR},
      {"libftdi, 256 bytes", UsbTiming::HostDriven, 256, FT_OK},
      {"vendor driver, 264 bytes", UsbTiming::VendorDriver, 264, FT_OK},
  };
  for (const auto& c : cases) {
    TimedHost host(c.profile);
    const Bytes block = fetchBlock(c.fetched);
    std::uint32_t written = 0;
    EXPECT_EQ(host.dongle.write(host.handle, block, written), c.status) << c.name;
    const auto& write = host.dongle.usbCounters().at("write");
    EXPECT_EQ(write.stallUs, 0u) << c.name;  // a stall is counted when it ends
    if (c.status == FT_OK) {
      EXPECT_EQ(written, block.size()) << c.name;
      EXPECT_LT(write.waitUs, 10'000u) << c.name;
    } else {
      // libftdi's write gives up after its 5 s time-out with the block torn: the MPSSE
      // took 128 commands and the header of the 129th, OUT holds 384 bytes more.
      EXPECT_EQ(written, 129u * 3 + 384u) << c.name;
      EXPECT_EQ(write.waitUs, 5'000'000u) << c.name;
    }
    // What the chip took reaches the host; the stall ends with the read.
    const Bytes replies = host.receive(c.fetched);
    EXPECT_EQ(replies.size(), c.status == FT_OK ? c.fetched : written / 3) << c.name;
    if (c.status != FT_OK) {
      EXPECT_GE(host.dongle.usbCounters().at("read").stallUs, 4'990'000u) << c.name;
    }
  }
}

TEST(UsbTiming, TheLibftdiBackendDrainsWhileItWrites) {
  TimedHost host(UsbTiming::HostDriven);
  SimFtdiPort port(host.dongle, host.handle);
  LibFtdiDataPath path;
  const Bytes block = fetchBlock(264);
  std::uint32_t written = 0;
  const std::uint64_t writeUs =
      host.elapsedUs([&] { ASSERT_EQ(path.write(port, block, written), FT_OK); });
  EXPECT_EQ(written, block.size());
  // 136 bytes clocked (4.35 ms) and drained within a few latency periods, not 5 s.
  EXPECT_LT(writeUs, 20'000u);
  Bytes replies(264);
  std::uint32_t returned = 0;
  ASSERT_EQ(path.read(port, replies, returned), FT_OK);
  EXPECT_EQ(returned, 264u);
  EXPECT_EQ(replies, Bytes(264, 0xFF));  // nothing drives DI: pulled up
}

}  // namespace
}  // namespace slotex::sim::testing
