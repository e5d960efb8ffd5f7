#include "app/cli/programmer_read.h"

#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/cli/cli_context.h"
#include "app/cli/programmer_session.h"
#include "connection/read_prog.h"
#include "ui/console_dialogs.h"

namespace slotex::cli {

namespace {

using connection::ProgrammerInfo;
using connection::TProgramEntry;
using connection::TProgramEntryList;

const char* unitName(std::uint8_t type) {
  switch (type) {
    case 0:
      return "single-program unit, version-1 controller";
    case 1:
      return "single-program unit without dataflash ID";
    case 2:
      return "eight-slot unit, version-1 controller";
    case 3:
      return "Rover multi-slot unit";
    case 4:
      return "eight-slot unit, version-3 controller";
    case 5:
      return "single-program unit, version-3 controller";
    case 6:
      return "Minnow single-program unit";
    default:
      return "unknown";
  }
}

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The version the installed loader expects for a type; nullopt when any version will do.
std::optional<int> expectedVersion(const ProgrammerInfo& info) {
  switch (info.ProgrammerType) {
    case 0:
    case 2:
      return info.Settings.SVERZEL;
    case 3:
      return info.Settings.SVERZELMAGNA;
    case 4:
    case 5:
      return info.Settings.SVERZEL162;
    case 6:
      return info.Settings.SVERMINNOWV3;
    default:
      return std::nullopt;
  }
}

bool locked(const TProgramEntry& e) {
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

std::string hex2(unsigned v) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << v;
  return s.str();
}

void printTable(std::ostream& out, const ProgrammerInfo& info, const std::string& signature,
                const CapturingObserver& window, const TProgramEntryList& dir) {
  out << "programmer:  type " << int(info.ProgrammerType) << " (" << unitName(info.ProgrammerType)
      << ")\n";
  if (window.roverLabel) out << "model:       " << *window.roverLabel << '\n';
  out << "controller:  signature " << signature << '\n'
      << "dataflash:   " << info.DataflashSize << " bytes, " << info.PageSize << "-byte pages, "
      << info.MaxPrograms << (info.MaxPrograms == 1 ? " slot" : " slots") << " of " << info.SlotSize
      << " bytes\n"
      << "firmware:    version " << int(info.FirmwareCode) << " (" << hex2(info.FirmwareCode)
      << ")";
  if (auto expected = expectedVersion(info)) out << ", expected " << *expected;
  out << '\n' << "programs:    " << dir.Count() << " of " << info.MaxPrograms << '\n';
  if (dir.Empty()) return;
  out << '\n'
      << std::left << std::setw(5) << "slot" << std::setw(34) << "name" << std::setw(23) << "file"
      << std::setw(18) << "device" << std::right << std::setw(7) << "page" << std::setw(7)
      << "pages" << '\n';
  for (int i = 0; i < dir.Count(); ++i) {
    const TProgramEntry& e = dir.Get(i);
    std::ostringstream slot;
    slot << std::setw(3) << std::setfill('0') << (i + 1);
    out << std::left << std::setw(5) << slot.str() << std::setw(34) << trimRight(e.Name())
        << std::setw(23) << trimRight(e.FileName()) << std::setw(18) << trimRight(e.Device())
        << std::right << std::setw(7) << e.StartPage() << std::setw(7) << e.PageCount()
        << (locked(e) ? "  locked" : "") << '\n';
  }
}

void printJson(std::ostream& out, const ProgrammerInfo& info, const std::string& signature,
               const CapturingObserver& window, const TProgramEntryList& dir) {
  nlohmann::json j;
  j["type"] = info.ProgrammerType;
  j["unit"] = unitName(info.ProgrammerType);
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
  out << j.dump(2) << '\n';
}

}  // namespace

int readProgrammer(CliContext& context, link::D2xx& d2xx, link::Clock& clock,
                   const settings::Folders& folders, bool json) {
  // Boxes go to the error stream so that the report (or the JSON) stays clean.
  CapturingObserver window;
  ProgrammerSession session(d2xx, clock, context.err, context.questionPolicy(), window, folders);
  connection::TReadProg& prog = session.prog;
  const ProgrammerInfo& info = session.info;
  TProgramEntryList directory;
  try {
    prog.Identify();
    prog.ReadDirectory(directory);
    prog.CloseLink(false);
  } catch (const std::exception& e) {
    if (prog.LinkOpen) prog.CloseLink(false);
    context.err << "slotex: " << ui::ConsoleDialogs::toLines(e.what()) << '\n';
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
