#pragma once
// What the stand-in vendor library was asked, for the tests that load it.

#include <cstdint>

#include "link/vendor_d2xx_abi.h"

namespace slotex::testing {

struct FakeFtd2xxState {
  std::uint32_t deviceCount = 2;
  std::uintptr_t lastListArg = 0;
  std::uint32_t lastListFlags = 0;
  char lastOpenSerial[64] = {};
  std::uint32_t lastOpenFlags = 0;
  void* lastHandle = nullptr;
  std::uint32_t lastReadSize = 0;
  std::uint8_t written[64] = {};
  std::uint32_t writtenCount = 0;
  std::uint32_t readSignature1 = 0;
  std::uint32_t readSignature2 = 0;
  std::uint32_t readVersion = 99;
  link::vendor::ProgramData programmed = {};
  char programmedDescription[64] = {};
  char programmedSerial[64] = {};
  std::uint8_t userAreaWritten[64] = {};
  std::uint32_t userAreaWrittenCount = 0;
  std::uint8_t latency = 0;
  std::uint8_t mask = 0;
  std::uint8_t mode = 0xFF;
};

// Exported by the stand-in library.
using FakeFtd2xxStateFn = FakeFtd2xxState* (*)();

}  // namespace slotex::testing
