// The registry's SQLite store: one connection, its prepared statements and the transactions around them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kestrom::platform::internal {

// The store's format, kept in the file's user_version. Version 1:
//
//   reg_keys    id INTEGER PRIMARY KEY AUTOINCREMENT   ids are never reused, so an open key whose row was
//                                                      deleted can never silently become another key
//               parent INTEGER REFERENCES reg_keys     NULL for the five roots (ids 1 to 5, see RootId)
//               name TEXT                              as first spelt
//               folded TEXT                            FoldCase(name); UNIQUE(parent, folded)
//   reg_values  id INTEGER PRIMARY KEY                 insertion order
//               key INTEGER REFERENCES reg_keys ON DELETE CASCADE
//               name TEXT, folded TEXT                 as for keys; UNIQUE(key, folded)
//               type INTEGER                           REG_SZ, REG_DWORD, ... (0 to 0xFFFFFFFF)
//               data BLOB                              the system's byte layout of the type
//
// The folded columns depend on the case folding tables (case_fold_data.cpp): changing those needs a new
// format number and a migration.
inline constexpr int kStoreFormat = 1;

using KeyId = std::int64_t;

// A name as the caller spelt it, with its folding.
struct StoreName {
  std::string name;
  std::string folded;
};

// A key path split into checked names. A leading "\" makes it absolute (from the root key); one trailing
// "\" is ignored.
struct KeyPath {
  bool absolute = false;
  std::vector<StoreName> names;
  std::string joined;  // the names joined by "\", as spelt
};

// One connection to a store file, opened on first use. Every operation runs in its own transaction: reads
// in a deferred one, changes in BEGIN IMMEDIATE (so two writers never deadlock upgrading their locks), both
// waiting up to the busy time-out for other connections. The default rollback journal is kept: a process
// killed inside a change leaves a hot journal that the next connection rolls back.
//
// Failures raise ERegistryException with the store's path and the reason (kLocked, kDamaged, kAccessDenied,
// kStoreFailure; kNotFound when a key was deleted by another connection meanwhile). The file is never
// replaced or repaired.
//
// Reading a store file that does not exist yet sees five empty roots and creates nothing; the first change
// creates the folder and the file, whole (under a temporary name, then renamed). Every change first checks the
// whole file (SQLite's quick check) and is refused (kDamaged) when it is not intact.
//
// Thread-safety: one thread at a time.
class RegistryStore {
 public:
  RegistryStore(std::string path, std::chrono::milliseconds busy_timeout);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The store id of a predefined root key; nullopt for any other handle value.
  static std::optional<KeyId> RootId(HKEY root);

  // Runs inside each change transaction after every statement that changed the store (tests only).
  void SetChangeHook(std::function<void()> hook) { change_hook_ = std::move(hook); }

  // The key at `path` below `base`; nullopt when a key along it does not exist.
  std::optional<KeyId> FindKey(KeyId base, std::span<const StoreName> path);
  // The key at `path` below `base`, creating the missing keys along it in one transaction; `created` tells
  // whether any was created.
  KeyId CreateKey(KeyId base, std::span<const StoreName> path, bool& created);
  // Deletes the key at `path` below `base` with its sub-keys and values in one transaction; false when it
  // does not exist. `path` must not be empty (roots are never deleted).
  bool DeleteKey(KeyId base, std::span<const StoreName> path);

  // Sub-key names sorted by folded name; value names in insertion order.
  std::vector<std::string> KeyNames(KeyId key);
  std::vector<std::string> ValueNames(KeyId key);

  std::optional<XRegValue> ReadValue(KeyId key, std::string_view folded);
  // Creates or replaces a value; a replaced value keeps its id (its place) and its name's spelling.
  void WriteValue(KeyId key, const StoreName& name, std::uint32_t type, std::span<const std::uint8_t> data);
  // False when the value does not exist.
  bool DeleteValue(KeyId key, std::string_view folded);

 private:
  friend class Transaction;

  enum class Sql {
    kFindChild,
    kInsertKey,
    kKeyNames,
    kValueNames,
    kReadValue,
    kUpsertValue,
    kDeleteValue,
    kDeleteTree,
    kBeginRead,
    kBeginWrite,
    kCommit,
    kRollback,
    kQuickCheck,
    kCount,
  };

  enum class Need { kRead, kWrite };

  // Opens the connection when needed. For kRead answers false when the store does not exist (the caller then
  // sees empty roots); for kWrite creates it (CreateStoreFile). An existing file without the schema (an empty
  // file among them) is refused as kDamaged.
  bool Connect(Need need);
  // Makes the store file whole under a temporary name beside it and renames it into place (unless another
  // program made one meanwhile, which is then kept).
  void CreateStoreFile();
  // SQLite's quick check of the whole file; raises kDamaged naming the first fault unless it is intact.
  void CheckIntact();
  void OpenConnection(bool create);
  void CloseConnection();
  // Checks the file's format; true when the schema is present, false when the file holds no objects at all.
  bool CheckFormat();
  void CreateSchema();

  sqlite3_stmt* Statement(Sql which);
  void Exec(const char* sql);
  // Steps a statement without parameters or rows once and resets it; answers SQLite's code.
  int Run(Sql which);
  // Steps a statement; answers SQLITE_ROW or SQLITE_DONE, raises on anything else.
  int Step(sqlite3_stmt* statement);
  // Steps a statement that changes the store, then runs the change hook; answers the number of rows changed.
  std::int64_t StepChange(sqlite3_stmt* statement);
  std::optional<KeyId> FindChild(KeyId parent, const StoreName& name);
  std::optional<KeyId> Walk(KeyId base, std::span<const StoreName> path);

  [[noreturn]] void Throw(int code, std::string_view doing) const;

  std::string path_;
  std::chrono::milliseconds busy_timeout_;
  sqlite3* db_ = nullptr;
  bool schema_ready_ = false;
  std::array<sqlite3_stmt*, static_cast<std::size_t>(Sql::kCount)> statements_{};
  std::function<void()> change_hook_;
};

}  // namespace kestrom::platform::internal
