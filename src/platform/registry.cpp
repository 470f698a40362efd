// TXRegistry: key paths, name rules, access rights and typed values over the registry store.
#include "platform/registry.h"

#include <unistd.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <utility>

#include "core/ascii_text.h"
#include "core/byte_order.h"
#include "platform/case_fold.h"
#include "platform/registry_store_internal.h"
#include "platform/special_folders.h"

namespace kestrom {

namespace {

using platform::internal::KeyId;
using platform::internal::KeyPath;
using platform::internal::RegistryStore;
using platform::internal::StoreName;

// The store used for an all-users run; DefaultRegistryStorePath picks it only when
// KESTROM_REGISTRY is unset or empty.
constexpr const char* kRootStorePath = "/var/opt/kestrom/registry.sqlite3";
// Appended to XdgConfigHome() as it stands, with no separator added between the two.
constexpr const char* kStoreFileName = "kestrom/registry.sqlite3";

// Pairs a root handle with the two spellings RootKeyFromName accepts; RootKeyName hands back only
// long_name.
struct RootName {
  HKEY root;
  std::string_view long_name;
  std::string_view short_name;
};
// Searched linearly in both directions; the long names here are what DisplayPath puts in messages.
constexpr RootName kRootNames[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},     {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},   {HKEY_USERS, "HKEY_USERS", "HKU"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
};

// Pairs a value type with its printed name; the table serves both RegTypeName and RegTypeFromName.
struct TypeName {
  std::uint32_t type;
  std::string_view name;
};
// A type missing from this table prints as "REG_TYPE_<n>", and RegTypeFromName cannot parse that
// form back.
constexpr TypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},     {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD"}, {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

// A name shortened for a message, cut at a character boundary.
std::string ForMessage(std::string_view name) {
  // The limit counts bytes, not characters.
  constexpr std::size_t kShown = 60;
  // Names of at most 60 bytes come back whole, without "...".
  if (name.size() <= kShown) return std::string(name);
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<std::uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;
  // The result is at most 60 bytes plus "...".
  return std::string(name.substr(0, cut)) + "...";
}

// Checks a key or value name against the name rules; answers its folding or raises kInvalidName.
std::string CheckedFolding(std::string_view name, std::string_view kind, std::size_t max_length) {
  // The length is in UTF-16 code units, so a character outside the Basic Multilingual Plane counts
  // twice against max_length.
  const std::optional<std::size_t> length = platform::Utf16Length(name);
  if (!length) {
    throw ERegistryException(XRegistryError::kInvalidName, std::string(kind) + " is not valid UTF-8");
  }
  // UTF-8 is checked first, so the messages below only ever quote valid text through ForMessage.
  if (name.find('\0') != std::string_view::npos) {
    throw ERegistryException(XRegistryError::kInvalidName,
                             std::string(kind) + " \"" + ForMessage(name) + "\" contains a NUL character");
  }
  // Example: a key name of 256 code units fails with "has 256 characters; the limit is 255".
  if (*length > max_length) {
    throw ERegistryException(XRegistryError::kInvalidName, std::string(kind) + " \"" + ForMessage(name) + "\" has " +
                                                               std::to_string(*length) + " characters; the limit is " +
                                                               std::to_string(max_length));
  }
  // The folded form is what the store compares names by; callers keep the original spelling beside
  // it.
  return *platform::FoldCase(name);
}

// No lower bound applies, so the empty value name (the key's default value) passes; key names get
// their non-empty rule in ParseKeyPath instead.
StoreName CheckedValueName(std::string_view name) {
  return StoreName{std::string(name), CheckedFolding(name, "value name", kMaxValueNameLength)};
}

// Traced: "\Software\Orvel\" gives absolute, joined "Software\Orvel" and names [Software, Orvel].
// Both "" and "\" give no names, which means the base key itself. Names are split at "\", so they
// can never contain one.
KeyPath ParseKeyPath(std::string_view text) {
  KeyPath path;
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '\\') {
    path.absolute = true;
    rest.remove_prefix(1);
  }
  // Only one trailing separator is dropped, so "A\\" keeps an empty last name and fails further
  // down.
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  // joined keeps the caller's spelling without the outer separators; it feeds CurrentPath and the
  // messages.
  path.joined = std::string(rest);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\\');
    const std::string_view name = rest.substr(0, end);
    // Catches a leading empty name left after the absolute marker, as in "\\A", and an inner one,
    // as in "A\\B".
    if (name.empty()) {
      throw ERegistryException(XRegistryError::kInvalidName,
                               "key path \"" + ForMessage(text) + "\" has an empty key name (\"\\\" twice in a row)");
    }
    path.names.push_back(StoreName{std::string(name), CheckedFolding(name, "key name", kMaxKeyNameLength)});
    // The last name has been taken; without this break, remove_prefix(npos + 1) would run.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    // A separator was the final character here. Example: "A\\" becomes "A\" at the trailing cut,
    // so after "A" nothing is left.
    if (rest.empty()) {
      throw ERegistryException(XRegistryError::kInvalidName,
                               "key path \"" + ForMessage(text) + "\" has an empty key name (\"\\\" twice in a row)");
    }
  }
  return path;
}

// Always eight upper-case digits, most significant first: 5 gives "0x00000005".
std::string HexForMessage(std::uint32_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(value >> shift) & 0xF]);
  return text;
}

// Lays out the store's REG_DWORD bytes little-endian whatever the host's byte order; example: 1
// becomes 01 00 00 00.
std::array<std::uint8_t, 4> LittleEndian32(std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  PutLE32(bytes.data(), value);
  return bytes;
}

// The eight-byte form used for REG_QWORD and for the doubles written as REG_BINARY.
std::array<std::uint8_t, 8> LittleEndian64(std::uint64_t value) {
  std::array<std::uint8_t, 8> bytes{};
  PutLE64(bytes.data(), value);
  return bytes;
}

}  // namespace

// The environment variable wins over the all-users path, and both win over the user's
// configuration folder.
std::string DefaultRegistryStorePath() {
  if (const char* explicit_path = std::getenv("KESTROM_REGISTRY"); explicit_path != nullptr && *explicit_path != 0) {
    return explicit_path;
  }
  if (IsAllUsersRun()) return kRootStorePath;
  // The user's configuration folder by the same rules as every other folder of the user (special_folders.h).
  const std::string config = XdgConfigHome();
  // An empty answer here becomes the object's StorePath unchanged.
  return config.empty() ? std::string() : config + kStoreFileName;
}

// Letter case is ignored for ASCII only; either the long or the short spelling matches.
std::optional<HKEY> RootKeyFromName(std::string_view name) {
  for (const RootName& entry : kRootNames) {
    if (EqualsIgnoringAsciiCase(name, entry.long_name) || EqualsIgnoringAsciiCase(name, entry.short_name)) {
      return entry.root;
    }
  }
  return std::nullopt;
}

// An empty answer makes DisplayPath fall back to "root key <decimal>".
std::string_view RootKeyName(HKEY root) {
  for (const RootName& entry : kRootNames) {
    if (entry.root == root) return entry.long_name;
  }
  return {};
}

std::string RegTypeName(std::uint32_t type) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.type == type) return std::string(entry.name);
  }
  // Example: 8 gives "REG_TYPE_8".
  return "REG_TYPE_" + std::to_string(type);
}

std::optional<std::uint32_t> RegTypeFromName(std::string_view name) {
  for (const TypeName& entry : kTypeNames) {
    if (EqualsIgnoringAsciiCase(name, entry.name)) return entry.type;
  }
  return std::nullopt;
}

// Delegates, so both constructors resolve the default store path in one place.
TXRegistry::TXRegistry(std::uint32_t access) : TXRegistry(access, XRegistryOptions{}) {}

TXRegistry::TXRegistry(std::uint32_t access, XRegistryOptions options) : access_(access), options_(std::move(options)) {
  // The default is resolved here, when the object is built, so StorePath() names the file before
  // the store is ever opened.
  if (options_.StorePath.empty()) options_.StorePath = DefaultRegistryStorePath();
}

TXRegistry::~TXRegistry() = default;

// Opens the store on first use and reuses it afterwards; a hook set before that moment is handed
// on here.
RegistryStore& TXRegistry::Store() {
  if (!store_) {
    store_ = std::make_unique<RegistryStore>(options_.StorePath, options_.BusyTimeout);
    store_->SetChangeHook(change_hook_);
  }
  return *store_;
}

// The hook is kept even while no store exists, so that Store() can pass it on later; an open store
// gets it at once.
void TXRegistry::SetChangeHookForTesting(std::function<void()> hook) {
  change_hook_ = std::move(hook);
  if (store_) store_->SetChangeHook(change_hook_);
}

void TXRegistry::ClearError() {
  last_error_.clear();
  last_error_kind_ = XRegistryError::kNone;
}

// Answers false so that Boolean operations can end with return Fail(...).
bool TXRegistry::Fail(XRegistryError kind, std::string message) {
  last_error_kind_ = kind;
  last_error_ = std::move(message);
  return false;
}

// Records the failure before throwing, so LastError matches the exception's message; the message
// is copied for Fail and then moved into the exception.
void TXRegistry::Raise(XRegistryError kind, std::string message) {
  Fail(kind, message);
  throw ERegistryException(kind, std::move(message));
}

// Example: root HKEY_CURRENT_USER, current path "Software", path "Orvel" gives
// "HKEY_CURRENT_USER\Software\Orvel". For a root outside the table it gives "root key 5" in
// decimal, while BaseOf's message shows hex.
std::string TXRegistry::DisplayPath(const KeyPath& path) const {
  std::string display(RootKeyName(root_key_));
  if (display.empty()) display = "root key " + std::to_string(root_key_);
  const std::string relative = NewCurrentPath(path);
  if (!relative.empty()) display += "\\" + relative;
  return display;
}

std::string TXRegistry::NewCurrentPath(const KeyPath& path) const {
  // An absolute path, no open key, or the root itself being open (empty current_path_) leave just
  // the path as given.
  if (path.absolute || !current_key_ || current_path_.empty()) return path.joined;
  // An empty relative path reopens the current key, so its path stays as it is.
  if (path.joined.empty()) return current_path_;
  return current_path_ + "\\" + path.joined;
}

// A relative path below an open key starts there, inheriting that key's id, depth and rights;
// anything else starts at the root with depth 0.
TXRegistry::OpenedKey TXRegistry::BaseOf(const KeyPath& path) const {
  if (!path.absolute && current_key_) return *current_key_;
  const std::optional<KeyId> root = RegistryStore::RootId(root_key_);
  if (!root) {
    throw ERegistryException(XRegistryError::kInvalidName,
                             "root key " + HexForMessage(root_key_) + " is not one of the registry's roots");
  }
  // The predefined roots are open with every right; what is created below them gets Access.
  return OpenedKey{*root, 0, KEY_ALL_ACCESS};
}

// CloseKey first, so no open key refers to the old root; as a side effect LastError is cleared
// too.
void TXRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_key_ = root;
}

void TXRegistry::CloseKey() {
  ClearError();
  current_key_.reset();
  current_path_.clear();
}

std::optional<TXRegistry::OpenedKey> TXRegistry::Resolve(const KeyPath& path, bool can_create, std::uint32_t rights,
                                                         bool& created) {
  // Reset first, so callers see false whenever the key was found rather than created.
  created = false;
  const OpenedKey base = BaseOf(path);
  // Example: an open key at depth 3 plus the path "A\B" gives depth 5; the limit is checked before
  // the store is touched.
  const std::size_t depth = base.depth + path.names.size();
  if (depth > kMaxKeyDepth) {
    throw ERegistryException(XRegistryError::kInvalidName, "key \"" + ForMessage(DisplayPath(path)) + "\" would be " +
                                                               std::to_string(depth) + " keys deep; the limit is " +
                                                               std::to_string(kMaxKeyDepth));
  }
  // A found key gets the requested rights, not the base key's.
  if (std::optional<KeyId> id = Store().FindKey(base.id, path.names)) return OpenedKey{*id, depth, rights};
  if (!can_create) return std::nullopt;
  // Creating needs the right in Access and in the base key; at a root the base holds
  // KEY_ALL_ACCESS, so only Access counts there.
  if ((access_ & KEY_CREATE_SUB_KEY) == 0 || (base.rights & KEY_CREATE_SUB_KEY) == 0) {
    throw ERegistryException(XRegistryError::kAccessDenied, "key \"" + DisplayPath(path) +
                                                                "\" does not exist and the registry was opened "
                                                                "without the right to create keys");
  }
  const KeyId id = Store().CreateKey(base.id, path.names, created);
  return OpenedKey{id, depth, rights};
}

// A failed open leaves the current key and path as they were, because both are assigned only after
// Resolve succeeds.
bool TXRegistry::OpenWithRights(std::string_view key, bool can_create, std::uint32_t rights) {
  ClearError();
  try {
    const KeyPath path = ParseKeyPath(key);
    bool created = false;
    const std::optional<OpenedKey> opened = Resolve(path, can_create, rights, created);
    if (!opened) return Fail(XRegistryError::kNotFound, "key \"" + DisplayPath(path) + "\" does not exist");
    // Must come before current_key_ changes: NewCurrentPath joins against the key that is still
    // open.
    current_path_ = NewCurrentPath(path);
    current_key_ = *opened;
    return true;
  } catch (const ERegistryException& error) {
    return Fail(error.Kind(), "cannot open key \"" + ForMessage(std::string(key)) + "\": " + error.Message());
  }
}

// Keys opened this way carry Access as their rights.
bool TXRegistry::OpenKey(std::string_view key, bool can_create) { return OpenWithRights(key, can_create, access_); }

bool TXRegistry::OpenKeyReadOnly(std::string_view key) {
  if (!OpenWithRights(key, false, KEY_READ)) return false;
  // Access drops only after a successful open; a failed call leaves it unchanged.
  access_ = KEY_READ;
  return true;
}

bool TXRegistry::CreateKey(std::string_view key) {
  ClearError();
  try {
    const KeyPath path = ParseKeyPath(key);
    bool created = false;
    // The key found or created is discarded, so the current key stays as it was.
    Resolve(path, /*can_create=*/true, access_, created);
    return true;
  } catch (const ERegistryException& error) {
    // Raise never returns, so control cannot fall off the end of this bool function.
    Raise(error.Kind(), "Failed to create key " + ForMessage(std::string(key)) + ": " + error.Message());
  }
}

bool TXRegistry::DeleteKey(std::string_view key) {
  ClearError();
  try {
    const KeyPath path = ParseKeyPath(key);
    // No names means the path points at its base; this check applies even to a relative path below
    // an open key, and it refuses "\" and "".
    if (path.names.empty()) return Fail(XRegistryError::kInvalidName, "a root key cannot be deleted");
    const OpenedKey base = BaseOf(path);
    // Only Access is checked, not the rights of the open key the path starts from.
    if ((access_ & KEY_DELETE) == 0) {
      return Fail(XRegistryError::kAccessDenied, "cannot delete key \"" + DisplayPath(path) +
                                                     "\": the registry was opened without the right "
                                                     "to delete keys");
    }
    if (!Store().DeleteKey(base.id, path.names)) {
      return Fail(XRegistryError::kNotFound, "key \"" + DisplayPath(path) + "\" does not exist");
    }
    return true;
  } catch (const ERegistryException& error) {
    return Fail(error.Kind(), "cannot delete key \"" + ForMessage(std::string(key)) + "\": " + error.Message());
  }
}

bool TXRegistry::KeyExists(std::string_view key) {
  ClearError();
  try {
    const KeyPath path = ParseKeyPath(key);
    bool created = false;
    // Checks only for existence; a missing key still leaves kNotFound in LastError.
    if (Resolve(path, /*can_create=*/false, KEY_READ, created)) return true;
    return Fail(XRegistryError::kNotFound, "key \"" + DisplayPath(path) + "\" does not exist");
  } catch (const ERegistryException& error) {
    return Fail(error.Kind(), "cannot look up key \"" + ForMessage(std::string(key)) + "\": " + error.Message());
  }
}

// Passes when any bit of right is held; every caller passes a single-bit right.
TXRegistry::OpenedKey TXRegistry::RequireCurrentKey(std::uint32_t right, std::string_view what) const {
  if (!current_key_) throw ERegistryException(XRegistryError::kNotFound, "no key is open");
  if ((current_key_->rights & right) == 0) {
    throw ERegistryException(XRegistryError::kAccessDenied,
                             "the key was opened without the right to " + std::string(what));
  }
  return *current_key_;
}

bool TXRegistry::ValueExists(std::string_view name) {
  ClearError();
  try {
    // The name is checked before the key, so a bad name reports kInvalidName even while no key is
    // open.
    const StoreName checked = CheckedValueName(name);
    const OpenedKey key = RequireCurrentKey(KEY_QUERY_VALUE, "read values");
    if (Store().ReadValue(key.id, checked.folded)) return true;
    return Fail(XRegistryError::kNotFound, "value '" + ForMessage(name) + "' does not exist");
  } catch (const ERegistryException& error) {
    return Fail(error.Kind(), "cannot look up value '" + ForMessage(name) + "': " + error.Message());
  }
}

bool TXRegistry::DeleteValue(std::string_view name) {
  ClearError();
  try {
    const StoreName checked = CheckedValueName(name);
    const OpenedKey key = RequireCurrentKey(KEY_SET_VALUE, "change values");
    if (Store().DeleteValue(key.id, checked.folded)) return true;
    return Fail(XRegistryError::kNotFound, "value '" + ForMessage(name) + "' does not exist");
  } catch (const ERegistryException& error) {
    return Fail(error.Kind(), "cannot delete value '" + ForMessage(name) + "': " + error.Message());
  }
}

std::vector<std::string> TXRegistry::GetValueNames() {
  ClearError();
  // While no key is open this answers empty and records no error; the failures below raise.
  if (!current_key_) return {};
  try {
    const OpenedKey key = RequireCurrentKey(KEY_QUERY_VALUE, "read values");
    return Store().ValueNames(key.id);
  } catch (const ERegistryException& error) {
    Raise(error.Kind(), "Failed to list the values of \"" + current_path_ + "\": " + error.Message());
  }
}

std::vector<std::string> TXRegistry::GetKeyNames() {
  ClearError();
  if (!current_key_) return {};
  try {
    const OpenedKey key = RequireCurrentKey(KEY_ENUMERATE_SUB_KEYS, "list sub-keys");
    return Store().KeyNames(key.id);
  } catch (const ERegistryException& error) {
    Raise(error.Kind(), "Failed to list the sub-keys of \"" + current_path_ + "\": " + error.Message());
  }
}

// Every registry exception becomes -1, yet Raise has already left the reason in LastError.
std::int64_t TXRegistry::GetDataSize(std::string_view name) {
  try {
    const std::optional<XRegValue> value = ReadValue(name);
    if (!value) return -1;
    return static_cast<std::int64_t>(value->Data.size());
  } catch (const ERegistryException&) {
    return -1;
  }
}

std::optional<XRegValue> TXRegistry::ReadValue(std::string_view name) {
  ClearError();
  try {
    const StoreName checked = CheckedValueName(name);
    // With no key open this answers nullopt with kNotFound instead of letting RequireCurrentKey
    // raise.
    if (!current_key_) {
      Fail(XRegistryError::kNotFound, "value '" + ForMessage(name) + "' does not exist: no key is open");
      return std::nullopt;
    }
    const OpenedKey key = RequireCurrentKey(KEY_QUERY_VALUE, "read values");
    std::optional<XRegValue> value = Store().ReadValue(key.id, checked.folded);
    if (!value) Fail(XRegistryError::kNotFound, "value '" + ForMessage(name) + "' does not exist");
    return value;
  } catch (const ERegistryException& error) {
    Raise(error.Kind(), "Failed to get data for '" + ForMessage(name) + "': " + error.Message());
  }
}

XRegValue TXRegistry::ReadExisting(std::string_view name) {
  std::optional<XRegValue> value = ReadValue(name);
  if (!value) {
    // Replaces ReadValue's "does not exist" record with this message.
    Raise(XRegistryError::kNotFound, "Failed to get data for '" + ForMessage(name) + "': the value does not exist");
  }
  return std::move(*value);
}

void TXRegistry::CheckType(std::string_view name, const XRegValue& value, std::uint32_t type, std::size_t size,
                           std::string_view as_what) {
  // Type is checked before size, so a REG_SZ read as an integer reports the type. Example: a
  // three-byte REG_DWORD gives "REG_DWORD value of 3 bytes read as an integer (4 bytes)".
  if (value.Type != type) {
    Raise(XRegistryError::kWrongType, "Invalid data type for '" + ForMessage(name) + "': " + RegTypeName(value.Type) +
                                          " value read as " + std::string(as_what));
  }
  if (value.Data.size() != size) {
    Raise(XRegistryError::kWrongType, "Invalid data type for '" + ForMessage(name) + "': " + RegTypeName(value.Type) +
                                          " value of " + std::to_string(value.Data.size()) + " bytes read as " +
                                          std::string(as_what) + " (" + std::to_string(size) + " bytes)");
  }
}

std::string TXRegistry::StringFrom(std::string_view name, const XRegValue& value) {
  if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ) {
    Raise(XRegistryError::kWrongType,
          "Invalid data type for '" + ForMessage(name) + "': " + RegTypeName(value.Type) + " value read as a string");
  }
  std::string text(value.Data.begin(), value.Data.end());
  // Example: the bytes "ab\0c" give "ab". The text is not checked as UTF-8 here.
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

std::string TXRegistry::ReadString(std::string_view name) {
  const std::optional<XRegValue> value = ReadValue(name);
  // A missing value answers "", while LastErrorKind still holds kNotFound from ReadValue.
  if (!value) return {};
  return StringFrom(name, *value);
}

std::int32_t TXRegistry::ReadInteger(std::string_view name) {
  const XRegValue value = ReadExisting(name);
  CheckType(name, value, REG_DWORD, 4, "an integer");
  // The cast makes 0xFFFFFFFF read as -1.
  return static_cast<std::int32_t>(GetLE32(value.Data.data()));
}

std::int64_t TXRegistry::ReadInt64(std::string_view name) {
  const XRegValue value = ReadExisting(name);
  CheckType(name, value, REG_QWORD, 8, "a 64-bit integer");
  return static_cast<std::int64_t>(GetLE64(value.Data.data()));
}

bool TXRegistry::ReadBool(std::string_view name) { return ReadInteger(name) != 0; }

double TXRegistry::ReadDouble(std::string_view name, std::string_view as_what) {
  const XRegValue value = ReadExisting(name);
  CheckType(name, value, REG_BINARY, sizeof(double), as_what);
  // Reverses WriteFloat's layout: eight little-endian bytes reinterpreted as a double.
  return std::bit_cast<double>(GetLE64(value.Data.data()));
}

double TXRegistry::ReadFloat(std::string_view name) { return ReadDouble(name, "a float"); }
TDateTime TXRegistry::ReadDate(std::string_view name) { return ReadDouble(name, "a date"); }
TDateTime TXRegistry::ReadTime(std::string_view name) { return ReadDouble(name, "a time"); }
TDateTime TXRegistry::ReadDateTime(std::string_view name) { return ReadDouble(name, "a date-time"); }

std::vector<std::uint8_t> TXRegistry::ReadBinaryData(std::string_view name) {
  XRegValue value = ReadExisting(name);
  // REG_NONE is accepted as well, and data of any size passes.
  if (value.Type != REG_BINARY && value.Type != REG_NONE) {
    Raise(XRegistryError::kWrongType, "Invalid data type for '" + ForMessage(name) + "': " + RegTypeName(value.Type) +
                                          " value read as binary data");
  }
  return std::move(value.Data);
}

// Store failures also give the default; LastError keeps their reason.
std::int32_t TXRegistry::ReadIntegerDef(std::string_view name, std::int32_t default_value) {
  try {
    return ReadInteger(name);
  } catch (const ERegistryException&) {
    return default_value;
  }
}

std::string TXRegistry::ReadStringDef(std::string_view name, std::string_view default_value) {
  try {
    // Does not go through ReadString, so a missing value gives the default rather than "".
    const std::optional<XRegValue> value = ReadValue(name);
    if (!value) return std::string(default_value);
    return StringFrom(name, *value);
  } catch (const ERegistryException&) {
    return std::string(default_value);
  }
}

void TXRegistry::WriteValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) {
  ClearError();
  const std::string context = "Failed to set data for '" + ForMessage(name) + "': ";
  // Only REG_DWORD and REG_QWORD have a fixed size; any other type takes data of any length up to
  // the store limit.
  const std::size_t expected = type == REG_DWORD ? 4 : type == REG_QWORD ? 8 : 0;
  // These size checks run outside the try below, so their messages do not get context a second
  // time, and they come before the name and key checks. Example: REG_DWORD with 3 bytes gives
  // "REG_DWORD data must be 4 bytes, not 3".
  if (expected != 0 && data.size() != expected) {
    Raise(XRegistryError::kInvalidData, context + RegTypeName(type) + " data must be " + std::to_string(expected) +
                                            " bytes, not " + std::to_string(data.size()));
  }
  // Exactly 16,777,216 bytes is accepted; one byte more raises.
  if (data.size() > kMaxValueDataSize) {
    Raise(XRegistryError::kInvalidData, context + "the data has " + std::to_string(data.size()) +
                                            " bytes; the store keeps at most " + std::to_string(kMaxValueDataSize));
  }
  try {
    const StoreName checked = CheckedValueName(name);
    const OpenedKey key = RequireCurrentKey(KEY_SET_VALUE, "change values");
    Store().WriteValue(key.id, checked, type, data);
  } catch (const ERegistryException& error) {
    Raise(error.Kind(), context + error.Message());
  }
}

void TXRegistry::WriteString(std::string_view name, std::string_view value) {
  // Stores the UTF-8 bytes without a terminator.
  WriteValue(name, REG_SZ, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

void TXRegistry::WriteExpandString(std::string_view name, std::string_view value) {
  WriteValue(name, REG_EXPAND_SZ, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

void TXRegistry::WriteInteger(std::string_view name, std::int32_t value) {
  // Example: -1 is stored as FF FF FF FF.
  WriteValue(name, REG_DWORD, LittleEndian32(static_cast<std::uint32_t>(value)));
}

void TXRegistry::WriteInt64(std::string_view name, std::int64_t value) {
  WriteValue(name, REG_QWORD, LittleEndian64(static_cast<std::uint64_t>(value)));
}

void TXRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TXRegistry::WriteFloat(std::string_view name, double value) {
  // REG_BINARY has no fixed size in WriteValue; the eight bytes come from the double's bits.
  WriteValue(name, REG_BINARY, LittleEndian64(std::bit_cast<std::uint64_t>(value)));
}

// Dates and times are stored exactly like floats; nothing in the value records which one was
// written.
void TXRegistry::WriteDate(std::string_view name, TDateTime value) { WriteFloat(name, value); }
void TXRegistry::WriteTime(std::string_view name, TDateTime value) { WriteFloat(name, value); }
void TXRegistry::WriteDateTime(std::string_view name, TDateTime value) { WriteFloat(name, value); }

void TXRegistry::WriteBinaryData(std::string_view name, std::span<const std::uint8_t> data) {
  WriteValue(name, REG_BINARY, data);
}

}  // namespace kestrom
