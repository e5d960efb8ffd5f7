// The operation window: load, read and erase of the programmer with their messages, the
// progress bar and the time left.

#include "ui/operation_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "connection/programmer_models.h"
#include "hexfile/file_loader.h"

namespace slotex::ui {

namespace {

// Whole pages travel in two halves on the eight-slot units.
bool writesInHalves(std::uint8_t type) {
  const connection::ProgrammerModel* model = connection::findProgrammerModel(type);
  return model && model->halfPageWrites;
}

}  // namespace

TForm1::TForm1(link::Clock* clock) : Window("Form1"), clock_(clock) {
  createControls();
}

TForm1::TForm1(connection::TReadProg& readProg, Dialogs& dialogs, link::Clock* clock)
    : TForm1(clock) {
  readProg_ = &readProg;
  dialogs_ = &dialogs;
}

TForm1::~TForm1() {
  // The connection outlives the window: it must not report to a window that is gone.
  if (readProg_) readProg_->OnProgress = nullptr, readProg_->OnMessage = nullptr;
}

void TForm1::createControls() {
  add("messageLabel", messageLabel, ControlKind::Label);
  add("Label1", Label1, ControlKind::Label, "Window cannot be closed until operation finished");
  add("MainProgress", MainProgress, ControlKind::SpinEdit);
  add("TimeLeft", TimeLeft, ControlKind::Label);
  add("BitBtn1", BitBtn1, ControlKind::Button, "Close");
  BitBtn1.visible = false;
}

connection::TReadProg& TForm1::prog() {
  if (!readProg_) throw connection::EISPException("No programmer connection");
  return *readProg_;
}

void TForm1::repaint() {
  if (OnRepaint) OnRepaint(*this);
  if (dialogs_) dialogs_->processMessages();
}

void TForm1::setMessage(const std::string& text) {
  if (text != messageLabel.text) paceRestart_ = true;
  messageLabel.text = text;
  repaint();
}

void TForm1::ShowStatus(const std::string& text) {
  setMessage(text);
}

double TForm1::SecondsFor(OperationPhase phase, int remaining,
                          const connection::ProgrammerInfo& info, std::uint32_t pageDelayMs,
                          std::uint32_t halfDelayMs, std::uint32_t clockDivisor) {
  if (remaining <= 0) return 0;
  // One bit on the serial line takes (1 + divisor) / 6 microseconds.
  const double bitUs = (1.0 + clockDivisor) / 6.0;
  const double pageClockMs = info.PageSize * 8.0 * bitUs / 1000.0;
  double perStepMs = 0;
  switch (phase) {
    case OperationPhase::ChipErase:
      perStepMs = 1000;  // one status poll a second
      break;
    case OperationPhase::BlockErase:
      perStepMs = 100.0 / 8;  // eight pages per block command, one command every 100 ms
      break;
    case OperationPhase::Write:
      perStepMs =
          pageDelayMs + pageClockMs + (writesInHalves(info.ProgrammerType) ? halfDelayMs : 0);
      break;
    case OperationPhase::Read:
      // The wait after the read command and after the clocked-in bytes, per read; the
      // eight-slot units read a page in two halves.
      perStepMs = (50 + 10) * (writesInHalves(info.ProgrammerType) ? 2 : 1) + pageClockMs;
      break;
    case OperationPhase::None:
      return 0;
  }
  return remaining * perStepMs / 1000.0;
}

std::string TForm1::TimeLeftText(double seconds) {
  const long s = std::lround(seconds);
  if (s < 1) return {};
  char text[64];
  if (s >= 60)
    std::snprintf(text, sizeof text, "About %ld min %02ld s left", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "About %ld s left", s);
  return text;
}

void TForm1::UpdateStat(int position, int maximum) {
  MainProgress.maxValue = maximum;
  MainProgress.value = position;
  double seconds = 0;
  if (readProg_) {
    connection::TReadProg& p = *readProg_;
    seconds = SecondsFor(Phase, maximum - position, p.Info(), p.PageProgramDelay, p.HalfPageDelay,
                         p.ClockDivisor);
  }
  if (clock_) {
    const std::uint64_t now = clock_->nowMs();
    if (paceRestart_ || Phase != paceOf_ || position < paceFrom_) {
      paceRestart_ = false;
      paceOf_ = Phase;
      paceFrom_ = position;
      paceStartMs_ = now;
    } else if (position - paceFrom_ >= 8) {
      // Eight steps are enough to see the pace of this unit and link.
      const double perStep =
          static_cast<double>(now - paceStartMs_) / 1000.0 / (position - paceFrom_);
      seconds = std::max(seconds, perStep * (maximum - position));
    }
  }
  if (readProg_ || clock_) TimeLeft.text = TimeLeftText(seconds);
  repaint();
}

bool TForm1::FormClose() {
  return !Busy;
}

void TForm1::begin(const char* caption) {
  connection::TReadProg& p = prog();
  p.OnProgress = [this, &p](int position, int maximum) {
    UpdateStat(position, maximum);
    // The page writes do not look at the replies: a dongle pulled out mid-way shows only in
    // the link's status, and going on would report pages as written that never were.
    const link::FtStatus status = p.Link().LinkStatus;
    if (status != link::FT_OK)
      throw connection::EISPException(link::D2XXUnit::LinkErrorText("USB Dongle", status));
  };
  p.OnMessage = [this](const std::string& text) { setMessage(text); };
  Busy = true;
  messageLabel.text = kChecking;
  paceRestart_ = true;
  if (caption) Caption = caption;
  MainProgress.value = 0;
  TimeLeft.text.clear();
  Phase = OperationPhase::None;
  dialogs_->setBusyCursor(true);
  Visible = true;
  repaint();
}

void TForm1::closeLink() {
  if (readProg_ && readProg_->LinkOpen) readProg_->CloseLink(false);
}

void TForm1::end() {
  if (dialogs_) dialogs_->setBusyCursor(false);
  Busy = false;
  Phase = OperationPhase::None;
  TimeLeft.text.clear();
  closeLink();
}

void TForm1::runErase(bool wholeUnit) {
  connection::TReadProg& p = prog();
  if (wholeUnit) {
    Phase = OperationPhase::BlockErase;
    p.EraseDataflash();
  } else {
    Phase = OperationPhase::ChipErase;
    // An erase that never reports ready has not erased: writing or reporting success
    // after it would hide the fault.
    if (!p.EraseChip()) throw connection::EFirmwareUpdate(kEraseFailed);
  }
}

bool TForm1::LoadOperation(const connection::TProgramEntry& entry, const hexfile::THexList& image,
                           const connection::PageWriteOptions& options, std::uint8_t recordedType) {
  begin(kLoading);
  connection::TReadProg& p = prog();
  try {
    p.Identify();
    setMessage(kLoading);
    const std::uint8_t type = p.Info().ProgrammerType;
    if (type != recordedType)
      throw connection::EISPException(recordedType == connection::kTypeUnknown ? kRecovered
                                                                               : kTypeChanged);
    setMessage(kErasing);
    const connection::ProgrammerModel* model = connection::findProgrammerModel(type);
    if (model && model->erasedWholeBeforeLoad())
      runErase(false);
    else if (EraseFirst)
      runErase(true);
    Phase = OperationPhase::Write;
    p.LoadProgram(entry, image, options);
    Phase = OperationPhase::None;
    setMessage(kUpdatingList);
    if (Reconnect) {
      closeLink();
      p.OpenDongle();
      p.StartFirmware();
    }
    end();
    return true;
  } catch (const connection::EFirmwareUpdate& e) {
    messageLabel.text = e.what();
    repaint();
    end();
    throw connection::EISPException(kNeedsUpdate);
  } catch (const connection::EISPException& e) {
    messageLabel.text = e.what();
    repaint();
    end();
    throw;
  } catch (...) {
    end();
    throw;
  }
}

bool TForm1::ReadOperation(const std::filesystem::path& fileName, int slotCount) {
  connection::TReadProg& p = prog();
  begin(nullptr);
  // The unit image lives in the connection's scratch image while the pages arrive.
  auto release = [&p] {
    p.UnitReadMode = false;
    p.Scratch.SetSize(0);
  };
  try {
    if (!p.LinkOpen) p.OpenDongle();
    p.Identify();
    const connection::ProgrammerInfo& info = p.Info();
    p.Scratch.SetSize(info.DataflashSize);
    p.UnitReadMode = true;

    const std::uint32_t perBlock = info.PageSize ? info.SlotSize / info.PageSize : 0;
    const std::uint32_t pages = perBlock * static_cast<std::uint32_t>(std::max(slotCount, 0));
    setMessage(kReading);
    Phase = OperationPhase::Read;
    UpdateStat(0, static_cast<int>(pages));
    const bool halves = writesInHalves(info.ProgrammerType);
    bool ok = true;
    for (std::uint32_t page = 0; page < pages && ok; ++page) {
      ok = halves ? p.ReadPage(page, info.PageSize / 2, 1) && p.ReadPage(page, info.PageSize / 2, 2)
                  : p.ReadPage(page, info.PageSize, 1);
      UpdateStat(static_cast<int>(page + 1), static_cast<int>(pages));
    }
    closeLink();
    if (ok) {
      for (std::uint32_t block = static_cast<std::uint32_t>(slotCount); block < info.MaxPrograms;
           ++block) {
        const std::uint64_t start = std::uint64_t{block} * info.SlotSize;
        for (std::uint32_t i = 0; i < connection::kHeaderSize && start + i < p.Scratch.Size(); ++i)
          p.Scratch.SetValue(static_cast<std::uint32_t>(start + i), hexfile::kErased);
      }
      // The save writes to a temporary name first: a failed save leaves no file.
      if (hexfile::TFileLoader().SaveHexFile(fileName, p.Scratch, hexfile::kSaveIntel) != 0)
        throw connection::EISPException("Cannot write " + fileName.string());
    }
    release();
    end();
    return ok;
  } catch (const std::exception& e) {
    messageLabel.text = e.what();
    repaint();
    release();
    end();
    throw;
  }
}

void TForm1::EraseOperation() {
  begin(kErasing);
  connection::TReadProg& p = prog();
  try {
    p.Identify();
    setMessage(kErasing);
    const std::uint8_t type = p.Info().ProgrammerType;
    const connection::ProgrammerModel* model = connection::findProgrammerModel(type);
    runErase(!(model && model->chipErase));
    end();
  } catch (const std::exception& e) {
    messageLabel.text = e.what();
    repaint();
    end();
    throw;
  }
}

}  // namespace slotex::ui
