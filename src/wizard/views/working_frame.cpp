// TXInstallWorkingFrm: the progress manager's three events, the progress bar and posting to the view gear.
#include "wizard/views/working_frame.h"

#include <algorithm>
#include <utility>

#include "core/window_system.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

namespace {

// Queues `apply` (called with `value`) to the main thread for `view`, unless the view is gone by then.
template <class Apply>
void QueueToView(std::weak_ptr<const void> alive, TXInstallWorkingFrm* view, std::int32_t value, Apply apply) {
  // The view is captured as a raw pointer, and only the weak lifetime token guards it; that token
  // is tested when the queued call runs on the main thread, not when it is queued.
  WindowSystem().Queue([alive = std::move(alive), view, value, apply] {
    // The token expires when the view is destroyed or AbandonWork has ended it; in either case the
    // raw view pointer must not be used past this line.
    if (alive.expired()) return;
    // The value goes to whatever step is current when the call runs, so a value sent for a step
    // that has since ended lands on its successor, or nowhere when no step runs.
    if (TNxProgress* step = view->Progress().Current()) apply(*step, value);
  });
}

}  // namespace

// Only the progress manager is created here; its three events are connected in Initialize.
TXInstallWorkingFrm::TXInstallWorkingFrm(TXInstallWizardEngine* engine)
    : TXCustomInstallFrame(engine), progress_(std::make_unique<TNxProgressManager>()) {}

TXInstallWorkingFrm::~TXInstallWorkingFrm() = default;

void TXInstallWorkingFrm::Initialize() {
  TXCustomInstallFrame::Initialize();
  // The manager is owned through progress_ and dies with the view, so these handlers' captured
  // this lives as long as they do.
  progress_->OnText = [this](TNxProgressManager&, const std::string& text) { OnProgressText(text); };
  progress_->OnState = [this](TNxProgressManager&, bool mode) { OnProgressState(mode); };
  progress_->OnProgress = [this](TNxProgressManager&, std::int32_t value) { OnProgressValue(value); };
  // Without an engine, MainTitle keeps whatever it held before.
  if (Engine() != nullptr) MainTitle = Engine()->ProductTitle;
  // Cleared so that a re-initialised view starts with an empty outcome and caption.
  MainSubTitle.clear();
  WorkingTitle.clear();
}

void TXInstallWorkingFrm::OnProgressText(const std::string& text) {
  WorkingTitle = text;
  NotifyViewChanged(*this);
}

void TXInstallWorkingFrm::OnProgressState(bool marquee) {
  Marquee = marquee;
  NotifyViewChanged(*this);
}

void TXInstallWorkingFrm::OnProgressValue(std::int32_t value) {
  // Clamped to the bar's range, so a value of 1200 shows as 1000 and -5 shows as 0.
  Position = std::clamp(value, 0, kProgressMax);
  NotifyViewChanged(*this);
}

void TXInstallWorkingFrm::SetMainSubTitle(std::string text) {
  MainSubTitle = std::move(text);
  NotifyViewChanged(*this);
}

// All three fields are set before a single change notification, so observers see one consistent
// update.
void TXInstallWorkingFrm::ResetProgressBar() {
  Marquee = false;
  Position = 0;
  ProgressBarVisible = true;
  NotifyViewChanged(*this);
}

void TXInstallWorkingFrm::SetProgressBarVisible(bool visible) {
  ProgressBarVisible = visible;
  NotifyViewChanged(*this);
}

std::function<void(std::int32_t)> TXInstallWorkingFrm::PercentForwarder() {
  return [alive = Lifetime(), view = this](std::int32_t percent) {
    // The percentage is clamped before it is queued, so 150 is sent as 100. The function holds
    // only the weak token, so copies of it may outlive the view.
    QueueToView(alive, view, std::clamp(percent, 0, 100),
                [](TNxProgress& step, std::int32_t value) { step.SetPercent(static_cast<std::uint32_t>(value)); });
  };
}

std::function<void(std::int32_t)> TXInstallWorkingFrm::PerMilleForwarder() {
  return [alive = Lifetime(), view = this](std::int32_t per_mille) {
    // The clamp keeps the value non-negative before it is cast to unsigned for SetPerMille.
    QueueToView(alive, view, std::clamp(per_mille, 0, kProgressPerMille),
                [](TNxProgress& step, std::int32_t value) { step.SetPerMille(static_cast<std::uint32_t>(value)); });
  };
}

void TXInstallWorkingFrm::QueueOutcome(std::weak_ptr<const void> alive, std::function<void()> outcome) {
  // This uses the same main-thread queue as the forwarders. Expiry is tested only when the call
  // runs, so a view abandoned between queueing and running drops the outcome.
  WindowSystem().Queue([alive = std::move(alive), outcome = std::move(outcome)] {
    if (!alive.expired()) outcome();
  });
}

void TXInstallWorkingFrm::PostToViewGear(const XRef<IXNotification>& notification) {
  if (Engine() == nullptr || !Engine()->ViewGear) return;
  Engine()->ViewGear->Post(notification);
}

}  // namespace kestrom
