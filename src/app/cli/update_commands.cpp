// slotex update-firmware and slotex dongle show|upgrade|downgrade: the programmer's own
// firmware and the dongle's USB identity, on the attached or the emulated hardware.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/cli/cli_context.h"
#include "app/cli/commands.h"
#include "app/cli/device_job.h"
#include "app/cli/link_factory.h"
#include "app/cli/programmer_session.h"
#include "connection/read_prog.h"
#include "link/useful.h"
#include "maintenance/controllers.h"
#include "maintenance/dongle_list.h"
#include "maintenance/dongle_maintenance.h"
#include "maintenance/firmware_update.h"
#include "settings/folders.h"
#include "ui/console_dialogs.h"

namespace slotex::cli {

namespace {

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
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

// The link backend and the connection over it, for one command.
struct Session {
  Session(CliContext& context, std::ostream& boxes, ui::QuestionPolicy policy,
          connection::ConnectionObserver& observer, const settings::Folders& folders)
      : backend(makeLink(context.link)),
        connection(backend->d2xx(), backend->clock(), boxes, policy, observer, folders) {}

  std::unique_ptr<LinkBackend> backend;
  ProgrammerSession connection;
};

void fail(CliContext& context, const std::string& message) {
  context.err << "slotex: " << ui::ConsoleDialogs::toLines(message) << '\n';
  context.exitCode = 1;
}

// Writes an emulated unit back to its state file; a failure to do so fails the command.
void finish(CliContext& context, Session& session) {
  try {
    session.backend->finish();
  } catch (const LinkError& e) {
    fail(context, e.what());
  }
}

struct UpdateOptions {
  bool force = false;
  std::string programFolder;
};

void updateFirmware(CliContext& context, const UpdateOptions& options) {
  settings::Folders folders = programFolders();
  if (!options.programFolder.empty()) folders.programFolder = options.programFolder;

  CommandLineObserver observer;
  observer.force = options.force;
  std::unique_ptr<Session> session;
  try {
    session = std::make_unique<Session>(context, context.err, context.questionPolicy(), observer,
                                        folders);
  } catch (const LinkError& e) {
    return fail(context, e.what());
  }
  connection::TReadProg& prog = session->connection.prog;
  const connection::ProgrammerInfo& info = session->connection.info;

  try {
    prog.Identify();
    prog.CloseLink(false);
    context.out << "firmware version " << hex(info.FirmwareCode, 2)
                << ": no update needed (--force rewrites it)\n";
    return finish(context, *session);
  } catch (const connection::EFirmwareUpdate& e) {
    if (prog.LinkOpen) prog.CloseLink(false);
    context.out << ui::ConsoleDialogs::toLines(e.what()) << '\n';
  } catch (const std::exception& e) {
    if (prog.LinkOpen) prog.CloseLink(false);
    fail(context, e.what());
    return finish(context, *session);
  }

  ConsoleUpdateView view(context.out);
  const auto outcome = maintenance::RunUpdateWindow(prog, session->connection.parts, view);
  if (outcome != maintenance::UpdateOutcome::Updated) {
    // A reported failure has had its error box on the error stream already.
    if (outcome == maintenance::UpdateOutcome::Ended)
      fail(context, "the update ended unexpectedly");
    context.exitCode = 1;
    return finish(context, *session);
  }

  try {
    prog.Identify();
    prog.CloseLink(false);
    context.out << "programmer runs firmware version " << hex(info.FirmwareCode, 2) << '\n';
  } catch (const std::exception& e) {
    if (prog.LinkOpen) prog.CloseLink(false);
    fail(context, std::string("Still No Communication - Closing. Check battery\r") + e.what());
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
  const settings::Folders folders = programFolders();
  // The command is the user's request: the switch's own question is answered Yes unless
  // --no says otherwise.
  const ui::QuestionPolicy policy =
      context.answerNo ? ui::QuestionPolicy::No : ui::QuestionPolicy::Yes;
  connection::QuietConnectionObserver observer;
  std::unique_ptr<Session> session;
  try {
    session = std::make_unique<Session>(context, context.out, policy, observer, folders);
  } catch (const LinkError& e) {
    return fail(context, e.what());
  }
  connection::TReadProg& prog = session->connection.prog;
  link::D2XXUnit& link = session->connection.link;
  maintenance::DongleMaintenance dongle(session->connection.dialogs);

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
          fail(context, "the dongle's EEPROM did not take the new product ID");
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
          fail(context, "the dongle's EEPROM did not take the old product ID");
        prog.OpenDongle();
        printDongle(context.out, link);
        prog.CloseLink(false);
        break;
      }
    }
  } catch (const std::exception& e) {
    if (prog.LinkOpen) prog.CloseLink(false);
    fail(context, e.what());
  }
  finish(context, *session);
}

}  // namespace

void registerUpdateCommands(CLI::App& app, CliContext& context) {
  auto update = std::make_shared<UpdateOptions>();
  auto* updateCmd = app.add_subcommand(
      "update-firmware",
      "identify the programmer and, when its firmware is missing, wrong or not the version\n"
      "this installation expects, rewrite its controller from the firmware file in\n"
      "FirmWare/ over ISP (erase, fuses, pages, verification, lock bits)");
  updateCmd->add_flag("--force", update->force,
                      "rewrite the firmware even when the programmer runs the expected version");
  updateCmd
      ->add_option("--program-folder", update->programFolder,
                   "take progsetting.ini and FirmWare/ from this folder instead of the "
                   "installation's")
      ->type_name("DIR");
  updateCmd->callback([&context, update] { updateFirmware(context, *update); });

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
          auto backend = makeLink(context.link);
          const auto listing = maintenance::ListFtdiDevices(backend->d2xx());
          context.out << maintenance::FormatFtdiListing(listing);
          if (listing.status != link::FT_OK) context.exitCode = 1;
        } catch (const LinkError& e) {
          fail(context, e.what());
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
