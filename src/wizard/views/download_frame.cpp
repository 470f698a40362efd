// TXInstallDownloadFrm: clearing the subtitle on entry and starting the installed download work.
#include "wizard/views/download_frame.h"

#include <utility>

#include "wizard/install_engine_aspects.h"

namespace kestrom {

namespace {

// The installed download work. Main thread only.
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
  if (work) work(*this);
}

}  // namespace kestrom
