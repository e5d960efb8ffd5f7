#include "maintenance/firmware_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "hexfile/file_loader.h"
#include "maintenance/firmware_cipher.h"
#include "support/test_files.h"

namespace slotex::maintenance {
namespace {

using hexfile::THexList;

// A controller image the way firmware looks: a vector table, code, a gap of erased flash
// and a boot section near the top of an 8 KiB part.
THexList realisticImage(std::uint32_t size = 8192) {
  THexList image;
  image.SetSize(size);
  std::uint32_t seed = 12345;
  const auto next = [&] {
    return static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  };
  for (std::uint32_t a = 0; a < 0x0C00; ++a) image.SetValue(a, next());
  image.SetValue(0x0C00, 0xFF);  // an inner 0xFF byte in a record
  image.SetValue(0x0C01, 0x12);
  for (std::uint32_t a = size - 0x200; a < size - 0x17; ++a) image.SetValue(a, next());
  return image;
}

FirmwareFile parseText(const std::string& text) {
  return ParseFirmwareLines(SplitLines(text));
}

std::vector<std::uint8_t> contents(const THexList& image) {
  return {image.DataPointer(0), image.DataPointer(0) + image.Size()};
}

TEST(FirmwareFile, PackedImageReadsBackWithItsVersion) {
  const THexList image = realisticImage();
  const std::string text = PackFirmware(0xE2, image);

  const FirmwareFile file = parseText(text);
  EXPECT_TRUE(file.integrityOk);
  EXPECT_EQ(file.versionText, "E2");
  ASSERT_TRUE(file.version);
  EXPECT_EQ(*file.version, 0xE2);
  EXPECT_EQ(file.RequireVersion(), 0xE2);
  EXPECT_EQ(file.hexLines.back(), ":00000001FF");

  THexList loaded;
  file.LoadImage(loaded, 8192);
  EXPECT_EQ(contents(loaded), contents(image));
}

// What a writer must produce: 44-character integrity line first, upper-case hexadecimal,
// CR LF after every line, one encrypted line per plain line, each as long as its plain
// line, and a digest over exactly the text after the first line.
TEST(FirmwareFile, WrittenLayout) {
  const std::vector<std::string> plain = {":0400000001020304F2", ":00000001FF"};
  const std::string text = PackFirmwareLines(0x07, plain);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const std::size_t firstEnd = text.find("\r\n");
  EXPECT_EQ(firstEnd, 44u);
  EXPECT_EQ(text.substr(0, 44), Base64Encode(Ripemd256(std::string_view(text).substr(46))));

  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].size(), 2u * 2);
  EXPECT_EQ(lines[2].size(), plain[0].size() * 2);
  EXPECT_EQ(lines[3].size(), plain[1].size() * 2);
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].find_first_not_of("0123456789ABCDEF"), std::string::npos) << lines[i];
  EXPECT_EQ(text.find('\n'), firstEnd + 1);  // no bare LF anywhere
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));

  const FirmwareFile file = ParseFirmwareLines(lines);
  EXPECT_EQ(file.versionText, "07");
  EXPECT_EQ(file.hexLines, plain);
}

// Plain lines of every length around the block size survive the whole file path.
TEST(FirmwareFile, LinesOfEveryLengthRoundTrip) {
  std::vector<std::string> plain;
  char fill = 'A';
  for (std::size_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 24, 43})
    plain.push_back(std::string(length, fill++));
  const FirmwareFile file = parseText(PackFirmwareLines(0x42, plain));
  EXPECT_TRUE(file.integrityOk);
  EXPECT_EQ(file.hexLines, plain);
}

TEST(FirmwareFile, IdenticalPlainLinesGiveIdenticalEncryptedLines) {
  const std::string line = ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00";
  const auto lines = SplitLines(PackFirmwareLines(0x01, {line, ":00000001FF", line}));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], lines[4]);
  EXPECT_NE(lines[2], lines[3]);
}

TEST(FirmwareFile, LineEndsAndDigitCaseDoNotMatter) {
  const std::string crlf = PackFirmware(0xA5, realisticImage());
  const auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t pos = 0, hit;
    while ((hit = s.find(from, pos)) != std::string::npos) {
      out += s.substr(pos, hit - pos) + to;
      pos = hit + from.size();
    }
    return out + s.substr(pos);
  };
  // A producer that writes lower-case digits forms its digest over that text.
  std::string lowerHex = crlf.substr(crlf.find("\r\n") + 2);
  for (char& c : lowerHex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  lowerHex = Base64Encode(Ripemd256(lowerHex)) + "\r\n" + lowerHex;
  std::string mixed = replaceAll(crlf, "\r\n", "\n");
  mixed.replace(mixed.find('\n'), 1, "\r");  // the first line ends in CR alone
  std::string noFinalBreak = crlf.substr(0, crlf.size() - 2);

  const FirmwareFile reference = parseText(crlf);
  const std::pair<const char*, std::string> variants[] = {
      {"LF", replaceAll(crlf, "\r\n", "\n")},
      {"CR", replaceAll(crlf, "\r\n", "\r")},
      {"mixed", mixed},
      {"no final line end", noFinalBreak},
      {"lower-case hex", lowerHex},
  };
  for (const auto& [name, text] : variants) {
    const FirmwareFile file = parseText(text);
    EXPECT_TRUE(file.integrityOk) << name;
    EXPECT_EQ(file.versionText, reference.versionText) << name;
    EXPECT_EQ(file.hexLines, reference.hexLines) << name;
  }

  // And the same from disk.
  testing::TempDir dir;
  testing::writeAll(dir / "lf.upd", replaceAll(crlf, "\r\n", "\n"));
  const FirmwareFile fromDisk = ReadFirmwareFile(dir / "lf.upd");
  EXPECT_TRUE(fromDisk.integrityOk);
  EXPECT_EQ(fromDisk.hexLines, reference.hexLines);
}

// Changing any single character of a packed file, in the integrity line or in any
// encrypted line, either fails the integrity check or is refused as malformed.
TEST(FirmwareFile, AnySingleChangedCharacterFailsTheCheck) {
  const std::string text =
      PackFirmwareLines(0xE2, {":0400000001020304F2", ":020010000C94B4", ":00000001FF"});
  const std::size_t bodyStart = text.find("\r\n") + 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') continue;
    // Another character of the same alphabet, so that the file stays well-formed where it
    // can: then only the digest can tell.
    std::string changed = text;
    changed[i] = text[i] == 'A' ? 'B' : 'A';
    try {
      EXPECT_FALSE(parseText(changed).integrityOk) << "position " << i;
    } catch (const FirmwareFileError& e) {
      // Only the integrity line can stop being well-formed (its "=" padding replaced).
      EXPECT_EQ(e.fault(), FirmwareFileFault::Malformed) << "position " << i;
      EXPECT_LT(i, bodyStart) << e.what();
    }
  }
}

TEST(FirmwareFile, MissingOrExtraLinesFailTheCheck) {
  const auto lines = SplitLines(PackFirmwareLines(0xE2, {":020010000C94B4", ":00000001FF"}));
  auto dropped = lines;
  dropped.erase(dropped.begin() + 2);
  EXPECT_FALSE(ParseFirmwareLines(dropped).integrityOk);
  auto swapped = lines;
  std::swap(swapped[2], swapped[3]);
  EXPECT_FALSE(ParseFirmwareLines(swapped).integrityOk);
  auto extra = lines;
  extra.emplace_back();  // a blank line at the end is a line of its own
  EXPECT_FALSE(ParseFirmwareLines(extra).integrityOk);
}

TEST(FirmwareFile, MalformedFilesGiveClearErrors) {
  const auto good = SplitLines(PackFirmwareLines(0xE2, {":020010000C94B4", ":00000001FF"}));
  const auto with = [&](std::size_t index, std::string line) {
    auto lines = good;
    lines[index] = std::move(line);
    return lines;
  };
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* message;
  };
  const Case cases[] = {
      {"empty file", {}, "the file is empty"},
      {"integrity line only", {good[0]}, "no version line"},
      {"integrity line too short", with(0, good[0].substr(0, 40)), "line 1 is not a RIPEMD-256"},
      {"integrity line not Base64", with(0, std::string(43, '*') + "="), "line 1 is not"},
      {"integrity line with a space", with(0, " " + good[0].substr(1)), "line 1 is not"},
      {"integrity line of 33 bytes", with(0, Base64Encode(Bytes(33, 1))), "line 1 is not"},
      {"integrity line empty", with(0, ""), "line 1 is not"},
      {"odd number of digits", with(2, good[2] + "A"), "line 3 has an odd number"},
      {"letter outside hex", with(2, "G" + good[2].substr(1)), "line 3, column 1: 'G' is not"},
      {"space inside a line", with(3, good[3].substr(0, 4) + " " + good[3].substr(5)),
       "line 4, column 5: ' ' is not"},
      {"control byte", with(1, std::string("\x01") + good[1].substr(1)),
       "line 2, column 1: byte 0x01 is not"},
  };
  for (const auto& c : cases) {
    try {
      ParseFirmwareLines(c.lines);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FirmwareFileError& e) {
      EXPECT_EQ(e.fault(), FirmwareFileFault::Malformed) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(FirmwareFile, VersionLineMustBeTwoHexDigits) {
  // A vendor's file whose integrity holds but whose version line is not a version:
  // packed by hand from plain lines.
  const auto packWithVersionLine = [](const std::string& versionLine) {
    std::vector<std::string> plain = {":00000001FF"};
    // PackFirmwareLines writes a proper version; build the odd one by re-packing the
    // first line through the cipher directly.
    const FirmwareCipher cipher;
    const Bytes enc = cipher.EncryptLine(Bytes(versionLine.begin(), versionLine.end()));
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (auto b : enc) hex += std::string{digits[b >> 4], digits[b & 0xF]};
    auto lines = SplitLines(PackFirmwareLines(0x00, plain));
    lines[1] = hex;
    std::string body;
    for (std::size_t i = 1; i < lines.size(); ++i) body += lines[i] + "\r\n";
    lines[0] = Base64Encode(Ripemd256(body));
    return ParseFirmwareLines(lines);
  };
  for (const char* bad : {"", "E", "E2 ", "G2", "0xE2", "123"}) {
    const FirmwareFile file = packWithVersionLine(bad);
    EXPECT_TRUE(file.integrityOk) << bad;
    EXPECT_EQ(file.versionText, bad);
    EXPECT_FALSE(file.version) << bad;
    try {
      file.RequireVersion();
      ADD_FAILURE() << bad;
    } catch (const FirmwareFileError& e) {
      EXPECT_EQ(e.fault(), FirmwareFileFault::BadVersion);
      EXPECT_NE(std::string(e.what()).find("not two hexadecimal digits"), std::string::npos);
    }
  }
  // Lower-case digits are still a version; the text is kept as found for callers that
  // compare it.
  const FirmwareFile lower = packWithVersionLine("e2");
  EXPECT_EQ(lower.versionText, "e2");
  EXPECT_EQ(lower.RequireVersion(), 0xE2);
}

// What the reader would refuse as too large is not written: one limit for both directions.
TEST(FirmwareFile, AnImageThatWouldPackTooLargeIsNotWritten) {
  testing::TempDir dir;
  THexList image;
  image.SetSize(4u * 1024 * 1024);  // every byte used: about 25 MB packed
  for (std::uint32_t a = 0; a < image.Size(); ++a) image.SetValue(a, static_cast<std::uint8_t>(a));
  try {
    WriteFirmwareFile(dir / "big.upd", 0xE2, image);
    ADD_FAILURE() << "written";
  } catch (const FirmwareFileError& e) {
    EXPECT_EQ(e.fault(), FirmwareFileFault::BadImage);
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("the firmware file would be ", 0), 0u) << text;
    EXPECT_NE(text.find(" bytes, more than the 16777216 a firmware file may have"),
              std::string::npos)
        << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "big.upd"));
}

TEST(FirmwareFile, ImageMustFitTheFlash) {
  THexList image;
  image.SetSize(8192 + 16);
  image.SetValue(8191, 0x55);
  const FirmwareFile fits = parseText(PackFirmware(0x10, image));
  THexList loaded;
  fits.LoadImage(loaded, 8192);
  EXPECT_EQ(loaded.Size(), 8192u);
  EXPECT_EQ(loaded.GetValue(8191), 0x55);

  image.SetValue(8192, 0x66);
  const FirmwareFile tooBig = parseText(PackFirmware(0x10, image));
  try {
    tooBig.LoadImage(loaded, 8192);
    ADD_FAILURE() << "a byte beyond the flash was accepted";
  } catch (const FirmwareFileError& e) {
    EXPECT_EQ(e.fault(), FirmwareFileFault::BadImage);
    EXPECT_NE(std::string(e.what()).find("0x002000, beyond the flash size of 8192 bytes"),
              std::string::npos)
        << e.what();
  }
  // Nothing of a refused image is left for a caller to program by mistake.
  EXPECT_EQ(loaded.LastUsedAddress(), -1);
}

TEST(FirmwareFile, BodyMustBeIntelHexRecords) {
  struct Case {
    std::vector<std::string> body;
    const char* message;
  };
  const Case cases[] = {
      {{}, "holds no Intel HEX records"},
      {{"", ""}, "holds no Intel HEX records"},
      {{"S1050010ABCD72", "S9030000FC"}, "not Intel HEX"},
      {{"hello"}, "not Intel HEX"},
  };
  for (const auto& c : cases) {
    const FirmwareFile file = parseText(PackFirmwareLines(0x01, c.body));
    THexList image;
    try {
      file.LoadImage(image, 8192);
      ADD_FAILURE() << c.message;
    } catch (const FirmwareFileError& e) {
      EXPECT_EQ(e.fault(), FirmwareFileFault::BadImage);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FirmwareFile, PackingRefusesAnImageTheIntelWriterCannotWrite) {
  THexList image;
  image.SetSize(20);  // the last 16-byte line reaches beyond the image
  image.SetValue(19, 0x01);
  EXPECT_THROW(PackFirmware(0x01, image), FirmwareFileError);
}

TEST(FirmwareFile, ReadingReportsUnreadableFiles) {
  testing::TempDir dir;
  struct Case {
    std::filesystem::path path;
    const char* message;
  };
  // Far larger than any firmware file; sparse, so it costs no disk space.
  testing::writeAll(dir / "huge.upd", "");
  std::filesystem::resize_file(dir / "huge.upd", 64u * 1024 * 1024);
  const Case cases[] = {
      {dir / "missing.upd", "no such file"},
      {dir.path(), "it is a folder"},
      {dir / "huge.upd", "far too large to be a firmware file"},
  };
  for (const auto& c : cases) {
    try {
      ReadFirmwareFile(c.path);
      ADD_FAILURE() << c.path;
    } catch (const FirmwareFileError& e) {
      EXPECT_EQ(e.fault(), FirmwareFileFault::Unreadable);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  testing::writeAll(dir / "empty.upd", "");
  try {
    ReadFirmwareFile(dir / "empty.upd");
    ADD_FAILURE();
  } catch (const FirmwareFileError& e) {
    EXPECT_EQ(e.fault(), FirmwareFileFault::Malformed);
  }
}

TEST(FirmwareFile, WritingReplacesOnlyOnSuccess) {
  testing::TempDir dir;
  const auto target = dir / "fw.upd";
  testing::writeAll(target, "old");
  const THexList image = realisticImage();
  WriteFirmwareFile(target, 0x33, image);
  const FirmwareFile file = ReadFirmwareFile(target);
  EXPECT_TRUE(file.integrityOk);
  EXPECT_EQ(file.versionText, "33");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left beside it

  try {
    WriteFirmwareFile(dir / "no-such-folder" / "fw.upd", 0x33, image);
    ADD_FAILURE();
  } catch (const FirmwareFileError& e) {
    EXPECT_EQ(e.fault(), FirmwareFileFault::WriteFailed);
    EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

}  // namespace
}  // namespace slotex::maintenance
