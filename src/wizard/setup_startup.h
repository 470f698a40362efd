// XSetupProgram: the setup program's start-up sequence and its shutdown, independent of the user-interface toolkit.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/stream.h"
#include "wizard/setup_switches.h"

namespace kestrom {

class TXAppWizard;
class TXImageCollection;
class TXInstallMainFrm;
class TXInstallWizardEngine;
class TXVoCoreApp;
class TXVoSystem;
class TZAdararuZiewGear;

// What a host may change about the start-up.
struct XSetupOptions {
  // A command line that the engine reads instead of the process's own (a host that received its arguments
  // another way, tests). Nullopt: the process's command line.
  std::optional<std::string> CommandLine;
  // The window's and views' images ("icon", "bg", "logo", "logo_x2"), which become the engine's Images; not
  // owned, and must outlive the program's Shutdown. Null: a window without pictures (headless hosts, tests).
  const TXImageCollection* Images = nullptr;
  // The command line's checked switches: the engine takes their install choices and passes the unattended ones
  // on to a new setup program.
  XSetupSwitches Switches;
  // The setup program's version as the server sees it; empty: the built-in one ("5.1").
  std::string SetupVersion;
  // The update key built into the program (the engine's UpdatePublicKey); empty: none.
  std::string UpdatePublicKey;
};

// Brings the setup program up and takes it down again. The toolkit program (and headless hosts and tests) do:
//
//   XSetupProgram program;
//   program.Start();                            // the welcome page is entered
//   const int exit_code = program.RunMessageLoop();   // or the toolkit's own loop
//   program.Shutdown();                         // also done by the destructor
//
// Start, in this order:
//   1. the application core (TXVoCoreApp) and the system service (TXVoSystem, the system's path macros), each
//      created only when none exists; the install macros, the package classes and the items' work registered;
//      the application title "Install";
//   2. the main window is to be shown when the message loop starts (ShowMainForm);
//   3. the setup module (the application wizard TXAppWizard and the two built-in pack streams, English and
//      Croatian), then the main window (TXInstallMainFrm), which becomes the application's main window;
//   4. the application wizard's application id 111 and version 510;
//   5. the English pack, then the Croatian pack, added to the application wizard; the pack at index 0 (English,
//      which sorts first) is activated;
//   6. the wizard engine is created (with XSetupOptions::CommandLine parsed into its Params when given), and
//      takes the switches' install choices and forwarded switches;
//   7. InitializeEngine gives it its fixed settings (SetupVersion replaced when the options give one), and
//      XSetupOptions::Images become its Images and registers its language handler; the event log gets the
//      version, the command line and the server; the HTTP parameter
//      service (with the setup version) and the server list are registered with the service manager;
//   8. the engine is handed to the window (SetEngine, which reads the restarted copy's switches);
//   9. the engine's MainView := the window's observable;
//  10. the view gear is created with the engine as its engine, stored in the engine's ViewGear, and wires the
//      wizard, which enters the welcome page.
//
// Shutdown (idempotent; the destructor calls it): the working views abandon their work (what their workers still
// deliver is dropped), running HTTP requests are cancelled, and the workers are waited for (an install run
// finishes); then the engine's language handler is unregistered (the setup
// data go); the window is destroyed, which runs the engine's finish actions, moves its observable back to the
// application engine, frees the page views and then the engine with its view gear and page states; then the
// application wizard and its pack streams; then the install macros, and the system service and the application
// core when Start created them.
//
// The program links the built-in language packs (kestrom_lang_packs) besides the wizard library.
// Thread-safety: main thread only; the main thread must have a message loop (platform::InitializeMainThread).
class XSetupProgram {
 public:
  XSetupProgram();
  ~XSetupProgram();
  XSetupProgram(const XSetupProgram&) = delete;
  XSetupProgram& operator=(const XSetupProgram&) = delete;

  // Steps 1 to 10 above. Once per object; raises EInvalidOperation on a second call. When a step raises, what
  // was built so far stays for Shutdown to take down.
  void Start(const XSetupOptions& options = {});
  // Runs the main thread's message loop until the program ends (the window closes, or a page ends the
  // application); answers the exit code.
  int RunMessageLoop();
  // Takes down what Start built, in the order described above.
  void Shutdown();

  // The application title, "Install" once Start has begun.
  const std::string& ApplicationTitle() const { return application_title_; }
  // Whether the main window is to be shown when the message loop starts.
  bool ShowMainForm() const { return show_main_form_; }
  // The parts, null before Start and after Shutdown.
  TXAppWizard* AppWiz() const { return app_wiz_.get(); }
  TXInstallMainFrm* MainWindow() const { return main_window_.get(); }
  TXInstallWizardEngine* Engine() const { return engine_; }
  TZAdararuZiewGear* ViewGear() const { return view_gear_; }

 private:
  bool started_ = false;
  std::string application_title_;
  bool show_main_form_ = false;
  XOwned<TXVoCoreApp> core_app_;  // only when Start created it
  XOwned<TXVoSystem> system_;     // only when Start created it
  // The setup module: the application wizard and the pack streams it reads (they outlive it).
  std::vector<std::unique_ptr<XMemoryStream>> pack_streams_;
  XOwned<TXAppWizard> app_wiz_;
  XOwned<TXInstallMainFrm> main_window_;
  TXInstallWizardEngine* engine_ = nullptr;  // owned by the main window
  TZAdararuZiewGear* view_gear_ = nullptr;   // owned by the engine
  bool engine_initialized_ = false;          // InitializeEngine ran: its language handler is registered
};

}  // namespace kestrom
