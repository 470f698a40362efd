// TXInstallIconsFrm: the icons page's view: the menu folder for the shortcuts and the desktop shortcut choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wizard/install_frame.h"
#include "wizard/views/view_common.h"

namespace kestrom {

// The icons page: the menu folder edit, the list of the menu folders that exist already, and the desktop
// shortcut check box.
//
// Page init, once per run (FirstInit) and only for a package with a DefaultGroupName: ExistingFoldersList :=
// the names of the sub-folders of the user's menu programs folder (SpecialFolder(kFolderPrograms)), sorted
// without regard to letter case; the check box is visible exactly when the package has
// optShowCreateDesktopShortcut (its tick is left as it is: ticked at first); StartMenuFolderEdit :=
// DefaultGroupName with its macros expanded. Clicking a list entry copies it into the edit.
//
// Page update: GroupName := the edit's text as typed; CreateDesktopShortcut := the check box's tick, also when
// the box is hidden.
// Published: ProcessInitPageDataNotification, ProcessUpdatePageDataNotification, ExistingFoldersListClick (with
// a TXListClickAspect notification).
// Thread-safety: main thread only.
class TXInstallIconsFrm : public TXCustomInstallFrame {
 public:
  KX_CLASS(TXInstallIconsFrm, TXCustomInstallFrame)

  explicit TXInstallIconsFrm(TXInstallWizardEngine* engine);

  std::string LogoImageName{kLogoImageName};
  std::string MainTitle;  // the page's title word; panel and title shadow in the engine's PanelColor
  std::string Label1;     // first instruction line
  std::string Label2;     // second instruction line
  std::string Label3;     // the menu folder label before the edit
  std::string Label4;     // the label of the existing-folders list
  std::string StartMenuFolderEdit;
  std::vector<std::string> ExistingFoldersList;
  std::int32_t ExistingFoldersIndex = -1;  // the selected entry, -1 for none
  std::string CreateShortcutCaption;
  bool CreateShortcutVisible = true;
  bool CreateShortcutChecked = true;

  // The user typed into the edit.
  void SetStartMenuFolderEdit(std::string text);
  // The user ticked or unticked the desktop shortcut box.
  void SetCreateShortcutChecked(bool checked);
  // The user clicked the list, which now selects entry `index` (-1 or out of range: none); the selected
  // entry's text becomes the edit's text.
  void ExistingFoldersListClick(std::int32_t index);

  void ProcessInitPageDataNotification(IXNotification& notification) override;
  void ProcessUpdatePageDataNotification(IXNotification& notification) override;

 protected:
  void LanguageChanged() override;
  std::optional<XHandler> PublishedHandler(std::string_view name) override;

 private:
  // The published form of ExistingFoldersListClick: takes the index from a TXListClickAspect.
  void OnExistingFoldersListClick(IXNotification& notification);
};

}  // namespace kestrom
