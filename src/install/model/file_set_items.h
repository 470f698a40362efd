// File-set items: copy, delete and rename the files of a folder that match wildcard patterns.
#pragma once

#include <string>

#include "install/model/custom_item.h"

namespace kestrom {

// Base of the items that act on the files of FolderName matching Filter (patterns separated by ";"),
// optionally in every sub-folder too. Own published properties: IncludeSubFolders (false), FolderName
// (expanded), Filter. The base's display text is empty.
class TXUICustomFilesItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUICustomFilesItem, TXUICustomItem)

  TXUICustomFilesItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICustomFilesItem>& p) {
    p.Boolean("IncludeSubFolders", &TXUICustomFilesItem::IncludeSubFolders).WithDefault(0);
    p.String("FolderName", &TXUICustomFilesItem::FolderName);
    p.String("Filter", &TXUICustomFilesItem::Filter);
  }

  bool IncludeSubFolders = false;
  std::string FolderName;
  std::string Filter;

  void ExpandMacros() override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Copies the matching files of SourceFolder into FolderName under the overwrite rules of Options. Own
// published properties: SourceFolder (expanded), Options (optfNone). Display: FolderName followed directly by
// Filter. Undo entry: a TXUIDelFilesItem with FolderName, Filter and IncludeSubFolders.
class TXUICopyFilesItem : public TXUICustomFilesItem {
 public:
  KX_UI_ITEM(TXUICopyFilesItem, TXUICustomFilesItem)

  TXUICopyFilesItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICopyFilesItem>& p) {
    p.String("SourceFolder", &TXUICopyFilesItem::SourceFolder);
    p.Enum("Options", XEnumTypeOf<TXUIFileOptions>(), &TXUICopyFilesItem::Options).WithDefault(optfNone);
  }

  std::string SourceFolder;
  TXUIFileOptions Options = optfNone;

  void ExpandMacros() override;
  std::string GetDisplayText() const override { return FolderName + Filter; }
  XOwned<TXUICustomItem> CreateUndoEntry() const override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Deletes the matching files (never folders). Display: FolderName followed by Filter. No undo entry.
class TXUIDelFilesItem : public TXUICustomFilesItem {
 public:
  KX_UI_ITEM(TXUIDelFilesItem, TXUICustomFilesItem)

  TXUIDelFilesItem() = default;

  std::string GetDisplayText() const override { return FolderName + Filter; }

  // Program-side constructor: section isFile, appended to `owner`'s Items when an owner is given (the owner
  // then owns the item, else the caller does).
  static TXUIDelFilesItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, const std::string& folder_name,
                                      const std::string& filter, bool include_sub_folders);
  // The same with the common fields set from `fields` (undo entries).
  static TXUIDelFilesItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, const TXUIItemFields& fields,
                                      const std::string& folder_name, const std::string& filter,
                                      bool include_sub_folders);
};

// Gives each file matching the i-th pattern of SourceFilter the extension of the i-th pattern of Filter, under
// the overwrite rules of Options. Own published properties: SourceFilter, Options (optfNone). Display:
// FolderName followed by Filter. No undo entry.
class TXUIRenameFilesItem : public TXUICustomFilesItem {
 public:
  KX_UI_ITEM(TXUIRenameFilesItem, TXUICustomFilesItem)

  TXUIRenameFilesItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIRenameFilesItem>& p) {
    p.String("SourceFilter", &TXUIRenameFilesItem::SourceFilter);
    p.Enum("Options", XEnumTypeOf<TXUIFileOptions>(), &TXUIRenameFilesItem::Options).WithDefault(optfNone);
  }

  std::string SourceFilter;
  TXUIFileOptions Options = optfNone;

  std::string GetDisplayText() const override { return FolderName + Filter; }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

}  // namespace kestrom
