// slotex update-firmware and slotex dongle show|upgrade|downgrade: the programmer's own
// firmware and the dongle's USB identity, on the attached or the emulated hardware.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/cli/cli_context.h"
#include "app/cli/commands.h"
#include "connection/read_prog.h"
#include "link/useful.h"
#include "maintenance/controllers.h"
#include "maintenance/dongle_maintenance.h"
#include "maintenance/firmware_update.h"
#include "session/programmer_reading.h"
#include "session/programmer_session.h"
#include "ui/console_dialogs.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

std::string hex(unsigned value, int digits) {
  return "0x" + util::hexDigits(value, digits);
}

// The update window on a console: each status on its own line, and a bar of 20 steps
// that is redrawn only when it grows, so that a log of the run stays short.
class ConsoleUpdateView : public maintenance::UpdateView {
 public:
  explicit ConsoleUpdateView(std::ostream& out) : out_(out) {}
  ~ConsoleUpdateView() override { endBar(); }

  void ShowStatus(const std::string& text) override {
    endBar();
    out_ << ui::ConsoleDialogs::toLines(text) << '\n' << std::flush;
  }
  void ShowProgress(int position, int maximum) override {
    if (maximum <= 0) return;
    const int steps = static_cast<int>(std::clamp<long long>(
        (static_cast<long long>(position) + 1) * kSteps / maximum, 0, kSteps));
    if (steps == shown_) return;
    shown_ = steps;
    out_ << "\r  [" << std::string(steps, '#') << std::string(kSteps - steps, '.') << "] "
         << steps * 100 / kSteps << '%' << std::flush;
  }

 private:
  static constexpr int kSteps = 20;
  void endBar() {
    if (shown_ >= 0) out_ << '\n';
    shown_ = -1;
  }
  std::ostream& out_;
  int shown_ = -1;
};

// Asks for the update at the next identification when --force was given.
class CommandLineObserver : public connection::QuietConnectionObserver {
 public:
  bool force = false;
  bool forceUpdateRequested() override { return force; }
  void forceUpdateOff() override { force = false; }
};

// Writes an emulated unit back to its state file; a failure to do so fails the command.
void finish(CliContext& context, session::LinkedSession& session) {
  try {
    session.finish();
  } catch (const session::LinkError& e) {
    context.fail(e.what());
  }
}

void updateFirmware(CliContext& context, bool force) {
  CommandLineObserver observer;
  observer.force = force;
  ui::ConsoleDialogs dialogs(context.err, context.questionPolicy());
  std::unique_ptr<session::LinkedSession> session;
  try {
    session = std::make_unique<session::LinkedSession>(context.link, dialogs, observer,
                                                       context.folders());
  } catch (const session::LinkError& e) {
    return context.fail(e.what());
  }
  connection::TReadProg& prog = session->connection.prog;
  const connection::ProgrammerInfo& info = session->connection.info;

  try {
    session::identifyOnly(session->connection);
    context.out << "firmware version " << hex(info.FirmwareCode, 2)
                << ": no update needed (--force rewrites it)\n";
    return finish(context, *session);
  } catch (const connection::EFirmwareUpdate& e) {
    context.out << ui::ConsoleDialogs::toLines(e.what()) << '\n';
  } catch (const std::exception& e) {
    context.fail(e.what());
    return finish(context, *session);
  }

  ConsoleUpdateView view(context.out);
  const auto outcome = maintenance::RunUpdateWindow(prog, session->connection.parts, view);
  if (outcome != maintenance::UpdateOutcome::Updated) {
    // A reported failure has had its error box on the error stream already.
    if (outcome == maintenance::UpdateOutcome::Ended) context.fail("the update ended unexpectedly");
    context.exitCode = 1;
    return finish(context, *session);
  }

  try {
    session::identifyOnly(session->connection);
    context.out << "programmer runs firmware version " << hex(info.FirmwareCode, 2) << '\n';
  } catch (const std::exception& e) {
    context.fail(std::string("Still No Communication - Closing. Check battery\r") + e.what());
  }
  finish(context, *session);
}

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

void printDongle(std::ostream& out, link::D2XXUnit& link) {
  const bool eeprom = link.FtEeRead() == link::FT_OK;
  const bool userArea = link.FtEeUaRead() == link::FT_OK;
  if (!eeprom) {
    out << "EEPROM:      cannot be read\n";
  } else {
    const auto& e = link.EepromData;
    out << "product ID:  " << hex(e.productId, 4) << " (" << identityName(e.productId) << ")\n"
        << "vendor ID:   " << hex(e.vendorId, 4) << '\n'
        << "maker:       " << e.manufacturer << '\n'
        << "description: " << e.description << '\n'
        << "serial:      " << e.serialNumber << '\n';
  }
  if (!userArea || link.UserAreaLength < 9) {
    out << "user area:   cannot be read\n";
    return;
  }
  std::string identity;
  for (int i = 0; i < 8; ++i) {
    const char c = static_cast<char>(link.UserArea[i]);
    identity += (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  out << "identity:    " << identity << '\n'
      << "capability:  " << hex(link.UserArea[maintenance::kCapabilityByte], 2) << '\n';
}

enum class DongleAction { Show, Upgrade, Downgrade };

std::uint16_t productIdNow(link::D2XXUnit& link) {
  return link.FtEeRead() == link::FT_OK ? link.EepromData.productId : 0;
}

void dongleCommand(CliContext& context, DongleAction action) {
  // The command is the user's request: the switch's own question is answered Yes unless
  // --no says otherwise.
  const ui::QuestionPolicy policy =
      context.answerNo ? ui::QuestionPolicy::No : ui::QuestionPolicy::Yes;
  connection::QuietConnectionObserver observer;
  ui::ConsoleDialogs dialogs(context.out, policy);
  std::unique_ptr<session::LinkedSession> session;
  try {
    session = std::make_unique<session::LinkedSession>(context.link, dialogs, observer,
                                                       context.folders());
  } catch (const session::LinkError& e) {
    return context.fail(e.what());
  }
  connection::TReadProg& prog = session->connection.prog;
  link::D2XXUnit& link = session->connection.link;
  maintenance::DongleMaintenance dongle(dialogs);

  try {
    switch (action) {
      case DongleAction::Show:
        prog.OpenDongle();
        printDongle(context.out, link);
        prog.CloseLink(false);
        break;
      case DongleAction::Upgrade: {
        prog.OpenDongle();
        const std::uint16_t before = productIdNow(link);
        dongle.UpgradeOfferPending = true;
        const std::uint16_t after = dongle.OfferUpgrade(link);
        if (before != maintenance::kLegacyProductId) {
          context.out << "nothing to upgrade: the dongle's product ID is " << hex(before, 4)
                      << '\n';
        } else if (after == maintenance::kCurrentProductId) {
          context.out << "dongle moved to product ID 0x6010; unplug and replug it to use it\n";
        } else if (policy == ui::QuestionPolicy::Yes) {
          context.fail("the dongle's EEPROM did not take the new product ID");
        }
        printDongle(context.out, link);
        prog.CloseLink(false);
        break;
      }
      case DongleAction::Downgrade: {
        prog.OpenDongle();
        const std::uint16_t before = productIdNow(link);
        prog.CloseLink(false);
        const std::uint16_t after = dongle.OfferDowngrade(prog, link);
        if (before == maintenance::kCurrentProductId && after == maintenance::kLegacyProductId)
          context.out << "dongle moved to product ID 0x6001; unplug and replug it to use it\n";
        else if (before == maintenance::kCurrentProductId && policy == ui::QuestionPolicy::Yes)
          context.fail("the dongle's EEPROM did not take the old product ID");
        prog.OpenDongle();
        printDongle(context.out, link);
        prog.CloseLink(false);
        break;
      }
    }
  } catch (const std::exception& e) {
    if (prog.LinkOpen) prog.CloseLink(false);
    context.fail(e.what());
  }
  finish(context, *session);
}

}  // namespace

void registerUpdateCommands(CLI::App& app, CliContext& context) {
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
