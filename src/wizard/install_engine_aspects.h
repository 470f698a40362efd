// The install wizard engine's notifications: a new run began, and the download and install steps' events.
#pragma once

#include "core/notification.h"

namespace kestrom {

// The engine was reset for a new run. Sent by TXInstallWizardEngine::Reset to the engine's own observers (the
// install views), which then drop what they showed of the previous run.
class TXInstallInitAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXInstallInitAspect, TXCustomAspect)
};

// Common base of the download and install step events; observe it to hear all five.
class TXCustomInstallAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXCustomInstallAspect, TXCustomAspect)
};

// Start downloading now: the download page was entered.
class TXInstallActionDownload : public TXCustomInstallAspect {
 public:
  KX_CLASS(TXInstallActionDownload, TXCustomInstallAspect)
};

// Start installing now: the installing page was entered.
class TXInstallAction : public TXCustomInstallAspect {
 public:
  KX_CLASS(TXInstallAction, TXCustomInstallAspect)
};

// Start over: the wizard goes back to the welcome page (posted by the download view after a failure).
class TXInstallRetryAspect : public TXCustomInstallAspect {
 public:
  KX_CLASS(TXInstallRetryAspect, TXCustomInstallAspect)
};

// Downloading finished in advanced mode: the wizard moves to the next page.
class TXDownloadCompletedAspect : public TXCustomInstallAspect {
 public:
  KX_CLASS(TXDownloadCompletedAspect, TXCustomInstallAspect)
};

// Installing finished (in typical mode also posted by the download view): the wizard moves to the next page.
class TXInstallCompletedAspect : public TXCustomInstallAspect {
 public:
  KX_CLASS(TXInstallCompletedAspect, TXCustomInstallAspect)
};

// The installation on the installing page failed: notified by the installing view on its own observable, so its
// page state offers the way out (Close, which ends the program with the failure exit code).
class TXInstallFailedAspect : public TXCustomInstallAspect {
 public:
  KX_CLASS(TXInstallFailedAspect, TXCustomInstallAspect)
};

}  // namespace kestrom
