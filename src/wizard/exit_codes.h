// The setup program's exit codes, as its pages, views and command line end it.
#pragma once

namespace kestrom {

// A completed run, a window closed after the installation, the hand-over to a newer setup program.
inline constexpr int kSetupExitSuccess = 0;
// Every way the program ends after a failure: a package that cannot be read, a failed installation, a new setup
// program that cannot be written, an unattended run that would have started over.
inline constexpr int kSetupExitFailure = 1;
// The command line cannot be run with (an unknown switch, a malformed value); also no display for the window.
inline constexpr int kSetupExitUsage = 2;
// The user (or a signal, in an unattended run) left the setup before anything was installed.
inline constexpr int kSetupExitCancelled = 3;

}  // namespace kestrom
