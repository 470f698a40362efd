// Object-store value items: copying, resetting, expansion and the program-side constructor.
#include "install/model/xini_items.h"

#include "install/model/item_internal.h"

namespace kestrom {

void TXUICustomXIniItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  internal::ExpandField(FileName);
  internal::ExpandField(ValueName);
}

// Copies the four object-store fields only when `source` is a TXUICustomXIniItem or a descendant
// of it. Any other source still goes to TXUICustomItem::AssignFrom, and that call's result is what
// this returns.
bool TXUICustomXIniItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUICustomXIniItem*>(source)) {
    FileName = from->FileName;
    ObjectName = from->ObjectName;
    ObjectClass = from->ObjectClass;
    ValueName = from->ValueName;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUICustomXIniItem::DoClear() {
  TXUICustomItem::DoClear();
  FileName.clear();
  ObjectName.clear();
  ObjectClass.clear();
  ValueName.clear();
}

void TXUIXIniItem::ExpandMacros() {
  TXUICustomXIniItem::ExpandMacros();
  internal::ExpandField(Value);
}

// Copies Value and Options only from another TXUIXIniItem, then chains up so the shared four
// fields are copied too. A TXUIDelXIniItem source therefore leaves Value and Options as they were.
bool TXUIXIniItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIXIniItem*>(source)) {
    Value = from->Value;
    Options = from->Options;
  }
  return TXUICustomXIniItem::AssignFrom(source);
}

void TXUIXIniItem::DoClear() {
  TXUICustomXIniItem::DoClear();
  Value.clear();
  // Reset to optxNone, the same default the property description publishes.
  Options = optxNone;
}

TXUIDelXIniItem* TXUIDelXIniItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                             const std::string& file_name, const std::string& object_name,
                                             const std::string& object_class, const std::string& value_name) {
  // The four names are stored as given. Nothing here expands macros in them.
  auto* item = internal::NewProgramItem<TXUIDelXIniItem>(owner, error_options, isIni, nullptr);
  item->FileName = file_name;
  item->ObjectName = object_name;
  item->ObjectClass = object_class;
  item->ValueName = value_name;
  return item;
}

}  // namespace kestrom
