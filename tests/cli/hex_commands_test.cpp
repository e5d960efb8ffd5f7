/*
 * Runs the hex info and hex convert subcommands in process on small hand-written Intel HEX and
 * Motorola S-record files. info reports the format, the lowest and highest used addresses and the
 * used byte count, with 0xFF bytes counted as unused. convert writes another format after checking
 * that the output can hold the data at a sensible size. The tests check text and JSON reports,
 * file names with odd bytes, one-line errors that leave no output file, and conversions that read
 * back with the same range.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "support/test_files.h"

namespace slotex {
namespace {

// Prepends the hex subcommand to each argument list.
testing::CliResult hex(std::vector<std::string> args) {
  args.insert(args.begin(), "hex");
  return testing::runCli(
      args, [](CLI::App& app, cli::CliContext& c) { cli::registerHexCommands(app, c); });
}

TEST(HexInfo, ReportsFormatRangeAndUsedBytes) {
  testing::TempDir dir;
  // The extended linear address 0x0001 sets the base to 0x10000, so the three bytes at 0x0010 land
  // at 0x10010 to 0x10012; the middle one is 0xFF, so only 2 bytes count as used.
  testing::writeAll(dir / "a.hex", ":020000040001F9\r\n:0300100001FF02EB\r\n:00000001FF\r\n");
  auto r = hex({"info", (dir / "a.hex").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("3 (Intel HEX with extended linear addresses)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lowest:      0x010010"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("highest:     0x010012"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("used bytes:  2 "), std::string::npos) << r.out;

  r = hex({"info", "--json", (dir / "a.hex").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["format"]["code"], 3);
  EXPECT_EQ(j["lowest"], 0x10010);
  EXPECT_EQ(j["highest"], 0x10012);
  EXPECT_EQ(j["usedBytes"], 2);
}

TEST(HexInfo, AnAllErasedFileHasNoRange) {
  testing::TempDir dir;
  // An end record alone leaves no used byte, so lowest is null rather than a number.
  testing::writeAll(dir / "e.hex", ":00000001FF\r\n");
  const auto j = nlohmann::json::parse(hex({"info", "--json", (dir / "e.hex").string()}).out);
  EXPECT_TRUE(j["lowest"].is_null());
  EXPECT_EQ(j["usedBytes"], 0);
}

// A file name that is not UTF-8 and holds an escape: valid JSON, and no raw escape on the
// terminal.
TEST(HexInfo, OddFileNamesGiveValidJsonAndPrintableText) {
  testing::TempDir dir;
  // 0xFF is not valid UTF-8, and 0x1B starts a terminal escape sequence.
  const std::string file = (dir / "odd\xFF\x1B[2J.hex").string();
  testing::writeAll(file, ":0300100001FF02EB\n:00000001FF\n");
  auto r = hex({"info", "--json", file});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  // In JSON the invalid byte comes back as U+FFFD, encoded EF BF BD, while the escape byte
  // survives the parse.
  EXPECT_EQ(j["file"], (dir / "odd\xEF\xBF\xBD\x1B[2J.hex").string());

  r = hex({"info", file});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // In text the escape byte is printed as the four characters \x1B, so the raw byte never reaches
  // the terminal.
  EXPECT_NE(r.out.find("odd\xEF\xBF\xBD\\x1B[2J.hex"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);

  // The error for a missing file with an escape in its name is filtered the same way.
  r = hex({"info", (dir / "gone\x1B.hex").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
}

TEST(HexCommands, BadInputGivesOneLineAndNoOutputFile) {
  testing::TempDir dir;
  testing::writeAll(dir / "text.txt", "hello\n");
  testing::writeAll(dir / "empty.hex", "");
  // Data at 0x10000 reached through an extended linear address record, with no end record.
  testing::writeAll(dir / "high.hex", ":020000040001F9\r\n:0100000011EE\r\n");
  const auto out = (dir / "out.hex").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // 65536 bytes end at 0xFFFF, one short of the data at 0x10000. 65540 would hold it but is
  // refused for not being a multiple of 16. tek refuses the file with a message naming Tektronix,
  // while tekext passes in the round-trip test.
  const std::vector<Case> cases = {
      {{"info", (dir / "missing.hex").string()}, "no such file"},
      {{"convert", (dir / "text.txt").string(), out, "--to", "intel"}, "not a hex file"},
      {{"convert", (dir / "empty.hex").string(), out, "--to", "intel"}, "the file is empty"},
      {{"convert", (dir / "high.hex").string(), out, "--to", "intel", "--size", "65536"},
       "data at address 0x010000 lie beyond the image size of 65536 bytes"},
      {{"convert", (dir / "high.hex").string(), out, "--to", "tek"}, "Tektronix"},
      {{"convert", (dir / "high.hex").string(), out, "--to", "intel", "--size", "65540"},
       "multiple of 16"},
  };
  for (const auto& c : cases) {
    const auto r = hex(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
  // An unknown --to value is checked only for a non-zero exit, not for the one-line message.
  EXPECT_NE(hex({"convert", (dir / "high.hex").string(), out, "--to", "pdf"}).exitCode, 0);
}

// Outputs that cannot hold the data, or that would be absurd for their input, are refused
// before anything is written.
TEST(HexConvert, RefusesWhatTheOutputCannotHoldOrWouldBlowUp) {
  testing::TempDir dir;
  testing::writeAll(dir / "at32m.hex", ":020000040200F8\n:0100000011EE\n");     // 0x2000000
  testing::writeAll(dir / "near256m.hex", ":020000040FFFEC\n:0100000011EE\n");  // 0xFFF0000
  testing::writeAll(dir / "nodata.hex", ":00000001FF\n");
  // A single 0xFF byte counts as no data, the same as an empty image.
  testing::writeAll(dir / "erased.hex", ":01000000FF00\n:00000001FF\n");
  const auto out = (dir / "out").string();
  struct Case {
    std::string in, to, message;
  };
  // The bit list takes ten characters for every address of the image, whose size is
  // rounded up to a whole 16-byte line: (0xFFF0000 + 16) x 10 = 2683699360.
  const Case cases[] = {
      {"at32m.hex", "list", "data above address 0x1FFFFFF cannot be written as a list"},
      {"near256m.hex", "bits",
       "converted to bits it would take 2683699360 bytes for a 30-byte file (data reach "
       "0xFFF0000); refused"},
      {"near256m.hex", "binary",
       "converted to binary it would take 268369921 bytes for a 30-byte file (data reach "
       "0xFFF0000); refused"},
      {"nodata.hex", "intel", "holds no data (every byte is 0xFF); nothing to convert"},
      {"erased.hex", "binary", "holds no data (every byte is 0xFF); nothing to convert"},
  };
  // Each refusal is compared as the whole stderr line, naming the input file. Binary size is the
  // highest address plus one, 0xFFF0000 + 1 = 268369921, without the 16-byte rounding the bit list
  // uses.
  for (const auto& c : cases) {
    const auto r = hex({"convert", (dir / c.in).string(), out, "--to", c.to});
    EXPECT_EQ(r.exitCode, 1) << c.in << ' ' << c.to;
    EXPECT_EQ(r.err, "slotex: " + (dir / c.in).string() + ": " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }

  // The last address a word list reaches is written and read back.
  testing::writeAll(dir / "top.hex", ":0200000401FFFA\n:02FFFE001122CE\n");
  // Extended address 0x01FF plus offset 0xFFFE puts 11 22 at bytes 0x1FFFFFE and 0x1FFFFFF.
  // Halved, the first gives word address 0xFFFFFF, and the pair reads back as the word 2211.
  auto r = hex({"convert", (dir / "top.hex").string(), out, "--to", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(testing::readAll(out), "FFFFFF:2211\r\n");
}

// Devices are refused by name; a pipe is read to its end.
TEST(HexInfo, SaysWhatADeviceIs) {
  // Skipped where /dev/zero does not exist.
  if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  const auto r = hex({"info", "/dev/zero"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "slotex: Cannot read \"/dev/zero\": it is a character device, not a file\n");
}

TEST(HexConvert, WritesTheChosenFormatThatReadsBackTheSame) {
  testing::TempDir dir;
  // One S1 record puts AB CD at 0x10 and 0x11, and the S9 record ends the file.
  testing::writeAll(dir / "in.s19", "S1050010ABCD72\r\nS9030000FC\r\n");
  // Each text format is written and then read back by info, which must find the same range from
  // 0x10 to 0x11.
  for (const char* to : {"intel", "motorola", "tekext", "tek", "list", "bits"}) {
    const auto out = dir / (std::string("out.") + to);
    auto r = hex({"convert", (dir / "in.s19").string(), out.string(), "--to", to});
    ASSERT_EQ(r.exitCode, 0) << to << ": " << r.err;
    r = hex({"info", "--json", out.string()});
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["lowest"], 0x10) << to;
    EXPECT_EQ(j["highest"], 0x11) << to;
  }
  ASSERT_EQ(hex({"convert", (dir / "in.s19").string(), (dir / "o.bin").string(), "--to", "binary"})
                .exitCode,
            0);
  // Binary output starts at address 0, so the 16 bytes below 0x10 are filled with 0xFF before AB
  // CD.
  EXPECT_EQ(testing::readAll(dir / "o.bin"), std::string(16, '\xFF') + "\xAB\xCD");
}

}  // namespace
}  // namespace slotex
