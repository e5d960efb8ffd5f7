// slotex read against emulated units, in-process.

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "app/cli/cli_context.h"
#include "app/cli/programmer_read.h"
#include "cli/cli_runner.h"
#include "session/unit_file.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "stored_header.h"
#include "test_files.h"

namespace slotex::testing {
namespace {

// Registers only the read commands; the unit is chosen through the global --link option.
CliResult runRead(std::vector<std::string> args) {
  return runCli(std::move(args),
                [](CLI::App& app, cli::CliContext& c) { cli::registerReadCommands(app, c); });
}

// Puts a slot header of an eight-slot slot (512 pages) at a loader page of the unit
// (512-byte binary pages).
void putHeader(sim::UnitState& unit, std::uint32_t page, std::uint16_t next,
               const std::string& name, const std::string& file, const std::string& device,
               std::uint8_t lock = 0) {
  // The header records next as the following program's start page and a slot of 512 pages. It is
  // copied to the start of the given page, whose offset is page times the unit's standard page
  // size, widened to size_t before multiplying.
  const connection::SlotHeader h = storedHeader(next, 512, name, file, device, lock);
  std::memcpy(&unit.dataflashData[std::size_t{page} * unit.dataflash->standardPageBytes], h.data(),
              h.size());
}

TEST(ReadCommand, EveryEmulatedTypeIsReported) {
  // Types 0 to 6 each have an emulation; a blank unit lists no programs, and its firmware is the
  // version the loader expects, except type 1, which expects none.
  for (int type = 0; type < 7; ++type) {
    auto r = runRead({"--link", "sim:" + std::to_string(type), "read", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["type"], type);
    EXPECT_EQ(j["programs"].size(), 0u);
    if (type == 1) {
      EXPECT_TRUE(j["expectedFirmwareVersion"].is_null());  // any version will do
    } else {
      EXPECT_EQ(j["firmwareVersion"], j["expectedFirmwareVersion"]);
    }
  }
}

TEST(ReadCommand, ListsTheProgramsOfAStateFile) {
  TempDir dir;
  sim::UnitState unit = sim::blankUnit(4);
  // Three headers chained from page 0 to 512 to 1024 to 1536; the one named Empty still counts as
  // a program.
  putHeader(unit, 0, 512, "001 Motor control", "MOTOR.HEX", "PIC18F452");
  putHeader(unit, 512, 1024, "Empty", "", "");
  // A non-zero lock byte, here 0x02, is reported as locked.
  putHeader(unit, 1024, 1536, "003 Lamp", "lamp.hex", "PIC16F628A", 0x02);
  const auto file = dir / "unit.sim";
  session::saveUnitFile(unit, file);

  // sim:4 followed by a file name loads the saved unit instead of a blank one.
  auto r = runRead({"--link", "sim:4:" + file.string(), "read", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["type"], 4);
  EXPECT_EQ(j["pageSize"], 512);
  EXPECT_EQ(j["maxPrograms"], 8);
  ASSERT_EQ(j["programs"].size(), 3u);
  EXPECT_EQ(j["programs"][0]["name"], "001 Motor control");
  EXPECT_EQ(j["programs"][0]["fileName"], "MOTOR.HEX");
  EXPECT_EQ(j["programs"][0]["device"], "PIC18F452");
  EXPECT_EQ(j["programs"][1]["name"], "Empty");
  EXPECT_EQ(j["programs"][2]["startPage"], 1024);
  EXPECT_EQ(j["programs"][2]["locked"], true);

  // Without --json the same unit prints a table that gives the program count against the maximum
  // of 8.
  auto table = runRead({"--link", "sim:4:" + file.string(), "read"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("programmer:  type 4 (eight-slot unit, version-3 controller)"),
            std::string::npos);
  EXPECT_NE(table.out.find("programs:    3 of 8"), std::string::npos);
  EXPECT_NE(table.out.find("003  003 Lamp"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("locked"), std::string::npos);
}

TEST(ReadCommand, FailurePrintsTheLoadersMessageAndExitsNonZero) {
  TempDir dir;
  const auto file = dir / "bare.sim";
  // A type-2 unit saved with no firmware stops the read at the firmware check, so nothing is
  // printed on stdout.
  session::saveUnitFile(sim::blankUnit(2, std::nullopt), file);
  auto r = runRead({"--link", "sim:2:" + file.string(), "read"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("slotex: Programmer Needs Firmware update\n"), std::string::npos) << r.err;
}

TEST(ReadCommand, MultiLineMessagesKeepTheirLines) {
  std::ostringstream out, err;
  cli::CliContext context{out, err};
  TempDir dir;
  sim::VirtualClock clock;
  // readProgrammer is called directly with an emulated dongle on its own virtual clock, bypassing
  // --link; this unit makes the loader ask for a firmware update.
  sim::Dongle dongle(clock, sim::blankUnit(3, 120));
  settings::Folders folders{dir.path(), dir.path()};
  // It returns 1, and the message keeps its line breaks after the slotex: prefix.
  EXPECT_EQ(cli::readProgrammer(context, dongle, clock, folders, false), 1);
  EXPECT_NE(err.str().find("slotex: Programmer Needs Firmware update\nPress OK to Update\n"),
            std::string::npos)
      << err.str();
  // the erase warning was shown on the way
  EXPECT_NE(err.str().find("error: New Firmware version\nYou MUST erase"), std::string::npos);
  EXPECT_TRUE(out.str().empty());
}

TEST(ReadCommand, UnknownLinkIsRefused) {
  // An unrecognised link text fails with exit code 1.
  auto r = runRead({"--link", "carrier-pigeon", "read"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("unknown --link"), std::string::npos);
}

}  // namespace
}  // namespace slotex::testing
