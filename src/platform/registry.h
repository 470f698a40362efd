// TXRegistry: the program's registry of keys and typed values, kept in a per-user store file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"
#include "core/exceptions.h"
#include "core/object.h"

namespace kestrom {

// A predefined root key, written as the system's handle value (an install item's `RootID`).
using HKEY = std::uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;

// Access rights, as the system numbers them. A registry's Access is what its keys are opened with.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_DELETE = 0x00010000;  // the standard DELETE right
inline constexpr std::uint32_t KEY_READ = 0x00020019;
inline constexpr std::uint32_t KEY_WRITE = 0x00020006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x000F003F;

// Value types, as the system numbers them.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// The system's limits on names, in UTF-16 code units, and on the depth of the key tree.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16'383;
inline constexpr std::size_t kMaxKeyDepth = 512;
// The largest value data the store keeps.
inline constexpr std::size_t kMaxValueDataSize = 16 * 1024 * 1024;

// Why a registry operation failed.
enum class XRegistryError {
  kNone,
  kNotFound,      // the key or value does not exist (or was deleted by another program meanwhile)
  kInvalidName,   // a name or path breaks the rules: "\" inside a key name, too long, not UTF-8, ...
  kInvalidData,   // data that does not fit its type (a REG_DWORD of 3 bytes) or is larger than the store keeps
  kAccessDenied,  // the key was opened without the right the operation needs (KEY_READ refuses changes)
  kWrongType,     // a typed read met a value of another type or size
  kLocked,        // another program held the store longer than the busy time-out
  kDamaged,       // the store file is damaged or is not a registry store; it is left untouched
  kStoreFailure,  // the store could not be opened, read or written (permissions, disk full, ...)
};

// The exception that registry reads and writes raise. Its message names the value or key and the reason,
// for example: Invalid data type for 'Count': REG_SZ value read as an integer.
class ERegistryException : public Exception {
 public:
  ERegistryException(XRegistryError kind, std::string message) : Exception(std::move(message)), kind_(kind) {}
  XRegistryError Kind() const { return kind_; }

 private:
  XRegistryError kind_;
};

// A value as stored: its type and its data in the system's byte layout (REG_DWORD four bytes and REG_QWORD eight
// bytes little-endian, REG_SZ and REG_EXPAND_SZ the text's UTF-8 bytes without a terminator).
struct XRegValue {
  std::uint32_t Type = REG_NONE;
  std::vector<std::uint8_t> Data;
};

// Where a registry keeps its keys, and how long it waits for another program that holds the store.
struct XRegistryOptions {
  // The store file; empty: DefaultRegistryStorePath().
  std::string StorePath;
  // How long a read or a write waits while another connection holds the store locked.
  std::chrono::milliseconds BusyTimeout{5000};
};

// The store file used when none is named:
//   1. the environment variable KESTROM_REGISTRY, when set and not empty (tests, tools, support);
//   2. for an all-users run (effective user id 0): /var/opt/kestrom/registry.sqlite3;
//   3. otherwise XdgConfigHome() (special_folders.h: an absolute $XDG_CONFIG_HOME, else an absolute $HOME and
//      ".config") followed by "kestrom/registry.sqlite3".
// Empty when neither gives a folder (no absolute $HOME).
std::string DefaultRegistryStorePath();

// The root key named `name`: "HKEY_CURRENT_USER" or "HKCU", "HKEY_LOCAL_MACHINE" or "HKLM",
// "HKEY_CLASSES_ROOT" or "HKCR", "HKEY_USERS" or "HKU", "HKEY_CURRENT_CONFIG" or "HKCC", in any letter case.
std::optional<HKEY> RootKeyFromName(std::string_view name);
// The long name of a predefined root key ("HKEY_CURRENT_USER"); empty for any other value.
std::string_view RootKeyName(HKEY root);

// The name of a value type ("REG_SZ"); "REG_TYPE_<n>" for a type without a name.
std::string RegTypeName(std::uint32_t type);
// The type named `name` (REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD), in
// any letter case.
std::optional<std::uint32_t> RegTypeFromName(std::string_view name);

namespace platform::internal {
class RegistryStore;
struct KeyPath;
}  // namespace platform::internal

// The registry class of the program: keys under five predefined roots, each key with named, typed values,
// kept in one SQLite file per user (see DefaultRegistryStorePath). Several objects, threads and processes may
// use the same store at once: every change is one transaction, taken with a busy time-out, and a program
// killed in the middle of a change leaves the store as it was before that change.
//
//   auto registry = XMakeOwned<TXRegistry>(KEY_READ);
//   if (registry->OpenKeyReadOnly("Software\\Orvel")) lgid = registry->ReadIntegerDef("LgID", 0);
//
// Names. Key and value names compare without regard to letter case (full Unicode case folding, FoldCase) and
// keep the spelling they were created with. Key paths use "\" as separator; a path starting with "\" starts
// at the root key, any other path at the current key (at the root key when none is open); a trailing "\" is
// ignored. A key name is 1 to 255 UTF-16 code units of UTF-8 text without "\" or NUL; a value name is up to
// 16,383 units without NUL, and the empty name is the key's default value. The tree is at most 512 keys deep.
//
// Roots. The store keeps the five roots apart. Mapping HKEY_LOCAL_MACHINE to HKEY_CURRENT_USER for a run that
// is not elevated is the install items' business (they rewrite their RootID); this class never does it.
// Both the user store and the all-users store hold all five roots.
//
// Access. An object is created with full access (KEY_ALL_ACCESS) or with read access (KEY_READ). Access is
// what keys are opened with, and an open key keeps the rights it was opened with: reading values needs
// KEY_QUERY_VALUE and listing sub-keys KEY_ENUMERATE_SUB_KEYS in the current key's rights, writing and
// deleting values KEY_SET_VALUE there. Creating keys needs KEY_CREATE_SUB_KEY in Access (and, below an open
// key, in that key's rights too); deleting keys needs KEY_DELETE in Access. So with KEY_READ every change
// fails cleanly, including OpenKey's creation of a missing key. OpenKeyReadOnly opens with KEY_READ and, as
// the system's wrapper does, leaves Access at KEY_READ for the keys opened after it.
//
// Failures. OpenKey, OpenKeyReadOnly, KeyExists, ValueExists, DeleteKey and DeleteValue answer false and never
// raise. CreateKey, the reads, the writes and the name lists raise ERegistryException, except that ReadString
// of a missing value answers "", GetDataSize answers -1 and the Def reads answer their default. Every
// operation leaves the reason for its failure in LastError and LastErrorKind (cleared by the next operation).
// A damaged, locked or unwritable store is such a failure, never a crash, and the store file is never
// replaced or repaired. This class does not record errors in the thread's error record: registry failures
// are silent for the install items.
//
// Store. The store file is opened on the first operation that needs it, once per object, and only created by
// the first change; reading a store that does not exist sees empty roots.
//
// Thread-safety: one thread at a time per object; different objects may be used on different threads.
class TXRegistry : public TXObject {
 public:
  KX_CLASS(TXRegistry, TXObject)

  explicit TXRegistry(std::uint32_t access = KEY_ALL_ACCESS);
  TXRegistry(std::uint32_t access, XRegistryOptions options);
  ~TXRegistry() override;

  // The root key that absolute paths (and relative ones while no key is open) start from; HKEY_CURRENT_USER
  // after construction. Setting it closes the current key. A value that is not one of the five roots is
  // accepted here and makes every later key operation fail.
  HKEY RootKey() const { return root_key_; }
  void SetRootKey(HKEY root);

  // The rights keys are opened with.
  std::uint32_t Access() const { return access_; }
  void SetAccess(std::uint32_t access) { access_ = access; }

  // The path of the current key from its root, components joined by "\" as the caller spelt them; empty
  // while no key is open and when the root itself is open.
  const std::string& CurrentPath() const { return current_path_; }
  // True while a key (possibly the root itself) is open.
  bool HasCurrentKey() const { return current_key_.has_value(); }

  // Opens `key` as the current key, with Access. With `can_create`, missing keys along the path are created
  // (in one transaction) when Access has KEY_CREATE_SUB_KEY. False when the key does not exist (and is not
  // created) or on any failure; the current key is then unchanged.
  bool OpenKey(std::string_view key, bool can_create);
  // Opens an existing `key` with KEY_READ and sets Access to KEY_READ. False when it does not exist.
  bool OpenKeyReadOnly(std::string_view key);
  // Creates `key` with its missing parents without changing the current key. True when it was created or
  // existed already; raises ERegistryException when it cannot be created.
  bool CreateKey(std::string_view key);
  // Deletes `key` with all its sub-keys and values, in one transaction. False when it does not exist, when it
  // is a root, or on failure.
  bool DeleteKey(std::string_view key);
  // True when `key` exists.
  bool KeyExists(std::string_view key);
  // Forgets the current key; value operations then fail until a key is opened.
  void CloseKey();

  // Values of the current key.
  bool ValueExists(std::string_view name);
  // False when the value does not exist or on failure.
  bool DeleteValue(std::string_view name);
  // The value names in the order they were first written; the key names sorted by their folded names
  // (Unicode code point order, so "a" < "B" < "č"). Empty while no key is open.
  std::vector<std::string> GetValueNames();
  std::vector<std::string> GetKeyNames();
  // The size of a value's data in bytes; -1 when it does not exist or cannot be read.
  std::int64_t GetDataSize(std::string_view name);

  // Typed reads. A value of another type (or of the wrong size) raises ERegistryException with kWrongType;
  // a missing value raises with kNotFound, except for ReadString, which answers "" (LastErrorKind still says
  // kNotFound). ReadString accepts REG_SZ
  // and REG_EXPAND_SZ (not expanded) and ends the text at its first NUL. ReadInteger and ReadBool need a
  // four-byte REG_DWORD (ReadBool: not 0), ReadInt64 an eight-byte REG_QWORD, ReadFloat and the date and
  // time reads an eight-byte REG_BINARY, ReadBinaryData REG_BINARY or REG_NONE of any size.
  std::string ReadString(std::string_view name);
  std::int32_t ReadInteger(std::string_view name);
  std::int64_t ReadInt64(std::string_view name);
  bool ReadBool(std::string_view name);
  double ReadFloat(std::string_view name);
  TDateTime ReadDate(std::string_view name);
  TDateTime ReadTime(std::string_view name);
  TDateTime ReadDateTime(std::string_view name);
  std::vector<std::uint8_t> ReadBinaryData(std::string_view name);
  // The value's type and data whatever the type; nullopt when it does not exist. Raises on store failures.
  std::optional<XRegValue> ReadValue(std::string_view name);

  // Reads that never raise: the integer or string value, or `default_value` when the value does not exist
  // or cannot be read as that type.
  std::int32_t ReadIntegerDef(std::string_view name, std::int32_t default_value);
  std::string ReadStringDef(std::string_view name, std::string_view default_value);

  // Typed writes: create or replace the value (a replaced value keeps its place and its name's spelling).
  // They raise ERegistryException when the value cannot be written. Booleans are REG_DWORD 0 or 1; floats,
  // dates and times are REG_BINARY holding the 8-byte double (TDateTime: days since 1899-12-30).
  void WriteString(std::string_view name, std::string_view value);
  void WriteExpandString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::int32_t value);
  void WriteInt64(std::string_view name, std::int64_t value);
  void WriteBool(std::string_view name, bool value);
  void WriteFloat(std::string_view name, double value);
  void WriteDate(std::string_view name, TDateTime value);
  void WriteTime(std::string_view name, TDateTime value);
  void WriteDateTime(std::string_view name, TDateTime value);
  void WriteBinaryData(std::string_view name, std::span<const std::uint8_t> data);
  // Writes data of any type; the data must have the type's layout (four bytes for REG_DWORD, eight for
  // REG_QWORD).
  void WriteValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data);

  // Why the last operation failed; empty and kNone after a success.
  const std::string& LastError() const { return last_error_; }
  XRegistryError LastErrorKind() const { return last_error_kind_; }

  // The store file this object uses.
  const std::string& StorePath() const { return options_.StorePath; }

  // Testing only: `hook` runs inside every change transaction after each statement that changed the store,
  // before the commit. An exception from it rolls the whole change back and leaves this object's operation
  // (also a Boolean one). An empty function removes it.
  void SetChangeHookForTesting(std::function<void()> hook);

 private:
  // A resolved key: its store id, path depth and rights.
  struct OpenedKey {
    std::int64_t id = 0;
    std::size_t depth = 0;
    std::uint32_t rights = 0;
  };

  platform::internal::RegistryStore& Store();
  void ClearError();
  // Records a failure; answers false for the Boolean operations.
  bool Fail(XRegistryError kind, std::string message);
  // Records a failure and raises it.
  [[noreturn]] void Raise(XRegistryError kind, std::string message);

  // The key a path starts from: the current key for a relative path, else the root.
  OpenedKey BaseOf(const platform::internal::KeyPath& path) const;
  // CurrentPath after opening `path`, and the path with its root for messages.
  std::string NewCurrentPath(const platform::internal::KeyPath& path) const;
  std::string DisplayPath(const platform::internal::KeyPath& path) const;
  // The key at `path`, created when missing and `can_create`; nullopt when it does not exist. Raises.
  std::optional<OpenedKey> Resolve(const platform::internal::KeyPath& path, bool can_create, std::uint32_t rights,
                                   bool& created);
  bool OpenWithRights(std::string_view key, bool can_create, std::uint32_t rights);
  OpenedKey RequireCurrentKey(std::uint32_t right, std::string_view what) const;

  XRegValue ReadExisting(std::string_view name);
  void CheckType(std::string_view name, const XRegValue& value, std::uint32_t type, std::size_t size,
                 std::string_view as_what);
  std::string StringFrom(std::string_view name, const XRegValue& value);
  double ReadDouble(std::string_view name, std::string_view as_what);

  std::uint32_t access_;
  XRegistryOptions options_;
  HKEY root_key_ = HKEY_CURRENT_USER;
  std::optional<OpenedKey> current_key_;
  std::string current_path_;
  std::string last_error_;
  XRegistryError last_error_kind_ = XRegistryError::kNone;
  std::unique_ptr<platform::internal::RegistryStore> store_;
  std::function<void()> change_hook_;
};

}  // namespace kestrom
