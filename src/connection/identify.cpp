// Finding and configuring the dongle, reaching the programmer's controller, and deciding
// which programmer is attached and whether its firmware is the one this loader expects.

#include "connection/avr_isp.h"
#include "connection/read_prog.h"
#include "util/text.h"

namespace slotex::connection {

namespace {

// Entry 127 of dongleSerials_ holds, as decimal text, the index of the device whose serial
// matched, not a serial; the scan below is capped at 127 so that a listed device never overwrites
// it.
constexpr std::size_t kFoundIndexEntry = 127;

}  // namespace

// LinkOpen becomes true only at the very end, so any throw on the way leaves it false. Dongle
// state is reset first: clock index 1, the found index cleared and dongleFound_ false.
void TReadProg::OpenDongle() {
  LinkOpen = false;
  dongleSerials_[kFoundIndexEntry].clear();
  ClockSpeedIndex = 1;
  ClockDivisor = ClockSpeedDivisor(ClockSpeedIndex);
  bitCycles_ = static_cast<std::uint64_t>(timing_.NanosecondsToCycles(43478));
  dongleFound_ = false;
  link_.ReportLinkErrors = false;

  // A failed count is handled like a count of zero: the user's answer to the dongle question is
  // kept in dongleConfirmed_, and kNoUsbDevices is thrown whatever the answer.
  const bool counted = link_.GetFTDeviceCount() == link::FT_OK;
  if (!counted || link_.DeviceCount == 0) {
    dongleConfirmed_ = dialogs_.information(kDongleQuestion, ui::Buttons::YesNo) == ui::Answer::Yes;
    throw EISPException(kNoUsbDevices);
  }

  // Only indexes the driver has listed are asked about; the search stops at the dongle.
  int serialsSeen = 0;
  const std::uint32_t listed = std::min<std::uint32_t>(link_.DeviceCount, kFoundIndexEntry);
  for (std::uint32_t index = 0; index < listed; ++index) {
    std::string description;
    if (link_.GetFTDeviceDescription(index) == link::FT_OK) description = link_.ListText;
    // Devices with another description are skipped without a serial query; for matching ones the
    // serial is stored at their index, empty when the query fails.
    if (description != kDongleDescription) continue;
    std::string serial;
    if (link_.GetFTDeviceSerialNo(index) == link::FT_OK) serial = link_.ListText;
    dongleSerials_[index] = serial;
    if (!serial.empty()) ++serialsSeen;
    if (serial == kDongleSerial) {
      dongleFound_ = true;
      dongleSerials_[kFoundIndexEntry] = std::to_string(index);
      break;
    }
  }
  // This throws only when no device with the dongle's description gave a serial. When serials were
  // seen but none matched, the open by serial below decides.
  if (serialsSeen == 0) throw EISPException(kNoDongle);

  link_.FtClose();
  // Only FT_DEVICE_NOT_FOUND ends the open here; on any other status configuration goes on.
  if (link_.Open_USB_Device_By_Serial_Number(kDongleSerial) == link::FT_DEVICE_NOT_FOUND) {
    IndicatorOff();
    IspSelect();
    throw EISPException(kDongleNotFound);
  }

  // The offer comes after the open and before the latency and bit mode are set, as
  // ConnectionObserver requires.
  observer_.offerDongleUpgrade(link_);

  link_.FtSetLatencyTimer(1);
  link_.FtSetBitMode(0x3B, 0);
  link_.FtSetBitMode(0x3B, 2);

  SetClockSpeed(ClockSpeedIndex);
  send(block().loopbackOff());

  // Wake pulses on the dongle's lines.
  for (int i = 0; i < 6; ++i) {
    setHighPins(0x03);
    wait(8);
    setHighPins(0x00);
  }
  // The lines are left high for 20 after six high-then-low pulses.
  setHighPins(0x03);
  wait(20);

  IndicatorOn();
  LinkOpen = true;
}

// Reset is pulsed, then held, so the controller stays in reset while it is programmed. Up to 34
// enable attempts are made; between failures one extra clock pulse shifts the frame. That gives 33
// one-bit shifts, more than the 32 bit positions of a 4-byte instruction. Throws kSyncFailed when
// no attempt is echoed.
void TReadProg::IspSync() {
  HoldReset();
  ReleaseReset();
  wait(50);
  HoldReset();
  wait(50);

  bool synced = false;
  for (int attempt = 0; attempt < 34 && !synced; ++attempt) {
    IspInstruction(avr_isp::kProgrammingEnable);
    // A reply is judged by its byte 2, which must equal the enable instruction's byte 1.
    synced = avr_isp::echoed(avr_isp::kProgrammingEnable, link_.RxBuffer[2]);
    if (!synced) {
      // One extra clock pulse moves the controller's bit counter on by one, until the
      // instruction frames line up.
      DriveClock(0, true);
      wait(20);
      DriveClock(0, false);
      wait(20);
    }
  }
  // dongleFound_ now says whether sync succeeded, not only whether the serial matched.
  dongleFound_ = synced;
  if (!synced) {
    IndicatorOff();
    IspSelect();
    throw EISPException(kSyncFailed);
  }

  // The signature is read while reset is still held; KeepInReset keeps it held afterwards.
  Signature = ReadSignature();
  if (!KeepInReset) ReleaseReset();
  wait(500);
}

std::string TReadProg::ReadSignature() {
  std::string text;
  for (std::uint8_t i = 0; i < 3; ++i) {
    IspInstruction(avr_isp::readSignatureByte(i));
    // By the reply rule in avr_isp, byte 3 is the controller's answer to byte 2, the index.
    text += util::hexByte(link_.RxBuffer[3]);
  }
  return text;
}

ProgSettings TReadProg::readSettings() {
  const std::filesystem::path file = programFolder_ / "progsetting.ini";
  // The missing-file dialog only warns: read still runs and gives defaults. Any std::exception
  // from the check, the dialog or the read becomes an EISPException naming the file.
  try {
    if (!settings_.exists(file)) {
      std::string folder = programFolder_.string();
      dialogs_.information(std::string("Cannot find settings files in\r") + folder + "\r" +
                           "Installer gives location of setting files folder on first page" + "\r" +
                           "Please move the settings files there, or contact Orvik support");
    }
    return settings_.read(file);
  } catch (const std::exception&) {
    throw EISPException("Error Opening Settings File\r" + file.string());
  }
}

// The order matters: a forced update is thrown before any hardware is touched; OpenDongle's
// exceptions pass out unchanged; any sync failure becomes kNotDetected with the type unknown;
// settings are read only once the firmware is started.
void TReadProg::Identify() {
  CloseOpenLink();

  if (observer_.forceUpdateRequested()) {
    observer_.forceUpdateOff();
    throw EFirmwareUpdate("Programmer Firmware update Requested");
  }

  OpenDongle();

  try {
    IspSync();
  } catch (const std::exception&) {
    info_.ProgrammerType = kTypeUnknown;
    throw EISPException(kNotDetected);
  }

  StartFirmware();

  info_.Settings = readSettings();
  // The type is reset so that one from an earlier identification does not survive a failure before
  // identifyAfterSync sets it.
  info_.ProgrammerType = kTypeUnknown;

  try {
    identifyAfterSync();
  } catch (const EISPException&) {
    throw;
  } catch (const EFirmwareUpdate&) {
    throw;
  } catch (const std::exception& e) {
    // Anything else is still a failed identification: returning normally would let the
    // caller go on with a programmer it does not know.
    throw EISPException(std::string("Unhandled Error ") + e.what());
  }
}

void TReadProg::identifyAfterSync() {
  // reportMissingFirmware always throws, so the steps below run only when the firmware answered
  // '*'.
  if (!firmwareRunning()) reportMissingFirmware();
  observer_.setRoverVersionLabel(std::nullopt);
  // The rest of the detect reply: dataflash manufacturer, device, and one byte that is discarded.
  const std::uint8_t manufacturer = ReadReplyByte();
  const std::uint8_t device = ReadReplyByte();
  ReadReplyByte();
  identifyByDataflash(manufacturer, device);
  // The caption is set before the version check, so it stays even when an update is demanded.
  showCaption();
  readFirmwareVersion();
}

// Returns true on '*'. A '?' reply types the unit kTypeV1Single with code 1 and throws
// EFirmwareUpdate. Any other reply on both attempts returns false. The second attempt first
// restarts the dongle and the firmware.
bool TReadProg::firmwareRunning() {
  // Two attempts, the second after restarting the dongle and the firmware.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      CloseOpenLink();
      OpenDongle();
      StartFirmware();
      wait(500);
    }
    ExchangeByte(kCmdDetect);
    const std::uint8_t r = ReadReplyByte();
    if (r == '*') return true;
    if (r == '?') {
      info_.ProgrammerType = kTypeV1Single;
      info_.FirmwareCode = 1;
      throw EFirmwareUpdate("Programmer Needs Firmware update");
    }
  }
  return false;
}

// Always throws. Only the version-3 signature leads to an automatic update; a signature matching
// none of the three is taken to be a Rover, with code 2.
void TReadProg::reportMissingFirmware() {
  // Without firmware only the controller's signature tells the units apart.
  if (Signature == kSignatureV3) {
    info_.ProgrammerType = kTypeV3Single;
    info_.FirmwareCode = 0;
    throw EFirmwareUpdate("Programmer Firmware is wrong for V3 programmer, doing update");
  }
  if (Signature == kSignatureV1) {
    info_.ProgrammerType = kTypeV1Single;
    info_.FirmwareCode = 1;
    throw EISPException("Low Battery\r\rOr maybe Programmer Firmware is wrong for V1 programmer");
  }
  if (Signature == kSignatureMinnow) {
    info_.ProgrammerType = kTypeMinnow;
    info_.FirmwareCode = 3;
    throw EISPException("Programmer Firmware is wrong for V3 Minnow or Low Battery");
  }
  info_.ProgrammerType = kTypeRover;
  info_.FirmwareCode = 2;
  throw EISPException("Rover Programmer Needs Firmware update or Flat battery");
}

// BinaryPages is cleared first; here only identifyRover sets it. With the 0x1F maker, device 0x26
// is always kTypeV1Multi, while 0x27 is kTypeV3Multi under the version-3 signature, otherwise
// kTypeV1Multi. 0xFF 0xFF gives kTypeNoFlashId, and 0x23 gives kTypeV1Single, unless the Minnow
// signature overrides them.
void TReadProg::identifyByDataflash(std::uint8_t manufacturer, std::uint8_t device) {
  BinaryPages = false;
  // 0x1F: the dataflash maker; the device code gives the chip's size. A unit whose flash
  // gives no ID answers 0xFF 0xFF.
  const bool known = manufacturer == 0x1F;
  if (known && device == 0x26) {
    binaryPageCheck();
    info_.ProgrammerType = kTypeV1Multi;
  } else if (known && device == 0x27) {
    binaryPageCheck();
    info_.ProgrammerType = Signature == kSignatureV3 ? kTypeV3Multi : kTypeV1Multi;
  } else if (known && (device == 0x28 || device == 0x38)) {
    identifyRover();
  } else if ((manufacturer == 0xFF && device == 0xFF) || (known && device == 0x23)) {
    setGeometry(info_, kProgrammerModels[kTypeV1Single]);
    info_.ProgrammerType = known ? kTypeV1Single : kTypeNoFlashId;
    // For the Minnow the program-count controls are left untouched.
    if (Signature == kSignatureMinnow) {
      info_.ProgrammerType = kTypeMinnow;
      info_.FirmwareCode = 3;
    } else {
      observer_.setProgramCountControlsVisible(true);
    }
  } else if (known && device == 0x24) {
    setGeometry(info_, kProgrammerModels[kTypeV1Single]);
    info_.ProgrammerType = Signature == kSignatureV3 ? kTypeV3Single : kTypeV1Single;
    observer_.setProgramCountControlsVisible(true);
  } else {
    throw EISPException(
        "Programmer Not Recognised. Please unplug USB dongle, power down programmer and try "
        "again \rIf problem persists, check battery voltage\r Dataflash ID wrong " +
        util::hexByte(manufacturer) + util::hexByte(device));
  }
}

// Of the hardware version reply's three bytes, only the middle one, the revision, is used: 12
// gives version 2, 13 version 3 and RoverIsV3, any other value version 1.
void TReadProg::identifyRover() {
  setGeometry(info_, kProgrammerModels[kTypeRover]);
  info_.RoverIsV3 = false;
  ExchangeByte(kCmdHardwareVersion);
  ReadReplyByte();
  const std::uint8_t revision = ReadReplyByte();
  ReadReplyByte();
  if (revision == 12) {
    observer_.setRoverVersionLabel("Rover Programmer Version 2");
  } else if (revision == 13) {
    observer_.setRoverVersionLabel("Rover Programmer Version 3");
    info_.RoverIsV3 = true;
  } else {
    observer_.setRoverVersionLabel("Rover Programmer Version 1");
  }
  BinaryPages = true;
  // The status command and its 0x00 operand are sent; the two reply bytes are read and dropped.
  ExchangeByte(kCmdStatus);
  ExchangeByte(0x00);
  ReadReplyByte();
  ReadReplyByte();
  info_.ProgrammerType = kTypeRover;
  observer_.setProgramCountControlsVisible(false);
}

void TReadProg::showCaption() {
  const ProgSettings& s = info_.Settings;
  // The Rover caption takes ZAZAVAZ; every other type, kTypeUnknown included, takes ZIDUR.
  if (info_.ProgrammerType == kTypeRover) {
    observer_.setCaption("Orvik USB Rover Programmer v" + s.ZAZAVAZ);
  } else if (info_.ProgrammerType == kTypeMinnow) {
    observer_.setCaption("Orvik USB Minnow Programmer v" + s.ZIDUR);
  } else {
    observer_.setCaption("Orvik USB Stanza Programmer v" + s.ZIDUR);
  }
}

// Both eight-slot dataflash IDs get the kTypeV1Multi geometry. When status bit 0 is clear, binary
// pages are requested and must be acknowledged with '!'; the user is then told to cycle power, and
// identification goes on.
void TReadProg::binaryPageCheck() {
  setGeometry(info_, kProgrammerModels[kTypeV1Multi]);
  ExchangeByte(kCmdStatus);
  ExchangeByte(0x00);
  const std::uint8_t status = ReadReplyByte();
  ReadReplyByte();
  if ((status & 0x01) == 0) {
    ExchangeByte(kCmdBinaryPages);
    if (ReadReplyByte() != '!') throw EISPException("Unable to change to Binary Mode");
    dialogs_.information("Cycle Programmer power to Set Binary Mode");
  }
}

void TReadProg::readFirmwareVersion() {
  ExchangeByte(kCmdVersion);
  if (ReadReplyByte() != '*') throw EISPException("Cannot read software version");
  const std::uint8_t v = ReadReplyByte();
  ReadReplyByte();
  // FirmwareCode is stored before the 0xFF test, so a non-responding unit leaves 0xFF there.
  info_.FirmwareCode = v;
  if (v == 0xFF) throw EISPException("Programmer Not Responding. ");

  const ProgrammerModel* model = findProgrammerModel(info_.ProgrammerType);
  // The unit without a dataflash ID takes any firmware version.
  if (model == nullptr || model->versionKey == ExpectedVersionKey::None) return;

  // The controller generation the firmware is kept for names the unit and its version code.
  switch (model->versionKey) {
    case ExpectedVersionKey::Zel:
      observer_.setProgrammerLabel("Version 1 Programmer");
      info_.ProgrammerVersionCode = 0;
      break;
    case ExpectedVersionKey::Zel162:
      observer_.setProgrammerLabel("Version 3 Programmer");
      info_.ProgrammerVersionCode = 1;
      break;
    case ExpectedVersionKey::ZelMagna:
      observer_.setProgrammerLabel("Rover Programmer");
      info_.ProgrammerVersionCode = 3;
      break;
    case ExpectedVersionKey::MinnowV3:
      observer_.setProgrammerLabel("Version 3 Programmer");
      info_.ProgrammerVersionCode = 32;
      break;
    case ExpectedVersionKey::None:
      break;
  }
  if (v == expectedFirmwareVersion(info_.Settings, model->versionKey)) return;

  if (model->kind == UnitKind::Rover) {
    // After an update from Rover firmware before 149 the new firmware does not read the
    // program list right: the unit must be erased and reloaded once the update is done.
    EraseAfterUpdate = v < 149;
    if (EraseAfterUpdate)
      dialogs_.error(
          "New Firmware version\rYou MUST erase programmer using Erase button once firmware "
          "update is complete\rProgram list will be wrong unless programmer is reloaded");
  }
  throw EFirmwareUpdate("Programmer Needs Firmware update\rPress OK to Update");
}

}  // namespace slotex::connection
