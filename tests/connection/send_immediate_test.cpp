// Send-immediate (0x87) is a command to the FTDI chip alone: with it, the loader sends the
// very same blocks with 0x87 appended to each block that a read follows, reads the same
// bytes back, keeps every wait, and finishes sooner on the USB timing model.
#include <gtest/gtest.h>

#include "emulated_unit.h"

namespace slotex::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Recorded {
  std::vector<link::D2xxCall> calls;
  std::uint64_t wallUs = 0;
  std::uint64_t sleptMs = 0;
  std::uint32_t violations = 0;
};

// Identification, the directory, a page read and a page write, recorded.
Recorded record(int type, bool sendImmediate) {
  sim::DongleOptions options;
  options.usbTiming = sim::UsbTiming::VendorDriver;
  EmulatedProgrammer emu(sim::blankUnit(type, expectedVersion(type)), options);
  connection::TReadProg& prog = emu.prog;
  const connection::ProgrammerInfo& info = emu.info;
  prog.SendImmediate = sendImmediate;

  prog.Identify();
  connection::TProgramEntryList directory;
  prog.ReadDirectory(directory);
  hexfile::THexList image;
  image.SetSize(info.PageSize);
  for (std::uint32_t i = 0; i < info.PageSize; ++i) image.SetValue(i, static_cast<std::uint8_t>(i));
  prog.WritePage(image, 2, info.PageSize, 0);
  prog.Scratch.SetSize(info.PageSize);
  EXPECT_TRUE(prog.ReadPage(2, info.PageSize, 1));
  EXPECT_EQ(Bytes(prog.Scratch.DataPointer(0), prog.Scratch.DataPointer(0) + info.PageSize),
            Bytes(image.DataPointer(0), image.DataPointer(0) + info.PageSize));
  prog.CloseLink(false);
  return {emu.recording.calls(), emu.clock.nowUs(), emu.clock.totalSleptMs(),
          emu.dongle.timingViolations()};
}

TEST(SendImmediate, OnlyAppendsToTheBlocksAReadFollows) {
  for (int type : {0, 3, 4}) {
    const Recorded exact = record(type, false);
    const Recorded fast = record(type, true);
    ASSERT_EQ(fast.calls.size(), exact.calls.size()) << type;
    std::size_t appended = 0;
    for (std::size_t i = 0; i < exact.calls.size(); ++i) {
      const auto& e = exact.calls[i];
      const auto& f = fast.calls[i];
      ASSERT_EQ(f.op, e.op) << type << " call " << i;
      EXPECT_EQ(f.received, e.received) << type << " call " << i;
      const bool readFollows =
          i + 1 < exact.calls.size() && exact.calls[i + 1].op == link::D2xxOp::Read;
      if (e.op != link::D2xxOp::Write) continue;
      Bytes expected = e.sent;
      if (readFollows) {
        expected.push_back(0x87);
        ++appended;
      }
      EXPECT_EQ(f.sent, expected) << type << " call " << i;
    }
    EXPECT_GT(appended, 20u) << type;
    EXPECT_EQ(fast.sleptMs, exact.sleptMs) << type;
    EXPECT_EQ(exact.violations, 0u) << type;
    EXPECT_EQ(fast.violations, 0u) << type;
    EXPECT_LT(fast.wallUs, exact.wallUs) << type;
  }
}

}  // namespace
}  // namespace slotex::testing
