// TXInstallDownloadFrm: entering the page, starting and ending its work, and the outcome delivery of its workers.
#include "wizard/views/download_frame.h"

#include <utility>

#include "core/event_log.h"
#include "core/message_dialog.h"
#include "core/window_system.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "wizard/install_engine_aspects.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

namespace {

// The installed download work; empty means the page's own. Main thread only.
XDownloadWork& InstalledDownloadWork() {
  static XDownloadWork work;
  return work;
}

}  // namespace

XDownloadWork SetDownloadWork(XDownloadWork work) { return std::exchange(InstalledDownloadWork(), std::move(work)); }

TXInstallDownloadFrm::TXInstallDownloadFrm(TXInstallWizardEngine* engine) : TXInstallWorkingFrm(engine) {
  PublishHandlers({kProcessInitPageDataNotification});
}

void TXInstallDownloadFrm::ProcessInitPageDataNotification(IXNotification& notification) {
  TXInstallWorkingFrm::ProcessInitPageDataNotification(notification);
  SetMainSubTitle(std::string());
  if (XAspectAs<TXInstallActionDownload>(notification) == nullptr) return;
  // A copy: the work may install another one while it starts.
  const XDownloadWork work = InstalledDownloadWork();
  if (work) {
    work(*this);
  } else {
    RequestSetup();
  }
}

void TXInstallDownloadFrm::StartWork() {
  ForgetDownloadStep();
  ResetProgressBar();
  TNxProgress& run = Progress().Start(LgText(kWordConnectingProgress) + "...");
  // The manager keeps its overall value across runs and ignores positions below it, except 0: without this
  // a second visit (after a start over) would hold the bar still until it passed the previous visit's value.
  run.SetPosition(0);
}

void TXInstallDownloadFrm::EndWork(bool success, std::string_view reason) {
  ForgetDownloadStep();
  Progress().Stop();
  SetProgressBarVisible(false);
  const bool typical = Engine() == nullptr || Engine()->Typical;
  if (success) {
    LogInfo("setup", typical ? "downloaded and installed" : "downloaded");
    if (typical) {
      PostToViewGear(XMakeNotification<TXInstallCompletedAspect>(this));
    } else {
      PostToViewGear(XMakeNotification<TXDownloadCompletedAspect>(this));
    }
  } else if (reason == kReasonRestart) {
    LogInfo("setup", "the setup starts over");
    PostToViewGear(XMakeNotification<TXInstallRetryAspect>(this));
  } else if (reason == kReasonHttp) {
    LogError("setup", "a request to the server failed (see above); the setup starts over");
    ShowMessageDialog(LgText(kWordDownloadFailedMessage), std::string(), kIconWarning, XCommandFrame::kCmdOK, kMrOk);
    PostToViewGear(XMakeNotification<TXInstallRetryAspect>(this));
  } else {
    std::string_view cause = reason;
    if (cause.starts_with(kReasonFailedPrefix)) cause.remove_prefix(kReasonFailedPrefix.size());
    LogError("setup", "the installation failed: " + std::string(cause));
    EndApplication(kFailureExitCode);
  }
}

void TXInstallDownloadFrm::ForgetDownloadStep() {
  download_step_ = nullptr;
  ++download_epoch_;
}

void TXInstallDownloadFrm::EndApplication(int exit_code) {
  if (HasWindowSystem()) WindowSystem().PostQuitMessage(exit_code);
}

}  // namespace kestrom
