#pragma once
// What the desktop program talks through: the --link text as the command-line tool takes it,
// or by default the emulated Rover kept in the data folder, made on first use with a couple
// of demonstration slots so that a newcomer sees a working loader at once.

#include <filesystem>
#include <memory>
#include <string>

#include "session/link_factory.h"
#include "sim/unit_state.h"

namespace slotex::gui {

struct GuiLink {
  std::unique_ptr<session::LinkBackend> backend;
  // For the status line: "emulated Rover, demo-rover.sim" or "USB dongle (libftdi)".
  std::string description;
};

inline constexpr const char* kDemoUnitFile = "demo-rover.sim";

// Empty `linkText`: the demonstration Rover in `dataFolder`. Throws session::LinkError.
GuiLink openGuiLink(const std::string& linkText, const std::filesystem::path& dataFolder);

// Writes an emulated Rover with two demonstration slots to `file`. Throws on failure.
void createDemoRover(const std::filesystem::path& file);

// An emulated unit of `type` with `slots` demonstration slots (as the directory shows them;
// the slots hold no code), on a dongle with the current USB identity.
sim::UnitState demoUnit(int type, int slots);

}  // namespace slotex::gui
