// Single-file items: write embedded data or a text, copy, rename and delete one file.
#pragma once

#include <cstdint>
#include <string>

#include "install/model/custom_item.h"
#include "persistence/stream_object.h"

namespace kestrom {

// Base of the items that act on the file FileName. Own published property: FileName (expanded; the display
// text).
class TXUICustomFileItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUICustomFileItem, TXUICustomItem)

  TXUICustomFileItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICustomFileItem>& p) {
    p.String("FileName", &TXUICustomFileItem::FileName);
  }

  std::string FileName;

  void ExpandMacros() override;
  std::string GetDisplayText() const override { return FileName; }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
  // A TXUIDelFileItem for `path` with this item's undo fields.
  XOwned<TXUICustomItem> DelFileUndoEntry(const std::string& path) const;
};

// Writes the embedded bytes of Data to FileName under the overwrite rules of Options. Own published
// properties: Options (optfNone), ProtectedRelease, Data (owned stream object, created empty). Not published:
// DataItem, the position of the bytes in the item's header in the filer group "Data". Undo entry: a
// TXUIDelFileItem for the path written.
class TXUIFileItem : public TXUICustomFileItem {
 public:
  KX_UI_ITEM(TXUIFileItem, TXUICustomFileItem)

  TXUIFileItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIFileItem>& p) {
    p.Enum("Options", XEnumTypeOf<TXUIFileOptions>(), &TXUIFileItem::Options).WithDefault(optfNone);
    p.String("ProtectedRelease", &TXUIFileItem::ProtectedRelease);
    p.Object("Data", &TXUIFileItem::data_);
  }

  TXUIFileOptions Options = optfNone;
  std::string ProtectedRelease;
  std::uint16_t DataItem = 0;

  TXStreamObject& Data() { return *data_; }
  const TXStreamObject& Data() const { return *data_; }

  // Sets Data's Stored flag: whether the bytes are written with the item's own record.
  void SetStoreData(bool store) override { data_->SetStored(store); }
  // The undo entry for FileName.
  XOwned<TXUICustomItem> CreateUndoEntry() const override { return DelFileUndoEntry(FileName); }
  // The undo entry for `written_path`, when the file was written under another name than FileName.
  XOwned<TXUICustomItem> CreateUndoEntryFor(const std::string& written_path) const {
    return DelFileUndoEntry(written_path);
  }

 protected:
  void InitDefaults() override;
  // Also copies Data's bytes and fields, and DataItem.
  bool AssignFrom(Persistent* source) override;
  // Data cleared (its Stored flag stays), DataItem 0.
  void DoClear() override;

 private:
  XOwned<TXStreamObject> data_;
};

// Writes Content, the text named TextName (set by TXInstall::BuildSectionLists), to FileName under the
// overwrite rules of Options. Own published properties: TextName, Options (optfNone). Undo entry: a
// TXUIDelFileItem for FileName.
class TXUITextFileItem : public TXUICustomFileItem {
 public:
  KX_UI_ITEM(TXUITextFileItem, TXUICustomFileItem)

  TXUITextFileItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUITextFileItem>& p) {
    p.String("TextName", &TXUITextFileItem::TextName);
    p.Enum("Options", XEnumTypeOf<TXUIFileOptions>(), &TXUITextFileItem::Options).WithDefault(optfNone);
  }

  std::string TextName;
  TXUIFileOptions Options = optfNone;
  std::string Content;  // not published

  XOwned<TXUICustomItem> CreateUndoEntry() const override { return DelFileUndoEntry(FileName); }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Copies SourceName to FileName under the overwrite rules of Options; a name the user picks instead is kept
// in FileName. Own published properties: SourceName (expanded), Options (optfNone). Undo entry: a
// TXUIDelFileItem for FileName.
class TXUICopyFileItem : public TXUICustomFileItem {
 public:
  KX_UI_ITEM(TXUICopyFileItem, TXUICustomFileItem)

  TXUICopyFileItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICopyFileItem>& p) {
    p.String("SourceName", &TXUICopyFileItem::SourceName);
    p.Enum("Options", XEnumTypeOf<TXUIFileOptions>(), &TXUICopyFileItem::Options).WithDefault(optfNone);
  }

  std::string SourceName;
  TXUIFileOptions Options = optfNone;

  void ExpandMacros() override;
  XOwned<TXUICustomItem> CreateUndoEntry() const override { return DelFileUndoEntry(FileName); }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Deletes FileName (with the companions of a help file). No undo entry.
class TXUIDelFileItem : public TXUICustomFileItem {
 public:
  KX_UI_ITEM(TXUIDelFileItem, TXUICustomFileItem)

  TXUIDelFileItem() = default;

  // Program-side constructor: section isFile, appended to `owner`'s Items when an owner is given (the owner
  // then owns the item, else the caller does).
  static TXUIDelFileItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, const std::string& file_name);
  // The same with the common fields set from `fields` (undo entries).
  static TXUIDelFileItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, const TXUIItemFields& fields,
                                     const std::string& file_name);
};

// Renames SourceName to FileName under the overwrite rules of Options. Own published properties: SourceName
// (expanded), Options (optfNone). No undo entry.
class TXUIRenameFileItem : public TXUICustomFileItem {
 public:
  KX_UI_ITEM(TXUIRenameFileItem, TXUICustomFileItem)

  TXUIRenameFileItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIRenameFileItem>& p) {
    p.String("SourceName", &TXUIRenameFileItem::SourceName);
    p.Enum("Options", XEnumTypeOf<TXUIFileOptions>(), &TXUIRenameFileItem::Options).WithDefault(optfNone);
  }

  std::string SourceName;
  TXUIFileOptions Options = optfNone;

  void ExpandMacros() override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

}  // namespace kestrom
