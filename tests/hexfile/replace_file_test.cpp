// Every file the loader writes is replaced whole or not at all.

#include "hexfile/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "support/test_files.h"

namespace slotex::hexfile {
namespace {

namespace fs = std::filesystem;

// Only the named files are in the folder: no temporary was left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, WritesANewFileAndReplacesAnOldOneKeepingItsPermissions) {
  testing::TempDir dir;
  EXPECT_EQ(ReplaceFile(dir / "new.hex", "first"), "");
  EXPECT_EQ(testing::readAll(dir / "new.hex"), "first");

  fs::permissions(dir / "new.hex",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  EXPECT_EQ(ReplaceFile(dir / "new.hex", "second"), "");
  EXPECT_EQ(testing::readAll(dir / "new.hex"), "second");
  EXPECT_EQ(fs::status(dir / "new.hex").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"new.hex"});
}

TEST(ReplaceFile, ALinkIsWrittenThroughAndStaysALink) {
  testing::TempDir dir;
  fs::create_directories(dir / "real");
  testing::writeAll(dir / "real" / "target.hex", "old");
  fs::create_symlink(fs::path("real") / "target.hex", dir / "link.hex");
  EXPECT_EQ(ReplaceFile(dir / "link.hex", "new"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "link.hex"));
  EXPECT_EQ(testing::readAll(dir / "real" / "target.hex"), "new");
  EXPECT_EQ(namesIn(dir / "real"), std::vector<std::string>{"target.hex"});
}

TEST(ReplaceFile, FailuresGiveTheSystemsReasonAndLeaveTheOldFile) {
  testing::TempDir dir;
  EXPECT_EQ(ReplaceFile(dir / "missing" / "a.hex", "x"), "No such file or directory");

  fs::create_directories(dir / "folder.hex");
  EXPECT_EQ(ReplaceFile(dir / "folder.hex", "x"), "it is not a regular file");
  EXPECT_TRUE(fs::is_directory(dir / "folder.hex"));

  if (fs::exists("/dev/full")) {
    // A device is never replaced by a file.
    EXPECT_EQ(ReplaceFile("/dev/full", "x"), "it is not a regular file");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }

  // A folder we may not write to (skipped when running with the rights to write anyway).
  fs::create_directories(dir / "locked");
  testing::writeAll(dir / "locked" / "kept.hex", "kept");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec,
                  fs::perm_options::replace);
  if (!testing::canWriteIn(dir / "locked")) {
    EXPECT_EQ(ReplaceFile(dir / "locked" / "kept.hex", "lost"), "Permission denied");
    EXPECT_EQ(testing::readAll(dir / "locked" / "kept.hex"), "kept");
    EXPECT_EQ(namesIn(dir / "locked"), std::vector<std::string>{"kept.hex"});
  }
  fs::permissions(dir / "locked", fs::perms::owner_all, fs::perm_options::replace);
}

#ifndef _WIN32
// A write cut short by the system (here a file size limit, as a full disk would) names the
// system's reason, removes the temporary and keeps the old file.
TEST(ReplaceFile, AWriteTheSystemCutsShortLeavesTheOldFile) {
  testing::TempDir dir;
  testing::writeAll(dir / "kept.hex", "kept");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string why = ReplaceFile(dir / "kept.hex", std::string(4096, 'x'));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(why, "File too large");
  EXPECT_EQ(testing::readAll(dir / "kept.hex"), "kept");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"kept.hex"});
}
#endif

}  // namespace
}  // namespace slotex::hexfile
