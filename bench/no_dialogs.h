/*
 * Implements ui::Dialogs without any user interface, so loader code can run unattended. Message
 * boxes answer Ok, both file pickers return no path, and the clipboard, busy-cursor and
 * message-pump calls do nothing.
 */
#pragma once
// Dialogs for the benchmarks: every box is answered OK, nothing is shown.

#include <filesystem>
#include <optional>
#include <string>

#include "ui/dialogs.h"

namespace slotex::bench {

class NoDialogs : public ui::Dialogs {
 public:
  ui::Answer show(const ui::Message&) override { return ui::Answer::Ok; }
  std::optional<std::filesystem::path> openFile(const std::string&, const ui::FileFilter&,
                                                const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> saveFile(const std::string&, const ui::FileFilter&,
                                                const std::filesystem::path&) override {
    return std::nullopt;
  }
  // Returns a fixed 42 without opening anything.
  int openDocument(const std::filesystem::path&) override { return 42; }
  void setClipboardText(const std::string&) override {}
  void setBusyCursor(bool) override {}
  void processMessages() override {}
};

}  // namespace slotex::bench
