// The setup's pages: TSetupPageID, the eight page states with their buttons, order and leave rules, the page gear.
#pragma once

#include <cstdint>

#include "wizard/exit_codes.h"
#include "wizard/wizard_page_gear.h"
#include "wizard/wizard_page_state.h"

namespace kestrom {

class TXInstallWizardEngine;

// The application title set at start-up: the window caption and the header of the first pages.
inline constexpr const char* kSetupApplicationTitle = "Install";

// The setup's pages. spUpgrade and spUpgrading have no page. spWelcome, the first value, is also the no-page value.
enum TSetupPageID : std::uint8_t {
  spWelcome = 0,
  spDownload = 1,
  spComponents = 2,
  spFolder = 3,
  spIcons = 4,
  spStart = 5,
  spInstalling = 6,
  spUpgrade = 7,
  spUpgrading = 8,
  spFinish = 9,
};

using TXSetupPageStateBase = TXWizardPageState<TSetupPageID, TXWinControl>;
using TXSetupPageGearBase = TXWizardPageGear<TSetupPageID, TXWinControl>;

// The base of the setup's page states: Engine is the wizard engine the state was created with.
//
// Page order (default NextPage, and GetNextPage where it computes):
//   welcome -> download -> (typical) finish
//                       -> (advanced) the first of components, folder, icons, start that applies
//   components -> folder / icons / start;  folder -> icons / start;  icons -> start -> installing -> finish
// Back goes to the page the wizard last came from going forward (PreviousPage), hidden when that is download.
// Thread-safety: main thread only.
class TXInstallWizardPageState : public TXSetupPageStateBase {
 public:
  KX_CLASS(TXInstallWizardPageState, TXSetupPageStateBase)

  TXInstallWizardPageState(IXEngine* engine, IXControl<TXWinControl>* view);

  TXInstallWizardEngine* Engine = nullptr;

 protected:
  void Initialize() override;
  // The Back rule of the pages after download: coming forward from `from` makes it PreviousPage; Back is hidden
  // when PreviousPage is the download page, else shown.
  void ApplyBackRule(TSetupPageID from);
  // The welcome and finish pages' way out: the main window closes, which ends the program.
  void CloseMainWindow();
  // Ends the program: the main loop ends after the current message, with `exit_code`.
  void TerminateApplication(int exit_code = kSetupExitSuccess);
};

class TXInstallWelcomeWizardPageState : public TXInstallWizardPageState {
 public:
  KX_CLASS(TXInstallWelcomeWizardPageState, TXInstallWizardPageState)
  using TXInstallWizardPageState::TXInstallWizardPageState;
  void OnEnter(TSetupPageID from) override;
  bool CanCancel(TSetupPageID& target) override;
  bool CanClose() override { return true; }

 protected:
  void Initialize() override;
};

class TXInstallDownloadWizardPageState : public TXInstallWizardPageState {
 public:
  KX_CLASS(TXInstallDownloadWizardPageState, TXInstallWizardPageState)
  using TXInstallWizardPageState::TXInstallWizardPageState;
  void OnEnter(TSetupPageID from) override;
  void AfterEnter() override;
  TSetupPageID GetNextPage() override;
  bool CanCancel(TSetupPageID& target) override;

 protected:
  void Initialize() override;
};

// The components, folder, icons and start pages share their Cancel question.
class TXInstallChoiceWizardPageState : public TXInstallWizardPageState {
 public:
  KX_CLASS(TXInstallChoiceWizardPageState, TXInstallWizardPageState)
  using TXInstallWizardPageState::TXInstallWizardPageState;
  bool CanCancel(TSetupPageID& target) override;

 protected:
  // Back rule, Next shown, Cancel, then the window picture hidden.
  void EnterChoicePage(TSetupPageID from);
};

class TXInstallComponentsWizardPageState : public TXInstallChoiceWizardPageState {
 public:
  KX_CLASS(TXInstallComponentsWizardPageState, TXInstallChoiceWizardPageState)
  using TXInstallChoiceWizardPageState::TXInstallChoiceWizardPageState;
  void OnEnter(TSetupPageID from) override { EnterChoicePage(from); }
  TSetupPageID GetNextPage() override;

 protected:
  void Initialize() override;
};

class TXInstallFolderWizardPageState : public TXInstallChoiceWizardPageState {
 public:
  KX_CLASS(TXInstallFolderWizardPageState, TXInstallChoiceWizardPageState)
  using TXInstallChoiceWizardPageState::TXInstallChoiceWizardPageState;
  void OnEnter(TSetupPageID from) override { EnterChoicePage(from); }
  TSetupPageID GetNextPage() override;

 protected:
  void Initialize() override;
};

class TXInstallIconsWizardPageState : public TXInstallChoiceWizardPageState {
 public:
  KX_CLASS(TXInstallIconsWizardPageState, TXInstallChoiceWizardPageState)
  using TXInstallChoiceWizardPageState::TXInstallChoiceWizardPageState;
  void OnEnter(TSetupPageID from) override { EnterChoicePage(from); }

 protected:
  void Initialize() override;
};

class TXInstallStartWizardPageState : public TXInstallChoiceWizardPageState {
 public:
  KX_CLASS(TXInstallStartWizardPageState, TXInstallChoiceWizardPageState)
  using TXInstallChoiceWizardPageState::TXInstallChoiceWizardPageState;
  void OnEnter(TSetupPageID from) override;

 protected:
  void Initialize() override;
};

// The installing page hides Back, Next and Cancel and refuses Cancel and closing while the installation runs.
// When the installation fails (its view notifies TXInstallFailedAspect) the page offers one way out: Cancel
// becomes a Close button, and Cancel, Esc or the title bar's close end the program with kSetupExitFailure.
class TXInstallInstallingWizardPageState : public TXInstallWizardPageState {
 public:
  KX_CLASS(TXInstallInstallingWizardPageState, TXInstallWizardPageState)
  using TXInstallWizardPageState::TXInstallWizardPageState;

  void OnEnter(TSetupPageID from) override;
  void AfterEnter() override;
  bool CanCancel(TSetupPageID& target) override;
  void Relay(IXNotification& notification) override;

 protected:
  void Initialize() override;

 private:
  bool failed_ = false;
};

class TXInstallFinishWizardPageState : public TXInstallWizardPageState {
 public:
  KX_CLASS(TXInstallFinishWizardPageState, TXInstallWizardPageState)
  using TXInstallWizardPageState::TXInstallWizardPageState;
  void OnEnter(TSetupPageID from) override;
  bool CanCancel(TSetupPageID& target) override;
  bool CanClose() override { return true; }

 protected:
  void Initialize() override;
};

// The setup's page gear.
class TXInstallWizardPageGear : public TXSetupPageGearBase {
 public:
  KX_CLASS(TXInstallWizardPageGear, TXSetupPageGearBase)
  using TXSetupPageGearBase::TXSetupPageGearBase;
};

}  // namespace kestrom
