// The application item: its published properties, copying, resetting and macro expansion.
#include "install/model/app_item.h"

#include "platform/expander.h"

namespace kestrom {

// The order of these calls is the stored order. WithDefault gives the same value that DoClear
// resets each of these flags and indexes to.
void TXUIAppItem::DescribeProperties(XPropertyBuilder<TXUIAppItem>& p) {
  p.Boolean("optSaveLog", &TXUIAppItem::optSaveLog).WithDefault(0);
  p.Boolean("optCleanFolders", &TXUIAppItem::optCleanFolders).WithDefault(0);
  p.Boolean("optRequired", &TXUIAppItem::optRequired).WithDefault(0);
  p.Boolean("optShowComponentsTitle", &TXUIAppItem::optShowComponentsTitle).WithDefault(0);
  p.Integer("AppIdx", &TXUIAppItem::AppIdx).WithDefault(0);
  p.Integer("LogIdx", &TXUIAppItem::LogIdx).WithDefault(0);
  p.String("Title", &TXUIAppItem::Title);
  p.String("LogTitle", &TXUIAppItem::LogTitle);
  p.String("Icon", &TXUIAppItem::Icon);
  p.String("Version", &TXUIAppItem::Version);
  p.String("Mutex", &TXUIAppItem::Mutex);
  p.String("MutexTitle", &TXUIAppItem::MutexTitle);
  p.String("WndTitle", &TXUIAppItem::WndTitle);
  p.String("Folder", &TXUIAppItem::Folder);
  // Like every string, written only when not empty: an emptied LaunchOperation reads back as "open".
  p.String("LaunchOperation", &TXUIAppItem::LaunchOperation);
  p.String("Launch", &TXUIAppItem::Launch);
  p.String("LaunchParams", &TXUIAppItem::LaunchParams);
  p.String("UIExe", &TXUIAppItem::UIExe);
  p.String("UILog", &TXUIAppItem::UILog);
  p.Strings("CleanFolders", &TXUIAppItem::CleanFolders);
  // UIInfo and TitleExtension are published through accessors that return the address of the
  // collection the item owns, so reading them fills that collection in place.
  p.Object("UIInfo", [](TXUIAppItem& self) { return &self.UIInfo; });
  p.Object("TitleExtension", [](TXUIAppItem& self) { return &self.TitleExtension; });
}

// Only Mutex, Folder, Launch, LaunchParams, UIExe, UILog and CleanFolders are expanded. Title,
// Icon, Version, MutexTitle, WndTitle, LaunchOperation and both string collections keep their
// text. Each result replaces the field, so a second call runs Expand over already expanded text.
void TXUIAppItem::ExpandMacros() {
  Mutex = Expand(Mutex);
  Folder = Expand(Folder);
  Launch = Expand(Launch);
  LaunchParams = Expand(LaunchParams);
  UIExe = Expand(UIExe);
  UILog = Expand(UILog);
  // The loop binds each line by reference, so the vector's own strings are rewritten and no copy
  // is made.
  for (std::string& line : CleanFolders) line = Expand(line);
}

bool TXUIAppItem::AssignFrom(Persistent* source) {
  // The self check skips the field copies when an item is assigned to itself. The base AssignFrom
  // below still runs for every source, so a source of another class copies only the base-level
  // properties.
  if (auto* from = dynamic_cast<TXUIAppItem*>(source); from != nullptr && from != this) {
    optSaveLog = from->optSaveLog;
    optCleanFolders = from->optCleanFolders;
    optRequired = from->optRequired;
    optShowComponentsTitle = from->optShowComponentsTitle;
    AppIdx = from->AppIdx;
    LogIdx = from->LogIdx;
    Title = from->Title;
    LogTitle = from->LogTitle;
    Icon = from->Icon;
    Version = from->Version;
    Mutex = from->Mutex;
    MutexTitle = from->MutexTitle;
    WndTitle = from->WndTitle;
    Folder = from->Folder;
    LaunchOperation = from->LaunchOperation;
    Launch = from->Launch;
    LaunchParams = from->LaunchParams;
    UIExe = from->UIExe;
    UILog = from->UILog;
    CleanFolders = from->CleanFolders;
    // These two are assigned with Assign, which copies the source's contents into the collections
    // this item already owns; no collection object is replaced.
    UIInfo.Assign(&from->UIInfo);
    TitleExtension.Assign(&from->TitleExtension);
  }
  return TXLocalizedCollectionItem::AssignFrom(source);
}

// The base reset runs first, then the item's own fields. LaunchOperation goes back to "open", the
// same value as its initializer, not to empty.
void TXUIAppItem::DoClear() {
  TXLocalizedCollectionItem::DoClear();
  optSaveLog = false;
  optCleanFolders = false;
  optRequired = false;
  optShowComponentsTitle = false;
  AppIdx = 0;
  LogIdx = 0;
  Title.clear();
  LogTitle.clear();
  Icon.clear();
  Version.clear();
  Mutex.clear();
  MutexTitle.clear();
  WndTitle.clear();
  Folder.clear();
  LaunchOperation = "open";
  Launch.clear();
  LaunchParams.clear();
  UIExe.clear();
  UILog.clear();
  CleanFolders.clear();
  // ClearItems empties the owned collections but keeps the collection objects, so the UIInfo and
  // TitleExtension members stay valid.
  UIInfo.ClearItems();
  TitleExtension.ClearItems();
}

}  // namespace kestrom
