// XUnattendedRun: the whole setup without a window, as administrators run it on many machines.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "wizard/setup_switches.h"

namespace kestrom {

// What an unattended run is given.
struct XUnattendedOptions {
  // The checked switches (ReadSetupSwitches); Silent need not be set.
  XSetupSwitches Switches;
  // The command line the engine reads (the restart switches among it); nullopt: the process's own.
  std::optional<std::string> CommandLine;
  // The setup program's version sent to the server; empty: the built-in one.
  std::string SetupVersion;
  // The update key built into the program; empty: none.
  std::string UpdatePublicKey;
  // Progress and the final summary go to `Out`, messages and errors to `Err`.
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
};

// Runs the setup program headless (no toolkit, no display) in typical mode:
//
//   welcome -> (Next, pressed here) -> download: request, downloads, load, choices, install -> finish
//
// Every question is printed on Err and answered with its default, except that a question asked again at once
// with the same text (the default would repeat it for ever, like "the application is still running" once it was
// asked to close) is answered with its Esc button, which ends that wait. Where the window would show a warning and
// start over, the run ends with exit code 1 after printing the warning. SIGINT and SIGTERM cancel the run (exit
// code 3) while it can still be cancelled, i.e. before the install run starts; afterwards the install finishes.
// The finish page does not launch the product or open the server's link.
//
// Answers the exit code: kSetupExitSuccess (installed, or handed over to a newer setup program, which carries on
// with the same switches), kSetupExitFailure, kSetupExitCancelled.
// Thread-safety: the main thread, once per process; no other setup program may run in the process.
int RunUnattended(const XUnattendedOptions& options);

}  // namespace kestrom
