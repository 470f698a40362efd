// TXInstallStartFrm: the page's labels and the summary of folder, menu folder, components and shortcut.
#include "wizard/views/start_frame.h"

#include "install/model/install.h"
#include "install/model/install_state.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

namespace {

// A summary line that separates two blocks.
constexpr const char* kBlankLine = " ";

}  // namespace

TXInstallStartFrm::TXInstallStartFrm(TXInstallWizardEngine* engine) : TXCustomInstallFrame(engine) {
  PublishHandlers({kProcessInitPageDataNotification});
}

void TXInstallStartFrm::LanguageChanged() {
  TXCustomInstallFrame::LanguageChanged();
  MainTitle = LgText(kWordInstallTitleAndButton);
  Label9 = LgText(kWordStartPageChangeHint);
  Label5 = LgText(kWordStartPageInstallHint);
  Label10 = LgText(kWordSummaryLabel) + ":";
  NotifyViewChanged(*this);
}

void TXInstallStartFrm::ProcessInitPageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessInitPageDataNotification(notification);
  // The summary is rebuilt each time the page is entered, so changes made on earlier pages show
  // up.
  BuildSummary();
  NotifyViewChanged(*this);
}

void TXInstallStartFrm::BuildSummary() {
  // Clearing first means that with no engine the summary is empty rather than left over from an
  // earlier build.
  SettingsRE.clear();
  if (Engine() == nullptr) return;
  // Lines are unbulleted unless `bullet` is passed as true.
  const auto line = [this](std::string text, bool bullet = false) { SettingsRE.push_back({std::move(text), bullet}); };
  const TXInstallState& state = InstallState();
  // A block is a label, its value and a blank line, and it is skipped entirely when the value is
  // empty.
  if (!state.InstallFolder.empty()) {
    line(LgText(kWordSummaryFolderLabel) + ":");
    line(state.InstallFolder);
    line(kBlankLine);
  }
  if (!state.GroupName.empty()) {
    line(LgText(kWordMenuFolderLabel) + ":");
    line(state.GroupName);
    line(kBlankLine);
  }
  line(LgText(kWordSummaryComponentsLabel) + ":");
  // With no selected titles, the single bullet is the engine's ServerTitle.
  if (Engine()->SelectedTitles.empty()) {
    line(Engine()->ServerTitle, true);
  } else {
    for (const std::string& title : Engine()->SelectedTitles) line(title, true);
  }
  line(kBlankLine);
  // Both conditions are needed: a tick stored while the box was hidden does not produce the line.
  if (Engine()->Install().optShowCreateDesktopShortcut && state.CreateDesktopShortcut) {
    line(LgText(kWordDesktopShortcutCheckBox));
  }
}

}  // namespace kestrom
