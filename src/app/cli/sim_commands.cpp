// slotex sim create|show|power-cycle: emulated programmer units kept in state files, for
// demonstrations and for trying the loader without hardware (--link sim:TYPE:FILE).

#include <CLI/CLI.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "session/unit_file.h"
#include "sim/state_file.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

// "absent", a decimal 0..255 or 0x00..0xFF.
std::optional<std::uint8_t> parseFirmware(const std::string& text) {
  // Base 0 lets stoul take decimal, 0x hexadecimal and a leading 0 as octal: "0x1F" gives 31 and
  // "017" gives 15. A parse exception sets used to 0 so that it reaches the same error. The used
  // != size test rejects trailing text such as "12a", and anything above 255 is refused.
  if (text == "absent") return std::nullopt;
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value > 255)
    throw std::invalid_argument(
        "--firmware must be \"absent\" or a version 0 to 255 (or 0x00 to 0xFF), not \"" + text +
        "\"");
  // The cast cannot truncate, since values above 255 were rejected above.
  return static_cast<std::uint8_t>(value);
}

// Flattens a unit's state into one JSON document used by both outputs of show. The dataflash and
// controller are dereferenced, so the loaded unit must have both.
nlohmann::json describe(const sim::UnitState& unit) {
  const auto& d = *unit.dataflash;
  // The reported page size follows the setting in force. A pending binary-page switch is reported
  // separately and does not change the size until a power cycle.
  const std::uint32_t pageBytes = unit.binaryPages ? d.binaryPageBytes : d.standardPageBytes;
  nlohmann::json j;
  j["type"] = unit.type;
  j["unit"] = sim::programmerModel(unit.type).description;
  j["controller"] = unit.controller->name;
  j["signature"] = sim::signatureText(unit.controller->signature);
  j["dataflash"] = d.name;
  j["dataflashId"] = util::hexByte(d.manufacturerId) + " " + util::hexByte(d.deviceId);
  j["pages"] = d.pages;
  j["pageSize"] = pageBytes;
  j["binaryPages"] = unit.binaryPages;
  j["binaryPagesPending"] = unit.binaryPagesPending;
  // Absent firmware becomes JSON null, which show prints as "absent".
  if (auto v = unit.firmwareVersion()) {
    j["firmware"] = *v;
  } else {
    j["firmware"] = nullptr;
  }
  // Low, high and extended fuse in that order, each through util::hexByte and separated by spaces.
  j["fuses"] = util::hexByte(unit.lowFuse) + " " + util::hexByte(unit.highFuse) + " " +
               util::hexByte(unit.extendedFuse);
  j["lock"] = util::hexByte(unit.lockBits);
  j["usedPages"] = unit.usedDataflashPages();
  j["donglePid"] = hexNumber(unit.dongle.productId, 4);
  j["dongleSerial"] = unit.dongle.serialNumber;
  return j;
}

// Reads back the fields describe set, so the text and JSON views show the same values.
void show(std::ostream& out, const nlohmann::json& j) {
  out << "Programmer type:   " << j["type"].get<int>() << " (" << j["unit"].get<std::string>()
      << ")\n"
      << "Controller:        " << j["controller"].get<std::string>() << ", signature "
      << j["signature"].get<std::string>() << "\n"
      << "Dataflash:         " << j["dataflash"].get<std::string>() << ", ID "
      << j["dataflashId"].get<std::string>() << ", " << j["pages"].get<unsigned>() << " pages of "
      << j["pageSize"].get<unsigned>() << " bytes"
      << (j["binaryPagesPending"].get<bool>() ? " (binary pages after the next power cycle)" : "")
      << "\n"
      << "Firmware version:  "
      << (j["firmware"].is_null() ? std::string("absent")
                                  : std::to_string(j["firmware"].get<int>()))
      << "\n"
      << "Fuses:             " << j["fuses"].get<std::string>() << ", lock "
      << j["lock"].get<std::string>() << "\n"
      << "Used pages:        " << j["usedPages"].get<unsigned>() << "\n"
      << "Dongle:            product ID " << j["donglePid"].get<std::string>() << ", serial "
      << util::printable(j["dongleSerial"].get<std::string>()) << "\n";
}

}  // namespace

// Registers sim with three subcommands (create, show and power-cycle), one of which is required.
void registerSimCommands(CLI::App& app, CliContext& context) {
  auto* sim = app.add_subcommand(
      "sim", "emulated programmer units kept in state files (use them with --link sim:TYPE:FILE)");
  sim->require_subcommand(1);

  struct CreateOptions {
    int type = 0;
    std::string file;
    std::string firmware;
    bool force = false;
  };
  // The options live in shared objects captured by the callbacks, because the parser fills them
  // during parsing and the callbacks run afterwards.
  auto create = std::make_shared<CreateOptions>();
  auto* createCmd =
      sim->add_subcommand("create",
                          "make a blank emulated unit: empty dataflash, firmware of the type's "
                          "current version unless --firmware says otherwise");
  createCmd->add_option("TYPE", create->type, "programmer type " + programmerTypeRange())
      ->required()
      ->check(programmerTypeCheck());
  createCmd->add_option("FILE", create->file, "state file to write")->required();
  createCmd->add_option("--firmware", create->firmware,
                        "\"absent\" or the firmware version 0 to 255 (0x00 to 0xFF)");
  createCmd->add_flag("--force", create->force, "replace FILE when it exists");
  createCmd->callback([create, &context] {
    try {
      // The lock is taken before the existence check and held until the file is written, so the
      // check and the save happen under one lock.
      const session::UnitFileLock lock(create->file);
      if (!create->force && std::filesystem::exists(create->file)) {
        return context.fail("sim create: " + create->file + " exists; use --force to replace it");
      }
      // An empty --firmware means the option was not given, and blankUnit's default for the type
      // is used; "absent" makes a unit with no firmware.
      const sim::UnitState unit =
          create->firmware.empty() ? sim::blankUnit(create->type)
                                   : sim::blankUnit(create->type, parseFirmware(create->firmware));
      session::saveUnitFile(unit, create->file);
      // The version is read back from the unit that was built, so the message reports what was
      // saved, including absent.
      const auto version = unit.firmwareVersion();
      context.out << "Created an emulated programmer of type " << create->type << " ("
                  << sim::programmerModel(create->type).description << ") in " << create->file
                  << ", firmware "
                  << (version ? "version " + std::to_string(*version) : std::string("absent"))
                  << "\n";
    } catch (const std::exception& e) {
      // Any failure, including a bad --firmware value from parseFirmware, is reported with the
      // subcommand prefix.
      context.fail(std::string("sim create: ") + e.what());
    }
  });

  struct ShowOptions {
    std::string file;
    bool json = false;
  };
  auto showOptions = std::make_shared<ShowOptions>();
  auto* showCmd =
      sim->add_subcommand("show", "show an emulated unit: type, IDs, firmware version, used pages");
  showCmd->add_option("FILE", showOptions->file, "state file")->required();
  showCmd->add_flag("--json", showOptions->json, "print as JSON");
  showCmd->callback([showOptions, &context] {
    try {
      // No lock: a unit file is only ever replaced whole, never changed in place.
      const auto j = describe(sim::loadUnit(showOptions->file));
      if (showOptions->json) {
        context.out << jsonText(j) << "\n";
      } else {
        show(context.out, j);
      }
    } catch (const std::exception& e) {
      context.fail(std::string("sim show: ") + e.what());
    }
  });

  auto cycleFile = std::make_shared<std::string>();
  auto* cycleCmd = sim->add_subcommand(
      "power-cycle",
      "switch an emulated unit off and on (a pending binary-page setting takes effect)");
  cycleCmd->add_option("FILE", *cycleFile, "state file")->required();
  cycleCmd->callback([cycleFile, &context] {
    try {
      // Held across the load and the save, so this read-modify-write of the file cannot interleave
      // with another locked writer.
      const session::UnitFileLock lock(*cycleFile);
      sim::UnitState unit = sim::loadUnit(*cycleFile);
      // Only a pending switch changes anything; otherwise the file is rewritten with the same
      // state.
      if (unit.binaryPagesPending) {
        unit.binaryPages = true;
        unit.binaryPagesPending = false;
      }
      session::saveUnitFile(unit, *cycleFile);
      context.out << "Power-cycled " << *cycleFile << "\n";
    } catch (const std::exception& e) {
      context.fail(std::string("sim power-cycle: ") + e.what());
    }
  });
}

}  // namespace slotex::cli
