// TXCustomFrame: visibility with its hooks and aspects, placement, published handlers, language handling.
#include "wizard/custom_frame.h"

#include <algorithm>

#include "core/aspects.h"
#include "core/notification.h"
#include "lang/language_handlers.h"

namespace kestrom {

// The observable is not created here. GetObservable and SetVisible need RunInitializationHooks to
// have run first.
TXCustomFrame::TXCustomFrame(IXEngine* engine) : engine_(engine) {}

// The destructor unregisters too, so the language registration does not outlive the frame.
TXCustomFrame::~TXCustomFrame() { UnregisterLanguageMethod<&TXCustomFrame::CallLanguageChanged>(this); }

void TXCustomFrame::BeforeDestruction() {
  TXWinControl::BeforeDestruction();
  UnregisterLanguageMethod<&TXCustomFrame::CallLanguageChanged>(this);
  // The finalized_ flag makes Finalize run at most once, even if BeforeDestruction is reached
  // again.
  if (!finalized_) {
    finalized_ = true;
    Finalize();
  }
}

void TXCustomFrame::RunInitializationHooks() {
  // The observable exists before the base hooks run, so the Initialize overrides can already use
  // GetObservable.
  observable_.reset(XCreate<TXContainedObservable>(this, engine_));
  TXWinControl::RunInitializationHooks();
}

void TXCustomFrame::SetVisible(bool visible) {
  // An unchanged value runs no hook and sends no notification. Since visible_ starts true, the
  // first ShowIn on a frame never hidden notifies nothing.
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    // The hook runs before the notification, so observers see the view already updated by Shown or
    // Hidden.
    Shown();
    observable_->Notify(XMakeNotification<TXShownAspect>(this));
  } else {
    Hidden();
    observable_->Notify(XMakeNotification<TXHiddenAspect>(this));
  }
}

void TXCustomFrame::ShowIn(TXWinControl* parent, XControlAlignment alignment) {
  if (parent != parent_) {
    // Registration happens only when a frame without a parent gets one. Moving it to another
    // parent does not register it again.
    const bool first_parent = parent_ == nullptr && parent != nullptr;
    parent_ = parent;
    if (first_parent) {
      // With a parent the frame follows the language: captions now, and again on every switch.
      RegisterLanguageMethod<&TXCustomFrame::CallLanguageChanged>(this);
    }
  }
  // Passing kNone keeps the earlier alignment.
  if (alignment != XControlAlignment::kNone) alignment_ = alignment;
  SetVisible(true);
}

std::optional<XHandler> TXCustomFrame::FindPublishedHandler(std::string_view name) {
  // A name that was not declared through PublishHandlers yields nullopt, even when
  // PublishedHandler knows it.
  if (std::find(published_.begin(), published_.end(), name) == published_.end()) return std::nullopt;
  return PublishedHandler(name);
}

std::optional<XHandler> TXCustomFrame::PublishedHandler(std::string_view name) {
  if (name == kProcessInitDataNotification) return XHandler::Of<&TXCustomFrame::ProcessInitDataNotification>(this);
  if (name == kProcessUpdateDataNotification) {
    return XHandler::Of<&TXCustomFrame::ProcessUpdateDataNotification>(this);
  }
  return std::nullopt;
}

}  // namespace kestrom
