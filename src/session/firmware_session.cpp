/*
 * Chains identification and the update window, and maps each path through them to a
 * FirmwareOutcome.
 */
#include "session/firmware_session.h"

#include "connection/errors.h"
#include "session/programmer_reading.h"

namespace slotex::session {

FirmwareReport updateAndIdentify(ProgrammerSession& session, maintenance::UpdateView& view) {
  switch (maintenance::RunUpdateWindow(session.prog, session.parts, view)) {
    case maintenance::UpdateOutcome::Updated:
      break;
    case maintenance::UpdateOutcome::Failed:
      return {FirmwareOutcome::UpdateFailed, {}};
    case maintenance::UpdateOutcome::Ended:
      return {FirmwareOutcome::UpdateEnded, {}};
  }
  // Any failure of the new identification after the firmware was written gives LostAfterUpdate,
  // with the battery hint placed before its text.
  try {
    identifyOnly(session);
  } catch (const std::exception& e) {
    return {FirmwareOutcome::LostAfterUpdate,
            std::string("Still No Communication - Closing. Check battery\r") + e.what()};
  }
  return {FirmwareOutcome::Updated, {}};
}

FirmwareReport checkAndUpdateFirmware(ProgrammerSession& session, FirmwareUpdateView& view) {
  try {
    identifyOnly(session);
    return {FirmwareOutcome::UpToDate, {}};
  } catch (const connection::EFirmwareUpdate& e) {
    view.updateRequested(e.what());
  } catch (const std::exception& e) {
    return {FirmwareOutcome::NotIdentified, e.what()};
  }
  return updateAndIdentify(session, view);
}

}  // namespace slotex::session
