// The wizard's page gear: owns the page states, knows the current page, moves between pages and answers the host
// window's requests.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "core/aspects.h"
#include "core/containers.h"
#include "core/engine.h"
#include "wizard/wizard_aspects.h"
#include "wizard/wizard_interfaces.h"
#include "wizard/wizard_page_state.h"

namespace kestrom {

// Moves a wizard between its pages. The host wires it up once:
//
//   gear.Dock = &window;  window.Attach(gear);
//   window_observable.Observe<TXRequestActionAspect>(XHandler::Of<&Gear::OnRequest>(&gear));  // and OnAction,
//   ...                                                            // OnNextAction, OnPreviousAction likewise
//   gear.AddPage(XMakeOwned<WelcomePage>(engine, &welcome_view));  // ... every page, the start page first
//   gear.First();
//
// Observers of the gear receive: the header and control aspects of every page state (unchanged), the
// page-changed aspect (TXWizardPageChangedAspectOf<TPageID>) after every move, the host window's actions
// (OnAction), the request codes the gear does not answer itself, and a TXActionCancelAspect for every close
// request it lets through.
//
// Moving from page A to page B (GoTo):
//   A.UpdateData(page update)                       A's view stores what the user entered
//   B.Active = true; B.OnEnter(A); B.InitData(page init); B's view ShowIn(dock, client); B.AfterEnter()
//   A.Active = false; A.OnLeave(); A's view Hide()  the new page is shown before the old one is hidden
//   page-changed(B) to the gear's observers
// An exception from a page or view handler leaves GoTo where it happened; B is then already Current.
//
// Page ids compare with the enumeration's own ==. TControl is the control type of the views, into which the
// dock's control (TXWinControl) must convert.
// Thread-safety: main thread only.
template <class TPageID, class TControl>
class TXWizardPageGear : public TXCustomGear {
  static_assert(std::is_enum_v<TPageID>, "page identifiers are values of an enumeration");
  static_assert(std::is_convertible_v<TXWinControl*, TControl*>, "views are placed in the dock's control");

 public:
  KX_CLASS_NAMED(TXWizardPageGear, TXCustomGear, "TXWizardPageGear")

  using TPageState = TXWizardPageState<TPageID, TControl>;
  static constexpr TPageID kNoPage = TPageState::kNoPage;

  explicit TXWizardPageGear(IXEngine* engine) : TXCustomGear(engine) {}

  // The page states in the order they were added; owned. The first is the start page.
  TXObjectList<TPageState> Pages;
  // The current page, or null before First.
  TPageState* Current = nullptr;
  // The hosting window; not owned. Without one, views are shown without a parent.
  IXVCLWizardDock* Dock = nullptr;

  // Takes `state` into Pages and connects it: its header and control aspects (the button aspects included) go on
  // to this gear's observers, its next and previous actions move the wizard, and whole-dialog init and update
  // notifications on this gear reach it. Answers the added state. Add every page before First.
  template <std::derived_from<TPageState> TState>
  TState& AddPage(XOwned<TState> state) {
    TState& added = *state;
    TPageState& page = added;
    Pages.Add(state.release());

    const XHandler renotify = XHandler::Of<&TXWizardPageGear::Renotify>(this);
    page.AddObserver(TXWizardHeaderShowAspect::StaticClass(), renotify);
    page.AddObserver(TXWizardHeaderHideAspect::StaticClass(), renotify);
    page.AddObserver(TXWizardHeaderChangedAspect::StaticClass(), renotify);
    page.AddObserver(TXWizardControlChangedAspect::StaticClass(), renotify);
    page.AddObserver(TXActionNextAspect::StaticClass(), XHandler::Of<&TXWizardPageGear::OnNextAction>(this));
    page.AddObserver(TXActionPreviousAspect::StaticClass(), XHandler::Of<&TXWizardPageGear::OnPreviousAction>(this));

    AddObserver(TXDialogInitDataAspect::StaticClass(), XHandler::Of<&TPageState::InitData>(&page));
    AddObserver(TXDialogUpdateDataAspect::StaticClass(), XHandler::Of<&TPageState::UpdateData>(&page));
    return added;
  }

  // The index in Pages of the first page state with `page_id`, or -1.
  std::int32_t IndexOf(TPageID page_id) const {
    for (std::int32_t i = 0; i < Pages.Count(); ++i) {
      if (Pages[i]->PageID == page_id) return i;
    }
    return -1;
  }

  // Moves to the page with `page_id` (see the class comment). Nothing happens when there is no such page or it is
  // the current one.
  void GoTo(TPageID page_id) {
    const std::int32_t index = IndexOf(page_id);
    if (index < 0) return;
    TPageState* old = Current;
    TPageID from = kNoPage;
    if (old != nullptr) {
      if (old->PageID == page_id) return;
      from = old->PageID;
      old->UpdateData(*XMakeNotification<TXDialogUpdatePageDataAspect>(this));
    }

    Current = Pages[index];
    TPageState& entered = *Current;
    entered.Active = true;
    entered.OnEnter(from);
    entered.InitData(*XMakeNotification<TXDialogInitPageDataAspect>(this));
    entered.Frame->ShowIn(Dock != nullptr ? Dock->GetDockControl() : nullptr, XControlAlignment::kClient);
    entered.AfterEnter();

    if (old != nullptr) {
      old->Active = false;
      old->OnLeave();
      old->Frame->Hide();
    }
    Notify(XMakeNotification<TXWizardPageChangedAspectOf<TPageID>>(this, page_id));
  }

  // Enters the start page (the first added), when there is one.
  void First() {
    if (Pages.Count() > 0) GoTo(Pages[0]->PageID);
  }
  // Goes to the current page's GetPreviousPage. kNoPage names the enumeration's first value: the wizard goes
  // there when that page exists, else it stays.
  void Back() {
    if (Current != nullptr) GoTo(Current->GetPreviousPage());
  }
  // Goes to the current page's GetNextPage, likewise.
  void Next() {
    if (Current != nullptr) GoTo(Current->GetNextPage());
  }

  // Observer of TXRequestActionAspect on the host window, called during its request dispatch:
  //   cancel (-30)          refused unless the current page's CanCancel answers true; a target page it names
  //                         is entered and the cancel still goes ahead
  //   maximize, size        refused unless the current page's CanResize answers true
  //   close (-21)           goes ahead when CanClose or else CanCancel (its target unused) answers true, and then
  //                         a TXActionCancelAspect is notified to this gear's observers; otherwise refused
  //   any other code        notified unchanged to this gear's observers, which may refuse it
  // Without a current page nothing is answered.
  void OnRequest(IXNotification& notification) {
    auto* request = XAspectAs<TXRequestActionAspect>(notification);
    if (Current == nullptr || request == nullptr) return;
    switch (request->Action) {
      case kActionCancel: {
        TPageID target = kNoPage;
        if (!Current->CanCancel(target)) {
          request->Refuse();
        } else if (target != kNoPage) {
          GoTo(target);
        }
        break;
      }
      case kActionMaximize:
      case kActionSize:
        if (!Current->CanResize()) request->Refuse();
        break;
      case kActionClose: {
        TPageID unused_target = kNoPage;
        if (!Current->CanClose() && !Current->CanCancel(unused_target)) {
          request->Refuse();
          break;
        }
        Notify(XMakeNotification<TXActionCancelAspect>(this, 0));
        break;
      }
      default: Notify(XRef<IXNotification>(&notification)); break;
    }
  }
  // Observer of TXActionAspect on the host window: notifies the action unchanged to this gear's observers.
  void OnAction(IXNotification& notification) { Notify(XRef<IXNotification>(&notification)); }
  // Observer of TXActionNextAspect: Next. Registered after OnAction, a Next click reaches OnAction first.
  void OnNextAction(IXNotification& /*notification*/) { Next(); }
  // Observer of TXActionPreviousAspect: Back.
  void OnPreviousAction(IXNotification& /*notification*/) { Back(); }

 private:
  // Hands a page state's header or control aspect, unchanged, to this gear's observers.
  void Renotify(IXNotification& notification) { Notify(XRef<IXNotification>(&notification)); }
};

}  // namespace kestrom
