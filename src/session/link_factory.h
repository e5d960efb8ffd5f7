#pragma once
// Builds what the loader talks through, from the global --link text:
//   "sim:TYPE[:STATEFILE]"  the emulated dongle and programmer of type 0..6 on a virtual
//                           clock; with STATEFILE the unit is loaded from it (or created
//                           blank when the file does not exist yet) and written back when
//                           the command has run
//   "libftdi", "d2xx"       the hardware links
// Errors come as LinkError with the text to show.

#include <memory>
#include <stdexcept>
#include <string>

#include "link/clock.h"
#include "link/d2xx.h"

namespace slotex::session {

class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LinkBackend {
 public:
  virtual ~LinkBackend() = default;
  virtual link::D2xx& d2xx() = 0;
  // The clock the loader sleeps through; for the emulation it is the one the hardware reads.
  virtual link::Clock& clock() = 0;
  // Call once the command has run (successfully or not): an emulated unit with a state
  // file writes its state back. Throws LinkError when that fails.
  virtual void finish() {}
};

std::unique_ptr<LinkBackend> makeLink(const std::string& linkText);

}  // namespace slotex::session
