// slotex update-firmware and slotex dongle show|upgrade|downgrade: the programmer's own
// firmware and the dongle's USB identity, on the attached or the emulated hardware.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "connection/connection_observer.h"
#include "maintenance/dongle_list.h"
#include "maintenance/dongle_maintenance.h"
#include "session/dongle_session.h"
#include "session/firmware_session.h"
#include "session/link_factory.h"
#include "session/programmer_session.h"
#include "ui/console_dialogs.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

// The update window on a console: each status on its own line, and a bar of 20 steps
// that is redrawn only when it grows, so that a log of the run stays short.
class ConsoleUpdateView : public session::FirmwareUpdateView {
 public:
  explicit ConsoleUpdateView(std::ostream& out) : out_(out) {}
  // Closes an open bar line, so later output does not run on after the last percentage.
  ~ConsoleUpdateView() override { endBar(); }

  void ShowStatus(const std::string& text) override {
    // Ends any bar line first, because the bar is drawn with a carriage return and a status would
    // otherwise overwrite it.
    endBar();
    out_ << ui::WithLineBreaks(text) << '\n' << std::flush;
  }
  void updateRequested(const std::string& reason) override { ShowStatus(reason); }
  // A non-positive maximum draws nothing. Steps are (position+1)*20/maximum clamped to 0..20,
  // computed in long long so the product cannot overflow int. Position 9 of 100 gives 10*20/100 =
  // 2 steps, drawn as "##" and 18 dots with 10%.
  void ShowProgress(int position, int maximum) override {
    if (maximum <= 0) return;
    const int steps = static_cast<int>(std::clamp<long long>(
        (static_cast<long long>(position) + 1) * kSteps / maximum, 0, kSteps));
    // Positions that map to the same step do not redraw, which keeps a logged run short.
    if (steps == shown_) return;
    shown_ = steps;
    out_ << "\r  [" << std::string(steps, '#') << std::string(kSteps - steps, '.') << "] "
         << steps * 100 / kSteps << '%' << std::flush;
  }

 private:
  static constexpr int kSteps = 20;
  void endBar() {
    // A shown_ of -1 means no bar line is open, so the newline is written only once per bar.
    if (shown_ >= 0) out_ << '\n';
    shown_ = -1;
  }
  std::ostream& out_;
  int shown_ = -1;
};

// Asks for the update at the next identification when --force was given.
class CommandLineObserver : public connection::QuietConnectionObserver {
 public:
  // Set from --force before the session starts.
  bool force = false;
  bool forceUpdateRequested() override { return force; }
  // Clearing the flag when asked means the forced update is requested once, not at every later
  // identification.
  void forceUpdateOff() override { force = false; }
};

// Runs `body` on a session over the --link backend, then writes an emulated unit back to
// its state file; a failure to make the link or to write the state fails the command, and
// so does what `body` throws.
template <typename Body>
void withSession(CliContext& context, ui::Dialogs& dialogs,
                 connection::ConnectionObserver& observer, Body body) {
  // Three separate phases. A link that cannot be made fails the command and skips the rest. An
  // exception from `body` is recorded, but finish still runs so an emulated unit's state is
  // written back. Only LinkError is caught around construction and finish; other exceptions leave
  // this function.
  std::unique_ptr<session::LinkedSession> linked;
  try {
    linked = std::make_unique<session::LinkedSession>(context.link, dialogs, observer,
                                                      context.folders());
  } catch (const session::LinkError& e) {
    return context.fail(e.what());
  }
  try {
    body(linked->connection);
  } catch (const std::exception& e) {
    context.fail(e.what());
  }
  try {
    linked->finish();
  } catch (const session::LinkError& e) {
    context.fail(e.what());
  }
}

void updateFirmware(CliContext& context, bool force) {
  CommandLineObserver observer;
  observer.force = force;
  // Questions and message boxes for the update go to the error stream, using the policy from the
  // global options.
  ui::ConsoleDialogs dialogs(context.err, context.questionPolicy());
  withSession(context, dialogs, observer, [&](session::ProgrammerSession& connection) {
    ConsoleUpdateView view(context.out);
    const session::FirmwareReport report = session::checkAndUpdateFirmware(connection, view);
    // Read after the check, so an updated programmer reports the version it now runs, as two hex
    // digits.
    const std::string version = hexNumber(connection.info.FirmwareCode, 2);
    switch (report.outcome) {
      case session::FirmwareOutcome::UpToDate:
        context.out << "firmware version " << version
                    << ": no update needed (--force rewrites it)\n";
        break;
      case session::FirmwareOutcome::Updated:
        context.out << "programmer runs firmware version " << version << '\n';
        break;
      case session::FirmwareOutcome::UpdateFailed:
        // The error box is on the error stream already.
        context.exitCode = 1;
        break;
      case session::FirmwareOutcome::UpdateEnded:
        context.fail("the update ended unexpectedly");
        break;
      case session::FirmwareOutcome::NotIdentified:
      case session::FirmwareOutcome::LostAfterUpdate:
        // Both outcomes carry their reason in report.error.
        context.fail(report.error);
        break;
    }
  });
}

// Names only the two product IDs this loader writes; any other ID gets the fallback text.
const char* identityName(std::uint16_t productId) {
  switch (productId) {
    case maintenance::kLegacyProductId:
      return "Vidave2, for FTDI drivers before 2.12.36";
    case maintenance::kCurrentProductId:
      return "Virera3, for FTDI drivers 2.12.36 and later";
    default:
      return "not a dongle identity this loader sets";
  }
}

void printDongle(std::ostream& out, const session::DongleState& dongle) {
  // The EEPROM and the user area are read separately, so either block can print while the other
  // reports "cannot be read". Capability is printed only when the identity could be read.
  if (!dongle.eeprom) {
    out << "EEPROM:      cannot be read\n";
  } else {
    const link::FtProgramData& e = *dongle.eeprom;
    out << "product ID:  " << hexNumber(e.productId, 4) << " (" << identityName(e.productId)
        << ")\n"
        << "vendor ID:   " << hexNumber(e.vendorId, 4) << '\n'
        << "maker:       " << e.manufacturer << '\n'
        << "description: " << e.description << '\n'
        << "serial:      " << e.serialNumber << '\n';
  }
  if (!dongle.identity) {
    out << "user area:   cannot be read\n";
    return;
  }
  out << "identity:    " << *dongle.identity << '\n'
      << "capability:  " << hexNumber(dongle.capability, 2) << '\n';
}

// What an upgrade or a downgrade to `target` did, before the dongle's state.
void printChange(CliContext& context, const session::DongleChange& change, std::uint16_t target) {
  // The outcome line comes first. The dongle's state is printed after it in every case, including
  // Refused.
  switch (change.outcome) {
    case session::DongleChangeOutcome::NotNeeded:
      // The downgrade's own message box has said so already.
      if (target == maintenance::kCurrentProductId)
        context.out << "nothing to upgrade: the dongle's product ID is "
                    << hexNumber(change.before, 4) << '\n';
      break;
    case session::DongleChangeOutcome::Declined:
      // Declining has already been answered in the dialog, so nothing more is printed.
      break;
    case session::DongleChangeOutcome::Moved:
      context.out << "dongle moved to product ID " << hexNumber(target, 4)
                  << "; unplug and replug it to use it\n";
      break;
    case session::DongleChangeOutcome::Refused:
      // "new" or "old" follows from the target: the current ID means an upgrade, anything else a
      // downgrade.
      context.fail(std::string("the dongle's EEPROM did not take the ") +
                   (target == maintenance::kCurrentProductId ? "new" : "old") + " product ID");
      break;
  }
  printDongle(context.out, change.state);
}

enum class DongleAction { Show, Upgrade, Downgrade };

void dongleCommand(CliContext& context, DongleAction action) {
  // The command is the user's request: the switch's own question is answered Yes unless
  // --no says otherwise.
  ui::ConsoleDialogs dialogs(context.out,
                             context.answerNo ? ui::QuestionPolicy::No : ui::QuestionPolicy::Yes);
  connection::QuietConnectionObserver observer;
  withSession(context, dialogs, observer, [&](session::ProgrammerSession& connection) {
    switch (action) {
      case DongleAction::Show:
        // Returning the void call just ends the lambda for that action.
        return printDongle(context.out, session::showDongle(connection));
      case DongleAction::Upgrade:
        return printChange(context, session::upgradeDongle(connection),
                           maintenance::kCurrentProductId);
      case DongleAction::Downgrade:
        return printChange(context, session::downgradeDongle(connection),
                           maintenance::kLegacyProductId);
    }
  });
}

}  // namespace

void registerUpdateCommands(CLI::App& app, CliContext& context) {
  // Shared so that the flag the parser sets is the one the callback reads later.
  auto force = std::make_shared<bool>(false);
  auto* updateCmd = app.add_subcommand(
      "update-firmware",
      "identify the programmer and, when its firmware is missing, wrong or not the version\n"
      "this installation expects, rewrite its controller from the firmware file in\n"
      "FirmWare/ over ISP (erase, fuses, pages, verification, lock bits)");
  updateCmd->add_flag("--force", *force,
                      "rewrite the firmware even when the programmer runs the expected version");
  updateCmd->callback([&context, force] { updateFirmware(context, *force); });

  auto* dongleCmd = app.add_subcommand(
      "dongle",
      "the USB dongle's identity: product ID 0x6001 (Vidave2) serves FTDI drivers before\n"
      "2.12.36, 0x6010 (Virera3) the later ones");
  dongleCmd->require_subcommand(1);
  dongleCmd
      ->add_subcommand("list",
                       "every FTDI device the link can see: description, serial number and\n"
                       "which one is the dongle")
      ->callback([&context] {
        try {
          // Listing makes the backend directly, with no programmer session, so it works without
          // identifying a programmer.
          auto backend = session::makeLink(context.link);
          const auto listing = maintenance::ListFtdiDevices(backend->d2xx());
          context.out << maintenance::FormatFtdiListing(listing);
          // The listing is printed even when the scan reported an error; a status other than FT_OK
          // only sets exit code 1.
          if (listing.status != link::FT_OK) context.exitCode = 1;
        } catch (const session::LinkError& e) {
          context.fail(e.what());
        }
      });
  dongleCmd->add_subcommand("show", "show the dongle's EEPROM identity and user area")
      ->callback([&context] { dongleCommand(context, DongleAction::Show); });
  dongleCmd
      ->add_subcommand("upgrade",
                       "move a 0x6001 dongle to 0x6010 for the latest FTDI drivers (the\n"
                       "dongle's question is answered Yes unless --no is given)")
      ->callback([&context] { dongleCommand(context, DongleAction::Upgrade); });
  dongleCmd
      ->add_subcommand("downgrade",
                       "move a 0x6010 dongle back to 0x6001 for older software (the\n"
                       "dongle's question is answered Yes unless --no is given)")
      ->callback([&context] { dongleCommand(context, DongleAction::Downgrade); });
}

}  // namespace slotex::cli
