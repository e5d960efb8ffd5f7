#pragma once
// TForm1: the small operation window every programmer write, unit copy, unit erase and the
// firmware update run in. It shows what is happening (caption and message line), a
// progress bar fed by the connection's progress event, and the time left; it cannot be
// closed while the programmer is busy.
//
// The operations open the link at their start and close it at their end on every path.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "connection/program_entry.h"
#include "connection/read_prog.h"
#include "hexfile/hex_list.h"
#include "link/clock.h"
#include "maintenance/firmware_update.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

namespace slotex::ui {

// What the window is moving, for the time-left estimate.
enum class OperationPhase { None, ChipErase, BlockErase, Write, Read };

class TForm1 : public Window, public maintenance::UpdateView {
 public:
  // Without a connection the window only shows what another flow reports (the firmware
  // update); the three operations need one.
  // With a clock it shows the time left at the pace the progress has been moving.
  explicit TForm1(link::Clock* clock = nullptr);
  // With a clock the time left also follows the pace the pages really move at.
  TForm1(connection::TReadProg& readProg, Dialogs& dialogs, link::Clock* clock = nullptr);
  ~TForm1() override;

  // Connect, check the type against `recordedType`, erase (single-program units always,
  // others when EraseFirst is on), write the image's pages of `entry`. Raises
  // connection::EISPException with the user's text on failure.
  bool LoadOperation(const connection::TProgramEntry& entry, const hexfile::THexList& image,
                     const connection::PageWriteOptions& options, std::uint8_t recordedType);
  // Connect, read the pages of the first `slotCount` slots and save them as a unit file.
  // False (and no file) when a page read failed.
  bool ReadOperation(const std::filesystem::path& fileName, int slotCount);
  // Connect and erase the whole unit.
  void EraseOperation();

  // The connection's progress event.
  void UpdateStat(int position, int maximum);
  // A close request: refused (false) while the programmer is busy.
  bool FormClose();
  // Shown only while an operation or the firmware update runs; their end closes it.
  bool ClosableByPerson() const override { return false; }

  // maintenance::UpdateView
  void ShowStatus(const std::string& text) override;
  void ShowProgress(int position, int maximum) override { UpdateStat(position, maximum); }

  // Seconds the protocol's fixed waits (and the clocking of the bytes) still take for
  // `remaining` progress steps of `phase`. The time left shown is this, or more when the
  // pages have been moving slower (the USB round trips come on top of the waits).
  static double SecondsFor(OperationPhase phase, int remaining,
                           const connection::ProgrammerInfo& info, std::uint32_t pageDelayMs,
                           std::uint32_t halfDelayMs, std::uint32_t clockDivisor);
  // "About 3 min 20 s left", "About 12 s left", or empty below a second.
  static std::string TimeLeftText(double seconds);

  Control messageLabel;
  Control Label1;
  Control MainProgress;  // value of maxValue
  Control TimeLeft;
  Control BitBtn1;  // "Close", hidden

  bool Busy = false;
  bool EraseFirst = false;
  bool Reconnect = false;
  // Set while an operation runs, for the estimate.
  OperationPhase Phase = OperationPhase::None;

  // Called whenever the window changes while work goes on (the view repaints; the command
  // line redraws its progress line).
  std::function<void(const TForm1&)> OnRepaint;

  static constexpr const char* kChecking = "Checking Programmer";
  static constexpr const char* kLoading = "Loading Programmer";
  static constexpr const char* kErasing = "Erasing Programmer";
  static constexpr const char* kCopying = "Copying Programmer";
  static constexpr const char* kUpdatingList = " Updating Program List";
  static constexpr const char* kReading = "Reading Programmer....";
  static constexpr const char* kRecovered =
      "Programmer Recovered after Error. Please try Load again";
  static constexpr const char* kTypeChanged =
      "Programmer type has changed. Use Read button before Load";
  static constexpr const char* kNeedsUpdate =
      "Programmer needs Update or Flat Battery. Please use Read button before programming";
  static constexpr const char* kEraseFailed = "Erase Failed";

 private:
  void createControls();
  void setMessage(const std::string& text);
  void repaint();
  void begin(const char* caption);
  void end();
  void closeLink();
  connection::TReadProg& prog();
  void runErase(bool wholeUnit);

  connection::TReadProg* readProg_ = nullptr;
  Dialogs* dialogs_ = nullptr;
  link::Clock* clock_ = nullptr;
  // Where the pace of the current phase is measured from; a new message starts a new
  // phase of a flow that reports no phases (the firmware update).
  OperationPhase paceOf_ = OperationPhase::None;
  int paceFrom_ = 0;
  std::uint64_t paceStartMs_ = 0;
  bool paceRestart_ = true;
};

}  // namespace slotex::ui
