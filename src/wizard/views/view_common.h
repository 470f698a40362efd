// What the setup views share: their change notification, the logo's image name, the control event aspects and a
// lifetime token for queued calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/aspects.h"
#include "core/notification.h"
#include "wizard/install_frame.h"

namespace kestrom {

// Notified on a view's observable whenever what the view shows changed (texts, rows, ticks, progress); Data is
// the view. A window that binds widgets to a view refreshes them from the view's fields when it arrives.
using TXViewChangedAspect = TXDataChangedAspect<TXCustomInstallFrame>;

// Notifies a TXViewChangedAspect for `view` on its observable, synchronously. Main thread.
inline void NotifyViewChanged(TXCustomInstallFrame& view) {
  view.GetObservable().Notify(XMakeNotification<TXViewChangedAspect>(&view, &view));
}

// The engine image every view shows as its logo. Views have no screen, so they always name the image for 96
// dpi; a window that knows its dpi shows "logo_x2" instead when either dpi is not 96.
inline constexpr std::string_view kLogoImageName = "logo";

// The user picked a folder in a view's folder tree; Path is the folder as the tree gives it.
class TXShellTreeChangeAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXShellTreeChangeAspect, TXCustomAspect)
  explicit TXShellTreeChangeAspect(std::string path) : Path(std::move(path)) {}
  std::string Path;
};

// The user clicked an entry of a view's list; Index is the entry now selected, -1 for none.
class TXListClickAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXListClickAspect, TXCustomAspect)
  explicit TXListClickAspect(std::int32_t index) : Index(index) {}
  std::int32_t Index;
};

// Tells calls that run later (queued to the main thread, future callbacks) whether the view that made them
// still exists: a view owns a token, the calls hold Watch() and test expired() before touching the view.
// Thread-safety: Watch may be copied on any thread; expired() is meaningful on the main thread, where views
// are destroyed.
class XLifetimeToken {
 public:
  std::weak_ptr<const void> Watch() const { return token_; }
  // Expires every Watch() handed out, and every later one, before the owner is destroyed. Main thread.
  void End() { token_.reset(); }

 private:
  std::shared_ptr<const void> token_ = std::make_shared<int>(0);
};

}  // namespace kestrom
