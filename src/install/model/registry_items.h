// Registry items: create and delete keys (TXUIRegKeyItem, TXUIDelRegKeyItem) and values (TXUIRegValItem,
// TXUIDelRegValItem).
#pragma once

#include <string>

#include "install/model/custom_item.h"
#include "platform/registry.h"

namespace kestrom {

// Base of the registry items. Own published properties: RootID (a predefined root handle value, always
// written since its reset value differs by class: 0 here, HKEY_CURRENT_USER in the key and value items),
// Options (optrNone), KeyName (expanded; the display text). While the install state is not Elevated,
// HKEY_LOCAL_MACHINE is worked under HKEY_CURRENT_USER (EffectiveRootID).
class TXUICustomRegItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUICustomRegItem, TXUICustomItem)

  TXUICustomRegItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICustomRegItem>& p) {
    p.Integer("RootID", &TXUICustomRegItem::RootID);
    p.Enum("Options", XEnumTypeOf<TXUIRegOptions>(), &TXUICustomRegItem::Options).WithDefault(optrNone);
    p.String("KeyName", &TXUICustomRegItem::KeyName);
  }

  HKEY RootID = 0;
  TXUIRegOptions Options = optrNone;
  std::string KeyName;

  void ExpandMacros() override;
  std::string GetDisplayText() const override { return KeyName; }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Creates the key KeyName with its missing levels. Undo entry: a TXUIDelRegKeyItem with RootID (as used:
// Execute writes the effective root back first), KeyName and Options.
class TXUIRegKeyItem : public TXUICustomRegItem {
 public:
  KX_UI_ITEM(TXUIRegKeyItem, TXUICustomRegItem)

  TXUIRegKeyItem() = default;

  // Program-side constructor: section isReg, appended to `owner`'s Items when an owner is given (the owner
  // then owns the item, else the caller does).
  static TXUIRegKeyItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, bool save_undo, HKEY root_id,
                                    const std::string& key_name, TXUIRegOptions options);

  XOwned<TXUICustomItem> CreateUndoEntry() const override;

 protected:
  void DoClear() override;
};

// Deletes the key KeyName with its sub-keys. No undo entry.
class TXUIDelRegKeyItem : public TXUICustomRegItem {
 public:
  KX_UI_ITEM(TXUIDelRegKeyItem, TXUICustomRegItem)

  TXUIDelRegKeyItem() = default;

  // Program-side constructor: section isReg, appended to `owner`'s Items when an owner is given (the owner
  // then owns the item, else the caller does).
  static TXUIDelRegKeyItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, HKEY root_id,
                                       const std::string& key_name, TXUIRegOptions options);
  // The same with the common fields set from `fields` (undo entries).
  static TXUIDelRegKeyItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, const TXUIItemFields& fields,
                                       HKEY root_id, const std::string& key_name, TXUIRegOptions options);

 protected:
  void DoClear() override;
};

// Base of the registry value items. Own published property: ValueName (expanded). The display text stays
// KeyName.
class TXUICustomRegValItem : public TXUICustomRegItem {
 public:
  KX_UI_ITEM(TXUICustomRegValItem, TXUICustomRegItem)

  TXUICustomRegValItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICustomRegValItem>& p) {
    p.String("ValueName", &TXUICustomRegValItem::ValueName);
  }

  std::string ValueName;

  void ExpandMacros() override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Writes Value converted by ValueType under ValueName, creating the key. Own published properties: Value
// (expanded), ValueType (optrBoolean). Undo entry: a TXUIDelRegValItem with RootID (as used), KeyName and
// ValueName.
class TXUIRegValItem : public TXUICustomRegValItem {
 public:
  KX_UI_ITEM(TXUIRegValItem, TXUICustomRegValItem)

  TXUIRegValItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIRegValItem>& p) {
    p.String("Value", &TXUIRegValItem::Value);
    p.Enum("ValueType", XEnumTypeOf<TXUIRegValues>(), &TXUIRegValItem::ValueType).WithDefault(optrBoolean);
  }

  std::string Value;
  TXUIRegValues ValueType = optrBoolean;

  // Program-side constructor: section isReg, appended to `owner`'s Items when an owner is given (the owner
  // then owns the item, else the caller does).
  static TXUIRegValItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, bool save_undo, HKEY root_id,
                                    const std::string& key_name, const std::string& value_name,
                                    const std::string& value, TXUIRegValues value_type, TXUIRegOptions options);

  void ExpandMacros() override;
  XOwned<TXUICustomItem> CreateUndoEntry() const override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Deletes the value ValueName of the key KeyName. No undo entry.
class TXUIDelRegValItem : public TXUICustomRegValItem {
 public:
  KX_UI_ITEM(TXUIDelRegValItem, TXUICustomRegValItem)

  TXUIDelRegValItem() = default;

  // Program-side constructor: section isReg, appended to `owner`'s Items when an owner is given (the owner
  // then owns the item, else the caller does).
  static TXUIDelRegValItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, HKEY root_id,
                                       const std::string& key_name, const std::string& value_name);
  // The same with the common fields set from `fields` (undo entries).
  static TXUIDelRegValItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, const TXUIItemFields& fields,
                                       HKEY root_id, const std::string& key_name, const std::string& value_name);

 protected:
  void DoClear() override;
};

}  // namespace kestrom
