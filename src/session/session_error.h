#pragma once
// A failure of a session step, with the text to show the user.

#include <stdexcept>

namespace slotex::session {

class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace slotex::session
