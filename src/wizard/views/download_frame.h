// TXInstallDownloadFrm: the download page's view, and the seam through which the download work is started.
#pragma once

#include <functional>

#include "wizard/views/working_frame.h"

namespace kestrom {

class TXInstallDownloadFrm;

// The work of the download page (setup request, self-update, package downloads, typical-mode install): started
// with the view when the page has been entered, on the main thread. It returns at once and runs on workers;
// it uses the view's engine, progress manager and forwarders, shows its outcome with SetMainSubTitle and
// SetProgressBarVisible, and ends by posting a completion or retry notification with PostToViewGear.
using XDownloadWork = std::function<void(TXInstallDownloadFrm& view)>;

// Installs the download work for the whole process and answers the one installed before; an empty function
// means none (the page then starts nothing). Main thread.
XDownloadWork SetDownloadWork(XDownloadWork work);

// The download page. Page init: MainSubTitle := empty; when the notification is the page's start notification
// (TXInstallActionDownload, which the download page notifies after it has been entered), the download work
// starts (SetDownloadWork).
// Published: ProcessInitPageDataNotification.
// Thread-safety: main thread only, like its base.
class TXInstallDownloadFrm : public TXInstallWorkingFrm {
 public:
  KX_CLASS(TXInstallDownloadFrm, TXInstallWorkingFrm)

  explicit TXInstallDownloadFrm(TXInstallWizardEngine* engine);

  void ProcessInitPageDataNotification(IXNotification& notification) override;
};

}  // namespace kestrom
