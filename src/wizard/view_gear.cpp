// TZAdararuZiewGear: the wiring of the setup wizard.
#include "wizard/view_gear.h"

#include "core/aspects.h"
#include "core/exceptions.h"
#include "wizard/install_engine_aspects.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/view_owner.h"
#include "wizard/views/install_views.h"

namespace kestrom {
namespace {

// Creates view V (owned by `owner`) and its page state S, adds the state to `gear` and relays the state's
// notifications to `view_gear`; answers the view.
template <class V, class S>
V& AddSetupPage(TXInstallWizardEngine* engine, IXViewOwner& owner, TXInstallWizardPageGear& gear,
                TZAdararuZiewGear& view_gear) {
  // The window adopts the view at once and answers it as its frame base, so the pointer is cast
  // back to V; the view then lives as long as the window.
  auto* view = static_cast<V*>(owner.AdoptView(XOwned<TXCustomFrame>(XCreate<V>(engine))));
  // The page gear owns the state, and pages are appended in call order, which Wire relies on when
  // it reads the last entry of Pages.
  S& state = gear.AddPage(XOwned<S>(XCreate<S>(static_cast<IXEngine*>(engine), view)));
  state.AddObserver(XHandler::Of<&TZAdararuZiewGear::Relay>(&view_gear));
  return *view;
}

}  // namespace

TZAdararuZiewGear::TZAdararuZiewGear(IXEngine* engine) : TXGear(engine) {}

TZAdararuZiewGear::~TZAdararuZiewGear() {
  // Only a Wire with a non-null engine and main view registered the page gear's handlers on
  // MainView. They are removed here because the page gear is freed with this gear, and the main
  // view would otherwise keep handlers bound to it.
  if (engine_ != nullptr && engine_->MainView != nullptr && page_gear_) {
    engine_->MainView->RemoveObserversOf(page_gear_.get());
  }
}

void TZAdararuZiewGear::Relay(IXNotification& notification) { Notify(XRef<IXNotification>(&notification)); }

void TZAdararuZiewGear::OnRetry(IXNotification& notification) {
  (void)notification;
  // The notification's content is not read: every start over returns to the welcome page.
  page_gear_->GoTo(spWelcome);
}

void TZAdararuZiewGear::Wire(TXInstallWizardEngine* engine) {
  // It is stored before the null test, so a null engine leaves engine_ null and the destructor
  // removes nothing.
  engine_ = engine;
  if (engine == nullptr) return;
  page_gear_.reset(XCreate<TXInstallWizardPageGear>(static_cast<IXEngine*>(engine)));
  IXObservable* main_view = engine->MainView;
  RootObject* window = main_view != nullptr ? main_view->GetObject() : nullptr;
  auto* dock = XSupports<IXVCLWizardDock>(window);
  auto* owner = XSupports<IXViewOwner>(window);
  // This is tested before any handler is registered, so a refused window gets no observers from
  // this gear.
  if (dock == nullptr || owner == nullptr) {
    throw EInvalidOperation("the wizard needs a main window that docks it and owns its views");
  }
  TXInstallWizardPageGear& gear = *page_gear_;
  gear.Dock = dock;
  dock->Attach(gear);
  main_view->Observe<TXRequestActionAspect>(XHandler::Of<&TXInstallWizardPageGear::OnRequest>(&gear));
  main_view->Observe<TXActionAspect>(XHandler::Of<&TXInstallWizardPageGear::OnAction>(&gear));
  main_view->Observe<TXActionNextAspect>(XHandler::Of<&TXInstallWizardPageGear::OnNextAction>(&gear));
  main_view->Observe<TXActionPreviousAspect>(XHandler::Of<&TXInstallWizardPageGear::OnPreviousAction>(&gear));
  gear.Observe<TXActionCancelAspect>(XHandler::Of<&TZAdararuZiewGear::Relay>(this));
  // Completions are observed on this gear, not on the page gear; both kinds move one page forward
  // through OnNextAction.
  Observe<TXDownloadCompletedAspect>(XHandler::Of<&TXInstallWizardPageGear::OnNextAction>(&gear));
  Observe<TXInstallCompletedAspect>(XHandler::Of<&TXInstallWizardPageGear::OnNextAction>(&gear));
  Observe<TXInstallRetryAspect>(XHandler::Of<&TZAdararuZiewGear::OnRetry>(this));

  AddSetupPage<TXInstallWelcomeFrm, TXInstallWelcomeWizardPageState>(engine, *owner, gear, *this);
  auto& download = AddSetupPage<TXInstallDownloadFrm, TXInstallDownloadWizardPageState>(engine, *owner, gear, *this);
  // The last page is the download state just added. Its TXInstallActionDownload notifications
  // reach the frame, which starts the download work only for that aspect.
  gear.Pages[gear.Pages.Count() - 1]->Observe<TXInstallActionDownload>(
      XHandler::Of<&TXInstallDownloadFrm::ProcessInitPageDataNotification>(&download));
  AddSetupPage<TXInstallComponentsFrm, TXInstallComponentsWizardPageState>(engine, *owner, gear, *this);
  AddSetupPage<TXInstallFolderFrm, TXInstallFolderWizardPageState>(engine, *owner, gear, *this);
  AddSetupPage<TXInstallIconsFrm, TXInstallIconsWizardPageState>(engine, *owner, gear, *this);
  AddSetupPage<TXInstallStartFrm, TXInstallStartWizardPageState>(engine, *owner, gear, *this);
  auto& installing =
      AddSetupPage<TXInstallInstallingFrm, TXInstallInstallingWizardPageState>(engine, *owner, gear, *this);
  // Likewise, the installing state's TXInstallAction notifications go to its frame.
  gear.Pages[gear.Pages.Count() - 1]->Observe<TXInstallAction>(
      XHandler::Of<&TXInstallInstallingFrm::ProcessInitPageDataNotification>(&installing));
  AddSetupPage<TXInstallFinishFrm, TXInstallFinishWizardPageState>(engine, *owner, gear, *this);
  // The welcome page is entered only once all eight pages have been added.
  gear.First();
}

}  // namespace kestrom
