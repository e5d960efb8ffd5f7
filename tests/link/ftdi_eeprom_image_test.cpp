#include "link/ftdi_eeprom_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slotex::testing {
namespace {

namespace ee = link::ftdi_eeprom;
using Bytes = std::vector<std::uint8_t>;

constexpr ee::Chip kFt2232c{0x16, true};

// Puts a USB string descriptor at `offset` and its pointer pair at `pointer`.
void putString(Bytes& image, std::size_t pointer, std::size_t offset, const std::string& text) {
  std::size_t length = 2 + 2 * text.size();
  image[pointer] = static_cast<std::uint8_t>(0x80 | offset);
  image[pointer + 1] = static_cast<std::uint8_t>(length);
  image[offset] = static_cast<std::uint8_t>(length);
  image[offset + 1] = 0x03;
  for (std::size_t i = 0; i < text.size(); ++i) {
    image[offset + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
    image[offset + 3 + 2 * i] = 0;
  }
}

// A 93C46 behind an FT2232C as a dongle of this family would carry it.
Bytes dongleImage() {
  Bytes image(128, 0);
  image[0x02] = 0x03;  // vendor 0x0403
  image[0x03] = 0x04;
  image[0x04] = 0x01;  // product 0x6001
  image[0x05] = 0x60;
  image[0x08] = 0x80 | 0x20;                   // bus powered, remote wake-up
  image[0x09] = 45;                            // 90 mA
  putString(image, 0x0E, 0x16, "FTDI");        // 0x16..0x1F
  putString(image, 0x10, 0x20, "Dual RS232");  // 0x20..0x35
  putString(image, 0x12, 0x36, "ZEL");         // 0x36..0x3D
  ee::updateChecksum(image);
  return image;
}

TEST(FtdiEeprom, ChecksumOfKnownImages) {
  // Worked out by hand: 0xAAAA rotated left 63 times is 0x5555.
  Bytes zeros(128, 0);
  EXPECT_EQ(ee::checksum(zeros), 0x5555);
  // 0xAAAA ^ 0x0001 = 0xAAAB, rotated once 0x5557, 62 more times (14 mod 16) 0xD555.
  Bytes one(128, 0);
  one[0] = 0x01;
  EXPECT_EQ(ee::checksum(one), 0xD555);
}

TEST(FtdiEeprom, ChecksumLivesInTheLastWord) {
  Bytes image = dongleImage();
  EXPECT_TRUE(ee::checksumValid(image));
  std::uint16_t stored = static_cast<std::uint16_t>(image[0x7E] | image[0x7F] << 8);
  EXPECT_EQ(stored, ee::checksum(image));
  image[0x40] ^= 1;
  EXPECT_FALSE(ee::checksumValid(image));
  ee::updateChecksum(image);
  EXPECT_TRUE(ee::checksumValid(image));
}

TEST(FtdiEeprom, DetectsTheSizeFromMirroring) {
  Bytes image = dongleImage();
  Bytes mirrored = image;
  mirrored.insert(mirrored.end(), image.begin(), image.end());
  EXPECT_EQ(ee::detectSize(mirrored), 128u);
  Bytes big = mirrored;
  big[0xC0] = 0x12;
  EXPECT_EQ(ee::detectSize(big), 256u);
  EXPECT_EQ(ee::detectSize(Bytes(256, 0xFF)), 0u);
}

TEST(FtdiEeprom, DecodesWhatD2xxReports) {
  auto data = ee::decode(dongleImage(), kFt2232c);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->vendorId, 0x0403);
  EXPECT_EQ(data->productId, 0x6001);
  EXPECT_EQ(data->manufacturer, "FTDI");
  EXPECT_EQ(data->description, "Dual RS232");
  EXPECT_EQ(data->serialNumber, "ZEL");
  EXPECT_EQ(data->maxPower, 90);
  EXPECT_FALSE(data->selfPowered);
  EXPECT_TRUE(data->remoteWakeup);
  EXPECT_EQ(data->opaque, dongleImage());
}

TEST(FtdiEeprom, UserAreaIsTheSpaceAfterTheStrings) {
  Bytes image = dongleImage();
  auto where = ee::layout(image, kFt2232c);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->serialNumber->begin, 0x36u);
  EXPECT_EQ(where->userArea.begin, 0x3Eu);
  EXPECT_EQ(where->userArea.end, 0x7Eu);
  EXPECT_EQ(where->userArea.size(), 64u);
}

// The dongle image ends its serial string at 0x3E; what follows decides where the user
// area begins.
TEST(FtdiEeprom, UserAreaStartsAfterAPortNameRecord) {
  struct Case {
    const char* name;
    Bytes after;  // bytes at 0x3E..
    ee::Chip chip;
    std::size_t begin;
  };
  const Case cases[] = {
      {"no record", {0x00, 0x00, 0x00, 0x00}, kFt2232c, 0x3E},
      {"record with PnP on", {0x02, 0x03, 0x01, 0x00}, kFt2232c, 0x42},
      {"record with PnP off", {0x02, 0x03, 0x00, 0x00}, kFt2232c, 0x42},
      {"user text that starts 02 03", {0x02, 0x03, 0x01, 0x41}, kFt2232c, 0x3E},
      {"record on a chip without one", {0x02, 0x03, 0x01, 0x00}, ee::Chip{0x18, false}, 0x3E},
  };
  for (const auto& c : cases) {
    Bytes image = dongleImage();
    std::copy(c.after.begin(), c.after.end(), image.begin() + 0x3E);
    ee::updateChecksum(image);
    auto where = ee::layout(image, c.chip);
    ASSERT_TRUE(where) << c.name;
    EXPECT_EQ(where->userArea.begin, c.begin) << c.name;
    EXPECT_EQ(where->userArea.end, 0x7Eu) << c.name;
    Bytes identity = {'Z', 'E', 'L', 'D', 'O', 'N', 'G', 'L', '1'};
    ASSERT_TRUE(ee::setUserArea(image, *where, identity)) << c.name;
    EXPECT_TRUE(std::equal(identity.begin(), identity.end(), image.begin() + c.begin)) << c.name;
    // The record itself survives a user-area write.
    if (c.begin == 0x42) {
      EXPECT_EQ(Bytes(image.begin() + 0x3E, image.begin() + 0x42), c.after);
    }
  }
}

TEST(FtdiEeprom, UserAreaWriteKeepsEverythingElse) {
  Bytes image = dongleImage();
  auto where = *ee::layout(image, kFt2232c);
  Bytes text = {'Z', 'E', 'L', 'D', 'O', 'N', 'G', 'L', '1'};
  Bytes updated = image;
  ASSERT_TRUE(ee::setUserArea(updated, where, text));
  ee::updateChecksum(updated);
  EXPECT_TRUE(ee::checksumValid(updated));
  auto area = ee::userArea(updated, where);
  EXPECT_TRUE(std::equal(text.begin(), text.end(), area.begin()));
  for (std::size_t i = 0; i < 0x3E; ++i) EXPECT_EQ(updated[i], image[i]) << i;
  EXPECT_FALSE(ee::setUserArea(updated, where, Bytes(65, 0)));
}

TEST(FtdiEeprom, ProductIdChangeTouchesOnlyTheIdAndChecksum) {
  Bytes image = dongleImage();
  Bytes updated = image;
  ee::setIds(updated, 0x0403, 0x6010);
  ee::updateChecksum(updated);
  for (std::size_t i = 0; i < 128; ++i) {
    if (i == 0x04 || i == 0x05 || i == 0x7E || i == 0x7F) continue;
    EXPECT_EQ(updated[i], image[i]) << i;
  }
  EXPECT_EQ(ee::decode(updated, kFt2232c)->productId, 0x6010);
  EXPECT_TRUE(ee::checksumValid(updated));
}

TEST(FtdiEeprom, LargePartsUseUnmaskedOffsets) {
  Bytes image(256, 0);
  putString(image, 0x0E, 0x9A, "FTDI");
  putString(image, 0x10, 0xA4, "Dual RS232-HS");
  putString(image, 0x12, 0xC0, "ZEL");
  ee::updateChecksum(image);
  auto data = ee::decode(image, ee::Chip{0x1A, true});
  ASSERT_TRUE(data);
  EXPECT_EQ(data->description, "Dual RS232-HS");
  auto where = *ee::layout(image, ee::Chip{0x1A, true});
  EXPECT_EQ(where.userArea.begin, 0xC8u);
  EXPECT_EQ(where.userArea.end, 0xFEu);
}

TEST(FtdiEeprom, BrokenStringPointersAreRefused) {
  Bytes image = dongleImage();
  image[0x13] = 0x7F;  // serial runs past the checksum
  EXPECT_FALSE(ee::layout(image, kFt2232c));
  image = dongleImage();
  image[0x37] = 0x01;  // not a string descriptor
  EXPECT_FALSE(ee::decode(image, kFt2232c));
}

TEST(FtdiEeprom, MissingStringsLeaveTheUserAreaAfterTheHeader) {
  Bytes image(128, 0);
  auto where = ee::layout(image, ee::Chip{0x18, false});
  ASSERT_TRUE(where);
  EXPECT_FALSE(where->manufacturer);
  EXPECT_EQ(where->userArea.begin, 0x18u);
}

}  // namespace
}  // namespace slotex::testing
