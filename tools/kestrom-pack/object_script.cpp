// Object scripts: published properties to JSON and back, through the class registry.
#include "object_script.h"

#include <cmath>
#include <limits>

#include "core/collection.h"
#include "core/published.h"

namespace kestrom::pack {

namespace {

using Json = nlohmann::ordered_json;

// Builds dotted property paths for error messages: "" and "Name" give "Name"; "Options" and "Name"
// give "Options.Name".
std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
// Appends an array index: "Files" and 2 give "Files[2]". Combined with Join, paths read like
// "Files[2].Name".
std::string Index(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// Lists an enumeration's names, comma-separated, for error messages.
std::string EnumNames(const XEnumType& type) {
  std::string names;
  for (const std::string& value : type.Values) names += (names.empty() ? "" : ", ") + value;
  return names;
}

// Every script error goes through here as an EScriptError naming the source, the property path and
// the reason. An empty path is shown as "(root)".
[[noreturn]] void Fail(const std::string& source, const std::string& path, const std::string& what) {
  throw EScriptError(source + ": " + (path.empty() ? std::string("(root)") : path) + ": " + what);
}

// Only a JSON string naming one of the type's values is accepted. Its ordinal comes from ValueOf;
// anything else fails with the list of allowed names.
std::int64_t EnumValue(const Json& value, const XEnumType& type, const std::string& source, const std::string& path) {
  if (!value.is_string()) Fail(source, path, "expected one of " + EnumNames(type));
  const auto found = type.ValueOf(value.get<std::string>());
  if (!found) {
    std::string what = "\"";
    what += value.get<std::string>();
    what += "\" is not one of ";
    what += EnumNames(type);
    Fail(source, path, what);
  }
  return *found;
}

// Non-integers fail, and unsigned JSON values above the int64 maximum fail. For kInteger, a signed
// value must lie between the int32 minimum and the uint32 maximum: e.g. -1 passes, -3000000000
// fails.
std::int64_t IntegerValue(const Json& value, const XPropertyInfo& info, const std::string& source,
                          const std::string& path) {
  if (!value.is_number_integer()) Fail(source, path, "expected a whole number");
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      Fail(source, path, "number out of range");
    }
    return static_cast<std::int64_t>(number);
  }
  const auto number = value.get<std::int64_t>();
  if (info.Kind == XPropertyKind::kInteger &&
      (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::uint32_t>::max())) {
    Fail(source, path, "number out of the 32-bit range");
  }
  return number;
}

// Collection items are written without a "class" key, unlike object-list elements, because
// ScriptToCollection creates them with AddItem.
Json CollectionToScript(Collection& collection, const XScriptHooks& hooks, const std::string& path) {
  Json items = Json::array();
  for (std::int32_t i = 0; i < collection.Count(); ++i) {
    items.push_back(ObjectToScript(*collection.GetItem(i), hooks, Index(path, static_cast<std::size_t>(i))));
  }
  return items;
}

// Existing items are cleared first, then one item is added per array element. An empty array
// leaves the collection empty.
void ScriptToCollection(const Json& value, Collection& collection, const std::string& source, const XScriptHooks& hooks,
                        const std::string& path) {
  if (!value.is_array()) Fail(source, path, "expected an array of items");
  collection.ClearItems();
  for (std::size_t i = 0; i < value.size(); ++i) {
    ScriptToObject(value[i], *collection.AddItem(), source, hooks, Index(path, i));
  }
}

}  // namespace

// Writes only properties whose ShouldWrite is true, in the order of All(); ordered_json keeps that
// order. An object with no registered properties yields {} plus whatever WriteExtra adds.
Json ObjectToScript(RootObject& object, const XScriptHooks& hooks, const std::string& path) {
  Json out = Json::object();
  if (const XClassProperties* properties = XClassRegistry::PropertiesOf(object)) {
    for (const XPropertyInfo* info : properties->All()) {
      if (!info->ShouldWrite(object)) continue;
      const std::string key_path = Join(path, info->Name);
      switch (info->Kind) {
        case XPropertyKind::kInteger:
        case XPropertyKind::kInt64: out[info->Name] = info->GetOrdinal(object); break;
        case XPropertyKind::kEnumeration:
          // Boolean enumerations are written as JSON true or false, which ScriptToObject requires
          // when reading them back.
          if (info->Enum == &BooleanEnumType()) {
            out[info->Name] = info->GetOrdinal(object) != 0;
          } else {
            out[info->Name] = info->Enum->NameOf(info->GetOrdinal(object));
          }
          break;
        case XPropertyKind::kFloat: out[info->Name] = info->GetFloat(object); break;
        case XPropertyKind::kString: out[info->Name] = info->GetString(object); break;
        case XPropertyKind::kSet: {
          Json names = Json::array();
          // A set is a bit mask: bit i stands for the i-th value name. With values [A, B, C] and
          // bits 0b101, the result is ["A", "C"]. At most 64 bits are read.
          const auto bits = static_cast<std::uint64_t>(info->GetOrdinal(object));
          for (std::size_t i = 0; i < info->Enum->Values.size() && i < 64; ++i) {
            if ((bits >> i & 1u) != 0) names.push_back(info->Enum->Values[i]);
          }
          out[info->Name] = names;
          break;
        }
        case XPropertyKind::kStrings: out[info->Name] = info->GetStrings(object); break;
        case XPropertyKind::kObject:
        case XPropertyKind::kInterface: {
          RootObject* sub = info->GetObject(object);
          // A null sub-object is left out of the script entirely.
          if (sub == nullptr) break;
          if (auto* collection = dynamic_cast<Collection*>(sub)) {
            out[info->Name] = CollectionToScript(*collection, hooks, key_path);
          } else {
            out[info->Name] = ObjectToScript(*sub, hooks, key_path);
          }
          break;
        }
        // Each list element carries its "class" key first, so reading can recreate the right
        // class. Null elements are skipped, but the indices in paths still count them.
        case XPropertyKind::kObjectList: {
          Json items = Json::array();
          const int count = info->List.Count(object);
          for (int i = 0; i < count; ++i) {
            RootObject* element = info->List.Item(object, i);
            if (element == nullptr) continue;
            Json item = Json::object();
            item["class"] = element->ClassName();
            item.update(ObjectToScript(*element, hooks, Index(key_path, static_cast<std::size_t>(i))));
            items.push_back(item);
          }
          out[info->Name] = items;
          break;
        }
      }
    }
  }
  // WriteExtra runs after the registered properties, so keys it adds come last.
  if (hooks.WriteExtra) hooks.WriteExtra(object, out, path);
  return out;
}

// Keys are applied in script order. A key that is neither a registered property nor claimed by
// ReadExtra throws, and values already applied stay set.
void ScriptToObject(const Json& script, RootObject& object, const std::string& source, const XScriptHooks& hooks,
                    const std::string& path) {
  if (!script.is_object()) Fail(source, path, "expected an object");
  const XClassProperties* properties = XClassRegistry::PropertiesOf(object);
  for (const auto& [key, value] : script.items()) {
    const std::string key_path = Join(path, key);
    if (key == "class") continue;  // consumed by the list that created the object
    // A property that Find returns under a name spelled differently from the key is still refused,
    // with a hint giving the right spelling.
    const XPropertyInfo* info = properties != nullptr ? properties->Find(key) : nullptr;
    if (info == nullptr || info->Name != key) {
      // ReadExtra returning true consumes the key; false lets the unknown-property error through.
      if (hooks.ReadExtra && hooks.ReadExtra(object, key, value, key_path)) continue;
      Fail(source, key_path,
           info == nullptr ? "unknown property of " + std::string(object.ClassName())
                           : "property names are case-sensitive: did you mean \"" + info->Name + "\"?");
    }
    switch (info->Kind) {
      case XPropertyKind::kInteger:
      case XPropertyKind::kInt64: info->SetOrdinal(object, IntegerValue(value, *info, source, key_path)); break;
      case XPropertyKind::kEnumeration:
        // Boolean enumerations accept only JSON true or false, not the value names.
        if (info->Enum == &BooleanEnumType() && value.is_boolean()) {
          info->SetOrdinal(object, value.get<bool>() ? 1 : 0);
        } else if (info->Enum == &BooleanEnumType()) {
          Fail(source, key_path, "expected true or false");
        } else {
          info->SetOrdinal(object, EnumValue(value, *info->Enum, source, key_path));
        }
        break;
      case XPropertyKind::kFloat:
        // Non-numeric and non-finite values are refused before the setter is called.
        if (!value.is_number() || !std::isfinite(value.get<double>())) Fail(source, key_path, "expected a number");
        info->SetFloat(object, value.get<double>());
        break;
      case XPropertyKind::kString:
        if (!value.is_string()) Fail(source, key_path, "expected a string");
        info->SetString(object, value.get<std::string>());
        break;
      case XPropertyKind::kSet: {
        if (!value.is_array()) Fail(source, key_path, "expected an array of " + EnumNames(*info->Enum));
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
          // Each name sets its bit, so repeated names are harmless. An empty array clears the
          // whole set.
          bits |= std::uint64_t{1} << EnumValue(value[i], *info->Enum, source, Index(key_path, i));
        }
        info->SetOrdinal(object, static_cast<std::int64_t>(bits));
        break;
      }
      case XPropertyKind::kStrings: {
        if (!value.is_array()) Fail(source, key_path, "expected an array of strings");
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < value.size(); ++i) {
          if (!value[i].is_string()) Fail(source, Index(key_path, i), "expected a string");
          lines.push_back(value[i].get<std::string>());
        }
        info->SetStrings(object, lines);
        break;
      }
      // The existing sub-object is filled in place, not replaced. A property whose getter returns
      // null cannot be set from a script.
      case XPropertyKind::kObject:
      case XPropertyKind::kInterface: {
        RootObject* sub = info->GetObject(object);
        if (sub == nullptr) Fail(source, key_path, "this object cannot be set here");
        if (auto* collection = dynamic_cast<Collection*>(sub)) {
          ScriptToCollection(value, *collection, source, hooks, key_path);
        } else {
          ScriptToObject(value, *sub, source, hooks, key_path);
        }
        break;
      }
      case XPropertyKind::kObjectList: {
        if (!value.is_array()) Fail(source, key_path, "expected an array of objects");
        // The list is cleared before any element is created, so the script's array replaces the
        // old contents.
        info->List.Clear(object);
        for (std::size_t i = 0; i < value.size(); ++i) {
          const std::string item_path = Index(key_path, i);
          const Json& item = value[i];
          if (!item.is_object() || !item.contains("class") || !item["class"].is_string()) {
            Fail(source, item_path, "expected an object with a \"class\" key");
          }
          const std::string class_name = item["class"].get<std::string>();
          // The element's class is looked up by name in the registry, which answers null for an
          // unknown name.
          RootObject* created = XClassRegistry::Create(class_name);
          if (created == nullptr) Fail(source, item_path + ".class", "unknown class \"" + class_name + "\"");
          // The created object is freed here only when the list refuses it.
          if (!info->List.Add(object, created)) {
            XFree(created);
            Fail(source, item_path + ".class", "a " + class_name + " does not belong in " + info->Name);
          }
          // Properties are filled after the element joins the list, so an error in them throws
          // with the element already added.
          ScriptToObject(item, *created, source, hooks, item_path);
        }
        break;
      }
    }
  }
}

}  // namespace kestrom::pack
