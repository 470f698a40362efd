// TXCustomInstallFrame: the base of the setup's page views, with the engine and the once-per-run fill rule.
#pragma once

#include "wizard/custom_frame.h"

namespace kestrom {

class TXInstallWizardEngine;

// A setup page view. Engine is the wizard engine the frame was created with. Initialized says whether the view
// has filled itself from the package in this run: FirstInit answers true once per run (and sets it), so views
// that depend on the package keep the user's choices when the user comes back with Back, and rebuild after a
// start over (the engine's Reset notifies TXInstallInitAspect, which clears Initialized).
// Thread-safety: main thread only.
class TXCustomInstallFrame : public TXCustomFrame {
 public:
  KX_CLASS(TXCustomInstallFrame, TXCustomFrame)

  explicit TXCustomInstallFrame(TXInstallWizardEngine* engine);
  ~TXCustomInstallFrame() override;

  TXInstallWizardEngine* Engine() const { return engine_; }
  bool Initialized = false;

  // Fill this page from the model (page entered), store it into the model (page left forward).
  virtual void ProcessInitPageDataNotification(IXNotification& notification) { (void)notification; }
  virtual void ProcessUpdatePageDataNotification(IXNotification& notification) { (void)notification; }

  // True when the engine is set and the view has not filled itself in this run; sets Initialized either way.
  bool FirstInit();

 protected:
  void Initialize() override;
  std::optional<XHandler> PublishedHandler(std::string_view name) override;

 private:
  void OnInstallInit(IXNotification& notification);

  TXInstallWizardEngine* engine_;
};

}  // namespace kestrom
