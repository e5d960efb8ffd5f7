/*
 * Runs the firmware pack, unpack and verify subcommands in process against a small Intel HEX image
 * and the .upd files packed from it. pack takes a hex file and a two-digit version and writes a
 * .upd file. verify reports its integrity, version, highest address and sizes, and unpack writes
 * the image back as Intel HEX. The cases cover a full round trip, a file damaged after packing,
 * one-line errors for bad arguments and inputs, and the --flash-size bound; each failure exits 1
 * without leaving an output file.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"
#include "hexfile/file_loader.h"
#include "maintenance/firmware_file.h"
#include "support/test_files.h"

namespace slotex {
namespace {

// Prepends the firmware subcommand, so each case lists only the subcommand and its arguments.
testing::CliResult firmware(std::vector<std::string> args) {
  args.insert(args.begin(), "firmware");
  return testing::runCli(
      args, [](CLI::App& app, cli::CliContext& c) { cli::registerFirmwareCommands(app, c); });
}

// A small controller image as a vendor would hand it over: extended linear addresses and
// lower-case digits, records not on 16-byte boundaries.
const char* const kVendorHex =
    ":020000040000fa\r\n"
    ":0800000012345678abcdef017c\r\n"
    ":0A0013000C9434000C9446000C9489\r\n"
    ":02100000AA55EF\r\n"
    ":00000001FF\r\n";

TEST(FirmwareCommands, PackVerifyUnpackRoundTrip) {
  testing::TempDir dir;
  testing::writeAll(dir / "fw.hex", kVendorHex);
  const auto upd = (dir / "fw.upd").string();

  // The version is given as lower-case e2 and reported upper case; the highest address 0x001001 is
  // the last byte of the two-byte record at 0x1000.
  auto r = firmware({"pack", "--version", "e2", (dir / "fw.hex").string(), upd});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("firmware version E2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("code up to 0x001001"), std::string::npos) << r.out;

  r = firmware({"verify", upd});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("integrity:   ok"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("version:     E2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("highest:     0x001001"), std::string::npos) << r.out;
  // Code size is the highest address plus one, 0x1001 + 1 = 4098, while usedBytes counts only
  // record contents: 8 + 10 + 2 = 20 bytes.
  EXPECT_NE(r.out.find("code size:   4098 bytes"), std::string::npos) << r.out;

  r = firmware({"verify", "--json", upd});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["integrity"], "ok");
  EXPECT_EQ(j["version"], "E2");
  EXPECT_EQ(j["highest"], 0x1001);
  EXPECT_EQ(j["codeSize"], 0x1002);
  EXPECT_EQ(j["usedBytes"], 8 + 10 + 2);

  const auto out = dir / "back.hex";
  // Unpacking must reproduce the bytes, not the text: the record at 0x13 comes back on the line
  // starting at 0x10, with three 0xFF gap bytes in front of it.
  r = firmware({"unpack", upd, out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Re-emitted by the loader's Intel writer: upper case, records on 16-byte lines from
  // address 0, the ELA record that addressed nothing above 64 KiB gone.
  EXPECT_EQ(testing::readAll(out),
            ":0800000012345678ABCDEF017C\r\n"
            ":0D001000FFFFFF0C9434000C9446000C948C\r\n"
            ":02100000AA55EF\r\n"
            ":00000001FF\r\n");
  hexfile::THexList original, unpacked;
  // A size of 0x1010 covers every address up to the highest byte 0x1001, so the loop compares the
  // whole image, gaps included.
  original.SetSize(0x1010);
  unpacked.SetSize(0x1010);
  ASSERT_EQ(hexfile::TFileLoader().LoadHexFile(dir / "fw.hex", original), 0);
  ASSERT_EQ(hexfile::TFileLoader().LoadHexFile(out, unpacked), 0);
  for (std::uint32_t a = 0; a < original.Size(); ++a)
    ASSERT_EQ(unpacked.GetValue(a), original.GetValue(a)) << "address " << a;
}

// A packed file with one hexadecimal digit of its last encrypted line changed.
std::string damaged(const std::string& text) {
  // size() - 3 steps back over two trailing characters, which lands on the last digit of the last
  // line when the file ends in a two-character line break; toggling between '0' and '1' always
  // changes that character.
  std::string changed = text;
  const std::size_t pos = changed.size() - 3;
  changed[pos] = changed[pos] == '0' ? '1' : '0';
  return changed;
}

TEST(FirmwareCommands, DamagedFileIsRefusedByUnpackAndFailsVerify) {
  testing::TempDir dir;
  testing::writeAll(dir / "fw.hex", kVendorHex);
  const auto good = (dir / "good.upd").string();
  ASSERT_EQ(firmware({"pack", "--version", "31", (dir / "fw.hex").string(), good}).exitCode, 0);
  const auto bad = dir / "bad.upd";
  testing::writeAll(bad, damaged(testing::readAll(good)));

  const auto out = dir / "out.hex";
  // unpack must check integrity before writing anything: one line on stderr and no out.hex.
  auto r = firmware({"unpack", bad.string(), out.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("integrity check failed"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  // verify still prints its report, marks the integrity as FAILED and prints no highest address.
  r = firmware({"verify", bad.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("integrity:   FAILED"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("highest"), std::string::npos) << r.out;

  r = firmware({"verify", "--json", bad.string()});
  EXPECT_EQ(r.exitCode, 1);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["integrity"], "failed");
  EXPECT_TRUE(j["highest"].is_null());
}

TEST(FirmwareCommands, BadInputGivesOneLineAndNoOutputFile) {
  testing::TempDir dir;
  testing::writeAll(dir / "fw.hex", kVendorHex);
  testing::writeAll(dir / "empty.hex", ":00000001FF\r\n");
  testing::writeAll(dir / "text.txt", "hello\n");
  testing::writeAll(dir / "odd.upd", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\nABC\r\n");
  testing::writeAll(dir / "blank.upd", "");
  const auto fwHex = (dir / "fw.hex").string();
  const auto out = (dir / "out").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case pairs arguments with a fragment of the expected message. The version must be exactly
  // two hex digits, so one digit, a 0x prefix and a non-hex digit all fail. A flash size of 4096
  // is below the 4098-byte image, which is why 0x001001 is named.
  const std::vector<Case> cases = {
      {{"pack", "--version", "E", fwHex, out}, "--version must be two hexadecimal digits"},
      {{"pack", "--version", "0x12", fwHex, out}, "--version must be two hexadecimal digits"},
      {{"pack", "--version", "G1", fwHex, out}, "not \"G1\""},
      {{"pack", "--version", "E2", (dir / "missing.hex").string(), out}, "no such file"},
      {{"pack", "--version", "E2", (dir / "text.txt").string(), out}, "not a hex file"},
      {{"pack", "--version", "E2", (dir / "empty.hex").string(), out}, "holds no data"},
      {{"pack", "--version", "E2", "--flash-size", "4096", fwHex, out},
       "data at address 0x001001 lie beyond the flash size of 4096 bytes"},
      {{"pack", "--version", "E2", fwHex, (dir / "no-folder" / "x.upd").string()}, "Cannot write"},
      {{"unpack", (dir / "missing.upd").string(), out}, "no such file"},
      {{"unpack", (dir / "odd.upd").string(), out}, "line 2 has an odd number"},
      {{"verify", (dir / "blank.upd").string()}, "the file is empty"},
      {{"verify", fwHex}, "line 1 is not a RIPEMD-256 digest"},
      {{"verify", (dir / "huge.upd").string()},
       "huge.upd\" is more than 16777216 bytes, far too large to be a firmware file"},
  };
  // A file larger than any firmware file, read to the bound and no further.
  testing::writeAll(dir / "huge.upd", std::string(16u * 1024 * 1024 + 1, 'A'));
  // Every failure must be a single stderr line and must leave no file at out.
  for (const auto& c : cases) {
    const auto r = firmware(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
}

// A device that never ends is refused by what it is, before anything is read.
TEST(FirmwareCommands, VerifyOfADeviceSaysWhatItIs) {
  // Skipped where /dev/zero does not exist; reading it would never end, so the refusal has to come
  // from the file type.
  if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  const auto r = firmware({"verify", "/dev/zero"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "slotex: Cannot read \"/dev/zero\": it is a character device, not a file\n");
}

TEST(FirmwareCommands, UnpackChecksTheFlashSize) {
  testing::TempDir dir;
  testing::writeAll(dir / "fw.hex", kVendorHex);
  const auto upd = (dir / "fw.upd").string();
  ASSERT_EQ(firmware({"pack", "--version", "E2", (dir / "fw.hex").string(), upd}).exitCode, 0);
  const auto out = dir / "out.hex";
  // 4096 bytes cannot hold the 4098-byte image, so unpack refuses and writes nothing, while verify
  // with 8192 passes.
  auto r = firmware({"unpack", "--flash-size", "4096", upd, out.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("beyond the flash size of 4096 bytes"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  r = firmware({"verify", "--flash-size", "8192", upd});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace slotex
