// Group and shortcut items: copying, resetting, expansion, their folders and undo entries.
#include "install/model/shortcut_items.h"

#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/item_internal.h"
#include "platform/special_folders.h"

namespace kestrom {

// SpecialFolder supplies the trailing separator, so GroupFolder and LinkPath just append a name;
// with no such folder the result is empty and those paths become the bare name.
std::string TXUICustomGroupItem::Folder() const { return SpecialFolder(FolderID); }

bool TXUICustomGroupItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUICustomGroupItem*>(source)) FolderID = from->FolderID;
  return TXUICustomItem::AssignFrom(source);
}

void TXUICustomGroupItem::DoClear() {
  TXUICustomItem::DoClear();
  // 0 is this class's reset value; each descendant calls this first and then sets kFolderPrograms,
  // which is why FolderID is published without a default.
  FolderID = 0;
}

void TXUIGroupItem::ExpandMacros() {
  TXUICustomGroupItem::ExpandMacros();
  internal::ExpandField(GroupName);
}

XOwned<TXUICustomItem> TXUIGroupItem::CreateUndoEntry() const {
  // The folder path is computed when the entry is made, so an expanded GroupName ends up in it;
  // the entry gets no owner, this item's undo fields and eoIgnore as its error option.
  return XOwned<TXUICustomItem>(TXUIDelFolderItem::CreateItem(nullptr, eoIgnore, UndoEntryFields(), GroupFolder()));
}

bool TXUIGroupItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIGroupItem*>(source)) GroupName = from->GroupName;
  return TXUICustomGroupItem::AssignFrom(source);
}

void TXUIGroupItem::DoClear() {
  TXUICustomGroupItem::DoClear();
  FolderID = kFolderPrograms;
  GroupName.clear();
}

void TXUIIconItem::DescribeProperties(XPropertyBuilder<TXUIIconItem>& p) {
  // The IconIndex and IsDesktop defaults match the values DoClear resets them to.
  p.Integer("IconIndex", &TXUIIconItem::IconIndex).WithDefault(0);
  p.Boolean("IsDesktop", &TXUIIconItem::IsDesktop).WithDefault(0);
  p.String("LinkName", &TXUIIconItem::LinkName);
  p.String("Description", &TXUIIconItem::Description);
  p.String("FileName", &TXUIIconItem::FileName);
  p.String("Parameters", &TXUIIconItem::Parameters);
  p.String("WorkingFolder", &TXUIIconItem::WorkingFolder);
}

// Description is not expanded, unlike the other four texts.
void TXUIIconItem::ExpandMacros() {
  TXUICustomGroupItem::ExpandMacros();
  internal::ExpandField(LinkName);
  internal::ExpandField(FileName);
  internal::ExpandField(Parameters);
  internal::ExpandField(WorkingFolder);
}

XOwned<TXUICustomItem> TXUIIconItem::CreateUndoEntry() const {
  // Same pattern as the group's undo entry, deleting the file at LinkPath instead of a folder.
  return XOwned<TXUICustomItem>(TXUIDelFileItem::CreateItem(nullptr, eoIgnore, UndoEntryFields(), LinkPath()));
}

bool TXUIIconItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIIconItem*>(source)) {
    IconIndex = from->IconIndex;
    IsDesktop = from->IsDesktop;
    LinkName = from->LinkName;
    Description = from->Description;
    FileName = from->FileName;
    Parameters = from->Parameters;
    WorkingFolder = from->WorkingFolder;
  }
  return TXUICustomGroupItem::AssignFrom(source);
}

void TXUIIconItem::DoClear() {
  TXUICustomGroupItem::DoClear();
  // Must follow the base reset, which sets FolderID to 0.
  FolderID = kFolderPrograms;
  IconIndex = 0;
  IsDesktop = false;
  LinkName.clear();
  Description.clear();
  FileName.clear();
  Parameters.clear();
  WorkingFolder.clear();
}

void TXUIDelIconItem::ExpandMacros() {
  TXUICustomGroupItem::ExpandMacros();
  internal::ExpandField(LinkName);
}

bool TXUIDelIconItem::AssignFrom(Persistent* source) {
  // Only LinkName is copied here; FolderID is copied by the base.
  if (auto* from = dynamic_cast<TXUIDelIconItem*>(source)) LinkName = from->LinkName;
  return TXUICustomGroupItem::AssignFrom(source);
}

void TXUIDelIconItem::DoClear() {
  TXUICustomGroupItem::DoClear();
  FolderID = kFolderPrograms;
  LinkName.clear();
}

}  // namespace kestrom
