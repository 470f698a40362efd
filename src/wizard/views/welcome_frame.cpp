// TXInstallWelcomeFrm: the title, the start of a run and the restarted copy's automatic Next.
#include "wizard/views/welcome_frame.h"

#include "core/window_system.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

TXInstallWelcomeFrm::TXInstallWelcomeFrm(TXInstallWizardEngine* engine) : TXCustomInstallFrame(engine) {
  PublishHandlers({kProcessInitPageDataNotification});
}

void TXInstallWelcomeFrm::Initialize() {
  TXCustomInstallFrame::Initialize();
  if (Engine() != nullptr) MainTitle = Engine()->ProductTitle;
}

void TXInstallWelcomeFrm::LanguageChanged() {
  TXCustomInstallFrame::LanguageChanged();
  if (Engine() != nullptr) MainTitle = Engine()->ProductTitle;
  NotifyViewChanged(*this);
}

void TXInstallWelcomeFrm::ProcessInitPageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessInitPageDataNotification(notification);
  if (Engine() == nullptr) return;
  Engine()->Reset();
  if (!Engine()->IsRestartedCopy()) return;
  // Queued even on the main thread: the page change must finish before the wizard moves on.
  WindowSystem().Queue([this, alive = lifetime_.Watch()] {
    if (!alive.expired()) MoveOnAfterRestart();
  });
}

void TXInstallWelcomeFrm::MoveOnAfterRestart() {
  TXInstallWizardEngine* engine = Engine();
  // A second call queued before the first one ran finds the switches gone: the wizard moves on once.
  if (!engine->IsRestartedCopy()) return;
  // Cleared first, so that coming back to this page later does not move on again.
  engine->Params.Clear();
  if (engine->MainView != nullptr) engine->MainView->Notify(XMakeNotification<TXActionNextAspect>(this));
}

}  // namespace kestrom
