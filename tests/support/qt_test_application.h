// A QApplication for tests on Qt's offscreen platform, and waiting for the program while Qt dispatches.
#pragma once

#include <chrono>
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "support/wait.h"
#include "ui/ui_metrics.h"

namespace kestrom::testing {

// The test process's QApplication, created on first use on the offscreen platform with the program's look; a
// program built with KESTROM_TEST_SCALE_FACTOR runs Qt with that scale factor (QT_SCALE_FACTOR). It lives until
// the process ends. Main thread.
inline QApplication& QtTestApplication() {
  static int argc = 1;
  static char name[] = "kestrom-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KESTROM_TEST_SCALE_FACTOR
    qputenv("QT_SCALE_FACTOR", KESTROM_TEST_SCALE_FACTOR);
#endif
    auto* created = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ApplyProgramLook();
    return created;
  }();
  return *application;
}

// Lets Qt dispatch (and with it the program's own loop, through its message pump) until `done` answers true
// or `timeout` has passed; answers `done`'s last answer.
inline bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWaitLimit) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace kestrom::testing
