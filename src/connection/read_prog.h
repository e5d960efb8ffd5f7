#pragma once
// TReadProg: the loader's conversation with the programmer over the dongle's MPSSE engine.
// Pin control and the SPI byte exchange; the controller's serial-programming instructions
// (sync, signature) and the firmware's one-byte command set; page addressing, page read and
// write, erases and the unit tag; finding and configuring the dongle and identifying the
// programmer; and the program directory.
//
// Every exchange is one FtWrite of a composed MPSSE block and one FtRead of exactly the
// bytes that block clocks in. Every wait goes through the Clock. Link status codes are not
// checked here: a dead link shows up as wrong reply bytes, and bytes a read did not deliver
// read as 0x00 so that they can never pass for an earlier reply.
//
// Member names are the ones the rest of the loader knows them by.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "connection/connection_observer.h"
#include "connection/errors.h"
#include "connection/prog_settings.h"
#include "connection/program_entry.h"
#include "connection/programmer_info.h"
#include "hexfile/hex_list.h"
#include "link/clock.h"
#include "link/d2xx_unit.h"
#include "link/mpsse.h"
#include "link/useful.h"
#include "ui/dialogs.h"

namespace slotex::connection {

// What a connection works with; all of it outlives the TReadProg.
struct ConnectionParts {
  link::D2XXUnit& link;
  link::Clock& clock;
  link::CpuTiming& timing;
  ui::Dialogs& dialogs;
  ProgrammerInfo& info;
  ConnectionObserver& observer;
  ProgSettingsReader& settings;
  std::filesystem::path programFolder;  // progsetting.ini
  std::filesystem::path dataFolder;     // dferror.hex
};

// What the page writer needs to know of the job besides the image.
struct PageWriteOptions {
  // The selected device's code size + its data (EEPROM) size, in bytes: blank pages of a
  // split page write inside this extent (plus a page) are still written.
  std::uint64_t deviceCodeAndDataBytes = 0;
  // The hidden "EraseWholeSlot" setting: write blank pages everywhere.
  bool eraseWholeSlot = false;
};

// Firmware command opcodes.
enum : std::uint8_t {
  kCmdDetect = 'D',
  kCmdVersion = 'V',
  kCmdStatus = 'S',
  kCmdBinaryPages = 'B',
  kCmdHardwareVersion = 'v',
  kCmdReadTag = 'N',
  kCmdStoreTag = 'n',
  kCmdRead = 'R',
  kCmdWrite = 'W',
  kCmdCheck = 'C',
  kCmdChipErase = 'e',
  kCmdBlockErase = 'E',
};

class TReadProg {
 public:
  explicit TReadProg(const ConnectionParts& parts);
  virtual ~TReadProg() = default;
  TReadProg(const TReadProg&) = delete;
  TReadProg& operator=(const TReadProg&) = delete;

  // --- pins and clock ---
  void HoldReset();
  void ReleaseReset();
  void IspSelect();
  void IspDeselect();
  void IndicatorOn();
  void IndicatorOff();
  void DriveClock(std::uint8_t bit, bool high);
  void SetClockSpeed(std::uint32_t index);
  // The MPSSE divisor of a clock-speed table index (unknown indexes: the slowest).
  static std::uint32_t ClockSpeedDivisor(std::uint32_t index);
  // The hidden "Loader Speed" list: stores a divisor directly, used at the next DriveClock.
  void SetLoaderSpeed(std::uint32_t listIndex);
  void StartFirmware();

  // --- byte exchange ---
  std::uint8_t ExchangeByte(std::uint8_t b);
  std::uint8_t ReadReplyByte() { return ExchangeByte(0xFF); }
  std::uint8_t ClockInByte();
  // Clocks `bytes` with the select line low; the bytes clocked in are in RxBuffer.
  void IspInstruction(std::span<const std::uint8_t> bytes);

  // --- pages ---
  std::uint32_t PageAddress(std::uint32_t page) const;
  // Reads `count` bytes of a page (half 1: from its start; half 2: from its middle) into
  // Scratch. False when the end marker is missing or the bytes did not all arrive; the
  // Scratch is then saved as "dferror.hex" in the data folder.
  bool ReadPage(std::uint32_t page, std::uint32_t count, int half);
  // Writes `length` bytes of `image` from `source` to a page; all-blank pages are left out.
  void WritePage(const hexfile::THexList& image, std::uint32_t page, std::uint32_t length,
                 std::uint32_t source);
  // The same in two halves (eight-slot units), leaving out only blank pages beyond the
  // device's code and data, counted from the program's first page.
  void WritePageInHalves(const hexfile::THexList& image, std::uint32_t page,
                         std::uint32_t halfLength, std::uint32_t source, std::uint32_t firstPage,
                         const PageWriteOptions& options);
  // Writes `entry`'s pages from `image` (page k from byte k x PageSize), then closes the
  // link. Raises EISPException on any failure, after closing the link.
  void LoadProgram(const TProgramEntry& entry, const hexfile::THexList& image,
                   const PageWriteOptions& options);
  // False when the unit did not report ready within its erase time.
  bool EraseChip();
  // Raises EFirmwareUpdate when a block erase is not acknowledged.
  void EraseDataflash();
  bool UnitTagCheck();
  void CloseLink(bool cyclePort);
  // Closes the link without cycling the port, if it is open.
  void CloseOpenLink() {
    if (LinkOpen) CloseLink(false);
  }

  // --- detection and identification ---
  void OpenDongle();
  void IspSync();
  std::string ReadSignature();
  void Identify();

  // --- program directory ---
  int ReadDirectory(TProgramEntryList& directory);

  // --- what the dongle search and the pin control found ---
  // The ISP bit time in time-stamp cycles.
  std::uint64_t BitCycles() const { return bitCycles_; }
  // The low pin byte as last driven by DriveClock.
  std::uint8_t LowPins() const { return lowPins_; }
  // The dongle was found, and after a sync: the controller answered.
  bool DongleFound() const { return dongleFound_; }
  // Serial numbers seen by the dongle search; entry 127 holds the index of the dongle.
  const std::array<std::string, 128>& DongleSerials() const { return dongleSerials_; }
  // The user said a dongle is plugged in when none was listed.
  bool DongleConfirmed() const { return dongleConfirmed_; }

  // --- settings and state the operations share ---
  std::uint32_t ClockDivisor = 23;
  std::uint32_t PageProgramDelay = 40;  // ms after a page write
  std::uint32_t HalfPageDelay = 15;     // ms between the halves of a split page write
  std::uint32_t ClockSpeedIndex = 1;
  hexfile::THexList Scratch;
  bool BinaryPages = false;
  std::string Signature;
  std::function<void(int position, int maximum)> OnProgress;
  // The operation window's message line.
  std::function<void(const std::string&)> OnMessage;
  bool UnitReadMode = false;
  bool LinkOpen = false;
  bool KeepInReset = false;
  // Every block that a read follows ends with send-immediate (0x87), so that the dongle
  // hands the replies over at once instead of when its latency timer runs out. It is a
  // command to the FTDI chip alone: the SPI bytes and every wait the programmer sees stay
  // the same. Off: the blocks exactly as composed (for comparing the two).
  bool SendImmediate = true;
  std::uint16_t UnitTag = 0;
  bool EraseAfterUpdate = false;

  ProgrammerInfo& Info() { return info_; }
  link::D2XXUnit& Link() { return link_; }

  // The texts this class raises and shows, for callers and tests.
  static constexpr const char* kDongleQuestion = "Do you have a USB Dongle Connected?";
  // How the dongle's programmer channel is listed.
  static constexpr const char* kDongleDescription = "Dual RS232 A";
  static constexpr const char* kDongleSerial = "ZELA";
  static constexpr const char* kNoUsbDevices = "No USB devices found!";
  static constexpr const char* kNoDongle = "No USB Dongle available";
  static constexpr const char* kDongleNotFound = "USB device was not found";
  static constexpr const char* kSyncFailed =
      "Programmer not Detected\rConnect Programmer or unplug and replug USB dongle";
  static constexpr const char* kNotDetected = "Programmer not Detected";

 protected:
  // One 'W' block: header and `length` image bytes from `source`, and its clocked-in reply.
  void sendWriteBlock(const hexfile::THexList& image, std::uint32_t address, std::uint32_t length,
                      std::uint32_t source);
  // A new MPSSE block composed in TxBuffer.
  link::mpsse::Block block();
  // Sends a block composed in TxBuffer; a block that clocks bytes in ends with
  // send-immediate when SendImmediate is set.
  void send(link::mpsse::Block& b);
  // Reads `count` bytes into RxBuffer; bytes that did not arrive are set to 0x00. Returns
  // how many arrived.
  std::uint32_t receive(std::uint32_t count);
  // Sends a block and reads what it clocks in; returns how many bytes arrived.
  std::uint32_t transfer(link::mpsse::Block& b);
  void wait(std::uint32_t ms) { clock_.sleepMs(ms); }
  void progress(int position, int maximum) {
    if (OnProgress) OnProgress(position, maximum);
  }
  void setHighPins(std::uint8_t value);
  // Reads a high-byte pin value, changes it and writes it back.
  void updateHighPins(std::uint8_t clear, std::uint8_t set);
  void storeNewUnitTag();
  // What identification does once the controller answered: is the firmware running,
  // which dataflash the unit has, the caption, and the firmware version.
  void identifyAfterSync();
  // Asks the firmware to answer, restarting it once; raises when it asks for an update.
  bool firmwareRunning();
  // Sets what the signature tells of a unit without running firmware, and raises.
  [[noreturn]] void reportMissingFirmware();
  void identifyByDataflash(std::uint8_t manufacturer, std::uint8_t device);
  void identifyRover();
  void showCaption();
  void readFirmwareVersion();
  void binaryPageCheck();
  ProgSettings readSettings();

  link::D2XXUnit& link_;
  link::Clock& clock_;
  link::CpuTiming& timing_;
  ui::Dialogs& dialogs_;
  ProgrammerInfo& info_;
  ConnectionObserver& observer_;
  ProgSettingsReader& settings_;
  std::filesystem::path programFolder_;
  std::filesystem::path dataFolder_;

 private:
  // The dongle's pins: reset on the low byte; the controller's select, the indicator light
  // and the auxiliary line on the high byte.
  static constexpr unsigned kResetPin = 5;
  static constexpr unsigned kSelectPin = 2;
  static constexpr unsigned kIndicatorPin = 3;
  static constexpr unsigned kAuxPin = 1;

  std::uint64_t bitCycles_ = 0;
  std::uint8_t lowPins_ = 0;
  bool dongleFound_ = false;
  std::array<std::string, 128> dongleSerials_;
  bool dongleConfirmed_ = false;
};

// Closes a connection's link when the scope ends, if it is still open then: every way out
// of an operation, an error included, leaves the dongle free for the next one.
class OpenLinkCloser {
 public:
  explicit OpenLinkCloser(TReadProg& prog) : prog_(prog) {}
  ~OpenLinkCloser() {
    try {
      prog_.CloseOpenLink();
    } catch (...) {
      // A link that fails while closing has nothing left to report.
    }
  }
  OpenLinkCloser(const OpenLinkCloser&) = delete;
  OpenLinkCloser& operator=(const OpenLinkCloser&) = delete;

 private:
  TReadProg& prog_;
};

}  // namespace slotex::connection
