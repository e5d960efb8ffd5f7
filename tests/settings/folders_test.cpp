/*
 * Checks how Folders::resolve picks the program and data folders from the executable's path and an
 * injected environment lookup. Explicit overrides win. Otherwise the data folder falls back to
 * XDG_DATA_HOME and then HOME, and the program folder is the executable's own only when
 * DEVICES.INI sits beside it.
 */
#include "settings/folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "support/test_files.h"

namespace slotex::settings {
namespace {

namespace fs = std::filesystem;

// Turns a map into the lookup that resolve calls, so tests control the environment; a name not in
// the map reads as unset.
EnvironmentLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(FoldersTest, OverridesWin) {
  auto f = Folders::resolve(
      "/opt/x/bin/slotex",
      envOf({{"SLOTEX_PROGRAM_DIR", "/p"}, {"SLOTEX_DATA_DIR", "/d"}, {"HOME", "/home/u"}}));
  EXPECT_EQ(f.programFolder, fs::path("/p"));
  EXPECT_EQ(f.dataFolder, fs::path("/d"));
  EXPECT_EQ(f.devicesIni(), fs::path("/p/DEVICES.INI"));
}

#ifndef _WIN32
TEST(FoldersTest, DataFolderFollowsXdgThenHome) {
  EXPECT_EQ(
      Folders::resolve("/b/slotex", envOf({{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}})).dataFolder,
      fs::path("/x/Orvik/SLOTEX"));
  EXPECT_EQ(Folders::resolve("/b/slotex", envOf({{"HOME", "/h"}})).dataFolder,
            fs::path("/h/.local/share/Orvik/SLOTEX"));
}
#endif

TEST(FoldersTest, ProgramFolderIsTheExecutablesWhenItHoldsTheDatabase) {
  const slotex::testing::TempDir dir;
  const fs::path& root = dir.path();
  fs::create_directories(root / "bin");
  const fs::path exe = root / "bin" / "slotex";
  // Without DEVICES.INI next to the executable, the program folder is share/slotex beside bin
  // under the same root.
  EXPECT_EQ(Folders::resolve(exe, envOf({})).programFolder, root / "share" / "slotex");
  std::ofstream(root / "bin" / "DEVICES.INI") << "[PIC18F1220]\n";
  EXPECT_EQ(Folders::resolve(exe, envOf({})).programFolder, root / "bin");
}

}  // namespace
}  // namespace slotex::settings
