/*
 * Checks the per-type model table from findProgrammerModel against the dataflash geometry of each
 * type, and checks that expectedFirmwareVersion picks the right settings key for each type.
 */
#include "connection/programmer_models.h"

#include <gtest/gtest.h>

namespace slotex::connection {
namespace {

// Facts of the units' dataflash chips: page count times page size is the chip, and the
// slot counts the units are sold with (1, 8 and 31 programs).
TEST(ProgrammerModels, GeometryOfEveryType) {
  // pages times pageSize must equal dataflashSize, e.g. type 3: 32768 × 256 = 8388608. slots is
  // maxPrograms, and multiSlot follows from it.
  struct Row {
    int type;
    std::uint32_t pages;
    std::uint32_t pageSize;
    std::uint32_t slots;
  };
  const Row rows[] = {{0, 1024, 264, 1}, {1, 1024, 264, 1}, {2, 4096, 512, 8}, {3, 32768, 256, 31},
                      {4, 4096, 512, 8}, {5, 1024, 264, 1}, {6, 1024, 264, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const ProgrammerModel* m = findProgrammerModel(r.type);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, r.type);
    EXPECT_EQ(m->pageSize, r.pageSize);
    EXPECT_EQ(m->dataflashSize, r.pages * r.pageSize);
    EXPECT_EQ(m->maxPrograms(), r.slots);
    EXPECT_EQ(m->multiSlot(), r.slots > 1);
    // Half-page writes belong to types 2 and 4 only.
    EXPECT_EQ(m->halfPageWrites, r.type == 2 || r.type == 4);
  }
}

// 255 is the type Identify leaves after a failure, so it must also have no model.
TEST(ProgrammerModels, UnknownTypesHaveNoModel) {
  EXPECT_EQ(findProgrammerModel(7), nullptr);
  EXPECT_EQ(findProgrammerModel(255), nullptr);
  EXPECT_EQ(findProgrammerModel(-1), nullptr);
}

TEST(ProgrammerModels, ExpectedFirmwareVersionPerType) {
  ProgSettings s;
  s.SVERZEL = 11;
  s.SVERZEL162 = 22;
  s.SVERZELMAGNA = 33;
  s.SVERMINNOWV3 = 44;
  // Types 0 and 2 use SVERZEL, 4 and 5 SVERZEL162, 3 SVERZELMAGNA and 6 SVERMINNOWV3. Type 1 has
  // none, which is why Type1AnyVersion accepts version 3.
  const std::optional<int> expected[] = {11, std::nullopt, 11, 33, 22, 22, 44};
  for (int type = 0; type < 7; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(expectedFirmwareVersion(s, type), expected[type]);
  }
  EXPECT_EQ(expectedFirmwareVersion(s, 255), std::nullopt);
}

}  // namespace
}  // namespace slotex::connection
