// The libftdi backend without hardware: what can be checked when no FTDI device is
// attached. Everything that needs a chip is exercised only on a bench.

#include "link/libftdi_d2xx.h"

#include <gtest/gtest.h>

#include "link/d2xx_unit.h"
#include "support/scripted_dialogs.h"

namespace slotex::testing {
namespace {

using namespace slotex::link;

struct NoDevice : ::testing::Test {
  void SetUp() override {
    std::uint32_t count = 99;
    ASSERT_EQ(d2xx->listDeviceCount(count), FT_OK);
    if (count != 0) GTEST_SKIP() << "an FTDI device is attached; these tests need none";
  }
  std::unique_ptr<D2xx> d2xx = makeLibFtdiD2xx();
};

TEST_F(NoDevice, CountsNothing) {
  std::uint32_t count = 99;
  EXPECT_EQ(d2xx->listDeviceCount(count), FT_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(NoDevice, ListingByIndexFindsNothing) {
  std::array<char, 64> buffer{};
  EXPECT_EQ(d2xx->listDeviceByIndex(0, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, buffer),
            FT_DEVICE_NOT_FOUND);
}

TEST_F(NoDevice, OpenGivesDeviceNotFound) {
  FtHandle handle = 7;
  EXPECT_EQ(d2xx->openBySerialNumber("ZELA", handle), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(handle, 7u);
}

TEST_F(NoDevice, CallsOnAHandleNeverOpenedAreInvalid) {
  std::array<std::uint8_t, 4> bytes{};
  std::uint32_t n = 0;
  FtProgramData data;
  EXPECT_EQ(d2xx->close(1), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->read(1, bytes, n), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->write(1, bytes, n), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->getQueueStatus(1, n), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->cyclePort(1), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->eeRead(1, data), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->eeProgram(1, data), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->eeUaRead(1, bytes, n), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->eeUaWrite(1, bytes), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->setLatencyTimer(1, 1), FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx->setBitMode(1, 0x3B, 2), FT_INVALID_HANDLE);
}

TEST(LibFtdiOpen, RefusalsByAnotherOwnerOrMissingPermissionAreNotOpened) {
  // libftdi's ftdi_usb_open_dev results.
  const std::pair<int, FtStatus> cases[] = {
      {-3, FT_DEVICE_NOT_OPENED},  // unable to config: the serial driver has it
      {-4, FT_DEVICE_NOT_OPENED},  // libusb_open failed
      {-5, FT_DEVICE_NOT_OPENED},  // unable to claim
      {-8, FT_DEVICE_NOT_OPENED},  // inappropriate permissions on device
      {-6, FT_IO_ERROR},           // reset failed
      {-7, FT_IO_ERROR},           // baud rate not set
      {-9, FT_IO_ERROR},
  };
  for (const auto& [result, status] : cases)
    EXPECT_EQ(LibFtdiD2xx::openFailure(result), status) << result;
}

TEST_F(NoDevice, TheLinkReportsTheMissingDongle) {
  ScriptedDialogs dialogs;
  D2XXUnit unit(*d2xx, dialogs);
  EXPECT_EQ(unit.GetFTDeviceCount(), FT_OK);
  EXPECT_EQ(unit.DeviceCount, 0u);
  EXPECT_EQ(unit.Open_USB_Device_By_Serial_Number("ZELA"), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{"Open_USB_Device_By_Serial_Number - Device not found..."});
}

}  // namespace
}  // namespace slotex::testing
