// TXUIAppItem and TXUIAppCollection: the applications a package installs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/collection.h"
#include "persistence/string_item.h"

namespace kestrom {

// One application of a package: what the components page shows, how its uninstall log and uninstall entry
// are made, how a running copy is recognised, and what is started after installing. Owns CleanFolders, UIInfo
// and TitleExtension. Published, in this order after LgID: optSaveLog, optCleanFolders, optRequired,
// optShowComponentsTitle, AppIdx, LogIdx, Title, LogTitle, Icon, Version, Mutex, MutexTitle, WndTitle, Folder,
// LaunchOperation ("open" after a reset), Launch, LaunchParams, UIExe, UILog, CleanFolders, UIInfo,
// TitleExtension.
// Thread-safety: one thread at a time.
class TXUIAppItem : public TXLocalizedCollectionItem {
 public:
  KX_CLASS(TXUIAppItem, TXLocalizedCollectionItem)

  explicit TXUIAppItem(Collection* collection) : TXLocalizedCollectionItem(collection) {}

  static void DescribeProperties(XPropertyBuilder<TXUIAppItem>& p);

  bool optSaveLog = false;              // the application gets an uninstall log and entry
  bool optCleanFolders = false;         // stored with the log for the uninstaller
  bool optRequired = false;             // shown ticked and fixed on the components page
  bool optShowComponentsTitle = false;  // carried only
  std::uint8_t AppIdx = 0;              // bit of SelectedComponents; components name their application by it
  std::uint8_t LogIdx = 0;              // position of this application's log among the run's logs
  std::string Title;
  std::string LogTitle;  // name of the uninstall entry's key
  std::string Icon;
  std::string Version;
  std::string Mutex;  // mutex names, one a line, present while the application runs
  std::string MutexTitle;
  std::string WndTitle;  // titles of its utility windows, one a line
  std::string Folder;
  std::string LaunchOperation = "open";
  std::string Launch;
  std::string LaunchParams;
  std::string UIExe;
  std::string UILog;
  std::vector<std::string> CleanFolders;
  TXStringCollection UIInfo;          // "Publisher", "URLInfoAbout", "URLUpdateInfo", ...
  TXStringCollection TitleExtension;  // appended to Title on the components page

  // Replaces the path macros (Expand) in Mutex, Folder, Launch, LaunchParams, UIExe, UILog and each line of
  // CleanFolders, in place.
  void ExpandMacros();

 protected:
  // Copies every published property from another application item (LgID through the base).
  bool AssignFrom(Persistent* source) override;
  // Everything empty, false or 0, LaunchOperation "open" (LgID 0 through the base).
  void DoClear() override;
};

// The applications of a package, in order.
// Thread-safety: one thread at a time.
class TXUIAppCollection : public TXCollection<TXUIAppItem> {
 public:
  KX_CLASS(TXUIAppCollection, Collection)

  TXUIAppCollection() = default;
};

}  // namespace kestrom
