/*
 * Wraps identifying the programmer, and optionally reading its directory, in one call each; an
 * OpenLinkCloser in scope closes the link on return or on a thrown failure.
 */
#include "session/programmer_reading.h"

namespace slotex::session {

void identifyAndReadDirectory(ProgrammerSession& session,
                              connection::TProgramEntryList& directory) {
  connection::OpenLinkCloser closer(session.prog);
  session.prog.Identify();
  session.prog.ReadDirectory(directory);
}

void identifyOnly(ProgrammerSession& session) {
  connection::OpenLinkCloser closer(session.prog);
  session.prog.Identify();
}

}  // namespace slotex::session
