// Emulated units in state files: two users of one file wait for each other, and a unit is
// written whole.

#include "session/unit_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "session/link_factory.h"
#include "sim/state_file.h"
#include "support/test_files.h"

namespace slotex::session {
namespace {

namespace fs = std::filesystem;

TEST(UnitFile, ASecondLinkToTheSameUnitWaitsForTheFirst) {
  testing::TempDir dir;
  const std::string file = (dir / "unit.sim").string();
  saveUnitFile(sim::blankUnit(3), file);

  auto first = makeLink("sim:3:" + file);
  std::atomic<bool> secondOpened{false};
  // The second link should block on the file the first link holds, so the flag stays false until
  // the first link is finished and reset.
  std::thread second([&] {
    auto link = makeLink("sim:3:" + file);
    secondOpened = true;
    link->finish();
  });
  // 200 ms of real time gives the second thread room to open if it were not kept waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(secondOpened) << "the second link did not wait for the first";
  first->finish();
  first.reset();
  second.join();
  EXPECT_TRUE(secondOpened);
  // The file still loads as a type 3 unit after both links have used it.
  EXPECT_EQ(sim::loadUnit(file).type, 3);
}

TEST(UnitFile, SavingNamesTheSystemsReason) {
  testing::TempDir dir;
  try {
    // The folder named missing does not exist, so the write fails; the error text must carry the
    // path and the system's own reason.
    saveUnitFile(sim::blankUnit(0), dir / "missing" / "unit.sim");
    ADD_FAILURE() << "saved into a folder that does not exist";
  } catch (const sim::StateFileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + (dir / "missing" / "unit.sim").string() +
                                         ": No such file or directory");
  }
}

}  // namespace
}  // namespace slotex::session
