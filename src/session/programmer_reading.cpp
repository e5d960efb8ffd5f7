#include "session/programmer_reading.h"

namespace slotex::session {

namespace {

// Runs `step` and closes the link whether it succeeds or throws.
template <typename Step>
void thenClose(connection::TReadProg& prog, Step step) {
  try {
    step();
  } catch (...) {
    if (prog.LinkOpen) prog.CloseLink(false);
    throw;
  }
  prog.CloseLink(false);
}

}  // namespace

void identifyAndReadDirectory(ProgrammerSession& session,
                              connection::TProgramEntryList& directory) {
  thenClose(session.prog, [&] {
    session.prog.Identify();
    session.prog.ReadDirectory(directory);
  });
}

void identifyOnly(ProgrammerSession& session) {
  thenClose(session.prog, [&] { session.prog.Identify(); });
}

}  // namespace slotex::session
