// slotex-gui-screenshots DIR: renders the loader's windows in representative states to PNG
// files, without a screen (run it on the offscreen platform), on emulated programmers.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <functional>
#include <iostream>
#include <memory>

#include "app/gui/gui_link.h"
#include "app/gui/scene.h"

namespace {

using namespace slotex;
using gui::Scene;

bool save(QWidget& view, const QDir& dir, const char* file) {
  QCoreApplication::processEvents();
  const QString path = dir.filePath(QString::fromUtf8(file));
  if (!view.grab().save(path)) {
    std::cerr << "slotex-gui-screenshots: cannot write " << path.toStdString() << '\n';
    return false;
  }
  std::cout << path.toStdString() << '\n';
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr
        << "usage: slotex-gui-screenshots DIR   (QT_QPA_PLATFORM=offscreen needs no screen)\n";
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(dir.path())) {
    std::cerr << "slotex-gui-screenshots: cannot make " << argv[1] << '\n';
    return 1;
  }
  QTemporaryDir data;
  settings::Folders folders = settings::Folders::resolve(settings::executablePath(argv[0]));
  folders.dataFolder = data.path().toStdString();
  bool ok = true;
  auto status = [](ui::qt::Desktop& d, const std::string& text) {
    if (auto* v = d.mainView()) v->setStatusText(QString::fromStdString(text));
  };

  {  // A Rover with three slots, the second chosen, a job being set up.
    Scene s(gui::demoUnit(3, 3), {}, folders);
    s.desktop.start();
    ui::TMainForm& form = *s.loader.MainForm;
    form.StringGrid1.row = 2;
    s.desktop.binder().run(form, [&form] { form.StringGrid1Click(); });
    status(s.desktop,
           "emulated Rover, demo-rover.sim   |   data folder: ~/.local/share/Orvik/SLOTEX");
    ok &= save(*s.desktop.mainView(), dir, "main-rover.png");
    // The splash and the programmer type dialog, drawn as they would appear.
    s.loader.Splash.Visible = true;
    s.desktop.binder().refreshAll();
    ok &= save(s.desktop.binder().view(s.loader.Splash), dir, "splash.png");
    s.loader.Splash.Visible = false;
    s.loader.ProgrammerTypeForm.Visible = true;
    s.desktop.binder().refreshAll();
    ok &= save(s.desktop.binder().view(s.loader.ProgrammerTypeForm), dir, "programmer-type.png");
    s.loader.ProgrammerTypeForm.Visible = false;
    // The firmware update's window at 40 %.
    auto& update = form.UpdateForm;
    update.ShowStatus("Programming Flash Memory");
    update.ShowProgress(40, 100);
    update.Visible = true;
    s.desktop.binder().refreshAll();
    ok &= save(s.desktop.binder().view(update), dir, "operation-40.png");
    update.Visible = false;
    s.desktop.binder().refreshAll();
  }
  {  // A single-program unit holding its one program.
    Scene s(gui::demoUnit(5, 1), {}, folders);
    s.desktop.start();
    status(s.desktop,
           "emulated single-program unit   |   data folder: ~/.local/share/Orvik/SLOTEX");
    ok &= save(*s.desktop.mainView(), dir, "main-single.png");
  }
  {  // No programmer on the cable: Ignore enters demonstration mode as a Rover.
    sim::DongleOptions options;
    options.programmerConnected = false;
    Scene s(gui::demoUnit(3, 0), options, folders);
    s.context.showModal = [](ui::Window&) {};  // the choice below stands
    s.loader.ProgrammerTypeForm.Progs.itemIndex = ui::TProgrammerTypeForm::kRover;
    s.dialogs.answers.push_back(ui::Answer::Ignore);
    s.desktop.start();
    status(s.desktop, "emulated Rover, programmer unplugged   |   demonstration mode");
    ok &= save(*s.desktop.mainView(), dir, "main-demo.png");
  }
  return ok ? 0 : 1;
}
