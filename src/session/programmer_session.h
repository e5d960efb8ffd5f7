#pragma once
// The loader's connection to a programmer: the link state, timing, installation settings
// and TReadProg over a USB backend and a clock. The command line, the window models and
// the tests all assemble a connection through this one type; each brings its own
// Dialogs and observer.

#include <memory>
#include <string>

#include "connection/prog_settings.h"
#include "connection/read_prog.h"
#include "link/clock.h"
#include "link/d2xx.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "session/link_factory.h"
#include "settings/folders.h"
#include "ui/dialogs.h"

namespace slotex::session {

// What a connection is built from besides the link, the clock and the people.
struct SessionSetup {
  // Where the installation settings are read through; null: progsetting.ini of the program
  // folder.
  connection::ProgSettingsReader* settings = nullptr;
  // How the processor clock is read for the protocol's timing.
  link::CpuClockSource cpuClock = link::systemCpuClockSource();
};

class ProgrammerSession {
 public:
  ProgrammerSession(link::D2xx& d2xx, link::Clock& clock, ui::Dialogs& dialogs,
                    connection::ConnectionObserver& observer, const settings::Folders& folders,
                    SessionSetup setup = {})
      : dialogs(dialogs),
        link(d2xx, dialogs),
        timing(clock, std::move(setup.cpuClock)),
        settings(setup.settings ? *setup.settings : installedSettings_),
        parts{link,
              clock,
              timing,
              dialogs,
              info,
              observer,
              settings,
              folders.programFolder,
              folders.dataFolder},
        prog(parts) {}
  ProgrammerSession(const ProgrammerSession&) = delete;
  ProgrammerSession& operator=(const ProgrammerSession&) = delete;

 private:
  // Declared first: `settings` may refer to it.
  connection::IniProgSettingsReader installedSettings_;

 public:
  ui::Dialogs& dialogs;
  link::D2XXUnit link;
  link::CpuTiming timing;
  connection::ProgrammerInfo info;
  connection::ProgSettingsReader& settings;
  connection::ConnectionParts parts;
  connection::TReadProg prog;
};

// A link chosen by its --link text and the connection over it, for one command or one
// window session.
class LinkedSession {
 public:
  // Throws LinkError when the link text is wrong or the backend cannot be made.
  LinkedSession(const std::string& linkText, ui::Dialogs& dialogs,
                connection::ConnectionObserver& observer, const settings::Folders& folders)
      : backend_(makeLink(linkText)),
        connection(backend_->d2xx(), backend_->clock(), dialogs, observer, folders) {}

  // Call once the work is done (successfully or not): an emulated unit with a state file
  // writes its state back. Throws LinkError when that fails.
  void finish() { backend_->finish(); }

 private:
  std::unique_ptr<LinkBackend> backend_;

 public:
  ProgrammerSession connection;
};

}  // namespace slotex::session
