// RunKestrom: the kestrom program from its arguments to its exit code, with Qt's loop running the wizard.
#pragma once

#include <functional>
#include <string>

#include "wizard/exit_codes.h"

namespace kestrom {

// Observers of a run, for the start-up benchmark and tests. Each is called on the main thread.
struct XKestromHooks {
  // Once, after the main window has been painted for the first time.
  std::function<void()> FirstPaint;
};

// The program's exit codes.
inline constexpr int kExitSuccess = kSetupExitSuccess;      // installed, the window closed after it, a self-update
inline constexpr int kExitFailure = kSetupExitFailure;      // "Installation failed", a failed install or self-update
inline constexpr int kExitUsage = kSetupExitUsage;          // a bad command line
inline constexpr int kExitNoDisplay = kSetupExitUsage;      // no display to show the window on (and no -silent)
inline constexpr int kExitCancelled = kSetupExitCancelled;  // the setup was left before anything was installed

// The application-wide settings of the program's QApplication: names, the Fusion style, the program's font,
// and no quitting when the last window closes (the wizard ends the program). Main thread, once the
// QApplication exists.
void ConfigureApplication();

// Runs the setup program. First the switches are read (ReadSetupSwitches; a bad command line gives the reason
// and the usage on standard error and kExitUsage) and the log file of "-log:" is opened (one that cannot be
// opened is reported on standard error and the setup goes on without it). With "-silent" the setup runs
// unattended (RunUnattended: progress on standard output, messages on standard error), without Qt and without
// a display. Otherwise: checks that a display can be opened (else one line on standard error and
// kExitNoDisplay), creates the QApplication (a display that cannot be opened also gives one line and
// kExitNoDisplay, never an abort), configures it, runs one XKestromSession with its window shown and Qt's loop,
// and takes everything down again. Answers the exit code of the quit request that ended the loop
// (kExitFailure when the start-up itself failed, with the reason on standard error). The log's last line names
// the exit code. `setup_version` is the version the program reports to the setup server (empty: the built-in
// one); `update_public_key` the key a newer setup program must be signed with (empty: none).
// Main thread; once per process.
int RunKestrom(int argc, char** argv, const XKestromHooks& hooks = {}, const std::string& setup_version = {},
               const std::string& update_public_key = {});

}  // namespace kestrom
