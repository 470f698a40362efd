// A wizard page's state: what its buttons show, which pages come before and after it, whether the user may leave.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>

#include "core/engine.h"
#include "core/observable.h"
#include "wizard/wizard_aspects.h"
#include "wizard/wizard_interfaces.h"

namespace kestrom {

// "< " followed by the current language's word for Back.
std::string WizardBackCaption();
// The current language's word for Next followed by " >".
std::string WizardNextCaption();
// Registers on `page_observers`, for their dialog data aspects, the handlers that the object behind
// `view_observable` publishes (IXPublishedHandlers) under the four dialog data names; names it does not
// publish are skipped, and an object that publishes nothing registers nothing.
void RegisterPublishedDataHandlers(IXObservable& view_observable, IXObservable& page_observers);

// The deciding half of a wizard page; its view (Frame) is the showing half. A concrete page state sets its own
// PageID and default NextPage in its initialisation hook (Initialize) and overrides the virtual operations it
// needs; the page gear (wizard_page_gear.h) calls them.
//
//   class WelcomePage : public TXWizardPageState<TSetupPageID, TXWinControl> {
//     void Initialize() override { TXWizardPageState::Initialize(); PageID = spWelcome; NextPage = spDownload; }
//   };
//
// TPageID is an enumeration whose first enumerator has the value 0; that value (kNoPage) also means "no page".
//
// Creating a page state (XCreate<Page>(engine, view)), after the initialisation hooks have run:
//   - the view is made invisible;
//   - whatever the view notifies on its observable is relayed (Relay) to this page state's observers;
//   - the view's published dialog data handlers are registered on this page state's observers:
//       "ProcessInitDataNotification"       for TXDialogInitDataAspect
//       "ProcessInitPageDataNotification"   for TXDialogInitPageDataAspect
//       "ProcessUpdateDataNotification"     for TXDialogUpdateDataAspect
//       "ProcessUpdatePageDataNotification" for TXDialogUpdatePageDataAspect
//     so a view's whole-dialog handler also receives the page-level notifications, which descend from it.
//
// Lifetime: the page state holds its view by plain reference and never frees it. The view's observable keeps the
// registration of this page state's Relay: destroy the view first (as the host window does: views go with the
// window, page states with the engine afterwards), or remove that registration
// (Frame->GetObservable().RemoveObserversOf(state)) before destroying the page state while the view lives on.
// Thread-safety: main thread only.
template <class TPageID, class TControl>
class TXWizardPageState : public TXObservable {
  static_assert(std::is_enum_v<TPageID>, "page identifiers are values of an enumeration");

 public:
  KX_CLASS_NAMED(TXWizardPageState, TXObservable, "TXWizardPageState")

  // The no-page value: the enumeration's value 0, its first enumerator.
  static constexpr TPageID kNoPage = TPageID{};

  // `view` must not be null; it must outlive this page state or be detached from it (see the class comment).
  TXWizardPageState(IXEngine* engine, IXControl<TControl>* view) : TXObservable(engine), Frame(view) {
    assert(view != nullptr && "a wizard page state needs its view");
  }

  // True while this page is the wizard's current page.
  bool Active = false;
  // This page's identifier; set by the concrete page state's initialisation.
  TPageID PageID = kNoPage;
  // The page Back goes to.
  TPageID PreviousPage = kNoPage;
  // The page Next goes to.
  TPageID NextPage = kNoPage;
  // The page's view; not owned.
  IXControl<TControl>* const Frame;

  // Called while the page is entered, with the page the wizard comes from (kNoPage for the first page), after
  // Active is set and before the view is filled and shown. The base does nothing.
  virtual void OnEnter(TPageID /*from*/) {}
  // Called after the view has been filled and shown. The base does nothing.
  virtual void AfterEnter() {}
  // Called while the page is left, after Active is cleared and before its view is hidden. The base does nothing.
  virtual void OnLeave() {}
  // Fill the page: the base notifies `notification` to this page state's observers (its view's init handlers).
  virtual void InitData(IXNotification& notification) { Notify(XRef<IXNotification>(&notification)); }
  // Store the page: the base notifies `notification` to this page state's observers (its view's update
  // handlers).
  virtual void UpdateData(IXNotification& notification) { Notify(XRef<IXNotification>(&notification)); }
  // Where Back goes; the base answers PreviousPage.
  virtual TPageID GetPreviousPage() { return PreviousPage; }
  // Where Next goes; may compute (and store) the answer. The base answers NextPage.
  virtual TPageID GetNextPage() { return NextPage; }
  // Whether the user may cancel now. `target` comes in as kNoPage; a page that answers true may set it to a
  // page to move to instead of leaving. The base answers true and leaves `target` as it is.
  virtual bool CanCancel(TPageID& /*target*/) { return true; }
  // Whether the window may close without asking CanCancel. The base answers false.
  virtual bool CanClose() { return false; }
  // Whether the window may be sized or maximized. The base answers false.
  virtual bool CanResize() { return false; }
  // Re-notifies what the view notified to this page state's observers.
  virtual void Relay(IXNotification& notification) { Notify(XRef<IXNotification>(&notification)); }

  // Each of these notifies one header or control aspect, synchronously, to this page state's observers: the
  // page gear (which hands it on to the host window) and then the wizard's other listeners.
  void SetHeader(const std::string& title, const std::string& subtitle, bool flag) {
    Notify(XMakeNotification<TXWizardHeaderChangedAspect>(this, title, subtitle, flag));
  }
  void SetControl(const std::string& name, const std::string& caption, bool visible, bool enabled) {
    Notify(XMakeNotification<TXWizardControlChangedAspect>(this, name, caption, visible, enabled));
  }
  void HideBack() { Notify(XMakeNotification<TXWizardPreviousButtonChangedAspect>(this, std::string(), false, false)); }
  // Back, visible and enabled, with "< " and the word for Back.
  void ShowBack() {
    Notify(XMakeNotification<TXWizardPreviousButtonChangedAspect>(this, WizardBackCaption(), true, true));
  }
  void HideNext() { Notify(XMakeNotification<TXWizardNextButtonChangedAspect>(this, std::string(), false, false)); }
  // Next, visible and enabled, with the word for Next and " >".
  void ShowNext() { Notify(XMakeNotification<TXWizardNextButtonChangedAspect>(this, WizardNextCaption(), true, true)); }
  // Next, visible, with `caption`, enabled or not.
  void SetNext(const std::string& caption, bool enabled) {
    Notify(XMakeNotification<TXWizardNextButtonChangedAspect>(this, caption, true, enabled));
  }
  void HideCancel() { Notify(XMakeNotification<TXWizardCancelButtonChangedAspect>(this, std::string(), false, false)); }
  // Cancel, visible and enabled, with `caption`.
  void SetCancel(const std::string& caption) {
    Notify(XMakeNotification<TXWizardCancelButtonChangedAspect>(this, caption, true, true));
  }

 protected:
  // Runs the initialisation hooks (the observer list, then the concrete page's PageID and NextPage), then
  // connects the view.
  void RunInitializationHooks() final {
    TXObservable::RunInitializationHooks();
    AttachFrame();
  }

 private:
  void AttachFrame() {
    Frame->SetVisible(false);
    IXObservable& view_observable = Frame->GetObservable();
    view_observable.AddObserver(XHandler::Of<&TXWizardPageState::Relay>(this));
    try {
      RegisterPublishedDataHandlers(view_observable, *this);
    } catch (...) {
      // The failed construction frees this object: the view must not keep calling it.
      view_observable.RemoveObserversOf(this);
      throw;
    }
  }
};

}  // namespace kestrom
