// kestrom-reg: query, add, delete and export keys and values of the registry store, for administrators and
// support.
//
//   kestrom-reg query  KEY [--value NAME]
//   kestrom-reg add    KEY [--value NAME [--type REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_QWORD|REG_BINARY] [--data DATA]]
//   kestrom-reg delete KEY [--value NAME]
//   kestrom-reg export [KEY]
//   common option: --store PATH (another store file)
//
// Exit status: 0 success, 1 the key or value does not exist, 2 bad usage, 3 the store cannot be used
// (damaged, locked by another program, not writable).
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/object.h"
#include "platform/registry.h"
#include "value_text.h"

namespace {

using kestrom::ERegistryException;
using kestrom::HKEY;
using kestrom::TXRegistry;
using kestrom::XRegistryError;
using kestrom::XRegValue;
using kestrom::reg_tool::ExportData;
using kestrom::reg_tool::Printable;
using kestrom::reg_tool::QueryData;
using kestrom::reg_tool::ValueLabelForExport;
using kestrom::reg_tool::ValueLabelForQuery;

// These are the exit statuses named in the usage text: 0 success, 1 missing key or value, 2 bad
// usage, 3 unusable store.
constexpr int kExitSuccess = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStore = 3;

// A failure that ends the command with an exit status and a message on standard error.
struct CommandFailure {
  int exit_status;
  std::string message;
};

// Invalid names and data are the caller's fault and give 2, while access, type, lock, damage and
// store failures give 3. The return after the switch gives 3 for any value outside the listed
// kinds.
int ExitStatusFor(XRegistryError kind) {
  switch (kind) {
    case XRegistryError::kNone: return kExitSuccess;
    case XRegistryError::kNotFound: return kExitNotFound;
    case XRegistryError::kInvalidName:
    case XRegistryError::kInvalidData: return kExitUsage;
    case XRegistryError::kAccessDenied:
    case XRegistryError::kWrongType:
    case XRegistryError::kLocked:
    case XRegistryError::kDamaged:
    case XRegistryError::kStoreFailure: return kExitStore;
  }
  return kExitStore;
}

// Builds the failure from the registry's last error kind and text, so it is called straight after
// the registry call that returned false.
[[noreturn]] void FailWith(const TXRegistry& registry) {
  throw CommandFailure{ExitStatusFor(registry.LastErrorKind()), registry.LastError()};
}

// A KEY argument: "HKCU\Software\Orvel" or "HKEY_CURRENT_USER\Software\Orvel".
struct KeyArgument {
  // For "HKCU\Software\Orvel", root is the HKCU handle and path is "Software\Orvel". An empty path
  // names the root itself.
  HKEY root = 0;
  std::string path;  // below the root, without leading or trailing "\"

  // Gives the root's name, then "\" and the path, or the root name alone when the path is empty.
  std::string Display() const {
    std::string display(kestrom::RootKeyName(root));
    if (!path.empty()) display += "\\" + path;
    return display;
  }
  // The path as an absolute key path for OpenKey.
  std::string Absolute() const { return "\\" + path; }
};

// Splits at the first "\": "HKLM\Software\Orvel\" gives root name "HKLM" and, once trailing "\"
// are dropped, path "Software\Orvel". Text without "\" is a root name alone, and "HKCU\" also
// leaves the path empty. An unknown root name is a usage error.
KeyArgument ParseKeyArgument(std::string_view text) {
  const std::size_t separator = text.find('\\');
  const std::string_view root_name = text.substr(0, separator);
  const std::optional<HKEY> root = kestrom::RootKeyFromName(root_name);
  if (!root) {
    throw CommandFailure{kExitUsage, "unknown root key \"" + std::string(root_name) +
                                         "\": write the key as HKCU\\..., HKLM\\..., HKCR\\..., HKU\\... or "
                                         "HKCC\\... (or with the long names, HKEY_CURRENT_USER\\...)"};
  }
  KeyArgument key;
  key.root = *root;
  if (separator != std::string_view::npos) {
    std::string_view rest = text.substr(separator + 1);
    while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    key.path = std::string(rest);
  }
  return key;
}

// Opens the store at `store` with the given access rights. The returned XOwned holds the registry
// for the caller.
kestrom::XOwned<TXRegistry> OpenRegistry(const std::string& store, std::uint32_t access) {
  kestrom::XRegistryOptions options;
  options.StorePath = store;
  return kestrom::XMakeOwned<TXRegistry>(access, options);
}

// Points the registry at the key's root and opens the key for reading without creating it. A
// missing key ends the command with the registry's error.
void OpenExisting(TXRegistry& registry, const KeyArgument& key) {
  registry.SetRootKey(key.root);
  if (!registry.OpenKeyReadOnly(key.Absolute())) FailWith(registry);
}

// An absent value gives status 1 with its name escaped. A registry exception keeps the status of
// its own kind.
XRegValue ReadExistingValue(TXRegistry& registry, const std::string& name) {
  try {
    std::optional<XRegValue> value = registry.ReadValue(name);
    if (value) return std::move(*value);
  } catch (const ERegistryException& error) {
    throw CommandFailure{ExitStatusFor(error.Kind()), error.Message()};
  }
  throw CommandFailure{kExitNotFound, "value '" + Printable(name, false) + "' does not exist"};
}

// Calls a list member that takes no arguments, such as GetValueNames or GetKeyNames. It turns a
// registry exception into a CommandFailure with the matching status.
template <class T>
T Guarded(TXRegistry& registry, T (TXRegistry::*list)()) {
  try {
    return (registry.*list)();
  } catch (const ERegistryException& error) {
    throw CommandFailure{ExitStatusFor(error.Kind()), error.Message()};
  }
}

// Prints the key's name, then one indented line per value (name, type, data), then each sub-key's
// full name after a blank line. With --value, only that value's line follows the key's name.
int Query(const std::string& store, const std::string& key_text, const std::optional<std::string>& value_name) {
  const KeyArgument key = ParseKeyArgument(key_text);
  auto registry = OpenRegistry(store, kestrom::KEY_READ);
  OpenExisting(*registry, key);
  std::cout << key.Display() << "\n";
  if (value_name) {
    const XRegValue value = ReadExistingValue(*registry, *value_name);
    std::cout << "    " << ValueLabelForQuery(*value_name) << "    " << kestrom::RegTypeName(value.Type) << "    "
              << QueryData(value) << "\n";
    return kExitSuccess;
  }
  for (const std::string& name : Guarded(*registry, &TXRegistry::GetValueNames)) {
    const XRegValue value = ReadExistingValue(*registry, name);
    std::cout << "    " << ValueLabelForQuery(name) << "    " << kestrom::RegTypeName(value.Type) << "    "
              << QueryData(value) << "\n";
  }
  const std::vector<std::string> sub_keys = Guarded(*registry, &TXRegistry::GetKeyNames);
  // The blank line separates values from sub-keys and is left out when there are no sub-keys.
  if (!sub_keys.empty()) std::cout << "\n";
  for (const std::string& name : sub_keys) std::cout << key.Display() << "\\" << Printable(name, false) << "\n";
  return kExitSuccess;
}

// Accepts decimal digits, or hexadecimal after "0x" or "0X", up to `max`. Signs, blanks and other
// characters are usage errors. "0x" alone is not taken as a prefix because a third character is
// needed, so it fails on the "x".
std::uint64_t ParseNumber(const std::string& text, std::uint64_t max, std::string_view type) {
  const std::string usage = "--data \"" + Printable(text, false) + "\" is not a " + std::string(type) +
                            " number (0 to " + std::to_string(max) + ", decimal or 0x hexadecimal)";
  std::string_view digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty()) throw CommandFailure{kExitUsage, usage};
  std::uint64_t value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) throw CommandFailure{kExitUsage, usage};
    // Rejects the digit before value * base + digit could pass `max` or wrap. For REG_DWORD,
    // "4294967296" has value 429496729 before its last digit 6, and (4294967295 - 6) / 10 is
    // 429496728, so it fails. A last digit 5 gives a bound of 429496729 and is taken.
    if (value > (max - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      throw CommandFailure{kExitUsage, usage};
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  return value;
}

// Reads two hex digits per byte, high digit first: "01ff" gives {0x01, 0xff}. Empty text gives no
// bytes.
std::vector<std::uint8_t> ParseHexBytes(const std::string& text) {
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) {
    throw CommandFailure{kExitUsage,
                         "--data for REG_BINARY must be pairs of hex digits (like 01ff), got an odd "
                         "number of digits"};
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) {
      throw CommandFailure{
          kExitUsage, "--data for REG_BINARY must be hex digits (like 01ff), got \"" + Printable(text, false) + "\""};
    }
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// Writes the least significant byte first: 0x12345678 with size 4 gives 78 56 34 12. Bytes above
// `size` are dropped, and ParseNumber's limit already keeps them zero.
std::vector<std::uint8_t> LittleEndianBytes(std::uint64_t value, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

int Add(const std::string& store, const std::string& key_text, const std::optional<std::string>& value_name,
        const std::string& type_name, const std::optional<std::string>& data_text) {
  const KeyArgument key = ParseKeyArgument(key_text);
  const std::optional<std::uint32_t> type = kestrom::RegTypeFromName(type_name);
  // Only the five writable types are taken. REG_NONE and REG_MULTI_SZ are refused even though the
  // name lookup knows them.
  if (!type || *type == kestrom::REG_NONE || *type == kestrom::REG_MULTI_SZ) {
    throw CommandFailure{kExitUsage,
                         "--type must be REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD or REG_BINARY, "
                         "not \"" +
                             type_name + "\""};
  }
  // Convert the data before anything is written, so that bad data changes nothing.
  const std::string data = data_text.value_or("");
  std::vector<std::uint8_t> bytes;
  switch (*type) {
    case kestrom::REG_DWORD:
      // Without --data a number value is 0, while strings and binary values get no bytes.
      bytes = LittleEndianBytes(data_text ? ParseNumber(data, 0xFFFFFFFFu, "REG_DWORD") : 0, 4);
      break;
    case kestrom::REG_QWORD:
      bytes = LittleEndianBytes(data_text ? ParseNumber(data, UINT64_MAX, "REG_QWORD") : 0, 8);
      break;
    case kestrom::REG_BINARY: bytes = ParseHexBytes(data); break;
    // Strings are stored as the bytes of the text as given, with no terminating zero added here.
    default: bytes.assign(data.begin(), data.end()); break;
  }
  auto registry = OpenRegistry(store, kestrom::KEY_ALL_ACCESS);
  registry->SetRootKey(key.root);
  // can_create lets missing keys along the path be made. Without --value the command ends once the
  // key exists.
  if (!registry->OpenKey(key.Absolute(), /*can_create=*/true)) FailWith(*registry);
  if (!value_name) return kExitSuccess;
  try {
    registry->WriteValue(*value_name, *type, bytes);
  } catch (const ERegistryException& error) {
    throw CommandFailure{ExitStatusFor(error.Kind()), error.Message()};
  }
  return kExitSuccess;
}

int Delete(const std::string& store, const std::string& key_text, const std::optional<std::string>& value_name) {
  const KeyArgument key = ParseKeyArgument(key_text);
  auto registry = OpenRegistry(store, kestrom::KEY_ALL_ACCESS);
  registry->SetRootKey(key.root);
  if (value_name) {
    // The key must exist already, so deleting a value never creates its key.
    if (!registry->OpenKey(key.Absolute(), /*can_create=*/false)) FailWith(*registry);
    if (!registry->DeleteValue(*value_name)) FailWith(*registry);
    return kExitSuccess;
  }
  // Without --value the whole key goes, with everything below it. A bare root is refused as a
  // usage error.
  if (key.path.empty()) throw CommandFailure{kExitUsage, "a root key cannot be deleted"};
  if (!registry->DeleteKey(key.Absolute())) FailWith(*registry);
  return kExitSuccess;
}

// Writes one key and everything below it, depth first, sub-keys in the registry's order.
void ExportTree(TXRegistry& registry, const KeyArgument& top) {
  // Uses a stack of paths below the root in place of recursion. Each key is reopened by its full
  // path before it is written.
  std::vector<std::string> pending{top.path};
  while (!pending.empty()) {
    const std::string path = std::move(pending.back());
    pending.pop_back();
    const KeyArgument key{top.root, path};
    OpenExisting(registry, key);
    std::cout << "[" << Printable(key.Display(), false) << "]\n";
    for (const std::string& name : Guarded(registry, &TXRegistry::GetValueNames)) {
      std::cout << ValueLabelForExport(name) << " = " << ExportData(ReadExistingValue(registry, name)) << "\n";
    }
    std::cout << "\n";
    const std::vector<std::string> sub_keys = Guarded(registry, &TXRegistry::GetKeyNames);
    // Sub-keys are pushed in reverse so the first one is popped first. With sub-keys A and B, B
    // then A are pushed, so A and everything below it are written before B.
    for (auto name = sub_keys.rbegin(); name != sub_keys.rend(); ++name) {
      // Children of the root get no leading "\", so Absolute() gives "\A" and not "\\A".
      pending.push_back(path.empty() ? *name : path + "\\" + *name);
    }
  }
}

int Export(const std::string& store, const std::optional<std::string>& key_text) {
  auto registry = OpenRegistry(store, kestrom::KEY_READ);
  // The header line names the store that was actually opened.
  std::cout << "; kestrom-reg export of " << Printable(registry->StorePath(), false) << "\n\n";
  if (key_text) {
    ExportTree(*registry, ParseKeyArgument(*key_text));
    return kExitSuccess;
  }
  // Without KEY every root is written in this fixed order. A root with neither values nor sub-keys
  // is skipped, so an empty store yields only the header.
  for (const HKEY root : {kestrom::HKEY_CLASSES_ROOT, kestrom::HKEY_CURRENT_USER, kestrom::HKEY_LOCAL_MACHINE,
                          kestrom::HKEY_USERS, kestrom::HKEY_CURRENT_CONFIG}) {
    registry->SetRootKey(root);
    // "\" is the absolute path of the root itself.
    if (!registry->OpenKeyReadOnly("\\")) FailWith(*registry);
    if (Guarded(*registry, &TXRegistry::GetValueNames).empty() &&
        Guarded(*registry, &TXRegistry::GetKeyNames).empty()) {
      continue;
    }
    ExportTree(*registry, KeyArgument{root, {}});
  }
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Reads and changes the Kestrom registry store.\n"
      "KEY is written as HKCU\\Software\\..., also HKLM, HKCR, HKU, HKCC or the long names "
      "(HKEY_CURRENT_USER\\...).\n"
      "Exit status: 0 success, 1 the key or value does not exist, 2 bad usage, 3 the store cannot be "
      "used."};
  // Exactly one subcommand must be given.
  app.require_subcommand(1);
  // Options the subcommand does not know, such as --store written after it, fall through to the
  // main parser.
  app.fallthrough();
  std::string store;
  app.add_option("--store", store,
                 "the store file (default: $KESTROM_REGISTRY, else the user's store, or the all-users store for "
                 "root)");

  // The subcommands share these variables. Only the parsed subcommand fills and reads them.
  std::string key_text;
  std::optional<std::string> value_name;
  // REG_SZ is the type when --value is given without --type.
  std::string type_name = "REG_SZ";
  std::optional<std::string> data_text;
  std::optional<std::string> export_key;

  CLI::App* query = app.add_subcommand("query", "show a key's values and sub-keys, or one value");
  query->add_option("KEY", key_text, "the key")->required();
  query->add_option("--value,-v", value_name, "show only this value (\"\" for the default value)");

  CLI::App* add = app.add_subcommand("add", "create a key, and write a value when --value is given");
  add->add_option("KEY", key_text, "the key; missing keys along it are created")->required();
  CLI::Option* add_value = add->add_option("--value,-v", value_name, "the value's name (\"\" for the default value)");
  add->add_option("--type,-t", type_name, "REG_SZ (default), REG_EXPAND_SZ, REG_DWORD, REG_QWORD or REG_BINARY")
      ->needs(add_value);
  add->add_option("--data,-d", data_text,
                  "the data: text, a number (decimal or 0x hex) or hex bytes (01ff) for REG_BINARY")
      ->needs(add_value);

  CLI::App* remove = app.add_subcommand("delete", "delete a key with everything below it, or one value");
  remove->add_option("KEY", key_text, "the key")->required();
  remove->add_option("--value,-v", value_name, "delete only this value (\"\" for the default value)");

  CLI::App* dump = app.add_subcommand("export", "write the tree below KEY (or the whole store) as text");
  dump->add_option("KEY", export_key, "the key (default: every root)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help, version or parse error. Status 0 stays success and any other
    // becomes 2.
    const int status = app.exit(error);
    return status == 0 ? kExitSuccess : kExitUsage;
  }

  try {
    if (query->parsed()) return Query(store, key_text, value_name);
    if (add->parsed()) return Add(store, key_text, value_name, type_name, data_text);
    if (remove->parsed()) return Delete(store, key_text, value_name);
    if (dump->parsed()) return Export(store, export_key);
  } catch (const CommandFailure& failure) {
    std::cerr << "kestrom-reg: " << failure.message << "\n";
    return failure.exit_status;
  } catch (const std::exception& error) {
    std::cerr << "kestrom-reg: " << error.what() << "\n";
    return kExitStore;
  }
  // Reached only when none of the four subcommands was parsed.
  return kExitUsage;
}
