// Slot header bytes per family. Every expected byte below was worked out by hand from the
// header rules, not by running the builders.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "connection/program_entry.h"
#include "slot_test_support.h"

namespace slotex::testing {
namespace {

using devices::TData;
using slots::BuildResult;
using slots::SlotOptions;
using ui::Answer;

// Copies the listed values into ConfigBytes from index 0 in order. Each int is narrowed to
// std::uint8_t, so only its low eight bits are stored. Indexes past the list keep whatever the
// TData already held.
void configBytes(TData& d, std::initializer_list<int> bytes) {
  int i = 0;
  for (int b : bytes) d.ConfigBytes[i++] = static_cast<std::uint8_t>(b);
}

// One parameterised header case. setup fills the device data and slot options, and answers are
// queued for the build's dialogs in order. After a successful build the header must hold each
// (offset, byte) pair in expected, and the dialogs must have shown exactly the texts in questions.
// name becomes the test's suffix in INSTANTIATE_TEST_SUITE_P, so it must be a valid identifier and
// unique across kCases.
struct HeaderCase {
  const char* name;
  int family;
  // Passed with family to the Job constructor. The cases use 0, 2, 3, 4 and 6, and in the shown
  // lock cases the lock question's wording differs between type 2 and types 3 and 4.
  int programmerType;
  std::function<void(TData&, SlotOptions&)> setup;
  std::vector<Answer> answers;  // to the questions the build asks, in order
  Bytes expected;
  std::vector<std::string> questions;  // the texts asked, in order
};

// The builder's questions, as the user reads them.
constexpr const char* kLockLine =
    "Locked Programmer Option is Checked.\rThis will Lock programmer and prevent further "
    "loads or Copy\r";
constexpr const char* kDebugOff =
    "Background Debugger is Enabled in\rConfiguration Bytes in Hex File.\rThis may affect "
    "your code operation\r\rDo you want to switch DEBUG Off?\r";
constexpr const char* kDebugContinue =
    "Background Debugger is Enabled in\rConfiguration Bytes in Hex File.\rThis may affect "
    "your code operation\r\rDo you want to continue?\r";
// Shown by the type-2 PIC16 lock case. The type-3 and type-4 lock cases expect kLockOther instead,
// which lacks the last-slot sentence.
const std::string kLockTwoOrFour = std::string(kLockLine) +
                                   "Only last slot should be locked to lock Programmer" + "\r\r" +
                                   "Do you want to Continue?";
const std::string kLockOther = std::string(kLockLine) + "\r\r" + "Do you want to Continue?";

// Each expected pair is (header offset, byte). Multi-byte values read straight off the setup:
// DeviceIDText "0420" lands as 0x04 at 43 and 0x20 at 44. In most cases configuration bytes go to
// offset 56 plus their index. A ProgCount of 1000 (0x03E8) is stored big-endian as 0x03 at 158 and
// 0xE8 at 159.
const HeaderCase kCases[] = {
    {"Pic18FTypeAOn5Volt",
     devices::kFamilyPic18F,
     2,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "PIC18F452";
       d.DeviceIDText = "0420";
       configBytes(
           d, {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40});
       for (int i = 0; i < 8; ++i) d.UserIdBytes[i] = static_cast<std::uint8_t>(i + 1);
       d.UserIdCount = 8;
       o.MatchDeviceId = true;
       o.ProgramUserId = true;
       o.VerifyConfig = true;
       o.VddVoltageVisible = true;
       o.LedErrorRepeat = 3;
     },
     {},
     {{43, 0x04}, {44, 0x20}, {45, 0xF0}, {46, 0xA9}, {47, 0x00},  {48, 1},
      {55, 8},    {56, 0x00}, {57, 0x27}, {62, 0x85}, {69, 0x40},  {70, 14},
      {71, 0x20}, {72, 0x00}, {73, 0x08}, {74, 0x80}, {75, 0x80},  {76, 4},
      {77, 0},    {78, 10},   {79, 50},   {80, 0xFF}, {81, 0xFF},  {84, 0x00},
      {86, 3},    {94, 0x08}, {147, 0},   {148, 0},   {158, 0xFF}, {159, 0xFF}},
     {}},
    {"Pic18KK22On3VoltLockedLimitedOnRover",
     devices::kFamilyPic18K,
     3,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "PIC18F45K22";
       d.DeviceIDText = "5540";
       d.ProgType = "K22";
       d.BlockSize = 64;
       d.BufferSize = 64;
       // Sixteen user ID bytes are filled but UserIdCount is 12. LockProgrammer raises the one
       // question, answered Yes, and ProgCount 1000 with LimitPrograms gives 0x03, 0xE8 at 158 and
       // 159.
       for (int i = 0; i < 16; ++i) d.UserIdBytes[i] = static_cast<std::uint8_t>(0x10 + i);
       d.UserIdCount = 12;
       o.LowVoltage = true;
       o.BootSave = true;
       o.PreserveData = true;
       o.VddVoltageVisible = true;
       o.VddVoltageChecked = true;
       o.E2SkipFF = true;
       o.LimitPrograms = true;
       o.ProgCount = 1000;
       o.LockProgrammer = true;
       o.PpLedOn = true;
     },
     {Answer::Yes},
     {{45, 0x1B},
      {46, 0x62},
      {47, 0x77},
      {48, 0x10},
      {55, 0x17},
      {71, 0x00},
      {72, 0x40},
      {73, 0x40},
      {74, 0x8B},
      {75, 0x0F},
      {81, 0xA9},
      {84, 0x80},
      {94, 0x8A},
      {147, 2},
      {148, 0x18},
      {155, 0x1F},
      {158, 0x03},
      {159, 0xE8}},
     {kLockOther}},
    {"Pic18Q43DebuggerSwitchedOff",
     devices::kFamilyPic18F,
     4,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "PIC18F47Q43";
       d.ProgType = "K40";
       d.QType = d.Q43Type = true;
       d.FuseCount = 10;
       // Index 6 holds 0xDF, yet offset 62 is expected as 0xFF, so answering Yes to kDebugOff sets
       // the 0x20 bit before the header is written. Index 3, 0x00, reaches 59 unchanged.
       configBytes(d, {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF});
       d.UserIdCount = 20;
       o.MatchDeviceId = true;
       o.ProgramUserId = true;
       o.VerifyConfig = true;
     },
     {Answer::Yes},
     {{45, 0xF2},
      {46, 0xA9},
      {47, 0x20},
      {48, 0},
      {59, 0x00},
      {62, 0xFF},
      {66, 0},
      {70, 10},
      {81, 0xA9},
      {84, 0x50},
      {94, 0x09},
      {147, 0}},
     {kDebugOff}},
    {"Pic18Q71DebuggerKept",
     devices::kFamilyPic18F,
     2,
     [](TData& d, SlotOptions&) {
       // Answering No leaves the configuration as loaded, so offsets 59 and 62 repeat
       // ConfigBytes[3] = 0xBF and ConfigBytes[6] = 0x00.
       d.ProgType = "K40";
       d.QType = d.Q43Type = d.Q71Type = true;
       d.FuseCount = 11;
       configBytes(d, {0xFF, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0x00});
     },
     {Answer::No},
     {{59, 0xBF}, {62, 0x00}, {84, 0x50}},
     {kDebugOff}},
    {"Pic18D1OnMinnowNoCountFlag",
     devices::kFamilyPic18F,
     6,
     [](TData& d, SlotOptions&) {
       d.ProgType = "D";
       d.DType = d.D1Type = true;
       configBytes(d, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});  // no debugger question
     },
     {},
     {{45, 0x5A}, {84, 0x00}, {62, 0x00}},
     {}},
    {"Pic18D1OnEightSlotCountFlag",
     devices::kFamilyPic18F,
     2,
     [](TData& d, SlotOptions&) {
       // Same D1 device as the case above but on programmer type 2, so offset 84 becomes 0x20
       // instead of 0x00.
       d.ProgType = "D";
       d.DType = d.D1Type = true;
     },
     {},
     {{84, 0x20}},
     {}},
    {"Pic18ETypeLowVoltage",
     devices::kFamilyPic18F,
     0,
     [](TData& d, SlotOptions& o) {
       d.ProgType = "D";
       d.EType = true;
       o.LowVoltage = true;
       o.VddVoltageVisible = true;
     },
     {},
     {{45, 0x1A}, {47, 0x10}, {81, 0xFF}},
     {}},
    {"Pic16Column1LockedOnEightSlot",
     devices::kFamilyPic16,
     2,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "PIC16F628A";
       d.DeviceIDText = "1060";
       d.Column = 1;
       d.FuseCount = 2;
       d.ProgTime16F = 40;
       // Two fuses give the single pair at 56 and 57 (0x18, 0x3F). 0x55 and 0x66 lie beyond
       // FuseCount, so offset 58 stays 0x00.
       configBytes(d, {0x18, 0x3F, 0x55, 0x66});
       // With ProgUserIdChecked, the first and last of these bytes, 0xA0 and 0xA7, are expected at
       // 48 and 55.
       for (int i = 0; i < 8; ++i) d.UserIdBytes[i] = static_cast<std::uint8_t>(0xA0 + i);
       o.MatchDeviceId = true;
       o.ProgramUserId = o.ProgUserIdChecked = true;
       o.VerifyConfig = true;
       o.LockProgrammer = true;
       o.LedErrorRepeat = 9;
     },
     {Answer::Yes},
     {{43, 0x10}, {44, 0x60}, {45, 0xF6}, {46, 0x1F}, {47, 0x00}, {48, 0xA0},
      {55, 0xA7}, {56, 0x18}, {57, 0x3F}, {58, 0x00}, {70, 2},    {71, 0},
      {74, 0},    {76, 1},    {78, 40},   {79, 0},    {80, 0xFF}, {81, 0xFF},
      {84, 0},    {86, 9},    {94, 0x0A}, {143, 1},   {158, 0xFF}},
     {kLockTwoOrFour}},
    {"Pic16Column1LockOnType4HasNoLastSlotLine",
     devices::kFamilyPic16,
     4,
     [](TData& d, SlotOptions& o) {
       d.Column = 1;
       o.LockProgrammer = true;
       o.Vdd1st = true;  // no 0x02 for column 1
     },
     {Answer::Yes},
     {{45, 0x5C}, {46, 0x1D}, {94, 0x0A}},
     {kLockOther}},
    {"Pic16Column15CodeOnlyOnMinnow",
     devices::kFamilyPic16,
     6,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "PIC16F18313";
       d.DeviceIDText = "FFFF";
       d.Column = 15;
       d.FuseCount = 10;
       d.RowSize = 64;
       d.EepromSize = 256;
       d.Id14Bit = true;
       // Ten fuses fill offsets 56 to 65 with these values. Answering No to kDebugOff keeps 0xDF
       // at 59. Column 15 is reported as algorithm 5 at offset 76, and RowSize 64 as 64 at 143.
       configBytes(d, {1, 2, 3, 0xDF, 5, 6, 7, 8, 9, 10});
       o.MatchDeviceId = true;  // no effect: the ID is FFFF
       o.LowVoltage = true;
       o.ProgramOps = slots::kProgramCodeOnly;
       o.PreserveData = true;
       o.VddVoltageVisible = o.VddVoltageChecked = true;
     },
     {Answer::No},
     {{41, 0x00},
      {42, 0x01},
      {43, 0xFF},
      {44, 0xFF},
      {45, 0x0D},
      {46, 0x00},
      {47, 0x74},
      {56, 1},
      {59, 0xDF},
      {62, 7},
      {63, 8},
      {64, 9},
      {65, 10},
      {70, 10},
      {76, 5},
      {81, 0xA9},
      {94, 0x0C},
      {143, 64}},
     {kDebugOff}},
    {"Pic16Column12DataOnly3VoltOnly",
     devices::kFamilyPic16,
     3,
     [](TData& d, SlotOptions& o) {
       d.Column = 12;
       d.FuseCount = 7;
       d.Is3VOnly = true;
       // Seven fuses write 56 to 61 only, so 62 and 63 stay 0. Answering Yes turns index 3 from
       // 0xEF into the expected 0xFF at 59, and column 12 reports algorithm 5 at 76.
       configBytes(d, {1, 2, 3, 0xEF, 5, 6, 7, 8});
       o.ProgramOps = slots::kProgramDataOnly;
       o.PpLedOn = true;
     },
     {Answer::Yes},
     {{45, 0x5E},
      {46, 0x18},
      {47, 0x21},
      {59, 0xFF},
      {60, 5},
      {61, 6},
      {62, 0},
      {63, 0},
      {76, 5},
      {81, 0xA9}},
     {kDebugOff}},
    {"Pic18J94",
     devices::kFamilyPic18J,
     3,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "PIC18F97J94";
       d.DeviceIDText = "4C20";
       d.ProgType = "J94";
       // Only the first sixteen digits reach the header, written pairwise from 56: FF, F7, FF at
       // 56 to 58 and FF at 63, while 64 is left 0.
       d.ConfigMask = "FFF7FFFFFFFFFFFFFFFFFFFFFFFFFFFF";
       d.BlockSize = 64;
       d.BufferSize = 64;
       d.EraseCommand = "0180";
       d.ProgTime = 3;
       d.EraseTime = 12;
       o.MatchDeviceId = true;
       o.ResetPulse = true;
       o.PpLedOn = true;
     },
     {},
     {{43, 0x4C}, {44, 0x20}, {45, 0x92}, {46, 0xA9}, {47, 0x8D}, {56, 0xFF},
      {57, 0xF7}, {58, 0xFF}, {63, 0xFF}, {64, 0},    {70, 0},    {71, 0x00},
      {72, 0x40}, {73, 0x40}, {74, 0x01}, {75, 0x80}, {76, 0},    {78, 3},
      {79, 12},   {81, 0xA9}, {84, 0},    {94, 0x48}},
     {}},
    {"Pic18JPlainLimited",
     devices::kFamilyPic18J,
     0,
     [](TData& d, SlotOptions& o) {
       // Sixteen mask digits, a length the build accepts; the four-digit "FFF7" further down
       // throws. Its first pair E1 is expected at 56, and ProgCount 65535 is stored as FF FF at
       // 158 and 159.
       d.ConfigMask = "E1F7FFFFFFFFFFFF";
       o.LimitPrograms = true;
       o.ProgCount = 65535;
     },
     {},
     {{45, 0x12}, {47, 0x80}, {56, 0xE1}, {84, 0x80}, {94, 0x08}, {158, 0xFF}, {159, 0xFF}},
     {}},
    {"Pic24FJDebuggerContinued",
     devices::kFamilyPic24,
     4,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "PIC24FJ64GA002";
       d.DeviceIDText = "0447";
       d.ProgType = "24FJ";
       d.FuseCount = 2;
       d.DASet = true;
       d.BlockSize = 64;
       d.BufferSize = 64;
       // The EraseCommand text becomes the bytes at 74 and 75 (0x40, 0x4F), as "0180" does for the
       // J94 case and "407F" for dsPIC30.
       d.EraseCommand = "404F";
       d.ProgTime = 2;
       // Two fuses use four bytes, 56 to 59. Answering Yes to kDebugContinue changes
       // ConfigBytes[3] from 0x31 to the expected 0x39, while the separate test below shows No
       // stops the build.
       configBytes(d, {0x9F, 0xF8, 0x7F, 0x31});
       o.MatchDeviceId = true;
       o.ResetPulse = true;
     },
     {Answer::Yes},
     {{43, 0x04}, {44, 0x47}, {45, 0x98}, {46, 0xE0}, {47, 0x08}, {56, 0x9F},
      {57, 0xF8}, {58, 0x7F}, {59, 0x39}, {60, 0},    {70, 2},    {71, 0x40},
      {72, 0},    {73, 0x40}, {74, 0x40}, {75, 0x4F}, {76, 0x20}, {78, 2},
      {79, 50},   {81, 0xB8}, {84, 0},    {94, 0x08}},
     {kDebugContinue}},
    {"Pic24KAWithEepromHighVoltage",
     devices::kFamilyPic24,
     2,
     [](TData& d, SlotOptions& o) {
       d.ProgType = "24KA";
       d.BlockSize = 1;
       d.FuseCount = 9;
       d.EepromSize = 512;
       d.EepromFile = "vx_eeprom.hex";
       // Nine fuses put index 7 (0x7F) at 63 with 64 left 0. Answering No to kDebugOff leaves it
       // as loaded.
       configBytes(d, {0, 0, 0, 0, 0, 0, 0, 0x7F, 0});
       o.VerifyConfig = true;
       o.ProgModeVisible = true;
     },
     {Answer::No},
     {{45, 0x10}, {46, 0x90}, {47, 0x20}, {63, 0x7F}, {64, 0}, {70, 9}, {76, 0x22}},
     {kDebugOff}},
    {"Pic24GA4WithOtp",
     devices::kFamilyPic24,
     0,
     [](TData& d, SlotOptions&) {
       d.ProgType = "24FJ-GA4";
       d.BlockSize = 8;
       d.FuseCount = 4;
       d.OtpPresent = true;
       d.EepromSize = 256;               // no EEPROM split named: no 0x10
       configBytes(d, {0, 0, 0, 0x00});  // no debugger question for GA4
     },
     {},
     {{45, 0x38}, {46, 0xA8}, {59, 0}, {70, 4}, {76, 0x24}},
     {}},
    {"DsPic30OtpEepromPreserve",
     devices::kFamilyDsPic30,
     2,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "dsPIC30F4011";
       d.DeviceIDText = "0101";
       d.ProgType = "ds30";
       d.FuseCount = 14;
       d.EepromSize = 1024;
       d.EepromFile = "vx_eeprom.hex";
       d.OtpPresent = true;
       d.BlockSize = 32;
       d.BufferSize = 32;
       d.EraseCommand = "407F";
       // ProgTime and EraseTime of 255 reach offsets 78 and 79 unchanged.
       d.ProgTime = 255;
       d.EraseTime = 255;
       configBytes(d, {0x0F, 0xC3, 0x3F, 0x80});
       o.MatchDeviceId = true;
       o.VerifyConfig = true;
       o.PreserveData = true;
     },
     {},
     {{43, 0x01},
      {44, 0x01},
      {45, 0xF0},
      {46, 0x10},
      {47, 0x42},
      {56, 0x0F},
      {59, 0x80},
      {70, 7},
      {71, 0x20},
      {72, 0},
      {73, 0x20},
      {74, 0x40},
      {75, 0x7F},
      {76, 0x23},
      {78, 255},
      {79, 255},
      {81, 0xFF},
      {84, 0},
      {94, 0x08}},
     {}},
    {"DsPic30On3Volt",
     devices::kFamilyDsPic30,
     0,
     [](TData& d, SlotOptions& o) {
       d.ProgType = "ds30";
       d.BlockSize = 1;
       o.VddVoltageChecked = true;
       o.ResetPulse = true;
     },
     {},
     {{45, 0x48}, {46, 0x00}, {47, 0x0A}, {81, 0xA9}},
     {}},
    {"PsdLockAndLimitIgnored",
     devices::kFamilyPsd,
     3,
     [](TData& d, SlotOptions& o) {
       d.DeviceName = "PSD813F2";
       // Eight digits give the four bytes 0x12, 0x34, 0x56, 0x78 at 41 to 44. Lock and limit are
       // set, yet no question is asked and 158 and 159 stay FF FF.
       d.DeviceIDText = "12345678";
       d.BufferSize = 16;
       d.BlockSize = 0x1000;
       o.MatchDeviceId = true;
       o.PpLedOn = true;
       o.LockProgrammer = true;
       o.LimitPrograms = true;
       o.LedErrorRepeat = 7;
     },
     {},
     {{41, 0x12},
      {42, 0x34},
      {43, 0x56},
      {44, 0x78},
      {45, 0x80},
      {46, slots::kPsdAlgorithm},
      {47, 0x01},
      {48, 0x10},
      {49, 0x10},
      {50, 0x00},
      {76, 0},
      {80, 0xFF},
      {81, 0xFF},
      {84, 0},
      {86, 7},
      {94, 0x30},
      {158, 0xFF},
      {159, 0xFF}},
     {}},
};

class FamilyHeader : public ::testing::TestWithParam<HeaderCase> {};

// Order matters: setup runs before answers are queued and before build, so the options it sets
// decide which questions are asked. The last check fails if a queued answer was never consumed, so
// each answers list must match questions in count.
TEST_P(FamilyHeader, CarriesTheFamilysBytes) {
  const HeaderCase& c = GetParam();
  Job job(c.family, c.programmerType);
  c.setup(job.data, job.options);
  for (Answer a : c.answers) job.dialogs.answer(a);
  ASSERT_EQ(job.build(), BuildResult::Ok);
  expectBytes(job.header, c.expected);
  EXPECT_EQ(job.dialogs.texts(), c.questions);
  EXPECT_TRUE(job.dialogs.answers.empty()) << "a scripted answer was not asked for";
}

// Names each instance after HeaderCase::name, e.g.
// Families/FamilyHeader.CarriesTheFamilysBytes/Pic18J94.
INSTANTIATE_TEST_SUITE_P(Families, FamilyHeader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Yes to the debugger question rewrites the job's own ConfigBytes, not only the header. 0x05
// becomes 0x85, so on this device the answer sets bit 0x80 of index 6, and offset 62 (56 + 6)
// mirrors the changed byte.
TEST(FamilyHeader, DebuggerYesSwitchesTheBitOffInTheJob) {
  Job job(devices::kFamilyPic18F, 0);
  job.data.ConfigBytes[6] = 0x05;
  job.dialogs.answer(Answer::Yes);
  ASSERT_EQ(job.build(), BuildResult::Ok);
  EXPECT_EQ(job.data.ConfigBytes[6], 0x85);
  EXPECT_EQ(job.header[62], 0x85);
}

// Runs the same build with the box off and on. Offset 45 bit 0x10 must stay clear both times,
// unlike PIC16 column 11, where it follows the box.
TEST(FamilyHeader, BulkEraseBoxHasNoEffectOnPic18) {
  for (bool box : {false, true}) {
    Job typeA(devices::kFamilyPic18F, 0);
    typeA.options.BulkErase = box;
    typeA.options.VddVoltageVisible = typeA.options.VddVoltageChecked = true;
    ASSERT_EQ(typeA.build(), BuildResult::Ok);
    EXPECT_EQ(typeA.header[45] & 0x10, 0) << "type A on 3.3 V";
  }
}

// Walks each integer from kFamilyPic18F to kFamilyDsPic30. The 16-digit ConfigMask lets the PIC18J
// pass reach the lock question instead of throwing on the mask. Declining must give Error after
// exactly one Warning with Yes and No buttons.
TEST(FamilyHeader, DecliningTheLockStopsEveryFamilyButPsd) {
  for (int family = devices::kFamilyPic18F; family <= devices::kFamilyDsPic30; ++family) {
    SCOPED_TRACE(family);
    Job job(family, 2);
    job.data.ConfigMask = "FFF7FFFFFFFFFFFF";
    job.options.LockProgrammer = true;
    job.dialogs.answer(Answer::No);
    EXPECT_EQ(job.build(), BuildResult::Error);
    ASSERT_EQ(job.dialogs.shown.size(), 1u);
    EXPECT_EQ(job.dialogs.shown[0].kind, ui::MessageKind::Warning);
    EXPECT_EQ(job.dialogs.shown[0].buttons, ui::Buttons::YesNo);
  }
}

// With No to kDebugContinue the build fails and ConfigBytes[3] keeps 0xF7, whereas Yes in the case
// table turns 0x31 into 0x39.
TEST(FamilyHeader, DecliningThePic24FJDebuggerQuestionStopsTheBuild) {
  Job job(devices::kFamilyPic24, 2);
  job.data.ProgType = "24FJ";
  job.data.FuseCount = 2;
  configBytes(job.data, {0xFF, 0xFF, 0xFF, 0xF7});
  job.dialogs.answer(Answer::No);
  EXPECT_EQ(job.build(), BuildResult::Error);
  EXPECT_EQ(job.data.ConfigBytes[3], 0xF7);
}

// PreserveData with no EEPROM file named makes the build set EepromFile itself. Offsets 41 and 42
// then hold the size 128 little-endian (128, 0), and 47 gains 0x40.
TEST(FamilyHeader, Pic16PreserveDataNamesTheEepromSplit) {
  Job job(devices::kFamilyPic16, 0);
  job.data.EepromSize = 128;
  job.options.PreserveData = true;
  ASSERT_EQ(job.build(), BuildResult::Ok);
  EXPECT_EQ(job.data.EepromFile, "vx_eeprom.hex");
  expectBytes(job.header, {{41, 128}, {42, 0}, {47, 0x40}});
}

// Configuration bytes go out in pairs from offset 56. 3 fuses reach 59 (four bytes), 5 and 7 both
// reach 61, and 8 and 9 both reach 63. Offsets past the last must stay 0.
TEST(FamilyHeader, Pic16ConfigurationPairsFollowTheFuseCount) {
  // (fuse count, last header offset written)
  for (auto [fuses, last] :
       {std::pair{2, 57}, {3, 59}, {5, 61}, {7, 61}, {8, 63}, {9, 63}, {10, 65}}) {
    SCOPED_TRACE(fuses);
    Job job(devices::kFamilyPic16, 0);
    job.data.FuseCount = fuses;
    // Distinct values 0x31 to 0x3A make a shifted pair visible: offset off must hold 0x31 + (off -
    // 56).
    for (int i = 0; i < 10; ++i) job.data.ConfigBytes[i] = static_cast<std::uint8_t>(0x31 + i);
    ASSERT_EQ(job.build(), BuildResult::Ok);
    for (int off = 56; off <= 65; ++off)
      EXPECT_EQ(job.header[off], off <= last ? 0x31 + (off - 56) : 0) << off;
  }
}

// A value that does not fit or is not valid text is reported as a thrown SlotBuildError rather
// than as BuildResult::Error.
TEST(FamilyHeader, DeviceValuesThatDoNotFitAreRefusedWithTheirName) {
  Job psd(devices::kFamilyPsd, 0);
  psd.data.DeviceIDText = "FFFF";  // four bytes needed
  EXPECT_THROW(psd.build(), slots::SlotBuildError);

  // Four mask digits are too few; the plain PIC18J case uses sixteen.
  Job j(devices::kFamilyPic18J, 0);
  j.data.ConfigMask = "FFF7";
  EXPECT_THROW(j.build(), slots::SlotBuildError);

  // The message names the field and its value, here "BlockSize 512".
  Job pic24(devices::kFamilyPic24, 0);
  pic24.data.BlockSize = 512;
  try {
    pic24.build();
    ADD_FAILURE() << "no error";
  } catch (const slots::SlotBuildError& e) {
    EXPECT_NE(std::string(e.what()).find("BlockSize 512"), std::string::npos) << e.what();
  }

  // G is not a hex digit.
  Job id(devices::kFamilyPic18F, 0);
  id.data.DeviceIDText = "04G0";
  EXPECT_THROW(id.build(), slots::SlotBuildError);
}

// WriteHexBytes(header, offset, count, text) reads count pairs of hex digits from the start of
// text into offset onward. Upper and lower case are both read, and digits after 2 × count are
// ignored.
TEST(WriteHexBytes, ReadsPairsAndIgnoresExtraDigits) {
  slots::SlotHeader h{};
  slots::WriteHexBytes(h, 81, 1, "A9");
  slots::WriteHexBytes(h, 43, 2, "0420");
  slots::WriteHexBytes(h, 71, 3, "2000089");  // only the leading six digits count
  slots::WriteHexBytes(h, 158, 2, "fe01");
  expectBytes(h, {{81, 0xA9},
                  {43, 0x04},
                  {44, 0x20},
                  {71, 0x20},
                  {72, 0x00},
                  {73, 0x08},
                  {158, 0xFE},
                  {159, 0x01}});
}

// Too few digits (three for two bytes), an empty text, a non-hex digit and a write past offset 159
// all throw. Together with the "fe01" write above, the last one shows that 159 is the final header
// offset.
TEST(WriteHexBytes, ShortOrBadTextIsAnError) {
  slots::SlotHeader h{};
  EXPECT_THROW(slots::WriteHexBytes(h, 43, 2, "042"), slots::SlotBuildError);
  EXPECT_THROW(slots::WriteHexBytes(h, 43, 1, ""), slots::SlotBuildError);
  EXPECT_THROW(slots::WriteHexBytes(h, 43, 1, "G1"), slots::SlotBuildError);
  EXPECT_THROW(slots::WriteHexBytes(h, 159, 2, "FFFF"), slots::SlotBuildError);
}

// The erase flag table, row by row: (column, Program All, Data Only, Code Only).
TEST(Pic16EraseFlag, FollowsTheTable) {
  using slots::BitEffect;
  using slots::EraseFlag;
  // S, C and U shorten the BitEffect values so each row fits on one line. Each EraseFlag pairs a
  // number with a BitEffect.
  constexpr auto S = BitEffect::Set, C = BitEffect::Clear, U = BitEffect::Unchanged;
  struct Row {
    std::vector<int> columns;
    EraseFlag all, data, code;
  };
  const Row rows[] = {
      {{0}, {0xDD, C}, {0x18, C}, {0x24, C}},
      {{1, 3}, {0x1D, S}, {0x18, C}, {0x24, C}},
      {{2}, {0x8D, S}, {0x18, C}, {0x24, C}},
      {{4}, {0x9D, C}, {0x18, C}, {0x25, C}},
      {{5, 12, 13}, {0x3D, S}, {0x18, S}, {0x25, C}},  // user ID unchecked
      {{6, 7}, {0x0D, S}, {0x18, C}, {0x24, C}},
      {{8, 9, 10}, {0x8D, S}, {0x18, C}, {0x8D, S}},
      {{11}, {0x00, U}, {0x18, C}, {0x00, C}},
      {{14}, {0x8D, S}, {0x18, C}, {0x00, C}},
      {{15}, {0x00, S}, {0x18, C}, {0x00, C}},
      {{16, 17, 18, 19, 20}, {0x00, U}, {0x18, C}, {0x00, C}},
  };
  // Every column in a row must give that row's three flags when the third argument is false.
  for (const Row& r : rows)
    for (int col : r.columns) {
      SCOPED_TRACE(col);
      EXPECT_EQ(slots::Pic16EraseFlag(col, slots::kProgramAll, false), r.all);
      EXPECT_EQ(slots::Pic16EraseFlag(col, slots::kProgramDataOnly, false), r.data);
      EXPECT_EQ(slots::Pic16EraseFlag(col, slots::kProgramCodeOnly, false), r.code);
    }
  // With the third argument true, columns 5, 12 and 13 give {0x9D, Set} under Program All instead
  // of the row's {0x3D, Set}.
  for (int col : {5, 12, 13})
    EXPECT_EQ(slots::Pic16EraseFlag(col, slots::kProgramAll, true), (EraseFlag{0x9D, S}));
}

// Column 11's Program All flag is Unchanged, so bit 0x10 at 45 copies the BulkErase box, and 76
// carries algorithm number 11.
TEST(Pic16EraseFlag, UnchangedKeepsTheBulkEraseBox) {
  for (bool box : {false, true}) {
    Job job(devices::kFamilyPic16, 0);
    job.data.Column = 11;
    job.options.BulkErase = box;
    ASSERT_EQ(job.build(), BuildResult::Ok);
    EXPECT_EQ((job.header[45] & 0x10) != 0, box);
    EXPECT_EQ(job.header[76], 11);
  }
}

// Columns 12, 13, 14, 15 and 20 map to 5, 4, 11, 5 and 12; the other listed columns map to
// themselves. The case table's 76 values for columns 12 and 15, both 5, follow this map.
TEST(Pic16AlgorithmNumber, MapsTheRenumberedColumns) {
  const std::pair<int, int> map[] = {{0, 0},   {5, 5},  {11, 11}, {12, 5}, {13, 4},
                                     {14, 11}, {15, 5}, {19, 19}, {20, 12}};
  for (auto [column, number] : map)
    EXPECT_EQ(slots::Pic16AlgorithmNumber(column), number) << column;
}

}  // namespace
}  // namespace slotex::testing
