#include "connection/avr_isp.h"

#include <gtest/gtest.h>

namespace slotex::connection::avr_isp {
namespace {

using I = Instruction;

// Expected bytes from the AVR serial programming instruction set: 0x20 / 0x28 read the
// low / high byte of a word, 0x40 / 0x48 load them into the page buffer, 0x4C writes the
// page, word addresses high byte first.
TEST(AvrIsp, OperandsGoWhereTheInstructionSetPutsThem) {
  EXPECT_EQ(readSignatureByte(2), (I{0x30, 0xFF, 0x02, 0xFF}));
  EXPECT_EQ(readProgramByte(0x2468), (I{0x20, 0x12, 0x34, 0xFF}));
  EXPECT_EQ(readProgramByte(0x2469), (I{0x28, 0x12, 0x34, 0xFF}));
  // byte 70: word 35; within a 32-word page (mask 0x1F) word 3, within a 64-word page 0x23
  EXPECT_EQ(loadProgramPageByte(70, 0x1F, 0xAB), (I{0x40, 0xFF, 0x03, 0xAB}));
  EXPECT_EQ(loadProgramPageByte(71, 0x3F, 0xCD), (I{0x48, 0xFF, 0x23, 0xCD}));
  EXPECT_EQ(withWordAddress(kWriteProgramPage, 0x1F80), (I{0x4C, 0x1F, 0x80, 0xFF}));
  EXPECT_EQ(with(kWriteHighFuse, 3, 0xD9), (I{0xAC, 0xA8, 0x00, 0xD9}));
}

TEST(AvrIsp, TheEchoIsTheSecondByteComingBackDuringTheThird) {
  EXPECT_TRUE(echoed(kProgrammingEnable, 0x53));
  EXPECT_TRUE(echoed(kChipErase, 0x80));
  EXPECT_FALSE(echoed(kChipErase, 0x53));
}

}  // namespace
}  // namespace slotex::connection::avr_isp
