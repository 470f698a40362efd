// Object scripts: any registered object as JSON keyed by its published property names, and back.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/exceptions.h"
#include "core/object.h"

namespace kestrom::pack {

// A script error: names the script, the key path of the offending value and what is wrong, e.g.
// "orvel.json: Items[3].Section: \"isFoo\" is not one of isNone, isDefault, ...".
class EScriptError : public Exception {
 public:
  using Exception::Exception;
};

// How values map (by property kind): integers and 64-bit integers are JSON numbers; enumerations their value
// names ("isDefault"), Booleans true/false; floating point numbers; strings strings; sets arrays of value names;
// string lists arrays of strings; objects nested JSON objects; a collection an array of its items (each an
// object); an object list an array of objects, each naming its class under "class".

// Hooks for keys that are not published properties (a file item's "Source", say) and for adding what a
// property cannot carry (a file's bytes) when writing. `path` is the key path of the object.
struct XScriptHooks {
  // Reading: called for a key that names no published property; answers whether it handled it.
  std::function<bool(RootObject& object, const std::string& key, const nlohmann::ordered_json& value,
                     const std::string& path)>
      ReadExtra;
  // Writing: may add keys to the object's JSON after its properties.
  std::function<void(RootObject& object, nlohmann::ordered_json& out, const std::string& path)> WriteExtra;
};

// The object's published properties that differ from their defaults (and every object, collection and list).
nlohmann::ordered_json ObjectToScript(RootObject& object, const XScriptHooks& hooks = {}, const std::string& path = "");

// Sets `object`'s properties from `script` (a JSON object). Raises EScriptError, prefixed with `source_name`,
// for an unknown key, a value of the wrong type or range, or an unknown class; the object may then be half set.
void ScriptToObject(const nlohmann::ordered_json& script, RootObject& object, const std::string& source_name,
                    const XScriptHooks& hooks = {}, const std::string& path = "");

}  // namespace kestrom::pack
