// Start Menu items: groups (TXUIGroupItem, TXUIDelGroupItem) and shortcuts (TXUIIconItem, TXUIDelIconItem).
#pragma once

#include <cstdint>
#include <string>

#include "install/model/custom_item.h"

namespace kestrom {

// Base of the items that work in a special folder. Own published property: FolderID, a shell special-folder
// number (2: the Start Menu's programs folder), always written since its reset value differs by class (0
// here, 2 in the descendants).
class TXUICustomGroupItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUICustomGroupItem, TXUICustomItem)

  TXUICustomGroupItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICustomGroupItem>& p) {
    p.Integer("FolderID", &TXUICustomGroupItem::FolderID);
  }

  std::int32_t FolderID = 0;

  // The special folder FolderID with a trailing "/", created when missing (SpecialFolder); empty when there
  // is none.
  std::string Folder() const;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Creates the group folder GroupName under the special folder FolderID. Own published property: GroupName
// (expanded; the display text). FolderID 2 after a reset. Undo entry: a TXUIDelFolderItem for the group
// folder's full path.
class TXUIGroupItem : public TXUICustomGroupItem {
 public:
  KX_UI_ITEM(TXUIGroupItem, TXUICustomGroupItem)

  TXUIGroupItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIGroupItem>& p) {
    p.String("GroupName", &TXUIGroupItem::GroupName);
  }

  std::string GroupName;

  // Folder() followed by GroupName.
  std::string GroupFolder() const { return Folder() + GroupName; }

  void ExpandMacros() override;
  std::string GetDisplayText() const override { return GroupName; }
  XOwned<TXUICustomItem> CreateUndoEntry() const override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Removes the group folder when it exists and is empty. No undo entry.
class TXUIDelGroupItem : public TXUIGroupItem {
 public:
  KX_UI_ITEM(TXUIDelGroupItem, TXUIGroupItem)

  TXUIDelGroupItem() = default;

  XOwned<TXUICustomItem> CreateUndoEntry() const override { return nullptr; }
};

// Creates the shortcut LinkName (with its extension) in the special folder FolderID for the target FileName.
// Own published properties: IconIndex (0), IsDesktop (false), LinkName, Description, FileName, Parameters,
// WorkingFolder; LinkName, FileName, Parameters and WorkingFolder are expanded; the display text is
// LinkName. FolderID 2 after a reset. Undo entry: a TXUIDelFileItem for the link path. An item with IsDesktop
// does nothing (and leaves no undo entry) while desktop shortcuts are not wanted.
class TXUIIconItem : public TXUICustomGroupItem {
 public:
  KX_UI_ITEM(TXUIIconItem, TXUICustomGroupItem)

  TXUIIconItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIIconItem>& p);

  std::int32_t IconIndex = 0;
  bool IsDesktop = false;
  std::string LinkName;
  std::string Description;
  std::string FileName;
  std::string Parameters;
  std::string WorkingFolder;

  // Folder() followed by LinkName.
  std::string LinkPath() const { return Folder() + LinkName; }

  void ExpandMacros() override;
  std::string GetDisplayText() const override { return LinkName; }
  XOwned<TXUICustomItem> CreateUndoEntry() const override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Deletes the shortcut LinkName in the special folder FolderID when it exists. Own published property:
// LinkName (expanded; the display text). FolderID 2 after a reset. No undo entry.
class TXUIDelIconItem : public TXUICustomGroupItem {
 public:
  KX_UI_ITEM(TXUIDelIconItem, TXUICustomGroupItem)

  TXUIDelIconItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIDelIconItem>& p) {
    p.String("LinkName", &TXUIDelIconItem::LinkName);
  }

  std::string LinkName;

  // Folder() followed by LinkName.
  std::string LinkPath() const { return Folder() + LinkName; }

  void ExpandMacros() override;
  std::string GetDisplayText() const override { return LinkName; }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

}  // namespace kestrom
