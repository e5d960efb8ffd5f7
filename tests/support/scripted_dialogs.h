/*
 * Test dialogs that script the program's questions and record what it does. show stores each
 * message in shown. A message with only an Ok button is answered Ok at once, and any other takes
 * its answer from the front of answers. With the queue empty it records a test failure and returns
 * Cancel. The open and save file dialogs both draw from fileAnswers in the same way, so tests
 * queue answers in the order the questions will come. openDocument, the clipboard and
 * processMessages only record their calls for later checks.
 */
#pragma once
// Dialogs for tests: records every message, answers questions from a queue, and fails the
// test on a question nobody scripted an answer for.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/dialogs.h"

namespace slotex::testing {

class ScriptedDialogs : public ui::Dialogs {
 public:
  std::vector<ui::Message> shown;
  std::deque<ui::Answer> answers;
  std::deque<std::optional<std::filesystem::path>> fileAnswers;
  std::vector<std::filesystem::path> openedDocuments;
  // This is the value openDocument returns; tests may set it before the call.
  int openDocumentResult = 42;
  std::string clipboard;
  int processMessagesCalls = 0;

  // Queues the answer for the next question.
  ScriptedDialogs& answer(ui::Answer a) {
    answers.push_back(a);
    return *this;
  }

  ui::Answer show(const ui::Message& message) override {
    shown.push_back(message);
    // Ok-only messages never use a queued answer, so scripts list only real questions.
    if (message.buttons == ui::Buttons::Ok) return ui::Answer::Ok;
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << message.text;
      return ui::Answer::Cancel;
    }
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::filesystem::path> openFile(const std::string&, const ui::FileFilter&,
                                                const std::filesystem::path&) override {
    // Open and save share one queue. A queued nullopt stands for the person cancelling.
    return nextFile();
  }
  std::optional<std::filesystem::path> saveFile(const std::string&, const ui::FileFilter&,
                                                const std::filesystem::path&) override {
    return nextFile();
  }
  int openDocument(const std::filesystem::path& d) override {
    openedDocuments.push_back(d);
    return openDocumentResult;
  }
  void setClipboardText(const std::string& t) override { clipboard = t; }
  void setBusyCursor(bool) override {}
  void processMessages() override { ++processMessagesCalls; }

  // The texts come back in the order they were shown, ready for a whole-vector comparison.
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (auto& m : shown) t.push_back(m.text);
    return t;
  }

 private:
  std::optional<std::filesystem::path> nextFile() {
    if (fileAnswers.empty()) {
      ADD_FAILURE() << "unexpected file dialog";
      return std::nullopt;
    }
    auto f = fileAnswers.front();
    fileAnswers.pop_front();
    return f;
  }
};

}  // namespace slotex::testing
