// TXInstall: the install package, its section lists, text lookup and the searches for installed versions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "install/model/custom_ui.h"
#include "install/model/enums.h"
#include "lang/locale_id_list.h"

namespace kestrom {

// An install package: the product's titles, default folder and group, its languages, and the items of
// TXCustomUI, sorted by BuildSectionLists into five section lists that point into Items without owning:
//
//   TextItems       Section isText         (texts found by FindText)
//   ComponentItems  Section isComponent    (the components page; SelectDefaultComponents)
//   SearchItems     Section isSearch       (SearchOldVersions, FindVersionInFolder)
//   UpgradeItems    Section isUpgrade      (kept for the model only)
//   ActionItems     every other section
//
// The section lists are valid from BuildSectionLists until Items changes; the searches rebuild them
// themselves. Published, after those of TXCustomUI: LgIDs, Title, UpdateTitle, DefaultFolderName,
// DefaultGroupName, DefaultFolderExt, UIExt, optShowApps, optAppDemo, optAppUpdate, optAppAddOn,
// optShowCreateDesktopShortcut (true after a reset).
//
// Thread-safety: one thread at a time (the main thread, or a worker while it owns the package). The searches
// also read and write the install state.
class TXInstall : public TXCustomUI {
 public:
  KX_CLASS(TXInstall, TXCustomUI)

  TXInstall() = default;

  static void DescribeProperties(XPropertyBuilder<TXInstall>& p);

  TXLocaleIDStringList LgIDs;  // the package's languages
  std::string Title;
  std::string UpdateTitle;        // folder page title for update and add-on packages
  std::string DefaultFolderName;  // with macros; empty: the folder page is skipped
  std::string DefaultGroupName;   // empty: the icons page is skipped
  std::string DefaultFolderExt;   // appended to a folder the user browses to
  std::string UIExt;              // sub-folder of "Uninstall Information" for the logs
  bool optShowApps = false;       // carried only
  bool optAppDemo = false;        // carried only
  bool optAppUpdate = false;      // the folder page proposes the installed product's folder
  bool optAppAddOn = false;       // as optAppUpdate
  bool optShowCreateDesktopShortcut = true;

  const TXUIObjectList& TextItems() const { return text_items_; }
  const TXUIObjectList& ComponentItems() const { return component_items_; }
  const TXUIObjectList& SearchItems() const { return search_items_; }
  const TXUIObjectList& UpgradeItems() const { return upgrade_items_; }
  const TXUIObjectList& ActionItems() const { return action_items_; }

  // Refills the five section lists from Items in list order, then sets the Content of every text file item
  // in ActionItems to FindText(its LgID, its TextName).
  void BuildSectionLists();

  // The Text of the first text item in TextItems whose TextName is `name` (exact, case-sensitive) and whose
  // LgID is `lg_id`, or 0, or, when `lg_id` is 0, InstallLgID. Empty when none matches.
  std::string FindText(std::uint32_t lg_id, std::string_view name) const;

  // Looks for installations through the search items: rebuilds the section lists, clears OldVersion,
  // OldFolder and ReinstallFolder of the install state, then, item by item in SearchItems order, fills
  // OldFolder and OldVersion from the first optfOld item whose file is found with a version in its range, and
  // ReinstallFolder from the first such optfReinstall item. Expands the macros of the items it examines, in
  // place. Registry failures leave an item without a candidate; nothing is raised.
  void SearchOldVersions();

  // The install run's reinstall test: true when a search item whose Find is `find` names a file that exists
  // in `folder` with a version in the item's range. Rebuilds the section lists and expands the macros of the
  // items it examines. Any failure while testing an item ends the search with false.
  bool FindVersionInFolder(const std::string& folder, TXUISearchOptions find);
  // FindVersionInFolder(folder, optfReinstall).
  bool IsReinstallFolder(const std::string& folder) { return FindVersionInFolder(folder, optfReinstall); }

 protected:
  // From another package: copies the fields above, then lets TXCustomUI copy its part and rebuilds the
  // section lists.
  bool AssignFrom(Persistent* source) override;
  // The reset values above, LgIDs empty, section lists empty (and TXCustomUI's reset).
  void DoClear() override;

 private:
  void ClearSectionLists();

  TXUIObjectList text_items_{false};
  TXUIObjectList component_items_{false};
  TXUIObjectList search_items_{false};
  TXUIObjectList upgrade_items_{false};
  TXUIObjectList action_items_{false};
};

}  // namespace kestrom
