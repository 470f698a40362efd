// The registry's SQLite store: connection set-up, format checks, transactions and the key and value queries.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include <sqlite3.h>

#include "platform/file_ops.h"
#include "platform/registry_store_internal.h"
#include "platform/storage_failure.h"

namespace kestrom::platform::internal {

namespace {

// The ids of the five roots, in the order of their handle values.
struct RootRow {
  HKEY handle;
  KeyId id;
  const char* name;
  const char* folded;
};
// Five rows, looked up by handle in RootId and written by CreateSchema with their fixed ids 1 to
// 5; `folded` is the spelling FindChild matches, `name` the one listings show.
constexpr RootRow kRootRows[] = {
    {HKEY_CLASSES_ROOT, 1, "HKEY_CLASSES_ROOT", "hkey_classes_root"},
    {HKEY_CURRENT_USER, 2, "HKEY_CURRENT_USER", "hkey_current_user"},
    {HKEY_LOCAL_MACHINE, 3, "HKEY_LOCAL_MACHINE", "hkey_local_machine"},
    {HKEY_USERS, 4, "HKEY_USERS", "hkey_users"},
    {HKEY_CURRENT_CONFIG, 5, "HKEY_CURRENT_CONFIG", "hkey_current_config"},
};

// Run by Exec as one text holding two statements. UNIQUE(parent, folded) lets "Software" and
// "SOFTWARE" be only one child of a key, and UNIQUE(key, folded) does the same for the values of a
// key.
constexpr const char* kSchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES reg_keys(id),
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS reg_values(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
)sql";

// Indexed by RegistryStore::Sql. A statement written over two lines is in parentheses: one string, not two.
constexpr const char* kStatementSql[] = {
    // kFindChild
    "SELECT id FROM reg_keys WHERE parent = ?1 AND folded = ?2",
    // kInsertKey
    "INSERT INTO reg_keys(parent, name, folded) VALUES(?1, ?2, ?3)",
    // kKeyNames
    "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY folded, name",
    // kValueNames
    "SELECT name FROM reg_values WHERE key = ?1 ORDER BY id",
    // kReadValue
    "SELECT type, data FROM reg_values WHERE key = ?1 AND folded = ?2",
    // kUpsertValue
    ("INSERT INTO reg_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
     "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"),
    // kDeleteValue
    "DELETE FROM reg_values WHERE key = ?1 AND folded = ?2",
    // kDeleteTree: the key and everything below it; its values go by the cascade. UNION (not UNION ALL)
    // stops at a cycle that a damaged file might hold.
    ("WITH RECURSIVE tree(id) AS (SELECT ?1 UNION SELECT k.id FROM reg_keys AS k JOIN tree ON k.parent = tree.id) "
     "DELETE FROM reg_keys WHERE id IN tree"),
    // kBeginRead, kBeginWrite, kCommit, kRollback
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    // kQuickCheck: "ok", or the first fault found
    "PRAGMA quick_check(1)",
};

// Row size limit of the connection: the largest value plus room for its names.
constexpr int kRowLimit = static_cast<int>(kMaxValueDataSize) + 1024 * 1024;

// Resets a statement and clears its bindings when the scope ends, so that no statement stays active and
// bound texts are never used after their owners are gone.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  // Reset runs first so the statement is no longer active; clearing the bindings then drops the
  // SQLITE_STATIC pointers to the caller's strings before those strings can go away.
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

// Binds text; an empty view (whose data may be null) binds the empty text, never NULL.
int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite use the caller's bytes without copying, so the text must outlive
  // the step; StatementUse clears the binding at the end of the scope. A null pointer would bind
  // NULL, which the NOT NULL columns refuse and which no `= ?` comparison matches.
  return sqlite3_bind_text64(statement, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC,
                             SQLITE_UTF8);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  // The text is fetched before its size, so the byte count describes the text as converted; a NULL
  // column or zero bytes gives the empty string.
  const unsigned char* text = sqlite3_column_text(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  if (text == nullptr || size <= 0) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

// Creates the missing folders of `folder`: private to the user, or readable by all for an all-users store.
void CreateFolders(const std::filesystem::path& folder) {
  // Recursion reaches the top folder first and then makes each missing level on the way down. A
  // root path is its own parent, so it becomes the empty path, which ends the recursion.
  if (folder.empty()) return;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return;
  CreateFolders(folder.parent_path() == folder ? std::filesystem::path() : folder.parent_path());
  // A process running as root makes folders that every user can read; any other process makes
  // folders for its owner only. The process umask still applies to either mode.
  const mode_t mode = geteuid() == 0 ? 0755 : 0700;
  // An existing folder (made meanwhile by another process) is fine; any other failure shows when the
  // store file is opened.
  (void)::mkdir(folder.c_str(), mode);
}

}  // namespace

// A transaction on the store's connection: BEGIN (deferred) for reads, BEGIN IMMEDIATE for changes. Rolled
// back unless committed; a failed commit is rolled back and raised.
class Transaction {
 public:
  // open_ is set only after BEGIN succeeds, so a failed BEGIN never leads to a ROLLBACK of a
  // transaction this object did not start.
  Transaction(RegistryStore& store, bool write) : store_(store) {
    const int code = store_.Run(write ? RegistryStore::Sql::kBeginWrite : RegistryStore::Sql::kBeginRead);
    if (code != SQLITE_DONE) store_.Throw(code, write ? "starting a change" : "starting to read");
    open_ = true;
    if (!write) return;
    // A damaged store is never changed: a change could spread the damage or be lost in it.
    try {
      // The quick check runs after BEGIN IMMEDIATE, under the write lock, so no other writer can
      // change the file between the check and this change.
      store_.CheckIntact();
    } catch (...) {
      Rollback();
      throw;
    }
  }
  ~Transaction() { Rollback(); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit() {
    const int code = store_.Run(RegistryStore::Sql::kCommit);
    if (code != SQLITE_DONE) {
      // A commit that waited too long for readers leaves the transaction open: give it up as a whole.
      Rollback();
      store_.Throw(code, "committing a change");
    }
    open_ = false;
  }

 private:
  void Rollback() {
    if (!open_) return;
    open_ = false;
    // A zero autocommit flag means SQLite still holds the transaction open; when SQLite has
    // already ended it, ROLLBACK is skipped. The result is ignored because this also runs in the
    // destructor, which must not throw.
    if (sqlite3_get_autocommit(store_.db_) == 0) store_.Run(RegistryStore::Sql::kRollback);
  }

  RegistryStore& store_;
  bool open_ = false;
};

// Nothing is opened here; Connect opens the connection on the first operation.
RegistryStore::RegistryStore(std::string path, std::chrono::milliseconds busy_timeout)
    : path_(std::move(path)), busy_timeout_(busy_timeout) {}

RegistryStore::~RegistryStore() { CloseConnection(); }

std::optional<KeyId> RegistryStore::RootId(HKEY root) {
  for (const RootRow& row : kRootRows) {
    if (row.handle == root) return row.id;
  }
  return std::nullopt;
}

// code & 0xFF turns the extended codes (enabled by SQLITE_OPEN_EXRESCODE) into the primary code;
// for example SQLITE_IOERR_WRITE becomes SQLITE_IOERR.
void RegistryStore::Throw(int code, std::string_view doing) const {
  const std::string where = "registry store \"" + path_ + "\"";
  // The connection's message is preferred because it names the particular failure; without a
  // connection only the code's generic text is available.
  const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw ERegistryException(XRegistryError::kLocked, where + " is in use by another program: gave up " +
                                                            std::string(doing) + " after waiting " +
                                                            std::to_string(busy_timeout_.count()) + " ms");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      throw ERegistryException(XRegistryError::kDamaged, where + " is damaged (" + detail +
                                                             ") and was left as it is; move it aside to "
                                                             "start a new store");
    case SQLITE_READONLY:
    case SQLITE_PERM:
      throw ERegistryException(XRegistryError::kAccessDenied, where + " cannot be written (" + detail + ")");
    case SQLITE_TOOBIG:
      throw ERegistryException(XRegistryError::kInvalidData, where + ": the data is larger than the store keeps");
    case SQLITE_CONSTRAINT:
      // Compared with the full extended code: inserting a key or value whose parent row another
      // connection has deleted violates the foreign key. Other constraint failures fall through to
      // kStoreFailure.
      if (code == SQLITE_CONSTRAINT_FOREIGNKEY) {
        throw ERegistryException(XRegistryError::kNotFound, "the key was deleted by another program");
      }
      break;
    default: break;
  }
  std::string message = where + ": " + std::string(doing) + " failed: " + detail;
  // The operating system's errno, when the connection saw one, is added to the message and passed
  // to NoteWriteFailure.
  const int system_error = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
  if (system_error != 0) message += " (" + std::string(std::strerror(system_error)) + ")";
  // A store on a full, read-only or failing file system: the storage failed, whatever SQLite's own words.
  switch (code & 0xFF) {
    // When IsStorageFailure rejects the system errno, the errno that fits the SQLite code is noted
    // instead: ENOSPC for SQLITE_FULL, EIO for SQLITE_IOERR and EROFS for SQLITE_READONLY.
    case SQLITE_FULL: NoteWriteFailure(IsStorageFailure(system_error) ? system_error : ENOSPC); break;
    case SQLITE_IOERR: NoteWriteFailure(IsStorageFailure(system_error) ? system_error : EIO); break;
    case SQLITE_READONLY: NoteWriteFailure(IsStorageFailure(system_error) ? system_error : EROFS); break;
    default: NoteWriteFailure(system_error); break;
  }
  throw ERegistryException(XRegistryError::kStoreFailure, message);
}

void RegistryStore::OpenConnection(bool create) {
  // NOMUTEX matches the one-thread-at-a-time rule. SQLITE_OPEN_CREATE is set only when
  // CreateStoreFile makes the temporary file, so a normal open never creates an empty file at the
  // store's path.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | (create ? SQLITE_OPEN_CREATE : 0);
  const int code = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    const int system_error = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
    // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must still be
    // closed; db_ is read for the message before it is closed.
    sqlite3_close(db_);
    db_ = nullptr;
    std::string message = "registry store \"" + path_ + "\" cannot be opened: " + detail;
    if (system_error != 0) message += " (" + std::string(std::strerror(system_error)) + ")";
    throw ERegistryException(XRegistryError::kStoreFailure, message);
  }
  sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout_.count()));
  // Bounds every string or blob to kRowLimit, so an oversized value fails with SQLITE_TOOBIG,
  // which Throw reports as kInvalidData.
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kRowLimit);
  // The file is data, not code: no schema-defined functions, no writes to the schema from SQL.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  try {
    // SQLite turns foreign keys off on each new connection. Without this the ON DELETE CASCADE of
    // values and the foreign key error that Throw maps to kNotFound would both be lost.
    Exec("PRAGMA foreign_keys = ON");
  } catch (...) {
    // Leaves db_ null, so the next Connect starts again from scratch.
    CloseConnection();
    throw;
  }
}

void RegistryStore::CloseConnection() {
  // Every prepared statement is finalized before the close, because sqlite3_close refuses to close
  // a connection that still has unfinalized statements.
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
  // A reopened connection checks the format again before it is used.
  schema_ready_ = false;
}

void RegistryStore::Exec(const char* sql) {
  // sqlite3_exec runs every statement in the text in turn, as kSchemaSql needs.
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) Throw(code, std::string("running \"") + sql + "\"");
}

bool RegistryStore::CheckFormat() {
  sqlite3_stmt* raw = nullptr;
  // Reads in one row the format number, how many of the two tables exist, and how many schema
  // objects exist in all.
  int code = sqlite3_prepare_v2(db_,
                                "SELECT (SELECT user_version FROM pragma_user_version), "
                                "(SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                                "name IN ('reg_keys', 'reg_values')), "
                                "(SELECT count(*) FROM sqlite_schema)",
                                -1, &raw, nullptr);
  if (code != SQLITE_OK) Throw(code, "reading the store's format");
  // Finalizes the statement even when Throw raises below. A failed prepare throws before this
  // point with no statement to finalize.
  struct Finalizer {
    sqlite3_stmt* statement;
    ~Finalizer() { sqlite3_finalize(statement); }
  } finalizer{raw};
  code = sqlite3_step(raw);
  if (code != SQLITE_ROW) Throw(code, "reading the store's format");
  const std::int64_t version = sqlite3_column_int64(raw, 0);
  const std::int64_t our_tables = sqlite3_column_int64(raw, 1);
  const std::int64_t all_objects = sqlite3_column_int64(raw, 2);
  // Example: user_version 1 with both tables is a store; user_version 0 with no objects is a new,
  // empty file (false); user_version 0 with one unrelated table is someone else's file (kDamaged);
  // user_version 2 is from a newer program.
  if (version == kStoreFormat && our_tables == 2) return true;
  if (version == 0 && all_objects == 0) return false;
  if (version > kStoreFormat) {
    throw ERegistryException(XRegistryError::kStoreFailure, "registry store \"" + path_ + "\" has format " +
                                                                std::to_string(version) +
                                                                ", made by a newer program (this one reads format " +
                                                                std::to_string(kStoreFormat) + ")");
  }
  throw ERegistryException(XRegistryError::kDamaged, "registry store \"" + path_ +
                                                         "\" is an SQLite file but not a registry store "
                                                         "(format " +
                                                         std::to_string(version) + "); it was left as it is");
}

void RegistryStore::CheckIntact() {
  // quick_check(1) returns at most one message row, so a verdict is one string.
  StatementUse use(Statement(Sql::kQuickCheck));
  const int code = sqlite3_step(use.get());
  if (code != SQLITE_ROW) Throw(code, "checking the store");
  const std::string verdict = ColumnText(use.get(), 0);
  if (verdict == "ok") return;
  throw ERegistryException(XRegistryError::kDamaged, "registry store \"" + path_ + "\" is damaged (" + verdict +
                                                         ") and was left as it is; move it aside to start a new "
                                                         "store");
}

void RegistryStore::CreateStoreFile() {
  // The store comes into being whole: made under a temporary name and renamed into place, so that an empty or
  // half-made file at the store's name is never one of ours (and is refused, not adopted).
  const std::string temporary =
      path_ + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  // path_ points at the temporary file while it is built, so OpenConnection, CreateSchema and
  // their error messages act on that file.
  const std::string store_path = std::exchange(path_, temporary);
  try {
    OpenConnection(/*create=*/true);
    CreateSchema();
    // The connection is closed before the rename; Connect then opens the file at its final path.
    CloseConnection();
  } catch (...) {
    CloseConnection();
    // path_ is restored before the temporary file is removed, so later messages name the store and
    // not the temporary file.
    path_ = store_path;
    (void)::unlink(temporary.c_str());
    throw;
  }
  path_ = store_path;
  // Another program may have made the store meanwhile: then its store stays and this one goes.
  if (!RenameFileNoReplace(temporary, path_)) {
    const int reason = errno;
    (void)::unlink(temporary.c_str());
    std::error_code error;
    // A failed rename is an error only when nothing is at the path; when another program's store
    // is there, that store is kept and Connect opens it.
    if (!std::filesystem::exists(path_, error)) {
      NoteWriteFailure(reason);
      throw ERegistryException(XRegistryError::kStoreFailure,
                               "registry store \"" + path_ + "\" cannot be created: " + std::strerror(reason));
    }
  }
}

void RegistryStore::CreateSchema() {
  // BEGIN IMMEDIATE also runs the quick check, here on the new file.
  Transaction transaction(*this, /*write=*/true);
  // Another process may have created it while this one waited for the lock.
  if (!CheckFormat()) {
    Exec(kSchemaSql);
    // INSERT OR IGNORE with explicit ids seeds the five roots; keys created later get ids above 5.
    std::string roots = "INSERT OR IGNORE INTO reg_keys(id, parent, name, folded) VALUES";
    for (const RootRow& row : kRootRows) {
      // The first row is preceded by a space and the others by a comma, giving " (1, NULL,
      // 'HKEY_CLASSES_ROOT', 'hkey_classes_root'), (2, ...". The spliced texts all come from the
      // constant table.
      roots += std::string(row.id == 1 ? " " : ", ") + "(" + std::to_string(row.id) + ", NULL, '" + row.name + "', '" +
               row.folded + "')";
    }
    Exec(roots.c_str());
    Exec(("PRAGMA user_version = " + std::to_string(kStoreFormat)).c_str());
  }
  transaction.Commit();
}

bool RegistryStore::Connect(Need need) {
  // Without a path no store can be opened or created.
  if (path_.empty()) {
    throw ERegistryException(XRegistryError::kStoreFailure,
                             "no registry store: neither KESTROM_REGISTRY nor a home folder is set");
  }
  if (db_ == nullptr) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path_, error);
    // Reading a missing store creates nothing; the caller sees the roots as empty.
    if (!exists && need == Need::kRead) return false;
    if (!exists) {
      CreateFolders(std::filesystem::path(path_).parent_path());
      CreateStoreFile();
    }
    // Opened without create: a file removed after the existence check fails to open rather than
    // coming back as an empty file.
    OpenConnection(/*create=*/false);
  }
  if (!schema_ready_) {
    // The verdict is kept until CloseConnection, so the format check runs once per connection.
    schema_ready_ = CheckFormat();
    // Stores are made whole (CreateStoreFile): an existing file without the schema is someone else's.
    if (!schema_ready_) {
      throw ERegistryException(XRegistryError::kDamaged, "registry store \"" + path_ +
                                                             "\" is an empty file or an empty SQLite file, not a "
                                                             "registry store; it was left as it is");
    }
  }
  return true;
}

sqlite3_stmt* RegistryStore::Statement(Sql which) {
  // Keeps the SQL table and the Sql enum the same length.
  static_assert(std::size(kStatementSql) == static_cast<std::size_t>(Sql::kCount));
  sqlite3_stmt*& statement = statements_[static_cast<std::size_t>(which)];
  // Each statement is prepared on first use and kept until CloseConnection;
  // SQLITE_PREPARE_PERSISTENT tells SQLite it will be reused many times.
  if (statement == nullptr) {
    const int code = sqlite3_prepare_v3(db_, kStatementSql[static_cast<std::size_t>(which)], -1,
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) {
      sqlite3_finalize(statement);
      statement = nullptr;
      // Our own statements only fail to compile against a schema that is not ours.
      if ((code & 0xFF) == SQLITE_ERROR) {
        throw ERegistryException(XRegistryError::kDamaged, "registry store \"" + path_ +
                                                               "\" does not have the expected tables (" +
                                                               sqlite3_errmsg(db_) + "); it was left as it is");
      }
      Throw(code, "preparing a query");
    }
  }
  return statement;
}

int RegistryStore::Run(Sql which) {
  // Returns the raw code rather than throwing, so that Transaction picks the message and Rollback
  // can ignore the result.
  StatementUse use(Statement(which));
  return sqlite3_step(use.get());
}

int RegistryStore::Step(sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  if (code != SQLITE_ROW && code != SQLITE_DONE) Throw(code, "reading or writing keys");
  return code;
}

// Step throws on failure, so the hook runs only after a successful step. The count is read before
// the hook runs, so statements run by the hook do not change it.
std::int64_t RegistryStore::StepChange(sqlite3_stmt* statement) {
  Step(statement);
  const std::int64_t changes = sqlite3_changes64(db_);
  if (change_hook_) change_hook_();
  return changes;
}

std::optional<KeyId> RegistryStore::FindChild(KeyId parent, const StoreName& name) {
  StatementUse use(Statement(Sql::kFindChild));
  sqlite3_bind_int64(use.get(), 1, parent);
  BindText(use.get(), 2, name.folded);
  // SQLITE_DONE means no child with that folded name exists.
  if (Step(use.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(use.get(), 0);
}

// An empty path answers base itself. Example: from root 3 with the path {"Software", "Vendor"},
// FindChild(3, "software") might give 7, then FindChild(7, "vendor") gives the answer, or nullopt
// stops the walk.
std::optional<KeyId> RegistryStore::Walk(KeyId base, std::span<const StoreName> path) {
  KeyId key = base;
  for (const StoreName& name : path) {
    const std::optional<KeyId> child = FindChild(key, name);
    if (!child) return std::nullopt;
    key = *child;
  }
  return key;
}

std::optional<KeyId> RegistryStore::FindKey(KeyId base, std::span<const StoreName> path) {
  // With no store file, only a root itself (an empty path) counts as existing.
  if (!Connect(Need::kRead)) return path.empty() ? std::optional<KeyId>(base) : std::nullopt;
  Transaction transaction(*this, /*write=*/false);
  const std::optional<KeyId> key = Walk(base, path);
  transaction.Commit();
  return key;
}

KeyId RegistryStore::CreateKey(KeyId base, std::span<const StoreName> path, bool& created) {
  created = false;
  Connect(Need::kWrite);
  Transaction transaction(*this, /*write=*/true);
  KeyId key = base;
  for (const StoreName& name : path) {
    // Once one key has been created, the keys below it cannot exist yet, so their lookups are
    // skipped. Example: A\B\C with A already present as id 10: A is found, then B is inserted
    // under 10 and C is inserted under B's new id.
    if (!created) {
      if (const std::optional<KeyId> child = FindChild(key, name)) {
        key = *child;
        continue;
      }
    }
    StatementUse use(Statement(Sql::kInsertKey));
    sqlite3_bind_int64(use.get(), 1, key);
    BindText(use.get(), 2, name.name);
    BindText(use.get(), 3, name.folded);
    // If another connection has deleted the parent row, the foreign key fails and Throw raises
    // kNotFound.
    StepChange(use.get());
    // The new row's id becomes the parent of the next name.
    key = sqlite3_last_insert_rowid(db_);
    created = true;
  }
  transaction.Commit();
  return key;
}

bool RegistryStore::DeleteKey(KeyId base, std::span<const StoreName> path) {
  // An empty path would name the base key, which may be a root, and roots are never deleted.
  if (path.empty()) return false;
  // Checking for the store first avoids creating a store only to find nothing to delete; once the
  // connection is open, the kWrite call below returns at once.
  if (!Connect(Need::kRead)) return false;
  Connect(Need::kWrite);
  Transaction transaction(*this, /*write=*/true);
  const std::optional<KeyId> key = Walk(base, path);
  if (!key) return false;
  StatementUse use(Statement(Sql::kDeleteTree));
  sqlite3_bind_int64(use.get(), 1, *key);
  // kDeleteTree collects the key's id and every descendant's id; the cascade then removes their
  // values.
  StepChange(use.get());
  transaction.Commit();
  return true;
}

std::vector<std::string> RegistryStore::KeyNames(KeyId key) {
  std::vector<std::string> names;
  if (!Connect(Need::kRead)) return names;
  Transaction transaction(*this, /*write=*/false);
  StatementUse use(Statement(Sql::kKeyNames));
  sqlite3_bind_int64(use.get(), 1, key);
  while (Step(use.get()) == SQLITE_ROW) names.push_back(ColumnText(use.get(), 0));
  transaction.Commit();
  return names;
}

std::vector<std::string> RegistryStore::ValueNames(KeyId key) {
  std::vector<std::string> names;
  if (!Connect(Need::kRead)) return names;
  Transaction transaction(*this, /*write=*/false);
  // ORDER BY id gives insertion order, because an upsert keeps the row's id.
  StatementUse use(Statement(Sql::kValueNames));
  sqlite3_bind_int64(use.get(), 1, key);
  while (Step(use.get()) == SQLITE_ROW) names.push_back(ColumnText(use.get(), 0));
  transaction.Commit();
  return names;
}

std::optional<XRegValue> RegistryStore::ReadValue(KeyId key, std::string_view folded) {
  if (!Connect(Need::kRead)) return std::nullopt;
  Transaction transaction(*this, /*write=*/false);
  std::optional<XRegValue> value;
  {
    StatementUse use(Statement(Sql::kReadValue));
    sqlite3_bind_int64(use.get(), 1, key);
    BindText(use.get(), 2, folded);
    if (Step(use.get()) == SQLITE_ROW) {
      const std::int64_t type = sqlite3_column_int64(use.get(), 0);
      // The INTEGER column can hold any 64-bit value in a file damaged or written elsewhere; only
      // 0 to 0xFFFFFFFF fits the uint32 Type.
      if (type < 0 || type > 0xFFFFFFFF) {
        throw ERegistryException(XRegistryError::kDamaged, "registry store \"" + path_ + "\" holds a value of type " +
                                                               std::to_string(type) + ", which no value can have");
      }
      value.emplace();
      value->Type = static_cast<std::uint32_t>(type);
      const void* data = sqlite3_column_blob(use.get(), 1);
      const int size = sqlite3_column_bytes(use.get(), 1);
      // A zero-length blob comes back as a null pointer, which leaves Data empty.
      if (data != nullptr && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        value->Data.assign(bytes, bytes + size);
      }
    }
  }
  transaction.Commit();
  return value;
}

void RegistryStore::WriteValue(KeyId key, const StoreName& name, std::uint32_t type,
                               std::span<const std::uint8_t> data) {
  Connect(Need::kWrite);
  Transaction transaction(*this, /*write=*/true);
  {
    StatementUse use(Statement(Sql::kUpsertValue));
    sqlite3_bind_int64(use.get(), 1, key);
    BindText(use.get(), 2, name.name);
    BindText(use.get(), 3, name.folded);
    // A uint32 always fits a non-negative int64, so the type is stored without sign problems.
    sqlite3_bind_int64(use.get(), 4, type);
    // An empty span may have a null data pointer, which would bind NULL and break the NOT NULL
    // data column; zeroblob(0) binds an empty blob instead.
    if (data.empty()) {
      sqlite3_bind_zeroblob(use.get(), 5, 0);
    } else {
      // SQLITE_STATIC: the caller's bytes are used until the step below, and the binding is
      // cleared when `use` leaves the block.
      sqlite3_bind_blob64(use.get(), 5, data.data(), data.size(), SQLITE_STATIC);
    }
    StepChange(use.get());
  }
  transaction.Commit();
}

bool RegistryStore::DeleteValue(KeyId key, std::string_view folded) {
  if (!Connect(Need::kRead)) return false;
  Connect(Need::kWrite);
  Transaction transaction(*this, /*write=*/true);
  bool deleted = false;
  {
    StatementUse use(Statement(Sql::kDeleteValue));
    sqlite3_bind_int64(use.get(), 1, key);
    BindText(use.get(), 2, folded);
    // The number of deleted rows is 0 or 1 because of UNIQUE(key, folded); 1 means the value
    // existed.
    deleted = StepChange(use.get()) > 0;
  }
  transaction.Commit();
  return deleted;
}

}  // namespace kestrom::platform::internal
