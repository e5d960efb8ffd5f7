/*
 * Implements slotex read: it identifies the programmer behind a link and prints its type,
 * geometry, firmware and program directory, as a table or as one JSON document. readProgrammer
 * builds a session from the link, the clock, console dialogs and a capturing observer, and runs
 * identification and the directory read. It then passes the session's info, the controller
 * signature and the directory to one of the two printers. The observer stands in for the main
 * window and keeps the model label, programmer label and caption that identification sets; only
 * the model label is printed.
 */
#include "app/cli/programmer_read.h"

#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "connection/programmer_models.h"
#include "connection/read_prog.h"
#include "session/programmer_reading.h"
#include "ui/console_dialogs.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

using connection::ProgrammerInfo;
using connection::TProgramEntry;
using connection::TProgramEntryList;

// The name we show for a programmer type.
std::string_view unitName(std::uint8_t type) {
  // An unknown type number has no model, so it shows as "unknown" instead of failing.
  const connection::ProgrammerModel* model = connection::findProgrammerModel(type);
  return model ? model->unitName : "unknown";
}

std::string trimRight(const std::string& s) {
  return std::string(util::trimRight(s));
}

// A field read from the unit as the table shows it: no control characters for the terminal.
std::string shown(const std::string& s) {
  // Trailing padding is dropped first, then util::printable keeps control characters off the
  // terminal; the JSON output only trims and keeps the raw text.
  return util::printable(util::trimRight(s));
}

// The version the installed loader expects for a type; nullopt when any version will do.
std::optional<int> expectedVersion(const ProgrammerInfo& info) {
  return connection::expectedFirmwareVersion(info.Settings, info.ProgrammerType);
}

bool locked(const TProgramEntry& e) {
  // The slot header's lock byte, tested for the programmer-lock bit; when set, the table row ends
  // in "locked" and the JSON has locked: true.
  return (e.Header()[connection::kHeaderLock] & connection::kLockProgrammer) != 0;
}

// What identification would have put on the main window.
class CapturingObserver : public connection::QuietConnectionObserver {
 public:
  std::optional<std::string> roverLabel;
  std::string programmerLabel;
  std::string caption;
  void setRoverVersionLabel(const std::optional<std::string>& text) override { roverLabel = text; }
  void setProgrammerLabel(const std::string& text) override { programmerLabel = text; }
  void setCaption(const std::string& text) override { caption = text; }
};

void printTable(std::ostream& out, const ProgrammerInfo& info, const std::string& signature,
                const CapturingObserver& window, const TProgramEntryList& dir) {
  out << "programmer:  type " << int(info.ProgrammerType) << " (" << unitName(info.ProgrammerType)
      << ")\n";
  // The model line appears only when identification set a rover version label; the JSON gives null
  // in that case.
  if (window.roverLabel) out << "model:       " << *window.roverLabel << '\n';
  out << "controller:  signature " << signature << '\n'
      << "dataflash:   " << info.DataflashSize << " bytes, " << info.PageSize << "-byte pages, "
      << info.MaxPrograms << (info.MaxPrograms == 1 ? " slot" : " slots") << " of " << info.SlotSize
      << " bytes\n"
      << "firmware:    version " << int(info.FirmwareCode) << " ("
      << hexNumber(info.FirmwareCode, 2) << ")";
  // The expected version is printed only when the installed settings name one for this type.
  if (auto expected = expectedVersion(info)) out << ", expected " << *expected;
  out << '\n' << "programs:    " << dir.Count() << " of " << info.MaxPrograms << '\n';
  // With no programs the column titles are skipped and the summary line ends the report.
  if (dir.Empty()) return;
  out << '\n'
      << std::left << std::setw(5) << "slot" << std::setw(34) << "name" << std::setw(23) << "file"
      << std::setw(18) << "device" << std::right << std::setw(7) << "page" << std::setw(7)
      << "pages" << '\n';
  for (int i = 0; i < dir.Count(); ++i) {
    const TProgramEntry& e = dir.Get(i);
    std::ostringstream slot;
    // Slots are numbered from 1 and zero-padded to three digits: index 0 prints as 001, index 11
    // as 012.
    slot << std::setw(3) << std::setfill('0') << (i + 1);
    out << std::left << std::setw(5) << slot.str() << std::setw(34) << shown(e.Name())
        << std::setw(23) << shown(e.FileName()) << std::setw(18) << shown(e.Device()) << std::right
        << std::setw(7) << e.StartPage() << std::setw(7) << e.PageCount()
        << (locked(e) ? "  locked" : "") << '\n';
  }
}

void printJson(std::ostream& out, const ProgrammerInfo& info, const std::string& signature,
               const CapturingObserver& window, const TProgramEntryList& dir) {
  nlohmann::json j;
  j["type"] = info.ProgrammerType;
  j["unit"] = std::string(unitName(info.ProgrammerType));
  j["model"] = window.roverLabel ? nlohmann::json(*window.roverLabel) : nlohmann::json(nullptr);
  j["signature"] = signature;
  j["pageSize"] = info.PageSize;
  j["slotSize"] = info.SlotSize;
  j["dataflashSize"] = info.DataflashSize;
  j["maxPrograms"] = info.MaxPrograms;
  j["firmwareVersion"] = info.FirmwareCode;
  auto expected = expectedVersion(info);
  j["expectedFirmwareVersion"] = expected ? nlohmann::json(*expected) : nlohmann::json(nullptr);
  j["programs"] = nlohmann::json::array();
  for (int i = 0; i < dir.Count(); ++i) {
    const TProgramEntry& e = dir.Get(i);
    j["programs"].push_back({{"slot", i + 1},
                             {"name", trimRight(e.Name())},
                             {"fileName", trimRight(e.FileName())},
                             {"device", trimRight(e.Device())},
                             {"startPage", e.StartPage()},
                             {"pageCount", e.PageCount()},
                             {"nextPage", e.NextPage()},
                             {"locked", locked(e)}});
  }
  out << jsonText(j) << '\n';
}

}  // namespace

int readProgrammer(CliContext& context, link::D2xx& d2xx, link::Clock& clock,
                   const settings::Folders& folders, bool json) {
  // Boxes go to the error stream so that the report (or the JSON) stays clean.
  CapturingObserver window;
  ui::ConsoleDialogs dialogs(context.err, context.questionPolicy());
  session::ProgrammerSession session(d2xx, clock, dialogs, window, folders);
  // References into the session; they stay valid because the session outlives both printers below.
  const connection::TReadProg& prog = session.prog;
  const ProgrammerInfo& info = session.info;
  TProgramEntryList directory;
  try {
    // Any exception from identification or the directory read ends the command with its message
    // and exit code 1, and nothing is printed on the output stream.
    session::identifyAndReadDirectory(session, directory);
  } catch (const std::exception& e) {
    context.fail(e.what());
    return 1;
  }
  if (json) {
    printJson(context.out, info, prog.Signature, window, directory);
  } else {
    printTable(context.out, info, prog.Signature, window, directory);
  }
  return 0;
}

}  // namespace slotex::cli
