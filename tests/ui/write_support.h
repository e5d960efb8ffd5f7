#pragma once
// What the write tests share: a loader started on an emulated unit with the PIC18F1220 job
// chosen, and the emulated dataflash to compare before and after.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loader_fixture.h"

namespace slotex::testing {

inline std::filesystem::path blinkHex() {
  return std::filesystem::path(SLOTEX_TEST_DATA_DIR) / "devices" / "gpasm" / "blink18.hex";
}

// Pages per slot and slots per unit of each type, from the units' datasheet geometry.
inline std::uint32_t maxPrograms(int type) {
  return type == 3 ? 31 : (type == 2 || type == 4) ? 8 : 1;
}

struct WriteFixture : LoaderFixture {
  using LoaderFixture::LoaderFixture;

  // Starts the loader and chooses blink18.hex (PIC18F1220, the first device) with a
  // description, as the person at the bench does.
  void startWithJob(const std::string& description = "Blink") {
    ASSERT_TRUE(start());
    chooseFile(blinkHex());
    form().ProgCaption.text = description;
    dialogs.shown.clear();
  }
  void chooseFile(const std::filesystem::path& file) {
    dialogs.fileAnswers.push_back(file);
    form().Button1Click();
  }
  std::vector<std::uint8_t> dataflash() { return dongle.unit().dataflashData; }
  // Reads the unit again through the window and answers the names of its slots.
  std::vector<std::string> readNames() {
    form().ReadProgButtonClick();
    std::vector<std::string> names;
    for (int i = 0; i < form().Directory.Count(); ++i)
      names.push_back(form().Directory.Get(i).Name());
    return names;
  }
  std::vector<std::string> texts() const { return dialogs.texts(); }
};

// A 32-character stored description.
inline std::string stored(const std::string& text) {
  std::string s = text;
  s.resize(32, ' ');
  return s;
}

}  // namespace slotex::testing
