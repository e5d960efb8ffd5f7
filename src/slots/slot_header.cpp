// The slot header builders, one per family. Each fills the option and device fields the
// programmer's firmware steers the target's programming with; sizes, placement and
// checksums come later from the slot image assembly.

#include <algorithm>

#include "connection/programmer_models.h"
#include "devices/prepare_file.h"
#include "slots/slot_build.h"
#include "ui/dialogs.h"
#include "util/text.h"

namespace slotex::slots {

using namespace connection;  // the slot header layout

namespace {

using devices::TData;

// Keeps only the low 8 bits without complaint (300 becomes 44), unlike byteField, which throws for
// such values.
std::uint8_t lowByte(int value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// A one-byte header field from a device value that must fit it.
std::uint8_t byteField(int value, const char* what) {
  // Accepts only 0..255: a BlockSize of 256 ends the build with a SlotBuildError naming the field.
  if (value < 0 || value > 0xFF)
    throw SlotBuildError(std::string(what) + " " + std::to_string(value) +
                         " of the device does not fit its header byte");
  return static_cast<std::uint8_t>(value);
}

bool isType(const TData& d, std::string_view type) {
  return d.ProgType == type;
}

// Null for a programmer type with no known model; the callers below then treat it as matching no
// unit kind.
const ProgrammerModel* modelOf(const BuildContext& c) {
  return findProgrammerModel(c.info.ProgrammerType);
}

bool programmerLedOption(const BuildContext& c) {
  const ProgrammerModel* m = modelOf(c);
  // The indicator option counts only on Rover units; on any other model PpLedOn is ignored.
  return m && m->kind == UnitKind::Rover && c.options.PpLedOn;
}

// Eight fixed slots: only the last one should lock the programmer, and the lock question
// says so.
bool eightSlotUnit(const BuildContext& c) {
  const ProgrammerModel* m = modelOf(c);
  return m && m->kind == UnitKind::EightSlot;
}

bool minnow(const BuildContext& c) {
  return c.info.ProgrammerType == kTypeMinnow;
}

// The lock question. `lastSlotLine`: the programmer types whose question adds the line
// about locking the last slot.
bool confirmLock(BuildContext& c, bool lastSlotLine) {
  // The message is assembled as the lock question, then the optional last-slot line, then two
  // returns and the continue question. Only a Yes answer confirms.
  std::string text = kLockQuestion;
  if (lastSlotLine) text += kLockLastSlotLine;
  text += "\r\r";
  text += kContinueQuestion;
  return c.dialogs.warning(text, ui::Buttons::YesNo) == ui::Answer::Yes;
}

// Steps every builder of families 0..5 takes. Returns the lock byte, or nullopt when the
// lock question was declined.
std::optional<std::uint8_t> commonSteps(BuildContext& c, SlotHeader& h, bool lastSlotLine) {
  // Declining the lock question returns before any header byte is written, so a refused build
  // leaves the header as it came in.
  std::uint8_t lock = kLockBase;
  if (c.options.LockProgrammer) {
    if (!confirmLock(c, lastSlotLine)) return std::nullopt;
    lock |= kLockProgrammer;
  }
  if (c.options.LimitPrograms) {
    h[kHeaderCount] |= kCountLimited;
    // The limit goes in as four hex digits of ProgCount over two bytes, the first pair at
    // kHeaderCountLimit. Without a limit, both bytes are 0xFF.
    WriteHexBytes(h, kHeaderCountLimit, 2,
                  util::hexDigits(static_cast<unsigned>(c.options.ProgCount), 4));
  } else {
    h[kHeaderCountLimit] = 0xFF;
    h[kHeaderCountLimit + 1] = 0xFF;
  }
  h[kHeaderLedRepeat] = lowByte(c.options.LedErrorRepeat);
  h[kHeaderFixedFF] = 0xFF;
  h[kHeaderZero77] = 0;
  // DeviceIDText needs at least four hex digits; a shorter or non-hex ID throws here for every
  // family that uses commonSteps.
  WriteHexBytes(h, kHeaderDeviceId, 2, c.data.DeviceIDText);
  return lock;
}

// The debugger question on configuration byte `number` (from 1): a clear `bit` means the
// debugger is left on. Yes switches it off in the job's configuration bytes.
void askDebugOff(BuildContext& c, int number, std::uint8_t bit) {
  // `number` counts from 1, and numbers outside the configuration bytes are skipped without a
  // question. A bit that is already set asks nothing. This must run before the configuration bytes
  // are copied into the header, or a Yes would not reach it.
  if (number < 1 || number > static_cast<int>(devices::kConfigByteCount)) return;
  std::uint8_t& b = c.data.ConfigBytes[number - 1];
  if (b & bit) return;
  if (c.dialogs.warning(kDebugQuestion, ui::Buttons::YesNo) == ui::Answer::Yes) b |= bit;
}

void writeConfigBytes(const TData& d, SlotHeader& h, int count) {
  // The count is clamped to the header's configuration field, so a negative count copies nothing
  // and a large count copies only the field's length.
  const int n = std::clamp(count, 0, static_cast<int>(kHeaderConfigLength));
  for (int i = 0; i < n; ++i) h[kHeaderConfig + i] = d.ConfigBytes[i];
}

void writeBlockAndBuffer(const TData& d, SlotHeader& h) {
  // Three bytes: BlockSize as four hex digits in the first two, then BufferSize as two digits in
  // the third.
  WriteHexBytes(h, kHeaderBlockSize, 3,
                util::hexDigits(d.BlockSize, 4) + util::hexDigits(d.BufferSize, 2));
}

void writeTimes(const TData& d, SlotHeader& h) {
  h[kHeaderProgTime] = lowByte(d.ProgTime);
  h[kHeaderEraseTime] = lowByte(d.EraseTime);
}

}  // namespace

BuildResult BuildPic18Header(BuildContext& c, SlotHeader& h) {
  TData& d = c.data;
  const SlotOptions& o = c.options;
  // On eight-slot units the lock question adds the last-slot line. A No here ends the build with
  // nothing else written.
  const auto lock = commonSteps(c, h, eightSlotUnit(c));
  if (!lock) return BuildResult::Error;

  // Only one branch runs. Any type that is neither K40 nor D1 gets the byte-7, bit-0x80 question
  // even when a Q flag is set; the Q flags are looked at only for K40 or D1 types.
  if (!isType(d, "K40") && !d.D1Type) {
    askDebugOff(c, 7, 0x80);
  } else if (d.Q71Type) {
    askDebugOff(c, 4, 0x40);
  } else if (d.Q43Type) {
    askDebugOff(c, 7, 0x20);
  } else if (d.QType) {
    askDebugOff(c, 4, 0x20);
  }

  const bool k22or80 = isType(d, "K22") || isType(d, "K80");
  // D, K40 and B-flag types always erase in bulk. Other types erase in bulk only when the Vdd
  // choice is shown and left unchecked. K22 and K80 get the bit on the next lines regardless.
  const bool bulkErase = (isType(d, "D") || isType(d, "K40") || d.BType)
                             ? true
                             : (o.VddVoltageVisible && !o.VddVoltageChecked);

  std::uint8_t option = 0;
  if (o.MatchDeviceId) option |= kOptionMatchDeviceId;
  if (!o.LowVoltage) option |= kOptionHighVoltage;
  if (o.ProgramUserId) option |= kOptionUserIdOrOtp;
  if (bulkErase || k22or80) option |= kOptionBulkErase;
  if (!o.VerifyConfig) option |= kOptionNoVerifyConfig;
  if (isType(d, "B") || isType(d, "D") || k22or80 || isType(d, "K40")) option |= kOptionVariant;
  // E2SkipFF sets bit 0 here and also replaces the device's erase command with "8B0F" further
  // down.
  if (o.E2SkipFF) option |= 0x01;
  h[kHeaderOptions] = option;

  // K22 and K80 each have their own algorithm byte; every other PIC18 type stores 0xA9.
  h[kHeaderAlgorithm] = isType(d, "K22") ? 0x62 : isType(d, "K80") ? 0x74 : 0xA9;

  std::uint8_t mode = 0;
  if (d.Family == devices::kFamilyPic18K) mode |= kModeFamilyMarker;
  if (k22or80) {
    mode |= kModeAlgorithm;
    if (o.BootSave) mode |= kModeBootSave;
    if (o.LowVoltage) mode |= kModeLowVoltage;
  }
  if (d.EType && o.LowVoltage) mode |= kModeLowVoltage;
  if (o.PreserveData) mode |= kModePreserveData;
  if (programmerLedOption(c)) mode |= kModeIndicator;
  if (isType(d, "K40")) mode |= kModeFamilyMarker;
  h[kHeaderMode] = mode;

  // The common lock byte gains type-specific bits: 0x80 for K22/K80 and 0x01 for K40.
  std::uint8_t lockByte = *lock;
  if (k22or80) lockByte |= 0x80;
  if (isType(d, "K40")) lockByte |= 0x01;
  h[kHeaderLock] = lockByte;

  // Q-type devices store no user IDs. Others store the first eight bytes, and with more than eight
  // IDs also half the extra count (16 IDs give (16-8)/2 = 4) and the next eight bytes.
  if (!d.QType) {
    std::copy_n(d.UserIdBytes.begin(), 8, h.begin() + kHeaderUserId);
    if (d.UserIdCount > 8) {
      h[kHeaderHalfUserIds] = lowByte((d.UserIdCount - 8) / 2);
      std::copy_n(d.UserIdBytes.begin() + 8, 8, h.begin() + kHeaderUserId2);
    }
  }

  writeConfigBytes(d, h, d.FuseCount);
  h[kHeaderConfigCount] = lowByte(d.FuseCount);
  writeBlockAndBuffer(d, h);
  WriteHexBytes(h, kHeaderEraseCommand, 2, o.E2SkipFF ? std::string("8B0F") : d.EraseCommand);
  h[kHeaderEraseBlocks] = d.EraseBlocks;
  writeTimes(d, h);
  // 3.3 V unless the Vdd choice is shown and left unchecked.
  h[kHeaderVoltage] = (!o.VddVoltageVisible || o.VddVoltageChecked) ? kVoltage3V3 : kVoltage5V;

  // Reads back the count byte so the limit flag commonSteps set is kept while the device-type
  // flags are added. The D1 flag is never set on a Minnow.
  std::uint8_t count = h[kHeaderCount];
  if (d.QType) count |= kCountQDevice;
  if (d.D1Type && !minnow(c)) count |= kCountD1Device;
  if (d.Q43Type) count |= kCountQ43Device;
  h[kHeaderCount] = count;
  return BuildResult::Ok;
}

EraseFlag Pic16EraseFlag(int column, int programOps, bool progUserIdChecked) {
  using B = BitEffect;
  // For data-only programming the value is always 0x18, and bulk erase is set only for columns 5,
  // 12 and 13. Otherwise "all" means any operation other than code-only. Columns 8 to 10 ignore
  // the operation, and the default leaves the bulk-erase bit as the options made it.
  if (programOps == kProgramDataOnly) {
    const bool set = column == 5 || column == 12 || column == 13;
    return {0x18, set ? B::Set : B::Clear};
  }
  const bool all = programOps != kProgramCodeOnly;
  switch (column) {
    case 0:
      return all ? EraseFlag{0xDD, B::Clear} : EraseFlag{0x24, B::Clear};
    case 1:
    case 3:
      return all ? EraseFlag{0x1D, B::Set} : EraseFlag{0x24, B::Clear};
    case 2:
      return all ? EraseFlag{0x8D, B::Set} : EraseFlag{0x24, B::Clear};
    case 4:
      return all ? EraseFlag{0x9D, B::Clear} : EraseFlag{0x25, B::Clear};
    case 5:
    case 12:
    case 13:
      return all ? EraseFlag{static_cast<std::uint8_t>(progUserIdChecked ? 0x9D : 0x3D), B::Set}
                 : EraseFlag{0x25, B::Clear};
    case 6:
    case 7:
      return all ? EraseFlag{0x0D, B::Set} : EraseFlag{0x24, B::Clear};
    case 8:
    case 9:
    case 10:
      return EraseFlag{0x8D, B::Set};
    case 14:
      return all ? EraseFlag{0x8D, B::Set} : EraseFlag{0x00, B::Clear};
    case 15:
      return all ? EraseFlag{0x00, B::Set} : EraseFlag{0x00, B::Clear};
    default:  // 11, 16..20 and anything newer
      return all ? EraseFlag{0x00, B::Unchanged} : EraseFlag{0x00, B::Clear};
  }
}

std::uint8_t Pic16AlgorithmNumber(int column) {
  // Columns 12 to 15 and 20 map to other numbers (12 gives 5, 14 gives 11). Any other column is
  // stored as itself, so 7 gives 7.
  switch (column) {
    case 12:
      return 5;
    case 13:
      return 4;
    case 14:
      return 11;
    case 15:
      return 5;
    case 20:
      return 12;
    default:
      return lowByte(column);
  }
}

BuildResult BuildPic16Header(BuildContext& c, SlotHeader& h) {
  TData& d = c.data;
  const SlotOptions& o = c.options;
  const int col = d.Column;
  // For PIC12/16 only the V1 multi-slot type adds the last-slot line to the lock question.
  const auto lock = commonSteps(c, h, c.info.ProgrammerType == kTypeV1Multi);
  if (!lock) return BuildResult::Error;

  if (col == 12) askDebugOff(c, 4, 0x10);
  if (col == 15) askDebugOff(c, 4, 0x20);

  std::uint8_t option = kOptionPic16Family;
  // An ID of "FFFF" never asks for a device-ID match, even when the option is checked.
  if (o.MatchDeviceId && d.DeviceIDText != "FFFF") option |= kOptionMatchDeviceId;
  if (!o.LowVoltage) option |= kOptionHighVoltage;
  if (o.ProgramUserId) option |= kOptionUserIdOrOtp;
  if (o.BulkErase || col == 15) option |= kOptionBulkErase;
  if (!o.VerifyConfig) option |= kOptionNoVerifyConfig;
  // The variant bit is never set on a Minnow. Columns 1 and 4 get it only when Vdd1st is
  // unchecked.
  if (!minnow(c)) {
    const bool variant = col == 5 || col == 8 || col == 11 || col == 12 || col == 13 || col == 15 ||
                         col == 20 || ((col == 1 || col == 4) && !o.Vdd1st);
    if (variant) option |= kOptionVariant;
  }
  if (d.Id14Bit) option |= 0x01;
  // The erase flag is applied after the options, so Set or Clear overrides both o.BulkErase and
  // column 15. Column 0 with BulkErase checked, for example, ends with the bit cleared.
  const EraseFlag flag = Pic16EraseFlag(col, o.ProgramOps, o.ProgUserIdChecked);
  if (flag.bulkErase == BitEffect::Set) option |= kOptionBulkErase;
  if (flag.bulkErase == BitEffect::Clear) option &= static_cast<std::uint8_t>(~kOptionBulkErase);
  h[kHeaderOptions] = option;
  // The user-ID bit is ORed onto the flag value whatever the column.
  h[kHeaderAlgorithm] = flag.value | (o.ProgUserIdChecked ? kAlgorithmUserId : 0);

  std::uint8_t mode = 0;
  if (col == 12 || col == 13 || col == 15) {
    mode |= kModeFamilyMarker;
    if (o.LowVoltage) mode |= kModeLowVoltage;
  }
  if (programmerLedOption(c)) mode |= kModeIndicator;
  if (col == 14) mode |= 0x01;
  if (col == 15) mode |= kModeAlgorithm;
  if (o.PreserveData) mode |= kModePreserveData;
  h[kHeaderMode] = mode;

  if (o.PreserveData) {
    // The EEPROM size is stored low byte first, so 256 gives 0x00 then 0x01.
    h[kHeaderDataLength] = lowByte(d.EepromSize);
    h[kHeaderDataLength + 1] = lowByte(d.EepromSize >> 8);
    // The assembly loads the EEPROM split only when the job names it.
    if (d.EepromFile.empty()) d.EepromFile = devices::kEepromFileName;
  }

  std::uint8_t lockByte = *lock;
  if (d.DeviceName.find("183") != std::string::npos) lockByte |= 0x04;
  h[kHeaderLock] = lockByte;

  std::copy_n(d.UserIdBytes.begin(), 8, h.begin() + kHeaderUserId);
  const int fuses = d.FuseCount;
  // Configuration words go in as byte pairs; the fuse count says how many words the device
  // has (5 to 7 still store three words, 10 is the only count that stores five).
  const int words = fuses == 10 ? 5 : fuses > 7 ? 4 : fuses > 4 ? 3 : fuses > 2 ? 2 : 1;
  std::copy_n(d.ConfigBytes.begin(), 2 * words, h.begin() + kHeaderConfig);
  h[kHeaderConfigCount] = lowByte(fuses);
  // For this family the algorithm number goes into the erase-blocks field.
  h[kHeaderEraseBlocks] = Pic16AlgorithmNumber(col);
  h[kHeaderProgTime] = lowByte(d.ProgTime16F);
  // Only columns 12, 13 and 15 can get 3.3 V: when the device is 3 V only, or when the Vdd choice
  // is shown and checked.
  if (col == 12 || col == 13 || col == 15) {
    h[kHeaderVoltage] =
        (d.Is3VOnly || (o.VddVoltageVisible && o.VddVoltageChecked)) ? kVoltage3V3 : kVoltage5V;
  } else {
    h[kHeaderVoltage] = kVoltage5V;
  }
  h[kHeaderRowSize] = lowByte(d.RowSize);
  return BuildResult::Ok;
}

BuildResult BuildPic18JHeader(BuildContext& c, SlotHeader& h) {
  TData& d = c.data;
  const SlotOptions& o = c.options;
  const auto lock = commonSteps(c, h, eightSlotUnit(c));
  if (!lock) return BuildResult::Error;
  const bool j94 = isType(d, "J94");

  // PIC18J always erases in bulk and sets the variant bit; only the device-ID match is optional.
  h[kHeaderOptions] = static_cast<std::uint8_t>((o.MatchDeviceId ? kOptionMatchDeviceId : 0) |
                                                kOptionBulkErase | kOptionVariant);
  h[kHeaderAlgorithm] = 0xA9;
  std::uint8_t mode = kModePic18JFamily;
  if (o.ResetPulse) mode |= kModeResetPulse;
  if (programmerLedOption(c)) mode |= kModeIndicator;
  if (j94) mode |= kModeAlgorithm;
  h[kHeaderMode] = mode;
  // J94 adds 0x40 to the common lock byte.
  h[kHeaderLock] = static_cast<std::uint8_t>(*lock | (j94 ? 0x40 : 0x00));
  // The configuration mask the preparation settled, not the configuration values.
  WriteHexBytes(h, kHeaderConfig, 8, d.ConfigMask);
  writeBlockAndBuffer(d, h);
  WriteHexBytes(h, kHeaderEraseCommand, 2, d.EraseCommand);
  h[kHeaderEraseBlocks] = 0;
  writeTimes(d, h);
  h[kHeaderVoltage] = kVoltage3V3;
  return BuildResult::Ok;
}

BuildResult BuildPic24Header(BuildContext& c, SlotHeader& h) {
  TData& d = c.data;
  const SlotOptions& o = c.options;
  const auto lock = commonSteps(c, h, eightSlotUnit(c));
  if (!lock) return BuildResult::Error;
  const bool fj = isType(d, "24FJ");
  const bool ga4 = isType(d, "24FJ-GA4");
  const bool ka = isType(d, "24KA");

  // 24KA asks through askDebugOff. 24FJ checks bit 0x08 of configuration byte 2 x FuseCount
  // (FuseCount 3 gives byte 6). Unlike askDebugOff, a No here ends the build with Error, and a Yes
  // sets the bit.
  if (ka) askDebugOff(c, 8, 0x80);
  if (fj) {
    const int n = 2 * d.FuseCount;
    if (n >= 1 && n <= static_cast<int>(devices::kConfigByteCount)) {
      std::uint8_t& b = d.ConfigBytes[n - 1];
      if (!(b & 0x08)) {
        if (c.dialogs.warning(kDebugContinueQuestion, ui::Buttons::YesNo) != ui::Answer::Yes)
          return BuildResult::Error;
        b |= 0x08;
      }
    }
  }

  // PIC24 always erases in bulk.
  std::uint8_t option = kOptionBulkErase;
  if (o.MatchDeviceId) option |= kOptionMatchDeviceId;
  if (!o.VerifyConfig) option |= kOptionNoVerifyConfig;
  if (ga4 && d.OtpPresent) option |= kOptionUserIdOrOtp;
  h[kHeaderOptions] = option;

  std::uint8_t mode = 0;
  if (o.ProgModeVisible && ka && !o.LowVoltage) mode |= kModeFamilyMarker;
  if (o.ResetPulse) mode |= kModeResetPulse;
  h[kHeaderMode] = mode;

  std::uint8_t algorithm = 0;
  // 24FJ and 24FJ-GA4 share the 0xA0 bits. The EEPROM bit needs both a size and a file name for
  // the split.
  if (fj || ga4) {
    algorithm |= 0xA0;
    if (d.DASet) algorithm |= 0x40;
  }
  if (ka) algorithm |= 0x80;
  if (d.EepromSize > 0 && !d.EepromFile.empty()) algorithm |= kAlgorithmEeprom;
  if (ga4) algorithm |= 0x08;
  h[kHeaderAlgorithm] = algorithm;

  // Each type has its own value here; a PIC24 of none of these types stores 0.
  h[kHeaderEraseBlocks] = ka ? 0x22 : fj ? 0x20 : ga4 ? 0x24 : 0x00;
  // 24FJ stores two configuration bytes per fuse, while the count byte still holds FuseCount.
  writeConfigBytes(d, h, fj ? 2 * d.FuseCount : d.FuseCount);
  h[kHeaderConfigCount] = lowByte(d.FuseCount);
  // Here BlockSize must fit one byte, or the build throws. BufferSize goes two bytes on, at the
  // same place writeBlockAndBuffer would put it.
  h[kHeaderBlockSize] = byteField(d.BlockSize, "BlockSize");
  h[kHeaderBlockSize + 2] = d.BufferSize;
  WriteHexBytes(h, kHeaderEraseCommand, 2, d.EraseCommand);
  writeTimes(d, h);
  h[kHeaderVoltage] = kVoltagePic24;
  h[kHeaderLock] = *lock;
  return BuildResult::Ok;
}

BuildResult BuildDsPic30Header(BuildContext& c, SlotHeader& h) {
  TData& d = c.data;
  const SlotOptions& o = c.options;
  const auto lock = commonSteps(c, h, eightSlotUnit(c));
  if (!lock) return BuildResult::Error;

  std::uint8_t option = kOptionHighVoltage;
  if (o.MatchDeviceId) option |= kOptionMatchDeviceId;
  if (d.OtpPresent) option |= kOptionUserIdOrOtp;
  // The Vdd choice drives two fields: unchecked sets bulk erase, checked selects 3.3 V further
  // down.
  if (!o.VddVoltageChecked) option |= kOptionBulkErase;
  if (!o.VerifyConfig) option |= kOptionNoVerifyConfig;
  h[kHeaderOptions] = option;

  std::uint8_t mode = kModeBootSave;  // also the dsPIC30 marker
  if (o.ResetPulse) mode |= kModeResetPulse;
  if (o.PreserveData) mode |= kModePreserveData;
  h[kHeaderMode] = mode;

  std::uint8_t algorithm = 0;
  if (d.EepromSize > 0 && !d.EepromFile.empty()) algorithm |= kAlgorithmEeprom;
  if (isType(d, "24FJ-GA4")) algorithm |= 0x08;
  h[kHeaderAlgorithm] = algorithm;

  h[kHeaderEraseBlocks] = 0x23;
  writeConfigBytes(d, h, d.FuseCount);
  // The count byte holds half the fuse count (6 gives 3), while all FuseCount bytes are copied.
  h[kHeaderConfigCount] = lowByte(d.FuseCount / 2);
  h[kHeaderBlockSize] = byteField(d.BlockSize, "BlockSize");
  h[kHeaderBlockSize + 2] = d.BufferSize;
  WriteHexBytes(h, kHeaderEraseCommand, 2, d.EraseCommand);
  writeTimes(d, h);
  h[kHeaderVoltage] = o.VddVoltageChecked ? kVoltage3V3 : kVoltage5V;
  h[kHeaderLock] = *lock;
  return BuildResult::Ok;
}

BuildResult BuildPsdHeader(BuildContext& c, SlotHeader& h) {
  // PSD skips commonSteps: there is no lock question, and the lock byte, unlimited count and fixed
  // bytes are all written here directly.
  const TData& d = c.data;
  const SlotOptions& o = c.options;
  h[kHeaderLock] = 0x30;
  h[kHeaderOptions] = o.MatchDeviceId ? kOptionMatchDeviceId : 0;
  h[kHeaderAlgorithm] = kPsdAlgorithm;
  h[kHeaderMode] = programmerLedOption(c) ? kModeIndicator : 0;
  // Four bytes, so DeviceIDText needs at least eight hex digits.
  WriteHexBytes(h, kHeaderPsdDeviceId, 4, d.DeviceIDText);
  // BufferSize and BlockSize reuse the user-ID area: one byte, then BlockSize as two bytes.
  h[kHeaderUserId] = d.BufferSize;
  WriteHexBytes(h, kHeaderUserId + 1, 2, util::hexDigits(d.BlockSize, 4));
  h[kHeaderEraseBlocks] = 0;
  h[kHeaderFixedFF] = 0xFF;
  h[kHeaderVoltage] = kVoltage5V;
  h[kHeaderCount] = 0;
  h[kHeaderCountLimit] = 0xFF;
  h[kHeaderCountLimit + 1] = 0xFF;
  h[kHeaderLedRepeat] = lowByte(o.LedErrorRepeat);
  return BuildResult::Ok;
}

BuildResult BuildSlotHeader(BuildContext& c, SlotHeader& h) {
  // Dispatches on Family alone. An unknown family throws before the header is touched.
  switch (c.data.Family) {
    case devices::kFamilyPic18F:
    case devices::kFamilyPic18K:
      return BuildPic18Header(c, h);
    case devices::kFamilyPic16:
      return BuildPic16Header(c, h);
    case devices::kFamilyPic18J:
      return BuildPic18JHeader(c, h);
    case devices::kFamilyPic24:
      return BuildPic24Header(c, h);
    case devices::kFamilyDsPic30:
      return BuildDsPic30Header(c, h);
    case devices::kFamilyPsd:
      return BuildPsdHeader(c, h);
    default:
      throw SlotBuildError("Unknown device family " + std::to_string(c.data.Family));
  }
}

}  // namespace slotex::slots
