/*
 * Tests VendorD2xx, which tries a list of shared-library paths for a D2XX library and forwards
 * each call to it. Without a library, every call returns FT_DEVICE_NOT_FOUND and leaves its
 * outputs untouched, and D2XXUnit reports that status in a dialog. With the fake library at
 * SLOTEX_FAKE_FTD2XX, each test checks what the wrapper passed in and what it hands back. The
 * fixture reads those values through a FakeFtd2xxState that it reaches by opening the same library
 * a second time.
 */
#include "link/vendor_d2xx.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fake_ftd2xx_state.h"
#include "link/d2xx_unit.h"
#include "link/platform/shared_library.h"
#include "support/scripted_dialogs.h"

namespace slotex::testing {
namespace {

using namespace slotex::link;

// The count stays 7, so no output is written while the library is missing.
TEST(VendorD2xxAbsent, EveryCallSaysDeviceNotFound) {
  VendorD2xx d2xx({"libslotex-no-such-library.so"});
  EXPECT_FALSE(d2xx.available());
  EXPECT_FALSE(d2xx.loadError().empty());
  std::uint32_t count = 7;
  FtHandle handle = 0;
  std::array<char, 16> text{};
  std::array<std::uint8_t, 4> bytes{};
  std::uint32_t n = 0;
  FtProgramData data;
  EXPECT_EQ(d2xx.listDeviceCount(count), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(d2xx.listDeviceByIndex(0, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, text),
            FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(d2xx.openBySerialNumber("ZELA", handle), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(d2xx.close(handle), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(d2xx.read(handle, bytes, n), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(d2xx.write(handle, bytes, n), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(d2xx.eeRead(handle, data), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(d2xx.setBitMode(handle, 0x3B, 2), FT_DEVICE_NOT_FOUND);
}

// GetFTDeviceCount turns the missing library's FT_DEVICE_NOT_FOUND into dialog text.
TEST(VendorD2xxAbsent, TheLinkShowsTheMissingDevice) {
  VendorD2xx d2xx({"libslotex-no-such-library.so"});
  ScriptedDialogs dialogs;
  D2XXUnit unit(d2xx, dialogs);
  unit.GetFTDeviceCount();
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"GetFTDeviceCount - Device not found..."});
}

struct VendorD2xxLoaded : ::testing::Test {
  // The first candidate path cannot load, so loading has to fall through to the fake library.
  VendorD2xx d2xx{{"libslotex-no-such-library.so", SLOTEX_FAKE_FTD2XX}};
  platform::SharedLibrary library;
  FakeFtd2xxState* state = nullptr;

  // Resets the fake library's shared state so that each test starts from a default
  // FakeFtd2xxState, whatever earlier tests left there.
  void SetUp() override {
    ASSERT_TRUE(d2xx.available()) << d2xx.loadError();
    ASSERT_TRUE(library.open(SLOTEX_FAKE_FTD2XX)) << library.error();
    // The library's exported function returns a pointer to the state that the fake entry points
    // use.
    auto get = reinterpret_cast<FakeFtd2xxStateFn>(library.symbol("FakeFtd2xx_State"));
    ASSERT_NE(get, nullptr);
    state = get();
    *state = FakeFtd2xxState{};
  }
};

// The fake reports two devices; index 2 lies past them, so it is not found. The listing flags
// reach the library as 0x40000002 for index-with-description.
TEST_F(VendorD2xxLoaded, ListsByNumberAndByIndex) {
  std::uint32_t count = 0;
  EXPECT_EQ(d2xx.listDeviceCount(count), FT_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(state->lastListFlags, 0x80000000u);

  std::array<char, 64> description{};
  EXPECT_EQ(d2xx.listDeviceByIndex(1, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION, description),
            FT_OK);
  EXPECT_EQ(state->lastListArg, 1u);
  EXPECT_EQ(state->lastListFlags, 0x40000002u);
  EXPECT_STREQ(description.data(), "Dual RS232 B");

  std::array<char, 16> serial{};
  EXPECT_EQ(d2xx.listDeviceByIndex(0, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, serial), FT_OK);
  EXPECT_STREQ(serial.data(), "ZELA");
  EXPECT_EQ(d2xx.listDeviceByIndex(2, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER, serial),
            FT_DEVICE_NOT_FOUND);
}

// An unknown serial leaves the handle at 0. "ZELA" opens with handle 0x1234, which every later
// call passes back.
TEST_F(VendorD2xxLoaded, OpensBySerialAndPassesTheHandleOn) {
  FtHandle handle = 0;
  EXPECT_EQ(d2xx.openBySerialNumber("ZELB", handle), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(d2xx.openBySerialNumber("ZELA", handle), FT_OK);
  EXPECT_STREQ(state->lastOpenSerial, "ZELA");
  EXPECT_EQ(state->lastOpenFlags, 1u);
  EXPECT_EQ(handle, 0x1234u);

  std::array<std::uint8_t, 3> out{0x86, 0x17, 0x00};
  std::uint32_t written = 0;
  EXPECT_EQ(d2xx.write(handle, out, written), FT_OK);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(std::memcmp(state->written, out.data(), 3), 0);

  std::array<std::uint8_t, 8> in{};
  std::uint32_t returned = 0;
  EXPECT_EQ(d2xx.read(handle, in, returned), FT_OK);
  // The library is given the whole 8-byte buffer and reports 3 bytes delivered.
  EXPECT_EQ(state->lastReadSize, 8u);
  EXPECT_EQ(returned, 3u);
  EXPECT_EQ(in[2], 0xA2);

  std::uint32_t queue = 0;
  EXPECT_EQ(d2xx.getQueueStatus(handle, queue), FT_OK);
  EXPECT_EQ(queue, 5u);
  EXPECT_EQ(d2xx.setLatencyTimer(handle, 1), FT_OK);
  EXPECT_EQ(state->latency, 1);
  EXPECT_EQ(d2xx.setBitMode(handle, 0x3B, 2), FT_OK);
  EXPECT_EQ(state->mask, 0x3B);
  EXPECT_EQ(state->mode, 2);
  EXPECT_EQ(d2xx.close(handle), FT_OK);
  // The integer FtHandle is handed to the library as the pointer value it gave out.
  EXPECT_EQ(state->lastHandle, reinterpret_cast<void*>(std::uintptr_t{0x1234}));
}

// sessionOpen is true only between a successful open and its close; a failed open never starts
// one.
TEST_F(VendorD2xxLoaded, TheFinerTimerIsHeldFromOpenToClose) {
  EXPECT_FALSE(d2xx.sessionOpen());
  FtHandle handle = 0;
  EXPECT_EQ(d2xx.openBySerialNumber("QRSA", handle), FT_DEVICE_NOT_FOUND);
  EXPECT_FALSE(d2xx.sessionOpen());
  ASSERT_EQ(d2xx.openBySerialNumber("ZELA", handle), FT_OK);
  EXPECT_TRUE(d2xx.sessionOpen());
  d2xx.close(handle);
  EXPECT_FALSE(d2xx.sessionOpen());
}

TEST_F(VendorD2xxLoaded, AFunctionTheLibraryLacksIsAnError) {
  // The fake library does not export the function cyclePort needs, so the call returns
  // FT_NOT_SUPPORTED.
  EXPECT_EQ(d2xx.cyclePort(0x1234), FT_NOT_SUPPORTED);
}

// FtEeRead asks the library with signatures 0 and 0xFFFFFFFF and version 0. Programming after a
// ProductId edit must change only that field: PnP and the Extensions bytes, which the record does
// not carry, go back as read, and no dialog appears.
TEST_F(VendorD2xxLoaded, EepromRoundTripChangesOnlyWhatTheRecordChanges) {
  ScriptedDialogs dialogs;
  D2XXUnit unit(d2xx, dialogs);
  ASSERT_EQ(unit.Open_USB_Device_By_Serial_Number("ZELA"), FT_OK);
  ASSERT_EQ(unit.FtEeRead(), FT_OK);
  EXPECT_EQ(state->readSignature1, 0x00000000u);
  EXPECT_EQ(state->readSignature2, 0xFFFFFFFFu);
  EXPECT_EQ(state->readVersion, 0u);
  EXPECT_EQ(unit.EepromData.productId, 0x6001);
  EXPECT_EQ(unit.EepromData.description, "Dual RS232");
  EXPECT_EQ(unit.EepromData.manufacturerId, "FT");
  EXPECT_EQ(unit.EepromData.maxPower, 90);
  EXPECT_TRUE(unit.EepromData.remoteWakeup);

  unit.EepromData.productId = 0x6010;
  ASSERT_EQ(unit.FtEeProgram(), FT_OK);
  EXPECT_EQ(state->programmed.VendorId, 0x0403);
  EXPECT_EQ(state->programmed.ProductId, 0x6010);
  EXPECT_EQ(state->programmed.PnP, 1);  // a field the loader does not know, kept as read
  EXPECT_EQ(state->programmed.Extensions[0], 0xDE);
  EXPECT_EQ(state->programmed.Extensions[1], 0xAD);
  EXPECT_EQ(state->programmed.RemoteWakeup, 1);
  EXPECT_STREQ(state->programmedDescription, "Dual RS232");
  EXPECT_STREQ(state->programmedSerial, "ZEL");
  EXPECT_TRUE(dialogs.shown.empty());
}

// The user area read gives 9 bytes, and the write sends exactly those 9 back, including the edited
// last byte.
TEST_F(VendorD2xxLoaded, UserAreaGoesBackWithTheLengthRead) {
  ScriptedDialogs dialogs;
  D2XXUnit unit(d2xx, dialogs);
  unit.Open_USB_Device_By_Serial_Number("ZELA");
  ASSERT_EQ(unit.FtEeUaRead(), FT_OK);
  EXPECT_EQ(unit.UserAreaLength, 9u);
  unit.UserArea[8] = '2';
  ASSERT_EQ(unit.FtEeUaWrite(), FT_OK);
  EXPECT_EQ(state->userAreaWrittenCount, 9u);
  EXPECT_EQ(std::memcmp(state->userAreaWritten, "ZELDONGL2", 9), 0);
}

}  // namespace
}  // namespace slotex::testing
