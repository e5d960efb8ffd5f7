#include "link/d2xx_unit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_d2xx.h"
#include "support/scripted_dialogs.h"

namespace slotex::testing {
namespace {

using link::D2XXUnit;

struct LinkFixture : ::testing::Test {
  FakeD2xx fake;
  ScriptedDialogs dialogs;
  std::unique_ptr<D2XXUnit> unit = std::make_unique<D2XXUnit>(fake, dialogs);
};

// The status texts as the system shows them, written out here rather than taken from the
// code under test.
const std::vector<std::string> kStatusTexts = {
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

struct Wrapper {
  const char* name;
  D2xxOp op;
  const char* label;
  // Calls the wrapper and gives back the status it reports (LinkStatus for read/write).
  std::function<FtStatus(D2XXUnit&)> call;
};

const std::vector<Wrapper>& wrappers() {
  static const std::vector<Wrapper> all = {
      {"GetFTDeviceCount", D2xxOp::ListDeviceCount, "GetFTDeviceCount",
       [](D2XXUnit& u) { return u.GetFTDeviceCount(); }},
      {"GetFTDeviceSerialNo", D2xxOp::ListDeviceByIndex, "GetFTDeviceSerialNo",
       [](D2XXUnit& u) { return u.GetFTDeviceSerialNo(0); }},
      {"GetFTDeviceDescription", D2xxOp::ListDeviceByIndex, "GetFTDeviceDescription",
       [](D2XXUnit& u) { return u.GetFTDeviceDescription(0); }},
      {"Open_USB_Device_By_Serial_Number", D2xxOp::OpenBySerialNumber,
       "Open_USB_Device_By_Serial_Number",
       [](D2XXUnit& u) { return u.Open_USB_Device_By_Serial_Number("ZELA"); }},
      {"FtClose", D2xxOp::Close, "FT_Close", [](D2XXUnit& u) { return u.FtClose(); }},
      {"FtRead", D2xxOp::Read, "FT_Read",
       [](D2XXUnit& u) {
         u.FtRead(3);
         return u.LinkStatus;
       }},
      {"FtWrite", D2xxOp::Write, "FT_Write",
       [](D2XXUnit& u) {
         u.FtWrite(3);
         return u.LinkStatus;
       }},
      {"FtGetQueueStatus", D2xxOp::GetQueueStatus, "FT_GetQueueStatus",
       [](D2XXUnit& u) { return u.FtGetQueueStatus(); }},
      {"FtCyclePort", D2xxOp::CyclePort, "FT_CyclePort",
       [](D2XXUnit& u) { return u.FtCyclePort(); }},
      {"FtEeRead", D2xxOp::EeRead, "FT_EE_Read ", [](D2XXUnit& u) { return u.FtEeRead(); }},
      {"FtEeProgram", D2xxOp::EeProgram, "FT_EE_Program",
       [](D2XXUnit& u) { return u.FtEeProgram(); }},
      {"FtEeUaRead", D2xxOp::EeUaRead, "FT_EE_UARead ", [](D2XXUnit& u) { return u.FtEeUaRead(); }},
      {"FtEeUaWrite", D2xxOp::EeUaWrite, "FT_EE_UAWrite ",
       [](D2XXUnit& u) { return u.FtEeUaWrite(); }},
      {"FtSetLatencyTimer", D2xxOp::SetLatencyTimer, "FT_SetLatencyTimer ",
       [](D2XXUnit& u) { return u.FtSetLatencyTimer(1); }},
      {"FtSetBitMode", D2xxOp::SetBitMode, "FT_SetBitMode ",
       [](D2XXUnit& u) { return u.FtSetBitMode(0x3B, 2); }},
  };
  return all;
}

TEST_F(LinkFixture, EveryWrapperReportsEveryStatusWithItsLabelAndText) {
  for (const auto& w : wrappers()) {
    for (FtStatus status = 1; status <= 17; ++status) {
      SCOPED_TRACE(std::string(w.name) + " status " + std::to_string(status));
      FakeD2xx failing;
      failing.failWith[w.op] = status;
      ScriptedDialogs boxes;
      D2XXUnit u(failing, boxes);
      EXPECT_EQ(w.call(u), status);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, std::string(w.label) + kStatusTexts[status]);
      EXPECT_EQ(boxes.shown[0].kind, ui::MessageKind::Error);
      EXPECT_EQ(boxes.shown[0].buttons, ui::Buttons::Ok);
      EXPECT_TRUE(boxes.shown[0].title.empty());
    }
  }
}

TEST_F(LinkFixture, EveryWrapperIsSilentOnSuccess) {
  for (const auto& w : wrappers()) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(w.call(*unit), FT_OK);
  }
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LinkFixture, LabelsKeepTheirTrailingBlanks) {
  EXPECT_EQ(D2XXUnit::LinkErrorText("FT_EE_Read ", 11), "FT_EE_Read  - EEPROM read failed...");
  EXPECT_EQ(D2XXUnit::LinkErrorText("FT_SetBitMode ", 4), "FT_SetBitMode  - General IO error...");
}

TEST_F(LinkFixture, StatusesEightAndNineHaveNoDash) {
  fake.failWith[D2xxOp::Close] = 8;
  unit->FtClose();
  fake.failWith[D2xxOp::Close] = 9;
  unit->FtClose();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{"FT_Close Device not opened for erase...",
                                                       "FT_Close Device not opened for write..."}));
}

TEST_F(LinkFixture, FailingCloseWithInvalidHandleShowsLabelThenText) {
  fake.failWith[D2xxOp::Close] = FT_INVALID_HANDLE;
  EXPECT_EQ(unit->FtClose(), FT_INVALID_HANDLE);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"FT_Close - Invalid handle..."});
}

TEST_F(LinkFixture, StatusAboveSeventeenNamesTheNumber) {
  fake.failWith[D2xxOp::Write] = 18;
  unit->FtWrite(1);
  fake.failWith[D2xxOp::Write] = 4294967295u;
  unit->FtWrite(1);
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{"FT_Write - Unknown status 18...",
                                                       "FT_Write - Unknown status 4294967295..."}));
}

TEST_F(LinkFixture, NoBoxOnceReportLinkErrorsIsOff) {
  EXPECT_TRUE(unit->ReportLinkErrors);
  fake.failWith[D2xxOp::Close] = FT_IO_ERROR;
  unit->FtClose();
  EXPECT_EQ(dialogs.shown.size(), 1u);
  unit->ReportLinkErrors = false;
  EXPECT_EQ(unit->FtClose(), FT_IO_ERROR);
  fake.failWith[D2xxOp::Read] = FT_IO_ERROR;
  unit->FtRead(2);
  EXPECT_EQ(unit->LinkStatus, FT_IO_ERROR);
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(LinkFixture, ReportLinkErrorIgnoresSuccess) {
  unit->ReportLinkError("FT_Close", FT_OK);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LinkFixture, DeviceCountIsStored) {
  fake.deviceCount = 3;
  EXPECT_EQ(unit->GetFTDeviceCount(), FT_OK);
  EXPECT_EQ(unit->DeviceCount, 3u);
}

TEST_F(LinkFixture, SerialNumberByIndexUsesSixteenByteBufferAndSerialFlag) {
  fake.listedText = "ZELA";
  EXPECT_EQ(unit->GetFTDeviceSerialNo(5), FT_OK);
  EXPECT_EQ(fake.lastListIndex, 5u);
  EXPECT_EQ(fake.lastListFlags, 0x40000001u);
  EXPECT_EQ(fake.lastListBufferSize, 16u);
  EXPECT_EQ(unit->ListText, "ZELA");
}

TEST_F(LinkFixture, DescriptionByIndexUsesSixtyFourByteBufferAndDescriptionFlag) {
  fake.listedText = "Dual RS232 A";
  EXPECT_EQ(unit->GetFTDeviceDescription(1), FT_OK);
  EXPECT_EQ(fake.lastListFlags, 0x40000002u);
  EXPECT_EQ(fake.lastListBufferSize, 64u);
  EXPECT_EQ(unit->ListText, "Dual RS232 A");
}

TEST_F(LinkFixture, ListTextIsAtMostTheBufferWhenNoZeroEndsIt) {
  fake.listedText = std::string(20, 'S');
  unit->GetFTDeviceSerialNo(0);
  EXPECT_EQ(unit->ListText, std::string(16, 'S'));
  fake.listedText = std::string(80, 'D');
  unit->GetFTDeviceDescription(0);
  EXPECT_EQ(unit->ListText, std::string(64, 'D'));
}

TEST_F(LinkFixture, FailedListingLeavesListTextAlone) {
  fake.listedText = "ZELA";
  unit->GetFTDeviceSerialNo(0);
  fake.failWith[D2xxOp::ListDeviceByIndex] = FT_DEVICE_NOT_FOUND;
  unit->ReportLinkErrors = false;
  EXPECT_EQ(unit->GetFTDeviceDescription(7), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(unit->ListText, "ZELA");
}

TEST_F(LinkFixture, OpenCutsTheSerialToFortyNineCharacters) {
  std::string longSerial(60, 'x');
  for (std::size_t i = 0; i < longSerial.size(); ++i)
    longSerial[i] = static_cast<char>('A' + i % 26);
  EXPECT_EQ(unit->Open_USB_Device_By_Serial_Number(longSerial), FT_OK);
  EXPECT_EQ(fake.openedSerial, longSerial.substr(0, 49));
  EXPECT_EQ(unit->OpenSerial[49], '\0');
  EXPECT_EQ(unit->LinkHandle, fake.handleToGive);
}

TEST_F(LinkFixture, OpenWithExactlyFortyNineCharactersKeepsThemAll) {
  std::string serial(49, 'Z');
  unit->Open_USB_Device_By_Serial_Number(serial);
  EXPECT_EQ(fake.openedSerial, serial);
}

TEST_F(LinkFixture, ShorterSerialLeavesNothingOfALongerOne) {
  unit->Open_USB_Device_By_Serial_Number(std::string(40, 'Q'));
  unit->Open_USB_Device_By_Serial_Number("ZELA");
  EXPECT_EQ(fake.openedSerial, "ZELA");
}

TEST_F(LinkFixture, OpenFailureReturnsDeviceNotFound) {
  unit->ReportLinkErrors = false;
  fake.failWith[D2xxOp::OpenBySerialNumber] = FT_DEVICE_NOT_FOUND;
  EXPECT_EQ(unit->Open_USB_Device_By_Serial_Number("ZELA"), FT_DEVICE_NOT_FOUND);
}

TEST_F(LinkFixture, CallsUseTheOpenHandleAndCloseKeepsIt) {
  unit->Open_USB_Device_By_Serial_Number("ZELA");
  unit->FtSetLatencyTimer(1);
  unit->FtWrite(0);
  unit->FtClose();
  EXPECT_EQ(fake.handlesSeen, (std::vector<FtHandle>{0x5EED, 0x5EED, 0x5EED}));
  EXPECT_EQ(unit->LinkHandle, 0x5EEDu);
}

TEST_F(LinkFixture, WriteSendsTheFirstCountBytesOfTxBuffer) {
  for (int i = 0; i < 10; ++i) unit->TxBuffer[i] = static_cast<std::uint8_t>(0x80 + i);
  EXPECT_EQ(unit->FtWrite(4), 4u);
  EXPECT_EQ(fake.written, (std::vector<std::uint8_t>{0x80, 0x81, 0x82, 0x83}));
  EXPECT_EQ(unit->LinkStatus, FT_OK);
}

TEST_F(LinkFixture, WriteReturnsTheCountTheLibraryReports) {
  fake.reportWritten = 2;
  EXPECT_EQ(unit->FtWrite(4), 2u);
}

TEST_F(LinkFixture, ReadFillsRxBufferAndReturnsTheReportedCount) {
  fake.toRead = {0x11, 0x22, 0x33};
  EXPECT_EQ(unit->FtRead(3), 3u);
  EXPECT_EQ(unit->RxBuffer[0], 0x11);
  EXPECT_EQ(unit->RxBuffer[2], 0x33);
  EXPECT_EQ(fake.readSizes, std::vector<std::size_t>{3});
}

TEST_F(LinkFixture, ShortReadIsReturnedAsIs) {
  fake.toRead = {0x11};
  EXPECT_EQ(unit->FtRead(3), 1u);
  EXPECT_EQ(unit->LinkStatus, FT_OK);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LinkFixture, OneByteReadCountsOneWhenTheLibraryLeavesTheCount) {
  unit->ReportLinkErrors = false;
  fake.failWith[D2xxOp::Read] = FT_IO_ERROR;
  EXPECT_EQ(unit->FtRead(1), 1u);
  EXPECT_EQ(unit->FtRead(2), 0u);
}

TEST_F(LinkFixture, TransfersBeyondTheBuffersAreRefused) {
  EXPECT_EQ(unit->FtRead(65537), 0u);
  EXPECT_EQ(unit->LinkStatus, FT_INVALID_PARAMETER);
  EXPECT_EQ(unit->FtWrite(65537), 0u);
  EXPECT_EQ(unit->LinkStatus, FT_INVALID_PARAMETER);
  EXPECT_TRUE(fake.readSizes.empty());
  EXPECT_TRUE(fake.written.empty());
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{"FT_Read - Invalid parameter...",
                                                       "FT_Write - Invalid parameter..."}));
  fake.toRead.assign(65536, 0xA5);
  EXPECT_EQ(unit->FtRead(65536), 65536u);
  EXPECT_EQ(unit->RxBuffer[65535], 0xA5);
}

TEST_F(LinkFixture, QueueStatusIsStored) {
  fake.rxQueue = 17;
  EXPECT_EQ(unit->FtGetQueueStatus(), FT_OK);
  EXPECT_EQ(unit->RxQueue, 17u);
}

TEST_F(LinkFixture, CyclePortIsPassedOn) {
  EXPECT_EQ(unit->FtCyclePort(), FT_OK);
  EXPECT_EQ(fake.cyclePorts, 1);
}

TEST_F(LinkFixture, EepromRecordIsPreparedBeforeTheRead) {
  unit->EepromData.signature1 = 7;
  unit->EepromData.signature2 = 7;
  unit->EepromData.version = 3;
  unit->EepromData.vendorId = 0x0403;
  unit->EepromData.productId = 0x6010;
  unit->EepromData.manufacturer = "old";
  unit->EepromData.manufacturerId = "OL";
  unit->EepromData.description = "old";
  unit->EepromData.serialNumber = "old";
  unit->EepromData.maxPower = 90;
  unit->EepromData.selfPowered = true;
  unit->EepromData.remoteWakeup = true;
  unit->EepromData.opaque = {1, 2, 3};

  fake.eeprom.vendorId = 0x0403;
  fake.eeprom.productId = 0x6001;
  fake.eeprom.description = "Dual RS232";
  EXPECT_EQ(unit->FtEeRead(), FT_OK);

  ASSERT_TRUE(fake.recordSeenByRead);
  const FtProgramData& seen = *fake.recordSeenByRead;
  EXPECT_EQ(seen.signature1, 0x00000000u);
  EXPECT_EQ(seen.signature2, 0xFFFFFFFFu);
  EXPECT_EQ(seen.version, 0u);
  EXPECT_EQ(seen.vendorId, 0);
  EXPECT_EQ(seen.productId, 0);
  EXPECT_TRUE(seen.manufacturer.empty());
  EXPECT_TRUE(seen.manufacturerId.empty());
  EXPECT_TRUE(seen.description.empty());
  EXPECT_TRUE(seen.serialNumber.empty());
  EXPECT_EQ(seen.maxPower, 0);
  EXPECT_FALSE(seen.selfPowered);
  EXPECT_FALSE(seen.remoteWakeup);
  EXPECT_TRUE(seen.opaque.empty());

  EXPECT_EQ(unit->EepromData.productId, 0x6001);
  EXPECT_EQ(unit->EepromData.description, "Dual RS232");
}

TEST_F(LinkFixture, EepromStringsAreCutToTheirBuffers) {
  fake.eeprom.manufacturer = std::string(70, 'M');
  fake.eeprom.manufacturerId = std::string(20, 'I');
  fake.eeprom.description = std::string(70, 'D');
  fake.eeprom.serialNumber = std::string(20, 'S');
  unit->FtEeRead();
  EXPECT_EQ(unit->EepromData.manufacturer.size(), 63u);
  EXPECT_EQ(unit->EepromData.manufacturerId.size(), 15u);
  EXPECT_EQ(unit->EepromData.description.size(), 63u);
  EXPECT_EQ(unit->EepromData.serialNumber.size(), 15u);
}

TEST_F(LinkFixture, FailedEepromReadLeavesThePreparedRecord) {
  unit->ReportLinkErrors = false;
  unit->EepromData.productId = 0x6010;
  fake.failWith[D2xxOp::EeRead] = FT_EEPROM_READ_FAILED;
  EXPECT_EQ(unit->FtEeRead(), FT_EEPROM_READ_FAILED);
  EXPECT_EQ(unit->EepromData.productId, 0);
}

TEST_F(LinkFixture, EepromProgramWritesTheRecord) {
  fake.eeprom.vendorId = 0x0403;
  fake.eeprom.productId = 0x6001;
  unit->FtEeRead();
  unit->EepromData.productId = 0x6010;
  EXPECT_EQ(unit->FtEeProgram(), FT_OK);
  ASSERT_TRUE(fake.programmed);
  EXPECT_EQ(fake.programmed->vendorId, 0x0403);
  EXPECT_EQ(fake.programmed->productId, 0x6010);
}

TEST_F(LinkFixture, UserAreaWriteWithoutAReadWritesNothing) {
  EXPECT_EQ(unit->FtEeUaWrite(), FT_OK);
  ASSERT_TRUE(fake.userAreaWritten);
  EXPECT_TRUE(fake.userAreaWritten->empty());
}

TEST_F(LinkFixture, UserAreaWriteAfterAFailedFirstReadWritesNothing) {
  unit->ReportLinkErrors = false;
  fake.userArea = {1, 2, 3};
  fake.failWith[D2xxOp::EeUaRead] = FT_EEPROM_READ_FAILED;
  unit->FtEeUaRead();
  unit->FtEeUaWrite();
  ASSERT_TRUE(fake.userAreaWritten);
  EXPECT_TRUE(fake.userAreaWritten->empty());
}

TEST_F(LinkFixture, UserAreaIsWrittenBackWithTheLengthLastRead) {
  fake.userArea = {'Z', 'E', 'L', 'D', 'O', 'N', 'G', 'L', '1', 0x55, 0x66};
  EXPECT_EQ(unit->FtEeUaRead(), FT_OK);
  EXPECT_EQ(fake.lastUaReadBufferSize, 64u);
  EXPECT_EQ(unit->UserAreaLength, 11u);
  unit->UserArea[8] = '2';
  EXPECT_EQ(unit->FtEeUaWrite(), FT_OK);
  auto expected = fake.userArea;
  expected[8] = '2';
  EXPECT_EQ(*fake.userAreaWritten, expected);
}

TEST_F(LinkFixture, FailedUserAreaReadKeepsTheLastOne) {
  fake.userArea = {1, 2, 3, 4};
  unit->FtEeUaRead();
  unit->ReportLinkErrors = false;
  fake.failWith[D2xxOp::EeUaRead] = FT_IO_ERROR;
  fake.userArea = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(unit->FtEeUaRead(), FT_IO_ERROR);
  EXPECT_EQ(unit->UserAreaLength, 4u);
  EXPECT_EQ(unit->UserArea[0], 1);
}

TEST_F(LinkFixture, LatencyAndBitModeAreCutToOneByte) {
  unit->FtSetLatencyTimer(0x101);
  EXPECT_EQ(fake.latency, std::optional<std::uint8_t>(0x01));
  unit->FtSetBitMode(0x13B, 0x202);
  ASSERT_TRUE(fake.bitMode);
  EXPECT_EQ(fake.bitMode->first, 0x3B);
  EXPECT_EQ(fake.bitMode->second, 0x02);
}

}  // namespace
}  // namespace slotex::testing
