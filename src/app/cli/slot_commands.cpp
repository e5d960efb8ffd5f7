// slotex slot build / slotex prg inspect: building the image a New writes into a slot,
// and reading the slots of a whole-unit file, both without a programmer.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "connection/programmer_models.h"
#include "connection/slot_header_layout.h"
#include "devices/device_database.h"
#include "devices/prepare_file.h"
#include "hexfile/file_loader.h"
#include "session/device_job.h"
#include "session/slot_choices.h"
#include "slots/header_decode.h"
#include "slots/slot_image.h"
#include "ui/console_dialogs.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

// The largest dataflash of any programmer: no unit file holds data beyond it.
constexpr std::int64_t kLargestDataflash =
    connection::kProgrammerModels[connection::kTypeRover].dataflashSize;

namespace fs = std::filesystem;

// ---- slotex slot build ----

struct BuildOptions {
  // -1 means no type was given. The option is required, so runBuild only sees a value that passed
  // programmerTypeCheck.
  int type = -1;
  std::string family;
  std::string device;
  std::string hexFile;
  std::string description;
  std::string out;
  std::string devicesFile;
  // The defaults for --vdd and --program-ops are names, which runBuild turns into choices with
  // targetSupplyNamed and programOpsNamed.
  std::string vdd = "5";
  std::string programOps = "all";
  // 0 means no program count limit; the option itself only accepts 1..65535.
  int limit = 0;
  bool maskUnused = false;
  bool json = false;
  // The check-box settings, filled straight from the flags. runBuild merges them with the supply,
  // program options and limit into the options used for the build.
  slots::SlotOptions boxes;
};

// Runs its steps in order, and any failure stops the command through context.fail. It checks the
// programmer type, the --program-ops name and the --vdd name, then prepares the job from family,
// device, HEX file and database, then builds the slot as a New into an empty directory list. The
// built header is decoded back to report code and data lengths and options, and only then is the
// image saved as Intel HEX.
void runBuild(const BuildOptions& o, CliContext& c) {
  auto info = slots::ProgrammerInfoOfType(o.type);
  if (!info) return c.fail(unknownProgrammerType(o.type));
  const auto ops = session::programOpsNamed(o.programOps);
  if (!ops) return c.fail("--program-ops must be all, data or code");
  const auto supply = session::targetSupplyNamed(o.vdd);
  if (!supply) return c.fail("--vdd must be 3.3, 5 or hidden");
  const slots::SlotOptions options = session::slotOptionsFrom({o.boxes, *supply, *ops, o.limit});

  // With --json the boxes go to the error stream, so that standard output holds only the JSON
  // document.
  ui::ConsoleDialogs dialogs(o.json ? c.err : c.out, c.questionPolicy());
  auto job = prepareJob(c, o.family, o.device, o.hexFile, o.devicesFile,
                        devices::PrepareOptions{options.PreserveData, o.maskUnused}, dialogs);
  if (!job) return;
  devices::TData& d = job->data;
  const fs::path& dataFolder = job->dataFolder;
  const int family = job->family;

  connection::TProgramEntryList list;
  slots::BuildContext context{d, options, *info, dialogs};
  std::optional<slots::BuiltSlot> built;
  try {
    built = slots::BuildSlot(context, o.description, slots::kModeNew, list, dataFolder);
  } catch (const std::exception& e) {
    return c.fail(e.what());
  }
  // Neither a slot nor an exception means the build stopped without throwing; the message is
  // extended by refusedHint from the dialogs.
  if (!built) return c.fail("slot not built" + refusedHint(dialogs));
  const auto& h = built->entry.Header;
  // Decoded from the built image, past its header bytes, so the reported lengths and options are
  // what the image holds rather than what was asked for.
  const auto slot = slots::DecodeSlotHeader(h, built->image.DataPointer(connection::kHeaderSize),
                                            built->image.Size() - connection::kHeaderSize);
  // The report is made before the image is written: nothing that can fail comes after it.
  std::ostringstream report;
  if (o.json) {
    report << jsonText(nlohmann::json{{"out", o.out},
                                      {"name", built->entry.Name},
                                      {"startPage", built->entry.StartPage},
                                      {"nextPage", built->entry.NextPage},
                                      {"pageCount", built->entry.PageCount},
                                      {"imageBytes", built->image.Size()},
                                      {"codeLength", slot.codeLength},
                                      {"dataLength", slot.dataLength},
                                      {"options", slot.options}})
           << '\n';
  } else {
    // Pages are printed as a first..last range: start page 4 with 3 pages gives 4..6.
    report << "slot:        " << util::printable(built->entry.Name) << '\n'
           << "device:      " << util::printable(d.DeviceName) << " ("
           << devices::FamilyName(family) << ")\n"
           << "pages:       " << built->entry.StartPage << ".."
           << built->entry.StartPage + built->entry.PageCount - 1 << ", next slot at page "
           << built->entry.NextPage << '\n'
           << "code length: " << slot.codeLength << " bytes, data " << slot.dataLength << " bytes\n"
           << "options:     ";
    for (std::size_t i = 0; i < slot.options.size(); ++i)
      report << (i ? ", " : "") << slot.options[i];
    report << "\nwritten:     " << util::printable(o.out) << " (" << built->image.Size()
           << " bytes)\n";
  }
  std::string why;
  // The image is saved only after the report is complete, and the report is printed only after the
  // save succeeded, so a failed write prints nothing but the error.
  if (hexfile::TFileLoader().SaveHexFile(o.out, built->image, hexfile::kSaveIntel, &why) != 0)
    return c.fail("cannot write " + o.out + ": " + why);
  c.out << report.str();
}

// ---- slotex prg inspect ----

struct InspectOptions {
  std::string file;
  int type = -1;
  bool json = false;
};

// A code checksum with no value prints -, true prints ok and false prints BAD.
std::string yesNo(const std::optional<bool>& ok) {
  if (!ok) return "-";
  return *ok ? "ok" : "BAD";
}

// Checks an explicit --type and loads the file into an image no smaller than one slot header. It
// passes the image to InspectPrg with that type, or with none so that the layout is judged from
// the first header. Each slot prints as a row, and used slots also get detail lines. The exit code
// becomes 2 when any used slot has a bad header checksum, or a code checksum that exists and is
// bad.
void runInspect(const InspectOptions& o, CliContext& c) {
  // -1 is what stays when --type was not given; only an explicit type is checked here.
  if (o.type != -1 && !slots::GeometryOfType(o.type)) return c.fail(unknownProgrammerType(o.type));
  hexfile::THexList image;
  try {
    const CheckedHexText text = readHexText(o.file);
    // A file with no data at all has highest below 0 and is refused before the image is sized.
    if (text.highest < 0) throw CommandError{o.file + ": no data"};
    // No unit holds more than 8 MB.
    if (text.highest >= kLargestDataflash)
      throw CommandError{o.file + ": data beyond 8 MB; not a unit file"};
    // At least kHeaderSize bytes are allocated, so that a file whose data end inside the first
    // header still gets an image the whole header can be read from.
    image.SetSize(static_cast<std::uint32_t>(
        std::max<std::int64_t>(text.highest + 1, connection::kHeaderSize)));
    if (hexfile::TFileLoader().LoadHexFileLines(text.text, image) != 0)
      throw CommandError{o.file + ": could not be loaded"};
  } catch (const CommandError& e) {
    // Only CommandError becomes a failure message here; other exceptions pass out of this
    // function.
    return c.fail(e.message);
  }

  const auto r = slots::InspectPrg(image, o.type == -1 ? std::nullopt : std::optional<int>(o.type));
  // No slots means no header was found where the first slot starts; this is treated as a failure
  // rather than as an empty listing.
  if (r.slots.empty())
    return c.fail(o.file + ": holds no unit image (no slot header where the first slot starts)");
  if (o.json) {
    nlohmann::json slotsJson = nlohmann::json::array();
    for (const auto& s : r.slots) {
      nlohmann::json j = {{"slot", s.number},
                          {"offset", s.offset},
                          {"name", s.name},
                          {"empty", s.empty},
                          {"nextPage", s.nextPage},
                          {"pageCount", s.pageCount},
                          {"headerChecksumOk", s.headerChecksumOk}};
      // Empty slots carry only number, offset, name, empty flag, next page, page count and header
      // checksum; the device fields are added for used slots only.
      if (!s.empty) {
        // codeChecksumOk is written as false when no code checksum result exists, while the
        // exit-code check below counts a missing result as good.
        j.update({{"file", s.fileName},
                  {"device", s.device},
                  {"family", s.family},
                  {"deviceId", s.deviceId},
                  {"codeLength", s.codeLength},
                  {"codeSpace", s.codeSpace},
                  {"dataLength", s.dataLength},
                  {"options", s.options},
                  {"locked", s.locked},
                  {"ledRepeat", s.ledRepeat},
                  {"supply", s.voltage},
                  {"config", s.config},
                  {"optionByte", s.optionByte},
                  {"algorithmByte", s.algorithmByte},
                  {"modeByte", s.modeByte},
                  {"lockByte", s.lockByte},
                  {"countByte", s.countByte},
                  {"codeChecksumOk", s.codeChecksumOk.value_or(false)}});
        // countLimit appears only when the slot has one.
        if (s.countLimit) j["countLimit"] = *s.countLimit;
      }
      slotsJson.push_back(std::move(j));
    }
    c.out << jsonText(nlohmann::json{{"file", o.file},
                                     {"layout", r.layout},
                                     {"programmerType", r.layoutType},
                                     {"blockBytes", r.geometry.blockBytes},
                                     {"pageSize", r.geometry.pageSize},
                                     {"slots", slotsJson}})
          << '\n';
  } else {
    c.out << "file:    " << util::printable(o.file) << '\n'
          << "layout:  " << r.layout << " (slots of " << r.geometry.blockBytes << " bytes, "
          << r.geometry.pageSize << "-byte pages)"
          << (o.type == -1 ? ", judged from the first header" : "") << '\n'
          << "slots:   " << r.slots.size() << "\n\n";
    // One format for the title and the rows keeps the columns aligned; snprintf cuts any line
    // longer than 255 characters.
    constexpr const char* kRow = "%4s %-32s %-20s %-16s %7s %6s  %-6s  %s\n";
    if (!r.slots.empty()) {
      char title[256];
      std::snprintf(title, sizeof title, kRow, "SLOT", "DESCRIPTION", "FILE", "DEVICE", "CODE",
                    "DATA", "HEADER", "CODE");
      c.out << title;
    }
    for (const auto& s : r.slots) {
      char line[256];
      // An empty slot leaves file, device and lengths blank, and shows - for its header checksum
      // instead of BAD.
      std::snprintf(
          line, sizeof line, kRow, std::to_string(s.number).c_str(),
          util::printable(s.name).c_str(), s.empty ? "" : util::printable(s.fileName).c_str(),
          s.empty ? "" : util::printable(s.device).c_str(),
          s.empty ? "" : std::to_string(s.codeLength).c_str(),
          s.empty ? "" : std::to_string(s.dataLength).c_str(),
          s.headerChecksumOk ? "ok" : (s.empty ? "-" : "BAD"), yesNo(s.codeChecksumOk).c_str());
      c.out << line;
      // Empty slots get only the row. Used slots get two more lines with family, ID, supply, LED
      // repeat, next page, options and configuration.
      if (s.empty) continue;
      c.out << "     " << util::printable(s.family) << ", ID " << s.deviceId << ", supply "
            << s.voltage << ", LED repeat " << s.ledRepeat << ", next slot at page " << s.nextPage
            << '\n'
            << "     options: ";
      for (std::size_t i = 0; i < s.options.size(); ++i) c.out << (i ? ", " : "") << s.options[i];
      c.out << "\n     configuration: " << (s.config.empty() ? "-" : util::printable(s.config))
            << '\n';
    }
  }
  bool bad = false;
  // Empty slots are not judged, and a missing code checksum counts as good.
  for (const auto& s : r.slots)
    bad |= !s.empty && (!s.headerChecksumOk || !s.codeChecksumOk.value_or(true));
  // Exit code 2 sets a file that decoded with a bad checksum apart from a failure; the report has
  // already been printed.
  if (bad) c.exitCode = 2;
}

}  // namespace

// Registers slot build and prg inspect. Each options struct is shared with its callback, which
// runs after parsing.
void registerSlotCommands(CLI::App& app, CliContext& context) {
  auto* slot = app.add_subcommand("slot", "program slots without a programmer");
  slot->require_subcommand(1);
  auto b = std::make_shared<BuildOptions>();
  auto* build = slot->add_subcommand(
      "build",
      "prepare a HEX file for a device and build the one-slot image a New would write on "
      "programmer type T, saved as Intel HEX; questions are answered by --yes/--no "
      "(default: refused)");
  build
      ->add_option("--type", b->type,
                   "programmer type " + programmerTypeRange() + " (2, 4 eight-slot, 3 Rover)")
      ->required()
      ->check(programmerTypeCheck());
  build->add_option("--family", b->family, "device family (see slotex devices)")->required();
  build->add_option("--device", b->device, "device name as in the database")->required();
  build->add_option("--hex", b->hexFile, "the HEX file to program")->required();
  build->add_option("--description", b->description, "program description (28 characters are kept)")
      ->required();
  build->add_option("--out", b->out, "the slot image to write (Intel HEX)")->required();
  auto& so = b->boxes;
  build->add_flag("--match-id", so.MatchDeviceId, "Match Device ID");
  build->add_flag("--low-voltage", so.LowVoltage, "Low Voltage Programming entry");
  build->add_flag("--bulk-erase", so.BulkErase, "Bulk Erase (PIC12F-16F)");
  build->add_flag("--program-user-id", so.ProgramUserId, "Program User ID");
  build->add_flag("--verify-config", so.VerifyConfig, "Verify Configuration");
  build->add_flag("--preserve-data", so.PreserveData, "Preserve Data Memory");
  // --lock asks a question, so under the default refusing policy the build is refused unless --yes
  // is given.
  build->add_flag("--lock", so.LockProgrammer,
                  "lock the programmer after this slot (asks; needs --yes)");
  build->add_option("--limit", b->limit, "limit the program count to N (1..65535)")
      ->check(CLI::Range(1, 65535));
  // capture_default_str puts the default value into the help text.
  build->add_option("--led-repeat", so.LedErrorRepeat, "LED error repeat count (0..255)")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  build->add_option("--vdd", b->vdd, "target supply box: 3.3 (checked), 5 (unchecked) or hidden")
      ->capture_default_str();
  build->add_flag("--boot-save", so.BootSave, "save the boot block (PIC18 K22/K80)");
  build
      ->add_option("--program-ops", b->programOps,
                   "Program Options of PIC12F-16F: all, data or code")
      ->capture_default_str();
  build->add_flag("--reset-pulse", so.ResetPulse, "setting ResetPulse");
  build->add_flag("--vdd-first", so.Vdd1st, "setting VDD1st");
  build->add_flag("--indicator", so.PpLedOn, "setting PP_Led_on (Rover indicator)");
  build->add_flag("--skip-blank-eeprom", so.E2SkipFF, "setting e2_skipFF");
  build->add_flag("--mask-unused", b->maskUnused, "Mask Unimplemented Fuses to 0");
  build->add_option("--devices", b->devicesFile,
                    "device database to read (default: DEVICES.INI in the program folder)");
  build->add_flag("--json", b->json, "print JSON");
  build->callback([b, &context] { runBuild(*b, context); });

  auto* prg = app.add_subcommand("prg", "whole-unit image files (.prg)");
  prg->require_subcommand(1);
  auto i = std::make_shared<InspectOptions>();
  auto* inspect = prg->add_subcommand(
      "inspect",
      "decode every slot header of a unit file: slot, description, file, device, code and "
      "data lengths, options in words, and whether both checksums hold (exit code 2 when "
      "one does not)");
  inspect->add_option("FILE", i->file, "the .prg file")->required();
  // Optional here: without it type stays -1, and the layout is judged from the first header.
  inspect
      ->add_option("--type", i->type,
                   "programmer type whose slot layout to use (default: judged from the "
                   "first header)")
      ->check(programmerTypeCheck());
  inspect->add_flag("--json", i->json, "print JSON");
  inspect->callback([i, &context] { runInspect(*i, context); });
}

}  // namespace slotex::cli
