#pragma once
// The loader's connection to a programmer for one command: the link state, timing,
// installation settings and TReadProg over the USB backend and clock the command uses.

#include <ostream>

#include "connection/read_prog.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "settings/folders.h"
#include "ui/console_dialogs.h"

namespace slotex::cli {

struct ProgrammerSession {
  // Boxes are printed on `boxes`; questions are answered by `policy`.
  ProgrammerSession(link::D2xx& d2xx, link::Clock& clock, std::ostream& boxes,
                    ui::QuestionPolicy policy, connection::ConnectionObserver& observer,
                    const settings::Folders& folders)
      : dialogs(boxes, policy),
        link(d2xx, dialogs),
        timing(clock),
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

  ui::ConsoleDialogs dialogs;
  link::D2XXUnit link;
  link::CpuTiming timing;
  connection::ProgrammerInfo info;
  connection::IniProgSettingsReader settings;
  connection::ConnectionParts parts;
  connection::TReadProg prog;
};

}  // namespace slotex::cli
