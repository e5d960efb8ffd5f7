/*
 * Builds the link backend that --link names. That is either an emulated dongle on a virtual clock,
 * optionally loaded from and saved to a locked state file, or a real dongle on the machine's clock
 * through the vendor D2XX library or libftdi. Bad link text, libraries that cannot be loaded and
 * state file errors all surface as LinkError.
 */
#include "session/link_factory.h"

#include <filesystem>
#include <optional>

#include "link/real_clock.h"
#include "link/vendor_d2xx.h"
#include "session/unit_file.h"
#include "sim/dongle.h"
#include "sim/state_file.h"
#include "sim/virtual_clock.h"

#ifdef SLOTEX_HAVE_LIBFTDI
#include "link/libftdi_d2xx.h"
#endif

namespace slotex::session {

namespace {

class SimLink : public LinkBackend {
 public:
  // Members are built in declaration order, so the lock exists before the unit is used and clock_
  // is built before dongle_, which is handed it; the lock is also destroyed last.
  SimLink(sim::UnitState unit, std::optional<std::filesystem::path> stateFile,
          std::unique_ptr<UnitFileLock> lock = nullptr)
      : lock_(std::move(lock)),
        stateFile_(std::move(stateFile)),
        dongle_(clock_, std::move(unit)) {}

  link::D2xx& d2xx() override { return dongle_; }
  link::Clock& clock() override { return clock_; }
  void finish() override {
    // Without a state file, the emulated unit is simply dropped at the end.
    if (!stateFile_) return;
    try {
      saveUnitFile(dongle_.unit(), *stateFile_);
    } catch (const sim::StateFileError& e) {
      throw LinkError(std::string("emulated unit not saved: ") + e.what());
    }
  }

 private:
  // Held from before the unit is read until after it is written back.
  std::unique_ptr<UnitFileLock> lock_;
  std::optional<std::filesystem::path> stateFile_;
  sim::VirtualClock clock_;
  sim::Dongle dongle_;
};

std::unique_ptr<LinkBackend> makeSimLink(const std::string& rest) {
  // rest = TYPE[:STATEFILE]; the file name may itself hold colons (a drive letter).
  const auto colon = rest.find(':');
  const std::string typeText = rest.substr(0, colon);
  // The type must be a single digit below kProgrammerTypes; "10" fails on its length.
  if (typeText.size() != 1 || typeText[0] < '0' || typeText[0] >= '0' + sim::kProgrammerTypes)
    throw LinkError("--link sim:TYPE[:STATEFILE]: TYPE must be a programmer type 0 to 6, not \"" +
                    typeText + "\"");
  const int type = typeText[0] - '0';
  if (colon == std::string::npos)
    return std::make_unique<SimLink>(sim::blankUnit(type), std::nullopt);

  const std::filesystem::path file = rest.substr(colon + 1);
  if (file.empty()) throw LinkError("--link sim:TYPE:STATEFILE: the state file name is empty");
  std::unique_ptr<UnitFileLock> lock;
  sim::UnitState unit;
  try {
    // The lock is taken before the existence check and the load; a missing file gives a blank
    // unit, which finish later writes to that file.
    lock = std::make_unique<UnitFileLock>(file);
    std::error_code error;
    if (!std::filesystem::exists(file, error))
      return std::make_unique<SimLink>(sim::blankUnit(type), file, std::move(lock));
    unit = sim::loadUnit(file);
  } catch (const sim::StateFileError& e) {
    throw LinkError(e.what());
  }
  // A state file holding a programmer of another type is not reused.
  if (unit.type != type)
    throw LinkError(file.string() + " holds an emulated programmer of type " +
                    std::to_string(unit.type) + ", not of type " + std::to_string(type));
  return std::make_unique<SimLink>(std::move(unit), file, std::move(lock));
}

// A real dongle: the chosen USB library and the machine's own clock.
class HardwareLink : public LinkBackend {
 public:
  explicit HardwareLink(std::unique_ptr<link::D2xx> d2xx) : d2xx_(std::move(d2xx)) {}
  link::D2xx& d2xx() override { return *d2xx_; }
  link::Clock& clock() override { return clock_; }

 private:
  std::unique_ptr<link::D2xx> d2xx_;
  link::RealClock clock_;
};

std::unique_ptr<LinkBackend> makeHardwareLink(const std::string& kind) {
  if (kind == "d2xx") {
    // Without the library every call would only say that no device is there.
    auto vendor = std::make_unique<link::VendorD2xx>();
    if (!vendor->available())
      throw LinkError("the FTDI D2XX library cannot be loaded: " + vendor->loadError());
    return std::make_unique<HardwareLink>(std::move(vendor));
  }
#ifdef SLOTEX_HAVE_LIBFTDI
  // Any other kind that reaches here is libftdi, since makeLink passes only libftdi and d2xx.
  return std::make_unique<HardwareLink>(link::makeLibFtdiD2xx());
#else
  throw LinkError("this build has no libftdi1 support; use --link d2xx or sim:TYPE[:STATEFILE]");
#endif
}

}  // namespace

std::unique_ptr<LinkBackend> makeLink(const std::string& linkText) {
  // rfind at position 0 is a prefix test, and the four prefix characters are dropped.
  if (linkText.rfind("sim:", 0) == 0) return makeSimLink(linkText.substr(4));
  if (linkText == "libftdi" || linkText == "d2xx") return makeHardwareLink(linkText);
  throw LinkError("unknown --link \"" + linkText + "\": use sim:TYPE[:STATEFILE], libftdi or d2xx");
}

}  // namespace slotex::session
