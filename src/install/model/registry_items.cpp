// Registry items: copying, resetting, expansion, undo entries and the program-side constructors.
#include "install/model/registry_items.h"

#include "install/model/item_internal.h"

namespace kestrom {

// Each level expands its own fields after its base does: the key name here, then ValueName, and
// then Value for value items.
void TXUICustomRegItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  internal::ExpandField(KeyName);
}

// Fields are copied only from another registry item; the base copy always runs last.
bool TXUICustomRegItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUICustomRegItem*>(source)) {
    RootID = from->RootID;
    Options = from->Options;
    KeyName = from->KeyName;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUICustomRegItem::DoClear() {
  TXUICustomItem::DoClear();
  // RootID 0 is the base default. The key and value classes set HKEY_CURRENT_USER after calling
  // this, so that order must stay.
  RootID = 0;
  Options = optrNone;
  KeyName.clear();
}

TXUIRegKeyItem* TXUIRegKeyItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, bool save_undo,
                                           HKEY root_id, const std::string& key_name, TXUIRegOptions options) {
  // Key items made by the program use section isReg and no shared fields. SaveUndo is set only by
  // the creating classes, not by the delete ones.
  auto* item = internal::NewProgramItem<TXUIRegKeyItem>(owner, error_options, isReg, nullptr);
  item->SaveUndo = save_undo;
  item->RootID = root_id;
  item->KeyName = key_name;
  item->Options = options;
  return item;
}

XOwned<TXUICustomItem> TXUIRegKeyItem::CreateUndoEntry() const {
  // Undoing a created key deletes it: a delete-key item with the same root, key and options, error
  // option eoIgnore, and the fields from UndoEntryFields(). It has no owner, so the returned
  // XOwned holds it.
  return XOwned<TXUICustomItem>(
      TXUIDelRegKeyItem::CreateItem(nullptr, eoIgnore, UndoEntryFields(), RootID, KeyName, Options));
}

void TXUIRegKeyItem::DoClear() {
  TXUICustomRegItem::DoClear();
  RootID = HKEY_CURRENT_USER;
}

TXUIDelRegKeyItem* TXUIDelRegKeyItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, HKEY root_id,
                                                 const std::string& key_name, TXUIRegOptions options) {
  auto* item = internal::NewProgramItem<TXUIDelRegKeyItem>(owner, error_options, isReg, nullptr);
  item->RootID = root_id;
  item->KeyName = key_name;
  item->Options = options;
  return item;
}

TXUIDelRegKeyItem* TXUIDelRegKeyItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                                 const TXUIItemFields& fields, HKEY root_id,
                                                 const std::string& key_name, TXUIRegOptions options) {
  // When `fields` is given, its section, language, component, undo flag and condition replace
  // isReg and the defaults.
  auto* item = internal::NewProgramItem<TXUIDelRegKeyItem>(owner, error_options, isReg, &fields);
  item->RootID = root_id;
  item->KeyName = key_name;
  item->Options = options;
  return item;
}

// Same default root as TXUIRegKeyItem.
void TXUIDelRegKeyItem::DoClear() {
  TXUICustomRegItem::DoClear();
  RootID = HKEY_CURRENT_USER;
}

void TXUICustomRegValItem::ExpandMacros() {
  TXUICustomRegItem::ExpandMacros();
  internal::ExpandField(ValueName);
}

bool TXUICustomRegValItem::AssignFrom(Persistent* source) {
  // Only ValueName is copied here; the rest comes from the registry item base.
  if (auto* from = dynamic_cast<TXUICustomRegValItem*>(source)) ValueName = from->ValueName;
  return TXUICustomRegItem::AssignFrom(source);
}

void TXUICustomRegValItem::DoClear() {
  TXUICustomRegItem::DoClear();
  ValueName.clear();
}

TXUIRegValItem* TXUIRegValItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, bool save_undo,
                                           HKEY root_id, const std::string& key_name, const std::string& value_name,
                                           const std::string& value, TXUIRegValues value_type, TXUIRegOptions options) {
  auto* item = internal::NewProgramItem<TXUIRegValItem>(owner, error_options, isReg, nullptr);
  item->SaveUndo = save_undo;
  item->RootID = root_id;
  item->KeyName = key_name;
  item->ValueName = value_name;
  item->Value = value;
  item->ValueType = value_type;
  item->Options = options;
  return item;
}

void TXUIRegValItem::ExpandMacros() {
  TXUICustomRegValItem::ExpandMacros();
  internal::ExpandField(Value);
}

XOwned<TXUICustomItem> TXUIRegValItem::CreateUndoEntry() const {
  // The undo entry deletes only the value and leaves the key; the value type and options are not
  // carried over.
  return XOwned<TXUICustomItem>(
      TXUIDelRegValItem::CreateItem(nullptr, eoIgnore, UndoEntryFields(), RootID, KeyName, ValueName));
}

bool TXUIRegValItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIRegValItem*>(source)) {
    Value = from->Value;
    ValueType = from->ValueType;
  }
  return TXUICustomRegValItem::AssignFrom(source);
}

void TXUIRegValItem::DoClear() {
  TXUICustomRegValItem::DoClear();
  // The defaults after clearing are the HKEY_CURRENT_USER root, an empty value and type
  // optrBoolean.
  RootID = HKEY_CURRENT_USER;
  Value.clear();
  ValueType = optrBoolean;
}

TXUIDelRegValItem* TXUIDelRegValItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options, HKEY root_id,
                                                 const std::string& key_name, const std::string& value_name) {
  // Uses section isReg and no shared fields; the overload below takes its fields from the caller,
  // as CreateUndoEntry does.
  auto* item = internal::NewProgramItem<TXUIDelRegValItem>(owner, error_options, isReg, nullptr);
  item->RootID = root_id;
  item->KeyName = key_name;
  item->ValueName = value_name;
  return item;
}

TXUIDelRegValItem* TXUIDelRegValItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                                 const TXUIItemFields& fields, HKEY root_id,
                                                 const std::string& key_name, const std::string& value_name) {
  auto* item = internal::NewProgramItem<TXUIDelRegValItem>(owner, error_options, isReg, &fields);
  item->RootID = root_id;
  item->KeyName = key_name;
  item->ValueName = value_name;
  return item;
}

void TXUIDelRegValItem::DoClear() {
  TXUICustomRegValItem::DoClear();
  // As in the delete-key item, only the root is reset beyond the base fields.
  RootID = HKEY_CURRENT_USER;
}

}  // namespace kestrom
