// TXInstallInstallingFrm: starting the install run on a worker, its progress and its outcome.
#include "wizard/views/installing_frame.h"

#include <any>
#include <memory>

#include "core/future.h"
#include "install/model/install.h"
#include "install/run/install_run.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "wizard/install_engine_aspects.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

namespace {

// The bar's share before the install run starts, and the run's share.
constexpr std::uint32_t kPreparationShare = 2;
// The two shares add up to 100, so the preparation step and the run together fill the bar.
constexpr std::uint32_t kInstallRunShare = 98;

}  // namespace

TXInstallInstallingFrm::TXInstallInstallingFrm(TXInstallWizardEngine* engine) : TXInstallWorkingFrm(engine) {
  PublishHandlers({kProcessInitPageDataNotification});
}

void TXInstallInstallingFrm::ProcessInitPageDataNotification(IXNotification& notification) {
  TXInstallWorkingFrm::ProcessInitPageDataNotification(notification);
  // The notification is ignored unless it carries a TXInstallAction, an engine exists and no
  // installation is already running. A repeated start notification during a run therefore starts
  // nothing.
  if (XAspectAs<TXInstallAction>(notification) == nullptr || Engine() == nullptr || installing_) return;
  StartInstall();
}

void TXInstallInstallingFrm::StartInstall() {
  installing_ = true;
  Engine()->CanCancel = false;
  ResetProgressBar();
  const std::string caption = LgText(kWordInstallingProgress) + "...";
  TNxProgress& run = Progress().Start(caption);
  run.StartChild(caption, kPreparationShare);
  run.StartChild(caption, kInstallRunShare);  // finishes the first step: the bar stands at 2 %

  // The package and the install state belong to the worker until the future completes.
  TXInstall* package = &Engine()->Install();
  // Only the percentage reaches the bar; the section and text that the run reports are dropped.
  const std::function<void(std::int32_t)> forward_percent = PercentForwarder();
  const XInstallProgress progress = [forward_percent](TXUISection, const std::string&, int percent) {
    forward_percent(percent);
  };
  const std::weak_ptr<const void> alive = Lifetime();
  // The worker lambda captures only the package pointer and the progress callback, not `this`, so
  // the worker itself never touches the view.
  Async([package, progress](const XRef<INxPromise>& promise) { promise->Resolve(RunInstall(*package, progress)); })
      ->SyncToMain()
      ->OnSuccess([this, alive](const std::any& value) {
        // The promise is resolved with RunInstall's bool, so this cast matches that value.
        const bool installed = std::any_cast<bool>(value);
        // The outcome is queued together with the lifetime watch, so it is handled only while the
        // view still exists.
        QueueOutcome(alive, [this, installed] {
          if (installed) {
            InstallSucceeded();
          } else {
            // A false answer that raised nothing carries no message of its own, so the
            // install-error caption word is shown instead.
            InstallFailed(LgText(kWordInstallErrorCaption));
          }
        });
      })
      ->OnFailure(
          [this, alive](const std::string& error) { QueueOutcome(alive, [this, error] { InstallFailed(error); }); });
}

void TXInstallInstallingFrm::InstallSucceeded() {
  // The flag is cleared in both outcomes, so a later start notification can begin a new run.
  installing_ = false;
  Progress().Stop();
  SetMainSubTitle(LgText(kWordInstallSucceededSubtitle));
  PostToViewGear(XMakeNotification<TXInstallCompletedAspect>(this));
}

void TXInstallInstallingFrm::InstallFailed(const std::string& message) {
  installing_ = false;
  Progress().Stop();
  SetMainSubTitle(std::string(kFailedPrefix) + message);
  // On failure the aspect is notified synchronously on the view's own observable; success is
  // instead posted to the view gear.
  GetObservable().Notify(XMakeNotification<TXInstallFailedAspect>(this));
}

}  // namespace kestrom
