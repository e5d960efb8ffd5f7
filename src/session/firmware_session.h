#pragma once
// The programmer's firmware from a front end's side: identify, and when identification asks
// for it (missing, wrong or out-of-date firmware, or the force switch), run the update
// window and identify the programmer again. The command line and the window models take
// the same steps through these functions.

#include <string>

#include "maintenance/firmware_update.h"
#include "session/programmer_session.h"

namespace slotex::session {

enum class FirmwareOutcome {
  UpToDate,         // identified with the firmware the installation expects; nothing written
  Updated,          // rewritten, and the programmer identified again afterwards
  UpdateFailed,     // the update window reported the failure (status line and error box)
  UpdateEnded,      // the update ended on an unexpected error without a message
  NotIdentified,    // identification failed for another reason than the firmware
  LostAfterUpdate,  // rewritten, but the programmer could not be identified afterwards
};

struct FirmwareReport {
  FirmwareOutcome outcome = FirmwareOutcome::UpToDate;
  // The failure's text for NotIdentified and LostAfterUpdate.
  std::string error;
};

// The update window with what comes before it.
class FirmwareUpdateView : public maintenance::UpdateView {
 public:
  // Identification asked for the update, with its reason, before the update starts.
  virtual void updateRequested(const std::string& reason) = 0;
};

// The update window's run followed by a new identification. The link is closed afterwards
// on every path; the programmer's values in the session are the ones found last.
FirmwareReport updateAndIdentify(ProgrammerSession& session, maintenance::UpdateView& view);

// Identifies the programmer and, when identification asks for the update, tells `view` why
// and runs updateAndIdentify. The link is closed afterwards on every path.
FirmwareReport checkAndUpdateFirmware(ProgrammerSession& session, FirmwareUpdateView& view);

}  // namespace slotex::session
