// TZAdararuZiewGear: creates the setup's page views and page states and wires them to the engine and the window.
#pragma once

#include "core/engine.h"
#include "wizard/setup_pages.h"

namespace kestrom {

class TXInstallWizardEngine;

// The view gear, owned by the engine (its ViewGear). Wire builds the wizard once, at start-up:
//   - the page gear, docked in the window behind the engine's MainView (IXVCLWizardDock, IXViewOwner);
//   - the window's request and action notifications routed to the page gear;
//   - the download and install completions (TXDownloadCompletedAspect, TXInstallCompletedAspect) move to the next
//     page, a start over (TXInstallRetryAspect) returns to the welcome page: post them to this gear;
//   - the eight views (owned by the window) and their page states, in page order; then the welcome page is entered.
// Everything a page state notifies, and the cancel actions of the page gear, are relayed to this gear's observers.
// Thread-safety: main thread only; completions from workers arrive through the engine's posted dispatch.
class TZAdararuZiewGear : public TXGear {
 public:
  KX_CLASS(TZAdararuZiewGear, TXGear)

  explicit TZAdararuZiewGear(IXEngine* engine);
  ~TZAdararuZiewGear() override;

  // Builds the wizard for `engine` (nothing when it is null). Raises EInvalidOperation when the engine's MainView
  // is not a window that docks the wizard and owns its views.
  void Wire(TXInstallWizardEngine* engine);
  // Notifies `notification` to this gear's observers.
  void Relay(IXNotification& notification);

  TXInstallWizardPageGear* PageGear() const { return page_gear_.get(); }
  TXInstallWizardEngine* Engine() const { return engine_; }

 private:
  void OnRetry(IXNotification& notification);

  TXInstallWizardEngine* engine_ = nullptr;
  XOwned<TXInstallWizardPageGear> page_gear_;
};

}  // namespace kestrom
