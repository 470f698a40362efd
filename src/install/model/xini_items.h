// Object-store value items (TXUIXIniItem, TXUIDelXIniItem). The store they name is not part of this program:
// writing reports failure and deleting does nothing.
#pragma once

#include <string>

#include "install/model/custom_item.h"

namespace kestrom {

// Base of the object-store value items. Own published properties: FileName, ObjectName, ObjectClass,
// ValueName; FileName and ValueName are expanded; the display text is FileName.
class TXUICustomXIniItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUICustomXIniItem, TXUICustomItem)

  TXUICustomXIniItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICustomXIniItem>& p) {
    p.String("FileName", &TXUICustomXIniItem::FileName);
    p.String("ObjectName", &TXUICustomXIniItem::ObjectName);
    p.String("ObjectClass", &TXUICustomXIniItem::ObjectClass);
    p.String("ValueName", &TXUICustomXIniItem::ValueName);
  }

  std::string FileName;
  std::string ObjectName;
  std::string ObjectClass;
  std::string ValueName;

  void ExpandMacros() override;
  std::string GetDisplayText() const override { return FileName; }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Writes Value. Own published properties: Value (expanded), Options (optxNone). Never succeeds, so it never
// produces an undo entry.
class TXUIXIniItem : public TXUICustomXIniItem {
 public:
  KX_UI_ITEM(TXUIXIniItem, TXUICustomXIniItem)

  TXUIXIniItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIXIniItem>& p) {
    p.String("Value", &TXUIXIniItem::Value);
    p.Enum("Options", XEnumTypeOf<TXUIXIniOptions>(), &TXUIXIniItem::Options).WithDefault(optxNone);
  }

  std::string Value;
  TXUIXIniOptions Options = optxNone;

  void ExpandMacros() override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Deletes the value; always succeeds.
class TXUIDelXIniItem : public TXUICustomXIniItem {
 public:
  KX_UI_ITEM(TXUIDelXIniItem, TXUICustomXIniItem)

  TXUIDelXIniItem() = default;

  // Program-side constructor: section isIni, appended to `owner`'s Items when an owner is given (the owner
  // then owns the item, else the caller does).
  static TXUIDelXIniItem* CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, const std::string& file_name,
                                     const std::string& object_name, const std::string& object_class,
                                     const std::string& value_name);
};

}  // namespace kestrom
