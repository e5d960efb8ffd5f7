// Looking at a programmer through a session: the link is closed afterwards, whether the
// programmer could be read or not.

#include "session/programmer_reading.h"

#include <gtest/gtest.h>

#include "connection/emulated_unit.h"

namespace slotex::testing {
namespace {

using Bench = EmulatedProgrammer;

TEST(ProgrammerReading, ReadsTheDirectoryAndClosesTheLink) {
  // Version 48 is what the default installation settings expect of type 4.
  Bench b(sim::blankUnit(4, 48));
  connection::TProgramEntryList directory;
  session::identifyAndReadDirectory(b.session, directory);
  EXPECT_EQ(b.session.info.ProgrammerType, 4);
  EXPECT_EQ(b.session.info.MaxPrograms, 8u);
  EXPECT_TRUE(directory.Empty());
  EXPECT_FALSE(b.session.prog.LinkOpen);
}

TEST(ProgrammerReading, AFailedIdentificationStillClosesTheLink) {
  Bench b(sim::blankUnit(2, std::nullopt));
  connection::TProgramEntryList directory;
  EXPECT_THROW(session::identifyAndReadDirectory(b.session, directory),
               connection::EFirmwareUpdate);
  EXPECT_FALSE(b.session.prog.LinkOpen);
  EXPECT_THROW(session::identifyOnly(b.session), connection::EFirmwareUpdate);
  EXPECT_FALSE(b.session.prog.LinkOpen);
}

}  // namespace
}  // namespace slotex::testing
