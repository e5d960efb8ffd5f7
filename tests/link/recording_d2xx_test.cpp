/*
 * Tests RecordingD2xx by driving a D2XXUnit whose D2xx is a RecordingD2xx wrapped around a
 * FakeD2xx, so every unit call is logged on its way to the fake. Each test plays a short sequence
 * of unit calls and then checks the log: op names and their order, arguments, text, results,
 * statuses, and the bytes sent and received. It also checks the views built from that log
 * (bytesWritten, bytesRead, writes, count, callsOf), that clear empties it, and the toString
 * format.
 */
#include "link/recording_d2xx.h"

#include <gtest/gtest.h>

#include "fake_d2xx.h"
#include "link/d2xx_unit.h"
#include "support/scripted_dialogs.h"

namespace slotex::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Member order matters: `fake` is built before `recording`, which refers to it, and the unit is
// built on `recording` so that nothing reaches the fake without being logged.
struct RecordingFixture : ::testing::Test {
  FakeD2xx fake;
  link::RecordingD2xx recording{fake};
  ScriptedDialogs dialogs;
  std::unique_ptr<link::D2XXUnit> unit = std::make_unique<link::D2XXUnit>(recording, dialogs);

  // Copies the bytes into the unit's TxBuffer and writes that many, as the unit's own callers do;
  // the bytes must fit in TxBuffer, since nothing here checks the size.
  void send(const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), unit->TxBuffer.begin());
    unit->FtWrite(static_cast<std::uint32_t>(bytes.size()));
  }
};

// The fake's handle, 0x5EED, is the OpenEx result and the first argument of each later call; the
// four queued reply bytes come back two per read.
TEST_F(RecordingFixture, KeepsCallsArgumentsAndBytesInOrder) {
  fake.toRead = {0xFA, 0xAB, 0x53, 0x00};
  unit->Open_USB_Device_By_Serial_Number("ZELA");
  unit->FtSetLatencyTimer(1);
  unit->FtSetBitMode(0x3B, 0);
  unit->FtSetBitMode(0x3B, 2);
  send({0x86, 0x17, 0x00, 0x85});
  send({0x31, 0x03, 0x00, 0xAC, 0x53, 0xFF, 0xFF});
  EXPECT_EQ(unit->FtRead(2), 2u);
  EXPECT_EQ(unit->FtRead(2), 2u);
  unit->FtClose();

  EXPECT_EQ(
      recording.names(),
      (std::vector<std::string>{"FT_OpenEx", "FT_SetLatencyTimer", "FT_SetBitMode", "FT_SetBitMode",
                                "FT_Write", "FT_Write", "FT_Read", "FT_Read", "FT_Close"}));
  const auto& calls = recording.calls();
  EXPECT_EQ(calls[0].text, "ZELA");
  EXPECT_EQ(calls[0].result, 0x5EEDu);
  // Each args vector starts with the handle, followed by the call's own arguments in the order the
  // unit passed them.
  EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{0x5EED, 1}));
  EXPECT_EQ(calls[2].args, (std::vector<std::uint64_t>{0x5EED, 0x3B, 0}));
  EXPECT_EQ(calls[3].args, (std::vector<std::uint64_t>{0x5EED, 0x3B, 2}));
  EXPECT_EQ(calls[4].sent, (Bytes{0x86, 0x17, 0x00, 0x85}));
  EXPECT_EQ(calls[4].result, 4u);
  EXPECT_EQ(calls[6].args, (std::vector<std::uint64_t>{0x5EED, 2}));
  EXPECT_EQ(calls[6].received, (Bytes{0xFA, 0xAB}));
  EXPECT_EQ(calls[7].received, (Bytes{0x53, 0x00}));

  EXPECT_EQ(recording.bytesWritten(),
            (Bytes{0x86, 0x17, 0x00, 0x85, 0x31, 0x03, 0x00, 0xAC, 0x53, 0xFF, 0xFF}));
  EXPECT_EQ(recording.bytesRead(), (Bytes{0xFA, 0xAB, 0x53, 0x00}));
  EXPECT_EQ(recording.writes().size(), 2u);
  EXPECT_EQ(recording.count(link::D2xxOp::SetBitMode), 2u);
  EXPECT_EQ(recording.callsOf(link::D2xxOp::Read).size(), 2u);
  // What the inner D2xx saw is what the log says went out.
  EXPECT_EQ(fake.written, recording.bytesWritten());
}

// The first read asks for 3 bytes while the fake holds only 1, so the log keeps just that byte and
// a result of 1. The second read fails with FT_IO_ERROR and records no bytes.
TEST_F(RecordingFixture, KeepsStatusesAndOnlyTheBytesDelivered) {
  unit->ReportLinkErrors = false;
  fake.toRead = {0x01};
  unit->FtRead(3);
  fake.failWith[link::D2xxOp::Read] = link::FT_IO_ERROR;
  unit->FtRead(3);
  const auto& calls = recording.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].received, Bytes{0x01});
  EXPECT_EQ(calls[0].result, 1u);
  EXPECT_EQ(calls[0].status, link::FT_OK);
  EXPECT_EQ(calls[1].status, link::FT_IO_ERROR);
  EXPECT_TRUE(calls[1].received.empty());
}

// Eight unit calls give eight records, in call order. The EEPROM records keep the record as it
// stood at that call: 0x6001 as read, then 0x6010 as programmed.
TEST_F(RecordingFixture, KeepsListingAndEepromTraffic) {
  fake.deviceCount = 2;
  fake.listedText = "Dual RS232 A";
  fake.eeprom.productId = 0x6001;
  fake.userArea = {'A', 'B', 'C'};
  unit->GetFTDeviceCount();
  unit->GetFTDeviceDescription(1);
  unit->FtEeRead();
  unit->EepromData.productId = 0x6010;
  unit->FtEeProgram();
  unit->FtEeUaRead();
  unit->FtEeUaWrite();
  unit->FtGetQueueStatus();
  unit->FtCyclePort();

  const auto& c = recording.calls();
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[0].op, link::D2xxOp::ListDeviceCount);
  EXPECT_EQ(c[0].result, 2u);
  // Index 1, the listing flags, and the 64-byte buffer length.
  EXPECT_EQ(c[1].args, (std::vector<std::uint64_t>{1, 0x40000002, 64}));
  EXPECT_EQ(c[1].text, "Dual RS232 A");
  EXPECT_EQ(c[2].eeprom->productId, 0x6001);
  EXPECT_EQ(c[3].eeprom->productId, 0x6010);
  // The user area read returns three bytes, and the write sends the same three back.
  EXPECT_EQ(c[4].received, (Bytes{'A', 'B', 'C'}));
  EXPECT_EQ(c[4].result, 3u);
  EXPECT_EQ(c[5].sent, (Bytes{'A', 'B', 'C'}));
  EXPECT_EQ(c[6].name(), "FT_GetQueueStatus");
  EXPECT_EQ(c[7].name(), "FT_CyclePort");
}

// After clear, only calls made afterwards are logged, so bytesWritten holds just the single byte
// 4.
TEST_F(RecordingFixture, ClearForgetsEverything) {
  send({1, 2, 3});
  recording.clear();
  EXPECT_TRUE(recording.calls().empty());
  EXPECT_TRUE(recording.bytesWritten().empty());
  send({4});
  EXPECT_EQ(recording.bytesWritten(), Bytes{4});
}

// Each line reads name(args), then quoted text or the sent bytes in hex, then "->" with the result
// and the status. The handle 0x5EED prints in decimal as 24301, and OpenEx has no numeric args
// because its serial goes into the text.
TEST_F(RecordingFixture, PrintsTheLog) {
  unit->Open_USB_Device_By_Serial_Number("ZELA");
  send({0x86, 0x17, 0x00});
  EXPECT_EQ(recording.toString(),
            "FT_OpenEx() \"ZELA\" -> 24301, status 0\n"
            "FT_Write(24301, 3) sent 86 17 00 -> 3, status 0\n");
}

}  // namespace
}  // namespace slotex::testing
