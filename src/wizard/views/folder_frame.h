// TXInstallFolderFrm: the folder page's view: the install folder, typed or picked in the folder tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wizard/install_frame.h"
#include "wizard/views/view_common.h"

namespace kestrom {

// The folder page: a text above the folder edit, the edit (DestFolderEdit) and a folder tree whose selection
// the view keeps in TreeSelectedPath.
//
// Page init, once per run (FirstInit) and only for a package with a DefaultFolderName: the tree's change
// handler is detached; DestFolderEdit := for an update or add-on package (optAppUpdate or optAppAddOn) the
// install state's ReinstallFolder, else "/"; for any other package ReinstallFolder, else DefaultFolderName
// with its macros expanded. FolderAppLabel := the folder page text for an ordinary package (with the engine's
// ServerTitle), or for an update or add-on the text for a found (ReinstallFolder set) or a missing
// installation (with the package's UpdateTitle); a text that does not format is shown as it stands.
//
// Shown, while the change handler is detached and the edit is not empty: the nearest existing folder of the
// edit's path, going up one folder at a time, becomes TreeSelectedPath; then the handler is attached again.
// Picking a folder in the tree while attached writes it into the edit, with the package's DefaultFolderExt
// appended for an ordinary package.
//
// Page update: InstallFolder := the edit's text with a trailing "/" (an empty text stays empty). Nothing is
// checked: a folder that does not exist is stored as it is.
// Published: ProcessInitPageDataNotification, ProcessUpdatePageDataNotification, DestFolderTreeChange (with a
// TXShellTreeChangeAspect notification).
// Thread-safety: main thread only.
class TXInstallFolderFrm : public TXCustomInstallFrame {
 public:
  KX_CLASS(TXInstallFolderFrm, TXCustomInstallFrame)

  explicit TXInstallFolderFrm(TXInstallWizardEngine* engine);

  std::string LogoImageName{kLogoImageName};
  std::string MainTitle;         // the page's title word; panel and title shadow in the engine's PanelColor
  std::string FolderAppLabel;    // the text above the edit
  std::string DestFolderEdit;    // the install folder as shown and typed
  std::string TreeSelectedPath;  // the folder selected in the tree (empty: none)

  // Whether picking a folder in the tree updates the edit (detached from page init until the view is shown).
  bool TreeChangeAttached() const { return tree_change_attached_; }

  // The user typed into the edit.
  void SetDestFolderEdit(std::string text);
  // The user picked `path` in the tree: it becomes TreeSelectedPath and, while the change handler is attached,
  // the edit's text: `path`, and for a package that is neither an update nor an add-on, `path` with a trailing
  // "/" followed by the package's DefaultFolderExt.
  void DestFolderTreeChange(const std::string& path);

  void ProcessInitPageDataNotification(IXNotification& notification) override;
  void ProcessUpdatePageDataNotification(IXNotification& notification) override;

 protected:
  void LanguageChanged() override;
  void Shown() override;
  std::optional<XHandler> PublishedHandler(std::string_view name) override;

 private:
  // The published form of DestFolderTreeChange: takes the path from a TXShellTreeChangeAspect.
  void OnDestFolderTreeChange(IXNotification& notification);
  // Selects in the tree the nearest existing folder of the edit's path.
  void SelectTreePathFromEdit();
  bool IsUpdatePackage() const;

  bool tree_change_attached_ = true;
};

}  // namespace kestrom
