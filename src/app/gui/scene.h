#pragma once
// One loader with its desktop views on one emulated unit, its boxes answered from a script:
// what the screenshot and measurement tools show and time.

#include <functional>
#include <memory>

#include "connection/prog_settings.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "settings/folders.h"
#include "sim/dongle.h"
#include "sim/virtual_clock.h"
#include "ui/driver.h"
#include "ui/loader.h"
#include "ui/qt/desktop.h"

namespace slotex::gui {

// Scripted boxes whose processMessages lets the desktop run its events.
class PumpingDialogs : public ui::DriveDialogs {
 public:
  std::function<void()> pump;
  void processMessages() override {
    if (pump) pump();
  }
};

struct Scene {
  // Makes the clock the loader waits through around the one the emulated unit reads.
  using ClockWrap = std::function<std::unique_ptr<link::Clock>(sim::VirtualClock&)>;

  Scene(sim::UnitState unit, sim::DongleOptions options, const settings::Folders& folders,
        const ClockWrap& wrap = {})
      : waits(wrap ? wrap(virtualClock) : nullptr),
        dongle(virtualClock, std::move(unit), options),
        link(dongle, dialogs),
        timing(clock()),
        context{link, clock(), timing, dialogs, info, progSettings, folders, {}, {}},
        loader(context),
        desktop(loader, context, nullptr) {
    dialogs.pump = [this] { desktop.pump(); };
  }
  link::Clock& clock() { return waits ? *waits : static_cast<link::Clock&>(virtualClock); }

  sim::VirtualClock virtualClock;
  std::unique_ptr<link::Clock> waits;
  sim::Dongle dongle;
  PumpingDialogs dialogs;
  link::D2XXUnit link;
  link::CpuTiming timing;
  connection::ProgrammerInfo info;
  connection::IniProgSettingsReader progSettings;
  ui::MainFormContext context;
  ui::Loader loader;
  ui::qt::Desktop desktop;
};

}  // namespace slotex::gui
