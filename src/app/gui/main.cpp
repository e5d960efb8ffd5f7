// slotex-gui: the loader's desktop window. Starts the windows on the chosen link (by default
// the emulated Rover kept in the data folder) and runs the message loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#if defined(__linux__) || defined(__FreeBSD__)
#include <dlfcn.h>
#endif

#include "app/gui/gui_link.h"
#include "connection/prog_settings.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "session/folders.h"
#include "ui/loader.h"
#include "ui/qt/desktop.h"
#include "ui/qt/responsive_clock.h"

namespace {

constexpr const char* kUsage =
    "usage: slotex-gui [--link sim:TYPE[:STATEFILE]|libftdi|d2xx] [--exit-when-shown]\n"
    "                  [PARAMETERS...]\n"
    "\n"
    "Opens the loader's window. Without --link it runs on an emulated Rover kept in the\n"
    "data folder (demo-rover.sim, made with two demonstration slots on first use).\n"
    "  --link TEXT         what to talk through, as for slotex: sim:TYPE[:STATEFILE] an\n"
    "                      emulated programmer of type 0 to 6, libftdi or d2xx a real dongle\n"
    "  --exit-when-shown   quit as soon as the main window is shown and print the time it\n"
    "                      took (start-up measurements)\n"
    "  --help, --version\n"
    "PARAMETERS are the loader's own command line: with a .prg file as the second one the\n"
    "start-up Read loads it into the unit, and the window closes afterwards unless the last\n"
    "one is SHOW.\n"
    "SLOTEX_PROGRAM_DIR and SLOTEX_DATA_DIR move the program folder and the data folder.\n";

struct Options {
  std::string link;
  bool exitWhenShown = false;
  std::vector<std::string> parameters;
};

// What keeps the window from appearing, or empty. The toolkit aborts the whole process when
// it cannot reach its display, so an X server named by DISPLAY is tried first, with the X
// client library the toolkit itself loads; a Wayland session or a platform chosen through
// QT_QPA_PLATFORM is left to the toolkit.
std::string displayProblem() {
#if defined(__linux__) || defined(__FreeBSD__)
  auto value = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  if (!value("QT_QPA_PLATFORM").empty() || !value("WAYLAND_DISPLAY").empty()) return {};
  const std::string display = value("DISPLAY");
  if (display.empty()) return "no display to open the window on (DISPLAY is not set)";
  void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!xcb) return {};  // nothing to try it with: the toolkit will say
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool answers = true;
  if (connect && hasError && disconnect) {
    void* connection = connect(display.c_str(), nullptr);
    answers = connection && hasError(connection) == 0;
    disconnect(connection);  // also for a failed connection; a null one is ignored
  }
  dlclose(xcb);
  if (!answers) return "cannot open the display " + display + " (no X server answers there)";
#endif
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  using namespace slotex;

  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--version") {
      std::cout << "slotex-gui " << SLOTEX_VERSION << '\n';
      return 0;
    }
    if (a == "--exit-when-shown") {
      options.exitWhenShown = true;
    } else if (a == "--link" || a.rfind("--link=", 0) == 0) {
      if (a == "--link" && i + 1 >= argc) {
        std::cerr << "slotex-gui: --link needs a value (sim:TYPE[:STATEFILE], libftdi or d2xx)\n";
        return 2;
      }
      options.link = a == "--link" ? argv[++i] : a.substr(7);
    } else {
      options.parameters.push_back(a);
    }
  }
  if (const std::string problem = displayProblem(); !problem.empty()) {
    std::cerr << "slotex-gui: " << problem
              << "; the command-line tool slotex does the same work without one (slotex --help)\n";
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("slotex-gui"));
  QApplication::setApplicationDisplayName(QString::fromUtf8(ui::kApplicationTitle));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/slotex.svg")));
  QApplication::setQuitOnLastWindowClosed(false);

  const settings::Folders folders = session::programFolders();
  gui::GuiLink link;
  try {
    link = gui::openGuiLink(options.link, folders.dataFolder);
  } catch (const session::LinkError& e) {
    std::cerr << "slotex-gui: " << e.what() << '\n';
    return 1;
  }

  ui::qt::QtDialogs dialogs(QString::fromUtf8(ui::kApplicationTitle));
  ui::qt::Desktop* desktop = nullptr;
  ui::qt::ResponsiveClock clock(link.backend->clock(), [&desktop] {
    if (desktop) desktop->pump();
  });
  link::D2XXUnit unit(link.backend->d2xx(), dialogs);
  link::CpuTiming timing(clock);
  connection::ProgrammerInfo info;
  connection::IniProgSettingsReader progSettings;
  // The window model owns its connection (it is the connection's observer), so only the
  // link, clock and folders come from the session side.
  ui::MainFormContext context{
      unit, clock, timing, dialogs, info, progSettings, folders, options.parameters, {}};
  ui::Loader loader(context);
  ui::qt::Desktop shown(loader, context, &dialogs);
  desktop = &shown;
  auto finish = [&link] {
    try {
      link.backend->finish();
    } catch (const session::LinkError& e) {
      std::cerr << "slotex-gui: " << e.what() << '\n';
      return 1;
    }
    return 0;
  };

  if (!shown.start()) return finish();
  // Where the person left the window last time (the view's own state, beside setting.ini).
  QSettings place(QString::fromStdString((folders.dataFolder / "window.ini").string()),
                  QSettings::IniFormat);
  if (ui::qt::WindowView* main = shown.mainView()) {
    main->setStatusText(QString::fromStdString(
        link.description + "   |   data folder: " + folders.dataFolder.string()));
    main->restoreGeometry(place.value(QStringLiteral("main/geometry")).toByteArray());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&place, main] {
      place.setValue(QStringLiteral("main/geometry"), main->saveGeometry());
    });
  }
  if (options.exitWhenShown) {
    QCoreApplication::processEvents();
    std::cout << "main window shown after " << sinceStart.elapsed() << " ms\n";
    return finish();
  }
  const int code = app.exec();
  desktop = nullptr;
  return finish() ? 1 : code;
}
