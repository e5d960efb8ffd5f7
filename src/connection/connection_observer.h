#pragma once
// What identification changes on the main window, as a narrow interface the main window
// model implements. The core never sees a control; tests pass a recording fake and the
// command line a quiet one.

#include <optional>
#include <string>

namespace slotex::link {
class D2XXUnit;
}

namespace slotex::connection {

class ConnectionObserver {
 public:
  virtual ~ConnectionObserver() = default;

  // The Rover version label (Label22): a text shows it, nullopt hides it.
  virtual void setRoverVersionLabel(const std::optional<std::string>& text) = 0;
  // The programmer kind label (Label23).
  virtual void setProgrammerLabel(const std::string& text) = 0;
  // The main window's caption.
  virtual void setCaption(const std::string& text) = 0;
  // The program-count controls (limitPrograms, Label7, ProgCount).
  virtual void setProgramCountControlsVisible(bool visible) = 0;
  // The force-update switch: whether it is on, and its "Force Update Off" handler.
  virtual bool forceUpdateRequested() = 0;
  virtual void forceUpdateOff() = 0;
  // The dongle upgrade offer, made while the dongle is open and before it is configured.
  // The offer decides itself whether it runs.
  virtual void offerDongleUpgrade(link::D2XXUnit& link) = 0;
};

// An observer that changes nothing and never asks for an update.
class QuietConnectionObserver : public ConnectionObserver {
 public:
  void setRoverVersionLabel(const std::optional<std::string>&) override {}
  void setProgrammerLabel(const std::string&) override {}
  void setCaption(const std::string&) override {}
  void setProgramCountControlsVisible(bool) override {}
  bool forceUpdateRequested() override { return false; }
  void forceUpdateOff() override {}
  void offerDongleUpgrade(link::D2XXUnit&) override {}
};

}  // namespace slotex::connection
