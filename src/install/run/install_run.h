// RunInstall: performing a loaded install package, with its uninstall logs, progress and error handling.
#pragma once

#include <chrono>

#include "install/run/undo_log.h"

namespace kestrom {

class TXInstall;

// Settings of one install run that tests may shorten.
struct XInstallRunOptions {
  // How long the run waits after asking a running application to close before it checks again.
  std::chrono::milliseconds CloseApplicationWait{6000};
};

// Performs `package` on this machine, with the process's install state (InstallState()):
//
//   check running applications ──(one stays open and the user cancels)──> false, nothing done
//        │
//   prepare logs and uninstall registration ─> run conditions ─> items, in list order
//        │                                                         │ (an eoAbort error stops here: result false)
//   save the uninstall logs (only when not aborted) <──────────────┘
//        │
//   keep the changes (drop the copies kept for undoing them), or put every change back when aborted
//        │
//   replay the temporary log ─> notify the shell ─> result
//
// Answers true when the run was not aborted and no running application stopped it. Every question and message
// goes through ShowMessageDialog (core/message_dialog.h), which shows it on the main thread while this thread
// waits. `progress` (may be empty) is called on this thread with percentages of at least 1.
//
// The run changes the package in place (it appends the uninstall registration items and expands the paths of
// every item it performs): a package object is run once. It sets UninstallFolder, adds cdReinstall and cdOld to
// the run conditions when they hold, and selects component 0 when nothing is selected.
//
// Every change is recorded before it is made, in memory and in the run's journal (install/run/run_journal.h):
// a run that answers false has put everything back; a run whose process dies is put back by the next program
// that calls RecoverInterruptedRuns (install/run/run_recovery.h).
//
// Tests of failed and interrupted runs set KESTROM_TEST_FAULT: "fail-after:K" ends the run as failed, and
// "kill-after:K" kills the process (SIGKILL), right after the K-th item of the package's list (1-based, the
// uninstall registration included); after the last item, the fault comes once the uninstall logs are saved, just
// before the run ends. A K beyond the list is no fault.
//
// Thread-safety: runs on a worker thread (or the main thread in tools) that owns the package and the install
// state for the whole run; the main thread must keep its message loop running to show the dialogs.
bool RunInstall(TXInstall& package, const XInstallProgress& progress, const XInstallRunOptions& options = {});

}  // namespace kestrom
