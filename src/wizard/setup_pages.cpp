// The setup's page states: buttons and controls on entry, the page order, what entering starts, leaving rules.
#include "wizard/setup_pages.h"

#include "core/message_dialog.h"
#include "core/window_system.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "wizard/install_engine_aspects.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/view_owner.h"

namespace kestrom {
namespace {

// Names of the window controls the pages change (besides the buttons).
constexpr const char* kModeControl = "mode";              // the mode and language boxes
constexpr const char* kBackgroundControl = "background";  // the window's picture

}  // namespace

TXInstallWizardPageState::TXInstallWizardPageState(IXEngine* engine, IXControl<TXWinControl>* view)
    : TXSetupPageStateBase(engine, view) {}

void TXInstallWizardPageState::Initialize() {
  TXSetupPageStateBase::Initialize();
  // Engine stays null when the wizard's engine is not a TXInstallWizardEngine, which is why the
  // page methods below test it before use.
  Engine = dynamic_cast<TXInstallWizardEngine*>(GetEngine());
}

void TXInstallWizardPageState::ApplyBackRule(TSetupPageID from) {
  // PreviousPage is recorded only on a forward move (a lower page id). Coming back from a later
  // page keeps it. Example: spDownload to spComponents stores spDownload, so Back is hidden and
  // the download cannot be re-entered.
  if (from < PageID) PreviousPage = from;
  if (PreviousPage == spDownload) {
    HideBack();
  } else {
    ShowBack();
  }
}

void TXInstallWizardPageState::CloseMainWindow() {
  IXObservable* main_view = Engine != nullptr ? Engine->MainView : nullptr;
  // A main view whose object is a closable window closes through that window, which picks the exit
  // code itself.
  if (auto* window = main_view != nullptr ? XSupports<IXClosableWindow>(main_view->GetObject()) : nullptr) {
    window->Close();
  } else {
    // Without such a window the loop is told to quit directly. The code is cancelled unless the
    // finish page set Finished, and success when there is no engine.
    TerminateApplication(Engine != nullptr && !Engine->Finished ? kSetupExitCancelled : kSetupExitSuccess);
  }
}

// Posting only asks the message loop to quit, so the caller's code still runs to the end.
void TXInstallWizardPageState::TerminateApplication(int exit_code) { WindowSystem().PostQuitMessage(exit_code); }

// Welcome.

void TXInstallWelcomeWizardPageState::Initialize() {
  TXInstallWizardPageState::Initialize();
  PageID = spWelcome;
  NextPage = spDownload;
}

void TXInstallWelcomeWizardPageState::OnEnter(TSetupPageID from) {
  (void)from;
  // Only the welcome page shows the mode and language boxes. Download, installing and finish pages
  // hide them.
  SetControl(kModeControl, {}, true, true);
  SetControl(kBackgroundControl, {}, true, true);
  SetHeader(kSetupApplicationTitle, {}, false);
  HideBack();
  SetNext(LgText(kWordWelcomeNextButton), true);
  SetCancel(LgText(kWordWelcomeCancelButton));
}

bool TXInstallWelcomeWizardPageState::CanCancel(TSetupPageID& target) {
  (void)target;
  // Cancel on the welcome page closes at once, with no confirmation.
  CloseMainWindow();
  return true;
}

// Download.

void TXInstallDownloadWizardPageState::Initialize() {
  TXInstallWizardPageState::Initialize();
  PageID = spDownload;
  NextPage = spFinish;
}

void TXInstallDownloadWizardPageState::OnEnter(TSetupPageID from) {
  (void)from;
  SetControl(kModeControl, {}, false, true);
  SetControl(kBackgroundControl, {}, true, true);
  SetHeader(kSetupApplicationTitle, {}, false);
  HideBack();
  HideNext();
  SetCancel(LgText(kWordCancelButton));
}

// AfterEnter runs after OnEnter has set the buttons. The TXInstallActionDownload notification goes
// out on this page state's observable.
void TXInstallDownloadWizardPageState::AfterEnter() { Notify(XMakeNotification<TXInstallActionDownload>(this)); }

TSetupPageID TXInstallDownloadWizardPageState::GetNextPage() {
  if (Engine == nullptr || Engine->Typical) {
    NextPage = spFinish;
  } else {
    // Each later test overrides the earlier: the earliest page that applies wins.
    NextPage = spStart;
    if (Engine->HasDefaultGroup()) NextPage = spIcons;
    if (Engine->HasDefaultFolder()) NextPage = spFolder;
    if (Engine->HasComponentChoice()) NextPage = spComponents;
  }
  return NextPage;
}

bool TXInstallDownloadWizardPageState::CanCancel(TSetupPageID& target) {
  (void)target;
  // An engine that forbids cancelling refuses at once, without asking.
  if (Engine != nullptr && !Engine->CanCancel) return false;
  // The dialog's default is kMrNo, so only an explicit kMrYes stops the download.
  if (ShowMessageDialog(LgText(kWordStopDownloadQuestion), {}, kIconQuestion, XCommandFrame::kCmdStopContinue, kMrNo) !=
      kMrYes) {
    return false;
  }
  TerminateApplication(kSetupExitCancelled);
  return true;
}

// Components, folder, icons, start.

bool TXInstallChoiceWizardPageState::CanCancel(TSetupPageID& target) {
  (void)target;
  // Only a kMrCancel result ends the setup. The default kMrOk, like any other answer, keeps the
  // user on the page.
  if (ShowMessageDialog(LgText(kWordLeaveSetupQuestion), LgText(kWordExitSetupButton), kIconWarning,
                        XCommandFrame::kCmdResumeExitSetup, kMrOk) != kMrCancel) {
    return false;
  }
  TerminateApplication(kSetupExitCancelled);
  return true;
}

// Components, folder and icons enter through here. The start page repeats these steps itself with
// its own Next caption.
void TXInstallChoiceWizardPageState::EnterChoicePage(TSetupPageID from) {
  ApplyBackRule(from);
  ShowNext();
  SetCancel(LgText(kWordCancelButton));
  SetControl(kBackgroundControl, {}, false, false);
}

void TXInstallComponentsWizardPageState::Initialize() {
  TXInstallChoiceWizardPageState::Initialize();
  PageID = spComponents;
  NextPage = spFolder;
}

TSetupPageID TXInstallComponentsWizardPageState::GetNextPage() {
  NextPage = spStart;
  // Later tests override earlier ones as in the download page: folder beats icons, icons beat
  // start.
  if (Engine != nullptr && Engine->HasDefaultGroup()) NextPage = spIcons;
  if (Engine != nullptr && Engine->HasDefaultFolder()) NextPage = spFolder;
  return NextPage;
}

void TXInstallFolderWizardPageState::Initialize() {
  TXInstallChoiceWizardPageState::Initialize();
  PageID = spFolder;
  NextPage = spIcons;
}

TSetupPageID TXInstallFolderWizardPageState::GetNextPage() {
  NextPage = spStart;
  if (Engine != nullptr && Engine->HasDefaultGroup()) NextPage = spIcons;
  return NextPage;
}

void TXInstallIconsWizardPageState::Initialize() {
  TXInstallChoiceWizardPageState::Initialize();
  PageID = spIcons;
  NextPage = spStart;
}

void TXInstallStartWizardPageState::Initialize() {
  TXInstallChoiceWizardPageState::Initialize();
  PageID = spStart;
  NextPage = spInstalling;
}

void TXInstallStartWizardPageState::OnEnter(TSetupPageID from) {
  ApplyBackRule(from);
  SetNext(LgText(kWordInstallTitleAndButton), true);
  SetCancel(LgText(kWordCancelButton));
  SetControl(kBackgroundControl, {}, false, false);
}

// Installing.

void TXInstallInstallingWizardPageState::Initialize() {
  TXInstallWizardPageState::Initialize();
  PageID = spInstalling;
  NextPage = spFinish;
}

void TXInstallInstallingWizardPageState::OnEnter(TSetupPageID from) {
  (void)from;
  // Reset on every entry, so a re-entered page does not inherit an earlier failure.
  failed_ = false;
  SetHeader(LgText(kWordInstallingTitle) + "...", {}, true);
  SetControl(kModeControl, {}, false, true);
  SetControl(kBackgroundControl, {}, true, true);
  HideBack();
  HideNext();
  // With all three buttons hidden, Cancel comes back only through Relay when a failure arrives.
  HideCancel();
}

void TXInstallInstallingWizardPageState::AfterEnter() { Notify(XMakeNotification<TXInstallAction>(this)); }

bool TXInstallInstallingWizardPageState::CanCancel(TSetupPageID& target) {
  (void)target;
  // Cancelling is refused until a failure has been seen. After that it ends the program with the
  // failure code.
  if (!failed_) return false;
  TerminateApplication(kSetupExitFailure);
  return true;
}

void TXInstallInstallingWizardPageState::Relay(IXNotification& notification) {
  // Only the first failure seen while this page is active relabels Cancel. The notification is
  // always passed on to the base relay.
  if (XAspectAs<TXInstallFailedAspect>(notification) != nullptr && Active && !failed_) {
    failed_ = true;
    SetCancel(LgText(kWordCloseButton));
  }
  TXInstallWizardPageState::Relay(notification);
}

// Finish.

void TXInstallFinishWizardPageState::Initialize() {
  TXInstallWizardPageState::Initialize();
  PageID = spFinish;
  NextPage = spWelcome;
}

void TXInstallFinishWizardPageState::OnEnter(TSetupPageID from) {
  (void)from;
  if (Engine != nullptr) {
    // Finished set here makes later closes (CloseMainWindow, the window's Close) end with the
    // success code.
    Engine->Finished = true;
    Engine->RunApplication = true;
  }
  SetControl(kModeControl, {}, false, true);
  SetControl(kBackgroundControl, {}, true, true);
  HideBack();
  HideNext();
  // The Cancel button serves as the finish button. Its CanCancel closes the main window.
  SetCancel(LgText(kWordFinishButton));
}

bool TXInstallFinishWizardPageState::CanCancel(TSetupPageID& target) {
  (void)target;
  CloseMainWindow();
  return true;
}

}  // namespace kestrom
