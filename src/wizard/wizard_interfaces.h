// What the wizard machinery needs from its host window and its page views: the dock, the control and published
// handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/interface.h"
#include "core/managed_object.h"
#include "core/observable.h"

namespace kestrom {

// The platform's windowed control: what page views are placed in and what they are. The user-interface layer
// derives its controls from it (a frame, the main window); the wizard machinery only passes it around as a
// view's parent and never looks inside. Headless hosts (tests, tools) use it as it is.
// Thread-safety: main thread only.
class TXWinControl : public TXManagedObject {
 public:
  KX_CLASS(TXWinControl, TXManagedObject)
  TXWinControl() = default;
};

// Where a control sits in its parent: the platform's alignment values.
enum class XControlAlignment : std::uint8_t {
  kNone = 0,  // ShowIn leaves the control's alignment as it is
  kTop = 1,
  kBottom = 2,
  kLeft = 3,
  kRight = 4,
  kClient = 5,  // fill the parent's client area: where the wizard places page views
  kCustom = 6,
};

// The window that hosts a wizard {29C5C303-10D9-44E0-BC3C-44A2558554D1}.
// Thread-safety: main thread only.
class IXVCLWizardDock : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{29C5C303-10D9-44E0-BC3C-44A2558554D1}");

  // Called once with the page gear's observable: the host registers its observers for the header and control
  // aspects on it. The host must remove them before it is destroyed if the page gear outlives it.
  virtual void Attach(IXObservable& page_gear) = 0;
  // The control that page views are placed in; not owned by the caller.
  virtual TXWinControl* GetDockControl() = 0;
};

// A page view as the wizard sees it {DFCEA3AC-A91A-4868-A527-F39048899BF0}. TControl is the windowed control
// type that views are placed in. Every instantiation shares the one identity.
// Thread-safety: main thread only.
template <class TControl>
class IXControl : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{DFCEA3AC-A91A-4868-A527-F39048899BF0}");

  virtual void SetVisible(bool visible) = 0;
  virtual bool GetVisible() = 0;
  // The view's observable: what it notifies, and where its owner registers. Lives as long as the view.
  virtual IXObservable& GetObservable() = 0;
  // Sets the parent (may be null: no parent), sets the alignment unless it is kNone, and makes the view
  // visible.
  virtual void ShowIn(TControl* parent, XControlAlignment alignment) = 0;
  virtual void Hide() = 0;
};

// The names under which a page view may publish its dialog data handlers. A page state looks them up when it is
// created and registers the ones it finds for the matching dialog data aspect (wizard_aspects.h):
inline constexpr std::string_view kProcessInitDataNotification = "ProcessInitDataNotification";
inline constexpr std::string_view kProcessInitPageDataNotification = "ProcessInitPageDataNotification";
inline constexpr std::string_view kProcessUpdateDataNotification = "ProcessUpdateDataNotification";
inline constexpr std::string_view kProcessUpdatePageDataNotification = "ProcessUpdatePageDataNotification";

// An object that publishes handler methods by name, so that code which does not know its class can register
// them. The wizard asks the object behind a view's observable (IXObservable::GetObject) for it; a view that
// does not implement it publishes nothing.
//
//   std::optional<XHandler> FindPublishedHandler(std::string_view name) override {
//     if (name == kProcessInitPageDataNotification) return XHandler::Of<&MyView::LoadFromModel>(this);
//     return std::nullopt;
//   }
//
// Thread-safety: as the publishing object.
class IXPublishedHandlers : public virtual IXUnknown {
 public:
  // The handler published under `name` (exact, letter case counts), bound to this object; nullopt when the
  // object publishes none under that name. A handler takes one notification.
  virtual std::optional<XHandler> FindPublishedHandler(std::string_view name) = 0;
};

}  // namespace kestrom
