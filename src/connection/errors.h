#pragma once
// The connection's two failure classes. The message is the text shown to the user.
// EISPException: the programmer could not be reached or answered wrongly; a firmware
// update will not help. EFirmwareUpdate: the programmer needs (or the user asked for) a
// firmware update. Both are distinct from the memory image's slotex::hexfile::EISPException,
// which the hex loader catches on its own.

#include <stdexcept>
#include <string>

namespace slotex::connection {

class EISPException : public std::runtime_error {
 public:
  explicit EISPException(const std::string& message) : std::runtime_error(message) {}
};

class EFirmwareUpdate : public std::runtime_error {
 public:
  explicit EFirmwareUpdate(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace slotex::connection
