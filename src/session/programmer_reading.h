#pragma once
// The steps every front end takes to look at a programmer, in one place.

#include "connection/program_entry.h"
#include "session/programmer_session.h"

namespace slotex::session {

// Identifies the programmer and reads its program directory into `directory`. The link is
// closed afterwards, also when a step fails; the failure is thrown on.
void identifyAndReadDirectory(ProgrammerSession& session, connection::TProgramEntryList& directory);

// Identifies the programmer (which may ask for a firmware update by throwing
// EFirmwareUpdate) and closes the link, also when identification fails.
void identifyOnly(ProgrammerSession& session);

}  // namespace slotex::session
