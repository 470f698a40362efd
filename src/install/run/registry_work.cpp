// The work of the registry items: keys and values created and deleted, HKEY_LOCAL_MACHINE kept to the user.
#include <string>
#include <variant>

#include "core/ascii_text.h"
#include "core/object.h"
#include "install/model/install_state.h"
#include "install/model/registry_items.h"
#include "install/run/run_changes.h"
#include "install/run/system_work_internal.h"
#include "platform/registry.h"

namespace kestrom::internal {

XOwned<TXRegistry> RegistryAt(HKEY root_id, const std::string& store_path) {
  XRegistryOptions options;
  options.StorePath = store_path;
  XOwned<TXRegistry> registry = XMakeOwned<TXRegistry>(KEY_ALL_ACCESS, options);
  registry->SetRootKey(root_id);
  return registry;
}

namespace {

// Writes `value` (converted for `type`) as the value `name` of the registry's current key. Raises
// ERegistryException when it cannot be written.
void WriteRegItemValue(TXRegistry& registry, const std::string& name, const XRegItemValue& value, TXUIRegValues type) {
  if (const bool* flag = std::get_if<bool>(&value)) return registry.WriteBool(name, *flag);
  if (const std::string* text = std::get_if<std::string>(&value)) return registry.WriteString(name, *text);
  if (const std::int32_t* number = std::get_if<std::int32_t>(&value)) return registry.WriteInteger(name, *number);
  const double real = std::get<double>(value);
  switch (type) {
    case optrDate: return registry.WriteDate(name, real);
    case optrTime: return registry.WriteTime(name, real);
    case optrDateTime: return registry.WriteDateTime(name, real);
    default: return registry.WriteFloat(name, real);
  }
}

// The item's root from now on is the one actually used, so that its undo entry names it.
bool CreateKey(TXUIRegKeyItem& item, XOwned<TXUICustomItem>& undo_item) {
  if (TrimAsciiBlanks(item.KeyName).empty()) return false;
  item.RootID = EffectiveRootID(item.RootID);
  bool created = false;
  try {
    if (XRunChanges* changes = CurrentRunChanges()) changes->BeforeKeyCreate(item.RootID, item.KeyName);
    created = RegistryAt(item.RootID)->CreateKey(item.KeyName);
  } catch (const ERegistryException&) {
    created = false;
  }
  return item.CompleteExecute(created, undo_item);
}

// Deletes the key with its sub-keys; fails when it does not exist.
bool DeleteKey(TXUIDelRegKeyItem& item, XOwned<TXUICustomItem>& undo_item) {
  if (TrimAsciiBlanks(item.KeyName).empty()) return false;
  const HKEY root = EffectiveRootID(item.RootID);
  if (XRunChanges* changes = CurrentRunChanges()) changes->BeforeKeyDelete(root, item.KeyName);
  const bool deleted = RegistryAt(root)->DeleteKey(item.KeyName);
  return item.CompleteExecute(deleted, undo_item);
}

// Writes the value, creating its key; with optrFailIfExists an existing value is left alone and the item fails.
// The item's root from now on is the one actually used.
bool WriteValue(TXUIRegValItem& item, XOwned<TXUICustomItem>& undo_item) {
  if (TrimAsciiBlanks(item.KeyName).empty()) return false;
  item.RootID = EffectiveRootID(item.RootID);
  bool written = false;
  try {
    XOwned<TXRegistry> registry = RegistryAt(item.RootID);
    if (XRunChanges* changes = CurrentRunChanges()) {
      changes->BeforeKeyCreate(item.RootID, item.KeyName);
      changes->BeforeValueChange(item.RootID, item.KeyName, item.ValueName);
    }
    if (registry->OpenKey(item.KeyName, true) &&
        !(item.Options == optrFailIfExists && registry->ValueExists(item.ValueName))) {
      WriteRegItemValue(*registry, item.ValueName, ConvertRegItemValue(item.Value, item.ValueType), item.ValueType);
      written = true;
    }
  } catch (const ERegistryException&) {
    written = false;
  }
  return item.CompleteExecute(written, undo_item);
}

// Deletes the value; succeeds when its key does not exist (but not when the store cannot be read: the value
// may still be there).
bool DeleteValue(TXUIDelRegValItem& item, XOwned<TXUICustomItem>& undo_item) {
  if (TrimAsciiBlanks(item.KeyName).empty()) return false;
  const HKEY root = EffectiveRootID(item.RootID);
  XOwned<TXRegistry> registry = RegistryAt(root);
  bool deleted = false;
  if (XRunChanges* changes = CurrentRunChanges()) changes->BeforeValueChange(root, item.KeyName, item.ValueName);
  if (registry->OpenKey(item.KeyName, false)) {
    deleted = registry->DeleteValue(item.ValueName);
  } else {
    deleted = registry->LastErrorKind() == XRegistryError::kNotFound;
  }
  return item.CompleteExecute(deleted, undo_item);
}

}  // namespace

void RegisterRegistryItemWork() {
  RegisterWorkFor<TXUIRegKeyItem, CreateKey>();
  RegisterWorkFor<TXUIDelRegKeyItem, DeleteKey>();
  RegisterWorkFor<TXUIRegValItem, WriteValue>();
  RegisterWorkFor<TXUIDelRegValItem, DeleteValue>();
}

}  // namespace kestrom::internal
