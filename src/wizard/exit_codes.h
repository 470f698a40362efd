// The setup program's exit codes, as its pages and views end it.
#pragma once

namespace kestrom {

// A completed run, a closed window, the hand-over to a newer setup program.
inline constexpr int kSetupExitSuccess = 0;
// Every way the program ends after a failure: a package that cannot be read, a failed installation, a new setup
// program that cannot be written.
inline constexpr int kSetupExitFailure = 1;

}  // namespace kestrom
