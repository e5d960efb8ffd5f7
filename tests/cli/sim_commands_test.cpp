// The --link factory and the sim subcommands.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <array>
#include <filesystem>
#include <sstream>

#include "app/cli/cli_context.h"
#include "app/cli/commands.h"
#include "link/vendor_d2xx.h"
#include "session/link_factory.h"
#include "session/unit_file.h"
#include "sim/state_file.h"

namespace slotex::cli {
namespace {

namespace fs = std::filesystem;
using session::LinkBackend;
using session::LinkError;
using session::makeLink;

// Gives each test its own temporary folder named after the test, removed before and after it, and
// a runner that parses sim subcommands into captured streams.
class SimCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("slotex-simcli-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The streams are cleared first so each call is checked on its own output. Parse errors go
  // through CLI11's app.exit, which prints to the given streams and returns its code; otherwise
  // the command's exit code is taken from the context.
  int run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    CliContext context{out, err};
    CLI::App app;
    app.require_subcommand(1);
    registerSimCommands(app, context);
    args.insert(args.begin(), "slotex");
    std::vector<const char*> argv;
    // argv points into args, which stays alive through the parse.
    for (const auto& a : args) argv.push_back(a.c_str());
    try {
      app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
      return app.exit(e, out, err);
    }
    return context.exitCode;
  }

  // Sends the store-unit-tag command through the link, as any host would.
  static void storeTag(LinkBackend& link, std::uint8_t high, std::uint8_t low) {
    // Opens the device by serial number, sets a bit mode, writes a fixed command sequence and
    // waits 500 ms on the link's clock. It then sends 'n', high and low, each as a four-byte
    // exchange followed by a one-byte read. The replies and status codes of those exchanges are
    // not checked.
    link::FtHandle h = 0;
    ASSERT_EQ(link.d2xx().openBySerialNumber("ZELA", h), link::FT_OK);
    ASSERT_EQ(link.d2xx().setBitMode(h, 0x3B, 2), link::FT_OK);
    const std::vector<std::uint8_t> bytes{0x85, 0x86, 23, 0, 0x80, 0x32, 0x33, 0x82, 0x02, 0x0F};
    std::uint32_t n = 0;
    ASSERT_EQ(link.d2xx().write(h, bytes, n), link::FT_OK);
    link.clock().sleepMs(500);
    for (std::uint8_t b : {std::uint8_t{'n'}, high, low}) {
      const std::vector<std::uint8_t> exchange{0x31, 0, 0, b};
      link.d2xx().write(h, exchange, n);
      std::array<std::uint8_t, 1> reply{};
      link.d2xx().read(h, reply, n);
    }
    link.d2xx().close(h);
  }

  fs::path dir;
  std::ostringstream out, err;
};

TEST_F(SimCli, LinkWithStateFileCreatesLoadsAndSavesTheUnit) {
  // The file name after sim:3: holds another colon, which must stay part of the name.
  const fs::path file = dir / "demo:unit.sim";  // a colon in the name is kept
  const std::string linkText = "sim:3:" + file.string();
  {
    auto link = makeLink(linkText);
    storeTag(*link, 0x12, 0x34);
    // The state file is written only by finish, not while the link is open.
    EXPECT_FALSE(fs::exists(file));
    link->finish();
  }
  ASSERT_TRUE(fs::exists(file));
  // The first stored tag's high byte lands in EEPROM byte 0.
  EXPECT_EQ(sim::loadUnit(file).eeprom[0], 0x12);
  {
    auto link = makeLink(linkText);
    // A second link on the same file loads the saved unit before storing again; this time the low
    // byte is checked in EEPROM byte 1.
    storeTag(*link, 0x56, 0x78);
    link->finish();
  }
  EXPECT_EQ(sim::loadUnit(file).eeprom[1], 0x78);
  // The file holds a type-3 unit, so opening it as type 2 throws LinkError.
  EXPECT_THROW(makeLink("sim:2:" + file.string()), LinkError);
}

TEST_F(SimCli, TheVendorLinkWithoutItsLibrarySaysSo) {
  // Runs only where the vendor library cannot be loaded; the error must name every default library
  // name.
  if (link::VendorD2xx().available()) GTEST_SKIP() << "the D2XX library is installed here";
  try {
    makeLink("d2xx");
    ADD_FAILURE() << "no error";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("the FTDI D2XX library cannot be loaded: "),
              std::string::npos)
        << e.what();
    for (const auto& name : link::VendorD2xx::defaultLibraryNames())
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
  }
}

TEST_F(SimCli, LinkTextsThatAreRefused) {
  // An out-of-range type, a missing type, an empty state file name and an unknown link kind each
  // throw LinkError containing the given text.
  const std::pair<std::string, std::string> cases[] = {
      {"sim:7", "TYPE must be a programmer type 0 to 6"},
      {"sim:", "TYPE must be a programmer type 0 to 6"},
      {"sim:1:", "state file name is empty"},
      {"usb", "unknown --link"},
  };
  for (const auto& [linkText, message] : cases) {
    try {
      makeLink(linkText);
      ADD_FAILURE() << linkText;
    } catch (const LinkError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // The highest type, without a state file, builds and finishes.
  EXPECT_NO_THROW(makeLink("sim:6")->finish());
}

TEST_F(SimCli, HardwareLinksFindNoDongleOnAMachineWithoutOne) {
  // Without a dongle a hardware link still builds and then reports an empty device list
  // instead of failing to start. A build without libftdi1 refuses libftdi, and a machine
  // without the vendor library refuses d2xx, each saying why.
  for (const char* linkText : {"libftdi", "d2xx"}) {
    SCOPED_TRACE(linkText);
    std::unique_ptr<LinkBackend> link;
    try {
      link = makeLink(linkText);
    } catch (const LinkError& e) {
      const char* why = std::string(linkText) == "libftdi" ? "this build has no libftdi1 support"
                                                           : "the FTDI D2XX library cannot be loaded";
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
      continue;
    }
    // 99 would survive a call that does not set the count, so the check passes only on an error
    // status or a count of zero.
    std::uint32_t count = 99;
    const auto status = link->d2xx().listDeviceCount(count);
    EXPECT_TRUE(status != link::FT_OK || count == 0);
    // A hardware link runs on the machine's clock, which a sleep really advances.
    const auto before = link->clock().nowMs();
    link->clock().sleepMs(3);
    EXPECT_GE(link->clock().nowMs(), before + 3);
  }
}

TEST_F(SimCli, CreateAndShow) {
  const std::string file = (dir / "u.sim").string();
  // 0x31 and 49 are the same number, given once in hex and later in decimal; show --json prints it
  // as 49.
  EXPECT_EQ(run({"sim", "create", "5", file, "--firmware", "0x31"}), 0);
  // Without --force an existing file is refused with exit 1.
  EXPECT_EQ(run({"sim", "create", "5", file}), 1);
  EXPECT_NE(err.str().find("exists"), std::string::npos);
  // absent creates a unit with no firmware, which show reports as absent.
  EXPECT_EQ(run({"sim", "create", "2", file, "--force", "--firmware", "absent"}), 0);
  EXPECT_EQ(run({"sim", "show", file}), 0);
  EXPECT_NE(out.str().find("Programmer type:   2"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Firmware version:  absent"), std::string::npos);
  EXPECT_NE(out.str().find("ID 1F 26"), std::string::npos);
  EXPECT_EQ(run({"sim", "create", "5", file, "--force", "--firmware", "49"}), 0);
  EXPECT_EQ(run({"sim", "show", file, "--json"}), 0);
  EXPECT_NE(out.str().find("\"firmware\": 49"), std::string::npos) << out.str();
  // new is refused for type 5, and 9 is not a programmer type.
  EXPECT_EQ(run({"sim", "create", "5", file, "--force", "--firmware", "new"}), 1);
  EXPECT_NE(run({"sim", "create", "9", file}), 0);
  // Showing a file that does not exist exits 1.
  EXPECT_EQ(run({"sim", "show", (dir / "none.sim").string()}), 1);
}

TEST_F(SimCli, PowerCycleAppliesAPendingBinaryPageSetting) {
  const fs::path file = dir / "u.sim";
  sim::UnitState unit = sim::blankUnit(4);
  // Binary pages are off but a switch to them is pending; power-cycle applies the switch and saves
  // it to the file.
  unit.binaryPages = false;
  unit.binaryPagesPending = true;
  session::saveUnitFile(unit, file);
  EXPECT_EQ(run({"sim", "power-cycle", file.string()}), 0);
  EXPECT_TRUE(sim::loadUnit(file).binaryPages);
}

}  // namespace
}  // namespace slotex::cli
