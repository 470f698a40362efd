// Folder items: copying, resetting, expansion, undo entries and the program-side constructors.
#include "install/model/folder_items.h"

#include "install/model/item_internal.h"

namespace kestrom {

void TXUIFolderItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  // FolderName is expanded in place; TXUIDelFolderItem inherits this expansion unchanged.
  internal::ExpandField(FolderName);
}

XOwned<TXUICustomItem> TXUIFolderItem::CreateUndoEntry() const {
  // The undo entry is an unowned delete-folder item for the same folder with eoIgnore; since that
  // item removes only an empty folder, a folder still holding files stays.
  return XOwned<TXUICustomItem>(TXUIDelFolderItem::CreateItem(nullptr, eoIgnore, UndoEntryFields(), FolderName));
}

bool TXUIFolderItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIFolderItem*>(source)) FolderName = from->FolderName;
  return TXUICustomItem::AssignFrom(source);
}

void TXUIFolderItem::DoClear() {
  TXUICustomItem::DoClear();
  FolderName.clear();
}

TXUIDelFolderItem* TXUIDelFolderItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                                 const std::string& folder_name) {
  // Section isFolder; TXUIDelFolderItem overrides CreateUndoEntry to return null, so its undo
  // entries produce none.
  auto* item = internal::NewProgramItem<TXUIDelFolderItem>(owner, error_options, isFolder, nullptr);
  item->FolderName = folder_name;
  return item;
}

TXUIDelFolderItem* TXUIDelFolderItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                                 const TXUIItemFields& fields, const std::string& folder_name) {
  auto* item = internal::NewProgramItem<TXUIDelFolderItem>(owner, error_options, isFolder, &fields);
  item->FolderName = folder_name;
  return item;
}

}  // namespace kestrom
