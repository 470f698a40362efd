// File-set items: copying, resetting, expansion, undo entries and the program-side constructors.
#include "install/model/file_set_items.h"

#include "install/model/item_internal.h"

namespace kestrom {

void TXUICustomFilesItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  // Only FolderName is expanded here; Filter and the IncludeSubFolders flag are used as stored.
  internal::ExpandField(FolderName);
}

bool TXUICustomFilesItem::AssignFrom(Persistent* source) {
  // The three set fields are copied only from another file-set item; the base assignment runs for
  // any source.
  if (auto* from = dynamic_cast<TXUICustomFilesItem*>(source)) {
    IncludeSubFolders = from->IncludeSubFolders;
    FolderName = from->FolderName;
    Filter = from->Filter;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUICustomFilesItem::DoClear() {
  TXUICustomItem::DoClear();
  // False matches the published default of IncludeSubFolders, so a reset item writes no value for
  // it.
  IncludeSubFolders = false;
  FolderName.clear();
  Filter.clear();
}

void TXUICopyFilesItem::ExpandMacros() {
  TXUICustomFilesItem::ExpandMacros();
  // SourceFolder is expanded after FolderName, so both hold expanded paths once this returns.
  internal::ExpandField(SourceFolder);
}

XOwned<TXUICustomItem> TXUICopyFilesItem::CreateUndoEntry() const {
  // The undo entry is an unowned delete-set item over the same FolderName, Filter and
  // IncludeSubFolders as the copy, with eoIgnore so a failed delete does not stop the undo run.
  return XOwned<TXUICustomItem>(
      TXUIDelFilesItem::CreateItem(nullptr, eoIgnore, UndoEntryFields(), FolderName, Filter, IncludeSubFolders));
}

bool TXUICopyFilesItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUICopyFilesItem*>(source)) {
    SourceFolder = from->SourceFolder;
    Options = from->Options;
  }
  return TXUICustomFilesItem::AssignFrom(source);
}

void TXUICopyFilesItem::DoClear() {
  TXUICustomFilesItem::DoClear();
  SourceFolder.clear();
  Options = optfNone;
}

TXUIDelFilesItem* TXUIDelFilesItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                               const std::string& folder_name, const std::string& filter,
                                               bool include_sub_folders) {
  // Section isFile, so the delete-set item lands in ActionItems; no common fields are copied.
  auto* item = internal::NewProgramItem<TXUIDelFilesItem>(owner, error_options, isFile, nullptr);
  item->FolderName = folder_name;
  item->Filter = filter;
  item->IncludeSubFolders = include_sub_folders;
  return item;
}

TXUIDelFilesItem* TXUIDelFilesItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                               const TXUIItemFields& fields, const std::string& folder_name,
                                               const std::string& filter, bool include_sub_folders) {
  // The same, with the common fields copied from `fields` for undo entries.
  auto* item = internal::NewProgramItem<TXUIDelFilesItem>(owner, error_options, isFile, &fields);
  item->FolderName = folder_name;
  item->Filter = filter;
  item->IncludeSubFolders = include_sub_folders;
  return item;
}

bool TXUIRenameFilesItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIRenameFilesItem*>(source)) {
    // SourceFilter is paired with Filter by pattern position: with SourceFilter "*.txt;*.log" and
    // Filter "*.bak;*.old", .txt files get .bak and .log files get .old.
    SourceFilter = from->SourceFilter;
    Options = from->Options;
  }
  return TXUICustomFilesItem::AssignFrom(source);
}

void TXUIRenameFilesItem::DoClear() {
  TXUICustomFilesItem::DoClear();
  SourceFilter.clear();
  Options = optfNone;
}

}  // namespace kestrom
