// ApplicationPresence: the window through which a setup program finds a running Orvel Calendar and asks it to
// close or come to the front.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <QObject>

#include "core/window_system.h"

class QWidget;

namespace orvel {

// Publishes a hidden "TPUtilWindow" top-level window titled `title` (kestrom's running-application window)
// and answers the registered "KelmActivateApplication" message sent to it: request 2 (terminate) closes
// `window` as the user would (so its close handling saves), request 0 (activate) brings it to the front.
//
// The messages reach the window through the platform message loop of the main thread, which this object runs
// inside Qt's event loop: whenever something is queued for the platform loop, its wake-up posts one queued call
// to this object, and that call dispatches what waits.
//
//   QApplication app(argc, argv);
//   kestrom::platform::InitializeMainThread();
//   CalendarWindow window(...);
//   ApplicationPresence presence(window, "Orvel Calendar");
//   return app.exec();
//
// Create it after InitializeMainThread and the QApplication, on the main thread, and destroy it before the
// window and the QApplication. Thread-safety: main thread only (the wake-up it installs runs on any thread).
class ApplicationPresence : public QObject {
 public:
  ApplicationPresence(QWidget& window, const std::string& title);
  ~ApplicationPresence() override;
  ApplicationPresence(const ApplicationPresence&) = delete;
  ApplicationPresence& operator=(const ApplicationPresence&) = delete;

  // Whether the window could be published (the reason of a failure went to standard error).
  bool Published() const { return published_; }

  // Asks the running instance whose window is titled `title` to come to the front; false when none got the
  // request. Needs no presence of its own.
  static bool ActivateRunningInstance(const std::string& title);

 private:
  void Drain();
  void OnMessage(kestrom::XWindowMessage& message);

  // Shared with the wake-up, which may run on another thread: at most one drain is queued at a time.
  struct Shared {
    std::atomic<bool> scheduled{false};
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  QWidget& window_;
  kestrom::XWindowHandle handle_ = 0;
  std::uint32_t activate_message_ = 0;
  bool published_ = false;
};

}  // namespace orvel
