// TXInstallFinishFrm: the finish page's view: the outcome and the server's closing text.
#pragma once

#include <string>

#include "wizard/install_frame.h"
#include "wizard/views/view_common.h"

namespace kestrom {

// The finish page: the product title, the finish title word and, below the title, the server's subtitle.
// Page init: MainSubTitle := the engine's ServerSubtitle (read on every entry); the engine's RunApplication :=
// true, so closing setup starts the installed application.
// Published: ProcessInitPageDataNotification.
// Thread-safety: main thread only.
class TXInstallFinishFrm : public TXCustomInstallFrame {
 public:
  KX_CLASS(TXInstallFinishFrm, TXCustomInstallFrame)

  explicit TXInstallFinishFrm(TXInstallWizardEngine* engine);

  std::string LogoImageName{kLogoImageName};
  std::string MainTitle;     // the engine's ProductTitle
  std::string MainSubTitle;  // the engine's ServerSubtitle, from page init on
  std::string FinishTitle;   // the finish title word

  void ProcessInitPageDataNotification(IXNotification& notification) override;

 protected:
  void Initialize() override;
  void LanguageChanged() override;
};

}  // namespace kestrom
