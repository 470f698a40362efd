// Folder items: create a folder (TXUIFolderItem) and remove one (TXUIDelFolderItem).
#pragma once

#include <string>

#include "install/model/custom_item.h"

namespace kestrom {

// Creates FolderName with its missing parents. Own published property: FolderName (expanded; the display
// text). Undo entry: a TXUIDelFolderItem for FolderName.
class TXUIFolderItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUIFolderItem, TXUICustomItem)

  TXUIFolderItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIFolderItem>& p) {
    p.String("FolderName", &TXUIFolderItem::FolderName);
  }

  std::string FolderName;

  void ExpandMacros() override;
  std::string GetDisplayText() const override { return FolderName; }
  XOwned<TXUICustomItem> CreateUndoEntry() const override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Removes the folder FolderName when it is empty. No undo entry.
class TXUIDelFolderItem : public TXUIFolderItem {
 public:
  KX_UI_ITEM(TXUIDelFolderItem, TXUIFolderItem)

  TXUIDelFolderItem() = default;

  // Program-side constructor: section isFolder, appended to `owner`'s Items when an owner is given (the owner
  // then owns the item, else the caller does).
  static TXUIDelFolderItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                       const std::string& folder_name);
  // The same with the common fields set from `fields` (undo entries).
  static TXUIDelFolderItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, const TXUIItemFields& fields,
                                       const std::string& folder_name);

  XOwned<TXUICustomItem> CreateUndoEntry() const override { return nullptr; }
};

}  // namespace kestrom
