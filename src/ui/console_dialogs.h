#pragma once
// Dialogs for the command line: boxes become lines on a stream, questions are answered
// by a fixed policy chosen with --yes / --no (by default every question is refused, so
// a script never does something it did not ask for).

#include <iosfwd>
#include <vector>

#include "ui/dialogs.h"

namespace slotex::ui {

enum class QuestionPolicy { Refuse, Yes, No };

class ConsoleDialogs : public Dialogs {
 public:
  ConsoleDialogs(std::ostream& out, QuestionPolicy policy) : out_(out), policy_(policy) {}

  Answer show(const Message& message) override;
  std::optional<std::filesystem::path> openFile(const std::string&, const FileFilter&,
                                                const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> saveFile(const std::string&, const FileFilter&,
                                                const std::filesystem::path&) override {
    return std::nullopt;
  }
  int openDocument(const std::filesystem::path& document) override;
  void setClipboardText(const std::string& text) override;
  void setBusyCursor(bool) override {}
  void processMessages() override {}

  // True once a question was refused because no --yes/--no was given.
  bool refusedQuestion() const { return refused_; }

 private:
  std::ostream& out_;
  QuestionPolicy policy_;
  bool refused_ = false;
};

}  // namespace slotex::ui
