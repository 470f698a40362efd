// RunKestrom: the kestrom program from its arguments to its exit code, with Qt's loop running the wizard.
#pragma once

#include <functional>

namespace kestrom {

// Observers of a run, for the start-up benchmark and tests. Each is called on the main thread.
struct XKestromHooks {
  // Once, after the main window has been painted for the first time.
  std::function<void()> FirstPaint;
};

// The program's exit codes.
inline constexpr int kExitSuccess = 0;      // a completed run, a closed window, a self-update handover
inline constexpr int kExitFailure = 1;      // "Installation failed", a failed install or self-update
inline constexpr int kExitNoDisplay = 2;    // no display to show the window on

// Runs the setup program: checks that a display can be opened (else one line on standard error and
// kExitNoDisplay), starts Qt and the platform's main thread with one event loop (XQtMessagePump), reports the
// primary screen's size, publishes the application's window for the inter-application requests (a terminate
// request ends the program, an activate request raises the window), installs the Qt message dialogs, starts the
// wizard (XSetupProgram::Start with the built-in images), shows the window, runs Qt's loop, and takes everything
// down again. Answers the exit code of the quit request that ended the loop.
// Main thread; once per process.
int RunKestrom(int argc, char** argv, const XKestromHooks& hooks = {});

}  // namespace kestrom
