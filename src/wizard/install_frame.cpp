// TXCustomInstallFrame: engine, Initialized and FirstInit, and the page-level published handlers.
#include "wizard/install_frame.h"

#include "wizard/install_engine_aspects.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

TXCustomInstallFrame::TXCustomInstallFrame(TXInstallWizardEngine* engine) : TXCustomFrame(engine), engine_(engine) {}

TXCustomInstallFrame::~TXCustomInstallFrame() {
  // Drops every registration this frame made with the engine, including the one for
  // TXInstallInitAspect.
  if (engine_ != nullptr) engine_->RemoveObserversOf(this);
}

void TXCustomInstallFrame::Initialize() {
  TXCustomFrame::Initialize();
  // The base Initialize runs first. The frame then listens for the engine's reset, so each new run
  // starts with Initialized false.
  if (engine_ != nullptr)
    engine_->Observe<TXInstallInitAspect>(XHandler::Of<&TXCustomInstallFrame::OnInstallInit>(this));
}

void TXCustomInstallFrame::OnInstallInit(IXNotification& notification) {
  (void)notification;
  // Clearing the flag makes the next FirstInit answer true again.
  Initialized = false;
}

bool TXCustomInstallFrame::FirstInit() {
  // Answers true once per run. With no engine it always answers false, though it still sets
  // Initialized.
  const bool first = engine_ != nullptr && !Initialized;
  Initialized = true;
  return first;
}

std::optional<XHandler> TXCustomInstallFrame::PublishedHandler(std::string_view name) {
  if (name == kProcessInitPageDataNotification) {
    return XHandler::Of<&TXCustomInstallFrame::ProcessInitPageDataNotification>(this);
  }
  if (name == kProcessUpdatePageDataNotification) {
    return XHandler::Of<&TXCustomInstallFrame::ProcessUpdatePageDataNotification>(this);
  }
  // Names that are not page-level handlers fall back to the frame-level ones.
  return TXCustomFrame::PublishedHandler(name);
}

}  // namespace kestrom
