// TXInstallFinishFrm: the titles and the server's subtitle; entering the page allows launching the application.
#include "wizard/views/finish_frame.h"

#include "lang/lg.h"
#include "lang/word_ids.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

TXInstallFinishFrm::TXInstallFinishFrm(TXInstallWizardEngine* engine) : TXCustomInstallFrame(engine) {
  PublishHandlers({kProcessInitPageDataNotification});
}

void TXInstallFinishFrm::Initialize() {
  TXCustomInstallFrame::Initialize();
  if (Engine() != nullptr) MainTitle = Engine()->ProductTitle;
  // The subtitle stays empty until page init copies the engine's ServerSubtitle, which
  // DownloadData fills from the server's answer.
  MainSubTitle.clear();
}

void TXInstallFinishFrm::LanguageChanged() {
  TXCustomInstallFrame::LanguageChanged();
  // The title word is refreshed on each language change. MainTitle keeps the product title set in
  // Initialize.
  FinishTitle = LgText(kWordFinishTitle);
  NotifyViewChanged(*this);
}

void TXInstallFinishFrm::ProcessInitPageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessInitPageDataNotification(notification);
  if (Engine() == nullptr) return;
  // The subtitle is read again on every entry, so it follows the latest answer.
  MainSubTitle = Engine()->ServerSubtitle;
  Engine()->RunApplication = true;
  NotifyViewChanged(*this);
}

}  // namespace kestrom
