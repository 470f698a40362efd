// XKestromSession: one run of the setup program inside a running QApplication: wizard, window and their services.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/core_app.h"
#include "core/object.h"
#include "platform/vo_app.h"
#include "wizard/setup_switches.h"

namespace kestrom {

class XApplicationRequests;
class XMainWindowWidget;
class XQtMessagePump;
class XSetupProgram;

// What a session may be told besides the defaults.
struct XSessionOptions {
  // The command line the wizard reads instead of the process's own (tests). Nullopt: the process's.
  std::optional<std::string> CommandLine;
  // Called with the exit code of a quit request that the loop meets (the program would end). Empty: Qt's loops
  // end (QCoreApplication::exit). Tests record the code and drive the loop themselves.
  std::function<void(int exit_code)> OnQuit;
  // The command line's checked switches (install choices, switches forwarded to a new setup program).
  XSetupSwitches Switches;
  // The version reported to the setup server; empty: the built-in one.
  std::string SetupVersion;
  // The update key built into the program; empty: none.
  std::string UpdatePublicKey;
};

// Everything the program runs between creating its QApplication and running its loop, in this order: the
// main thread's platform loop bound to Qt's (XQtMessagePump), the primary screen's size reported, the
// application core and TXVoApp, the Qt message dialogs, the wizard (XSetupProgram::Start with the built-in
// images), the language manager's timer, the window bound to the wizard's window model (its icon also the
// application's), the inter-application requests (terminate ends the program, activate raises the window) and the
// application window published under the application title. The destructor takes it all down in reverse: the
// window first, then the wizard (XSetupProgram::Shutdown, which waits for the workers), the dialogs, the
// application objects; what the session left queued on the main thread's loop is dispatched, and its quit
// requests dropped.
//
//   QApplication application(argc, argv);
//   XKestromSession session;
//   session.Show();
//   const int exit_code = application.exec();
//
// Thread-safety: main thread only; one session at a time.
class XKestromSession {
 public:
  explicit XKestromSession(const XSessionOptions& options = {});
  ~XKestromSession();
  XKestromSession(const XKestromSession&) = delete;
  XKestromSession& operator=(const XKestromSession&) = delete;

  // Shows the window (when the wizard asks for it to be shown) and dispatches what the start-up queued.
  void Show();

  XSetupProgram& Program() const { return *program_; }
  XMainWindowWidget& Window() const { return *window_; }
  XQtMessagePump& Pump() const { return *pump_; }

 private:
  std::unique_ptr<XQtMessagePump> pump_;
  XOwned<TXVoCoreApp> core_;
  XOwned<TXVoApp> vo_app_;
  std::unique_ptr<XSetupProgram> program_;
  std::unique_ptr<XMainWindowWidget> window_;
  std::unique_ptr<XApplicationRequests> requests_;
};

}  // namespace kestrom
