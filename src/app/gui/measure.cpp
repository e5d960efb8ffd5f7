// slotex-gui-measure [SCALE]: times the desktop windows on the emulator (run it on the
// offscreen platform or under Xvfb):
//  - start-up: from creating the loader to the main window shown, on the virtual clock;
//  - responsiveness: a programmer firmware update (the longest operation the start-up Read
//    can run) and a whole-unit Erase on a Rover (the 1,000 ms erase polls), with the
//    protocol's waits taken in real time scaled by SCALE (default 0.25): the longest
//    stretch in which the window's events could not run, and the longest gap between two
//    paints of the loader's windows while a timer asks them to repaint every 16 ms (as a
//    compositor or an animation would).

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/gui/gui_link.h"
#include "app/gui/scene.h"
#include "maintenance/dongle_maintenance.h"
#include "ui/qt/responsive_clock.h"

namespace {

using namespace slotex;

// The emulator's virtual time, with every wait also taken in real time, scaled.
class ScaledClock : public link::Clock {
 public:
  ScaledClock(sim::VirtualClock& time, double scale) : time_(time), scale_(scale) {}
  std::uint64_t nowMs() override { return time_.nowMs(); }
  std::uint64_t nowUs() override { return time_.nowUs(); }
  void sleepMs(std::uint32_t ms) override {
    time_.sleepMs(ms);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000 * scale_)));
  }
  std::uint64_t readTimeStamp() override { return time_.readTimeStamp(); }
  int raiseThreadPriority() override { return 0; }
  void restoreThreadPriority(int) override {}

 private:
  sim::VirtualClock& time_;
  double scale_;
};

// What the loader waits through: the scaled waits, cut into slices with events between.
class MeasuredClock : public link::Clock {
 public:
  MeasuredClock(sim::VirtualClock& time, double scale, std::function<void()> pump)
      : scaled_(time, scale), responsive_(scaled_, std::move(pump)) {}
  std::uint64_t nowMs() override { return responsive_.nowMs(); }
  std::uint64_t nowUs() override { return responsive_.nowUs(); }
  void sleepMs(std::uint32_t ms) override { responsive_.sleepMs(ms); }
  std::uint64_t readTimeStamp() override { return responsive_.readTimeStamp(); }
  int raiseThreadPriority() override { return 0; }
  void restoreThreadPriority(int) override {}

 private:
  ScaledClock scaled_;
  ui::qt::ResponsiveClock responsive_;
};

// The longest gap between successive marks.
struct Gaps {
  QElapsedTimer timer;
  qint64 last = -1, longest = 0;
  int marks = 0;
  void mark() {
    const qint64 now = timer.elapsed();
    if (last >= 0) longest = std::max(longest, now - last);
    last = now;
    ++marks;
  }
};

class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget*& target) : target_(target) {}
  Gaps gaps;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Any of the loader's widgets, or those of one window.
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        (!target_ || watched == target_ || target_->isAncestorOf(static_cast<QWidget*>(watched))))
      gaps.mark();
    return false;
  }

 private:
  QWidget*& target_;
};

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 0.25;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QTemporaryDir data;
  settings::Folders folders = settings::Folders::resolve(settings::executablePath(argv[0]));
  folders.dataFolder = data.path().toStdString();

  {
    QElapsedTimer t;
    t.start();
    gui::Scene s(gui::demoUnit(3, 2), {}, folders);
    s.desktop.start();
    QCoreApplication::processEvents();
    std::cout << "start-up to the main window shown (emulated Rover, virtual clock): "
              << t.elapsed() << " ms\n";
  }
  {
    // A V3 unit whose firmware is older than the installation's: the Read offers the
    // update, the person says OK, the update runs in its window.
    sim::UnitState unit = sim::blankUnit(4, 0x2F);
    unit.dongle.productId = maintenance::kCurrentProductId;
    QWidget* target = nullptr;
    PaintWatch paints(target);
    Gaps pumps;
    gui::Scene* scene = nullptr;
    gui::Scene s(std::move(unit), {}, folders, [&](sim::VirtualClock& time) {
      return std::make_unique<MeasuredClock>(time, scale, [&] {
        pumps.mark();
        if (scene) scene->desktop.pump();
      });
    });
    scene = &s;
    s.dialogs.answers.push_back(ui::Answer::Ok);
    app.installEventFilter(&paints);
    pumps.timer.start();
    paints.gaps.timer.start();
    QElapsedTimer t;
    t.start();
    const bool shown = s.desktop.start();
    std::cout << "firmware update with waits at " << scale << " x real time: " << t.elapsed()
              << " ms, " << (shown ? "main window shown" : "loader closed") << "\n"
              << "  longest stretch without running events: " << pumps.longest << " ms ("
              << pumps.marks << " runs)\n"
              << "  longest gap between paints of the loader's windows: " << paints.gaps.longest
              << " ms (" << paints.gaps.marks << " paints)\n";
  }
  {
    // A Rover with three slots: Erase Unit, the person says Yes; the operation window shows
    // while the unit erases.
    QWidget* target = nullptr;
    PaintWatch paints(target);
    Gaps pumps;
    gui::Scene* scene = nullptr;
    gui::Scene s(gui::demoUnit(3, 3), {}, folders, [&](sim::VirtualClock& time) {
      return std::make_unique<MeasuredClock>(time, scale, [&] {
        pumps.mark();
        if (scene) scene->desktop.pump();
      });
    });
    scene = &s;
    if (!s.desktop.start()) {
      std::cout << "erase: the loader did not start\n";
      return 1;
    }
    QCoreApplication::processEvents();
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->update();
    });
    frames.start(16);
    app.installEventFilter(&paints);
    s.dialogs.answers.push_back(ui::Answer::Yes);
    ui::TMainForm& form = *s.loader.MainForm;
    const std::uint64_t virtualStart = s.virtualClock.nowMs();
    pumps.timer.start();
    paints.gaps.timer.start();
    QElapsedTimer t;
    t.start();
    s.desktop.binder().act(form, "EraseButton");
    const qint64 took = t.elapsed();
    frames.stop();
    app.removeEventFilter(&paints);
    std::cout << "whole-unit erase (Rover) with waits at " << scale << " x real time: " << took
              << " ms (" << (s.virtualClock.nowMs() - virtualStart) << " ms of protocol time), "
              << (form.Directory.Empty() ? "unit empty" : "slots left") << "\n"
              << "  longest stretch without running events: " << pumps.longest << " ms ("
              << pumps.marks << " runs)\n"
              << "  longest gap between paints of the loader's windows: " << paints.gaps.longest
              << " ms (" << paints.gaps.marks << " paints)\n";
  }
  return 0;
}
