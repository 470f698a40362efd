// TXInstallInstallingFrm: the installing page's view, which runs the install on a worker and shows its progress.
#pragma once

#include <string>
#include <string_view>

#include "wizard/views/working_frame.h"

namespace kestrom {

// The installing page. Its start notification (TXInstallAction, notified after the page has been entered)
// starts the installation; the ordinary page init only calls the inherited handler.
//
//   idle ──StartInstall──> running ──RunInstall true──────────> succeeded: progress stopped, MainSubTitle :=
//                             │                                  the success word, TXInstallCompletedAspect
//                             │                                  posted to the engine's view gear
//                             └──RunInstall false, or raised──> failed: progress stopped, MainSubTitle :=
//                                                                "FAILED " + the message; nothing posted;
//                                                                TXInstallFailedAspect notified on the view's
//                                                                observable (the page then offers Close)
//
// Starting: the engine's CanCancel := false; the bar in normal style at 0; a progress run captioned with the
// installing word and "..."; a child step of 2 % and then one of 98 % (so the bar stands at 2 % when the run
// begins). RunInstall then runs on a worker (Async) on the engine's Install, its percentages queued to the main
// thread onto the 98 % step. The outcome is handled on the main thread (the future's callbacks). When the
// run answers false without raising (a running application was not closed, or an item aborted the run after
// its own message) the message is the install-error caption word.
// Published: ProcessInitPageDataNotification.
// Thread-safety: main thread only; the worker touches the view only through queued calls and the future's
// callbacks, which do nothing once the view has gone.
class TXInstallInstallingFrm : public TXInstallWorkingFrm {
 public:
  KX_CLASS(TXInstallInstallingFrm, TXInstallWorkingFrm)

  // What the subtitle starts with when the installation failed.
  static constexpr std::string_view kFailedPrefix = "FAILED ";

  explicit TXInstallInstallingFrm(TXInstallWizardEngine* engine);

  // True from the start of an installation until its outcome has been handled.
  bool Installing() const { return installing_; }

  void ProcessInitPageDataNotification(IXNotification& notification) override;

 private:
  void StartInstall();
  void InstallSucceeded();
  void InstallFailed(const std::string& message);

  bool installing_ = false;
};

}  // namespace kestrom
