// slotex-gui-screenshots DIR: renders the loader's windows in representative states to PNG
// files, without a screen (run it on the offscreen platform), on emulated programmers.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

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

// One Intel HEX record with its checksum.
std::string record(unsigned type, unsigned address, const std::vector<unsigned>& bytes) {
  unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
  char field[12];
  std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(bytes.size()), address,
                type);
  std::string line = field;
  for (unsigned b : bytes) {
    std::snprintf(field, sizeof field, "%02X", b);
    line += field;
    sum += b;
  }
  std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + field;
}

// A small PIC18F452 program with its configuration bytes (HS oscillator, power-up timer,
// brown-out reset at 4.2 V, watchdog off, low-voltage programming off): what the configuration
// viewer shows.
std::filesystem::path writeDemoHex(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "blink452.hex";
  std::ofstream out(file);
  out << record(4, 0, {0x00, 0x00})
      << record(0, 0, {0x03, 0xEF, 0x00, 0xF0, 0x00, 0x0E, 0x93, 0x6E, 0x8B, 0x70, 0xFE, 0xD7})
      << record(4, 0, {0x00, 0x30})
      << record(
             0, 0,
             {0xFF, 0x22, 0x06, 0x0E, 0xFF, 0x01, 0x81, 0xFF, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40})
      << record(1, 0, {});
  return file;
}

int indexOf(const std::vector<std::string>& items, const std::string& item) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == item) return static_cast<int>(i);
  return -1;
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
    // A unit copy at 40 %, the time left worked out from the pages still to read.
    {
      ui::TForm1 copy(form.ReadProg, s.dialogs, &s.clock());
      copy.Caption = ui::TForm1::kCopying;
      copy.messageLabel.text = ui::TForm1::kReading;
      copy.Phase = ui::OperationPhase::Read;
      const int pages = 3 * static_cast<int>(s.info.SlotSize / std::max(1u, s.info.PageSize));
      copy.UpdateStat((pages * 2 + 4) / 5, pages);  // 40 %, rounded up
      copy.Visible = true;
      form.Form1 = &copy;
      s.desktop.binder().refreshAll();
      ok &= save(*s.desktop.binder().find(copy), dir, "operation-40.png");
      form.Form1 = nullptr;
      s.desktop.binder().refreshAll();
    }
    // The firmware update's window at 40 %.
    auto& update = form.UpdateForm;
    update.ShowStatus("Programming Flash Memory");
    // Pages that take 120 ms each (on the scene's virtual clock): the time left follows.
    for (int page = 0; page <= 40; ++page) {
      update.ShowProgress(page, 100);
      s.clock().sleepMs(120);
    }
    update.Visible = true;
    s.desktop.binder().refreshAll();
    ok &= save(s.desktop.binder().view(update), dir, "update-40.png");
    update.Visible = false;
    s.desktop.binder().refreshAll();

    // The device quick search with what "18f45j" matches.
    auto& search = form.QuickSearchForm;
    search.FormShow();
    search.QuickSearch.text = "18f45j";
    search.QuickSearchChange();
    search.possibleDevices.itemIndex = 1;
    s.desktop.binder().refreshAll();
    ok &= save(s.desktop.binder().view(search), dir, "quick-search.png");
    search.Visible = false;

    // The configuration viewer in edit mode on a PIC18F452 job, one byte being changed.
    form.family.itemIndex = indexOf(form.family.items, "PIC18F");
    form.familyClick();
    form.deviceList.itemIndex = indexOf(form.deviceList.items, "PIC18F452");
    form.deviceListChange();
    s.dialogs.files.push_back(writeDemoHex(data.path().toStdString()));
    s.desktop.binder().run(form, [&form] { form.Button1Click(); });
    auto& config = form.viewConfigForm;
    config.Fill();
    config.Visible = true;
    config.EditButtonClick();
    config.StringGrid1.row = 4;
    config.StringGrid1.col = ui::TviewConfigForm::kHexColumn;
    config.StringGrid1SetEditText(ui::TviewConfigForm::kHexColumn, 4, "0f");
    s.desktop.binder().refreshAll();
    ok &= save(s.desktop.binder().view(config), dir, "config-edit.png");
    config.Visible = false;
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
