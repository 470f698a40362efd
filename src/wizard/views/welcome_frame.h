// TXInstallWelcomeFrm: the welcome page's view, which starts each run and moves a restarted copy on by itself.
#pragma once

#include <string>

#include "wizard/install_frame.h"
#include "wizard/views/view_common.h"

namespace kestrom {

// The welcome page: the logo and the product title. Entering the page starts a new run (the engine's Reset).
// In a restarted copy of the setup program (the engine's IsRestartedCopy) it then queues, to the main thread,
// a call that clears the engine's Params and notifies a TXActionNextAspect to the engine's MainView, so the
// wizard moves on to the download page once without the user pressing Next.
// Published: ProcessInitPageDataNotification.
// Thread-safety: main thread only.
class TXInstallWelcomeFrm : public TXCustomInstallFrame {
 public:
  KX_CLASS(TXInstallWelcomeFrm, TXCustomInstallFrame)

  explicit TXInstallWelcomeFrm(TXInstallWizardEngine* engine);

  std::string LogoImageName{kLogoImageName};
  std::string MainTitle;  // the engine's ProductTitle

  void ProcessInitPageDataNotification(IXNotification& notification) override;

 protected:
  void Initialize() override;
  void LanguageChanged() override;

 private:
  // The queued half of the restart: runs on the main thread after the page init has returned.
  void MoveOnAfterRestart();

  XLifetimeToken lifetime_;
};

}  // namespace kestrom
