#pragma once
// A job for the slot builders: the job record, the captured options, the programmer and
// scripted dialogs, and helpers to compare header bytes at given offsets.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "connection/programmer_info.h"
#include "scripted_dialogs.h"
#include "slots/slot_build.h"
#include "slots/slot_image.h"

namespace slotex::testing {

// (offset, expected byte)
using Bytes = std::vector<std::pair<int, int>>;

inline void expectBytes(const slots::SlotHeader& h, const Bytes& expected) {
  for (const auto& [offset, value] : expected)
    EXPECT_EQ(static_cast<int>(h[offset]), value) << "header byte " << offset;
}

struct Job {
  Job(int family, int programmerType) {
    data.Family = family;
    info = *slots::ProgrammerInfoOfType(programmerType);
  }
  devices::TData data;
  slots::SlotOptions options;
  connection::ProgrammerInfo info;
  ScriptedDialogs dialogs;
  slots::SlotHeader header{};

  slots::BuildContext context() { return {data, options, info, dialogs}; }
  slots::BuildResult build() {
    auto c = context();
    return slots::BuildSlotHeader(c, header);
  }
};

}  // namespace slotex::testing
