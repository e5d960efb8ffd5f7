/*
 * Gives each preparation test a temporary folder, a TData job, PrepareOptions and scripted
 * dialogs. Its helpers are used in turn: device() loads a device record into the job, userFile()
 * writes hex text and points the job at it, and prepare() runs PrepareFile into a data folder
 * under the temporary one. lines() and expectOneMessage() then read back what was written and
 * shown.
 */
#pragma once
// A job record, a data folder and scripted dialogs for the preparation tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/device_database.h"
#include "devices/hex_builder.h"
#include "devices/prepare_file.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"

namespace slotex::devices {

class PrepareTest : public ::testing::Test {
 protected:
  slotex::testing::TempDir dir;
  // Keeps each dialog shown, with text, title and buttons, in shown, and answers Yes/No questions
  // with whatever answer() set.
  slotex::testing::ScriptedDialogs dialogs;
  TData data;
  PrepareOptions options;

  // Not created beforehand: the preparation creates it.
  std::filesystem::path dataFolder() const { return dir / "user" / "Orvik" / "SLOTEX"; }
  std::filesystem::path out(const char* name) const { return dataFolder() / name; }

  void device(const std::string& name, int family) {
    auto db = DeviceDatabase::open(std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" /
                                   "devices_fixture.ini");
    // A fatal assertion returns from device() only; the calling test goes on running.
    ASSERT_TRUE(db.has_value());
    data.DeviceName = name;
    data.Family = family;
    // Looks the record up by the name and family just set, so those two must be assigned before
    // this call.
    db->LoadDeviceRecord(data);
  }
  void userFile(const std::string& text) {
    const auto path = dir / "user.hex";
    slotex::testing::writeAll(path, text);
    // Every call rewrites the same user.hex, so a later call replaces the text of an earlier one.
    data.HexFileName = path.string();
  }
  bool prepare() { return PrepareFile(data, options, dataFolder(), dialogs); }

  // Non-empty lines of a written file.
  std::vector<std::string> lines(const char* name) const {
    std::vector<std::string> out;
    std::string text = slotex::testing::readAll(this->out(name));
    std::string line;
    // Both CR and LF end a line and empty pieces are dropped, so CRLF files give no blank entries.
    for (char ch : text) {
      if (ch == '\n' || ch == '\r') {
        if (!line.empty()) out.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }

  void expectOneMessage(const std::string& text, const std::string& title) {
    // On failure the first shown text is streamed, so an unexpected message is visible.
    ASSERT_EQ(dialogs.shown.size(), 1u) << (dialogs.shown.empty() ? "" : dialogs.shown[0].text);
    EXPECT_EQ(dialogs.shown[0].text, text);
    EXPECT_EQ(dialogs.shown[0].title, title);
    EXPECT_EQ(dialogs.shown[0].buttons, ui::Buttons::Ok);
  }
};

}  // namespace slotex::devices
