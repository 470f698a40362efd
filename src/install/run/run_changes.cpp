// Recording an install run's changes before they are made, and putting them back or dropping what was kept.
#include "install/run/run_changes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "core/event_log.h"
#include "install/run/run_journal.h"
#include "install/run/system_work_internal.h"
#include "platform/file_ops.h"
#include "platform/storage_failure.h"
#include "platform/temporary_names.h"

namespace kestrom {

namespace {

// Set only by XScopedRunChanges and read by CurrentRunChanges, one per thread, so runs on other
// threads neither see nor record into this one.
thread_local XRunChanges* g_current = nullptr;

// `key` from the root, whatever key a registry object has open (a path without a leading "\" is relative to it).
std::string FromRoot(const std::string& key) { return !key.empty() && key.front() == '\\' ? key : "\\" + key; }

// The key's components joined by "\", each prefix in turn: "a\b\c" gives "a", "a\b", "a\b\c".
std::vector<std::string> KeyPrefixes(const std::string& key) {
  std::vector<std::string> prefixes;
  std::string current;
  std::size_t start = 0;
  // Empty components are skipped, so a leading, trailing or doubled "\" gives no empty prefix:
  // "\a\b" gives "a" and then "a\b", and the loop ends once start passes the end.
  while (start <= key.size()) {
    const std::size_t end = std::min(key.find('\\', start), key.size());
    if (end > start) {
      current += (current.empty() ? "" : "\\") + key.substr(start, end - start);
      prefixes.push_back(current);
    }
    start = end + 1;
  }
  return prefixes;
}

// The folder part of a path: "a/b/c" gives "a/b", "/x" gives "/", and a bare "x" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

XRunChanges::XRunChanges(std::string store_path) : store_path_(std::move(store_path)) {}

// Starts from changes already known, so Rollback or Commit acts on them and
// RemoveInterruptedWrites searches their folders.
XRunChanges::XRunChanges(std::vector<Change> changes, std::string store_path)
    : changes_(std::move(changes)), store_path_(std::move(store_path)) {}

XRunChanges::Change XRunChanges::MakeChange(Kind kind, const std::string& path) {
  Change change;
  change.kind = kind;
  change.path = path;
  return change;
}

// A run that was neither rolled back nor committed is committed: its changes stay and its kept
// files are deleted.
XRunChanges::~XRunChanges() {
  if (!ended_) Commit();
}

// The journal is written first, and the change joins the in-memory list only if the journal
// accepted it. On failure errno keeps the reason, with EIO when the journal left it at 0, so
// callers can report it.
bool XRunChanges::Record(Change change, bool durable) {
  if (journal_ != nullptr && !journal_->Append(change, durable)) {
    const int reason = errno != 0 ? errno : EIO;
    LogError("install", "the run's journal cannot record a change: " + std::string(std::strerror(reason)));
    NoteWriteFailure(reason);
    errno = reason;
    return false;
  }
  changes_.push_back(std::move(change));
  return true;
}

// Registry work reports failure only through ERegistryException, so a journal failure becomes one,
// and the key or value is then not touched.
void XRunChanges::RecordRegistryChange(Change change, bool durable) {
  if (!Record(std::move(change), durable)) {
    throw ERegistryException(XRegistryError::kStoreFailure,
                             std::string("the run's journal cannot record the change: ") + std::strerror(errno));
  }
}

bool XRunChanges::BeforeFileChange(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // A missing file needs only removing again, and losing that record loses no data, so it is not
    // durable. Other lstat errors are left for the change itself to hit.
    if (errno == ENOENT) return Record(MakeChange(Kind::kNewFile, path), false);
    return true;  // anything else: the change itself fails and reports
  }
  // Folders are recorded through BeforeFolderCreate and BeforeFolderRemove, not here.
  if (S_ISDIR(info.st_mode)) return true;
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  Change change = MakeChange(Kind::kKeptFile, path);
  // A hidden name in the same folder, e.g. "/opt/a/lib.so" is kept as "/opt/a/.lib.so.kept-" plus
  // the suffix, so link and the later rename stay on one file system.
  change.kept = folder + "/." + name + ".kept-" + TemporaryNameSuffix();
  change.mode = info.st_mode & 07777;
  change.is_link = S_ISLNK(info.st_mode);
  // The journal knows of the kept file before it exists: a kept name that does not exist means the change
  // never began.
  const std::string kept = change.kept;
  // Recorded durably before the link is made, so an interruption can never leave a kept file the
  // journal does not name.
  if (!Record(std::move(change), true)) return false;
  bool made = ::link(path.c_str(), kept.c_str()) == 0;
  if (!made && errno != EEXIST && S_ISREG(info.st_mode)) {
    // A file system without hard links: a copy with the same mode and time, which is no change of the run.
    IXFileChangeWatch* const watch = SetFileChangeWatch(nullptr);
    made = CopyFileReplacing(path, kept);
    const int reason = errno;
    SetFileChangeWatch(watch);
    errno = reason;
  }
  if (!made) {
    // The caller reports errno as the reason the change was refused: logging must not change it.
    const int reason = errno;
    // The journal record stays; PutBack treats its missing kept file as a change that never began.
    changes_.pop_back();  // nothing was kept: nothing to put back (the journal's record names no file)
    LogError("install", "\"" + path + "\" cannot be kept for putting it back: " + std::strerror(reason));
    errno = reason;
    return false;
  }
  return true;
}

bool XRunChanges::BeforeFolderCreate(const std::string& path) {
  struct stat info {};
  // Only a path that lstat reports as absent is recorded; an existing path or any other error
  // records nothing.
  if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT) return true;
  return Record(MakeChange(Kind::kNewFolder, path), false);
}

bool XRunChanges::BeforeFolderRemove(const std::string& path) {
  struct stat info {};
  // Only an existing folder is recorded, with its permission bits, so that PutBack can make it
  // again with them.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
  Change change = MakeChange(Kind::kRemovedFolder, path);
  change.mode = info.st_mode & 07777;
  return Record(std::move(change), false);
}

void XRunChanges::BeforeValueChange(HKEY root, const std::string& key, const std::string& name) {
  Change change = MakeChange(Kind::kValue, {});
  change.root = root;
  change.key = key;
  change.name = name;
  XOwned<TXRegistry> registry = internal::RegistryAt(root, store_path_);
  // When the key or the value cannot be read, old stays empty, and putting back deletes the value.
  if (registry->OpenKeyReadOnly(FromRoot(key))) change.old = registry->ReadValue(name);
  // Only a value that was there is lost when its record is.
  const bool durable = change.old.has_value();
  RecordRegistryChange(std::move(change), durable);
}

void XRunChanges::BeforeKeyCreate(HKEY root, const std::string& key) {
  XOwned<TXRegistry> registry = internal::RegistryAt(root, store_path_);
  // Only the first missing prefix is recorded: for "a\b\c" with only "a" present, one kNewKey
  // names "a\b", and a key that already exists records nothing.
  for (const std::string& prefix : KeyPrefixes(key)) {
    if (registry->KeyExists(FromRoot(prefix))) continue;
    // Removing the first missing key removes everything the run makes below it.
    Change change = MakeChange(Kind::kNewKey, {});
    change.root = root;
    change.key = prefix;
    RecordRegistryChange(std::move(change), false);
    return;
  }
}

void XRunChanges::BeforeKeyDelete(HKEY root, const std::string& key) {
  Change change = MakeChange(Kind::kDeletedKey, {});
  change.root = root;
  change.key = key;
  XOwned<TXRegistry> registry = internal::RegistryAt(root, store_path_);
  std::vector<std::string> pending{key};
  // Taken from the front, this walk is breadth-first, so every parent lands in tree before its
  // sub-keys. Keys that cannot be opened are skipped, and a missing key records nothing.
  while (!pending.empty()) {
    const std::string current = pending.front();
    pending.erase(pending.begin());
    if (!registry->OpenKeyReadOnly(FromRoot(current))) continue;
    internal::XKeyContent content{current, {}};
    for (const std::string& name : registry->GetValueNames()) {
      if (std::optional<XRegValue> value = registry->ReadValue(name)) content.values.emplace_back(name, *value);
    }
    for (const std::string& child : registry->GetKeyNames()) pending.push_back(current + "\\" + child);
    change.tree.push_back(std::move(content));
  }
  if (!change.tree.empty()) RecordRegistryChange(std::move(change), true);
}

std::int32_t XRunChanges::RemoveInterruptedWrites(pid_t pid) const {
  std::set<std::string> folders;
  for (const Change& change : changes_) {
    if (change.path.empty()) continue;
    folders.insert(FolderOf(change.path));
    if (change.kind == Kind::kNewFolder) folders.insert(change.path);
  }
  if (!store_path_.empty()) folders.insert(FolderOf(store_path_));
  std::int32_t removed = 0;
  // Matching names are gathered first and unlinked only after the listing is closed, so the folder
  // is not changed while it is being read. Folders are skipped.
  for (const std::string& folder : folders) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) continue;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
      if (IsInterruptedWriteName(entry->d_name, pid)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
      if (::unlink(path.c_str()) == 0) {
        ++removed;
        LogInfo("install", "removed \"" + path + "\", left by a write that was cut short");
      }
    }
  }
  return removed;
}

// Each case also succeeds when its work is already done, such as a file already gone or a folder
// already made, so putting back a change twice does no harm.
bool XRunChanges::PutBack(const Change& change) {
  switch (change.kind) {
    case Kind::kNewFile: return ::unlink(change.path.c_str()) == 0 || errno == ENOENT;
    case Kind::kKeptFile: {
      struct stat info {};
      // Not kept: the change never began.
      if (::lstat(change.kept.c_str(), &info) != 0) return errno == ENOENT;
      if (::rename(change.kept.c_str(), change.path.c_str()) != 0) return false;
      // A change that did not happen leaves the kept link naming the file itself, which rename leaves alone.
      (void)::unlink(change.kept.c_str());
      // A symbolic link's mode is not set; chmod would act on its target.
      return change.is_link || ::chmod(change.path.c_str(), change.mode) == 0;
    }
    case Kind::kNewFolder: return ::rmdir(change.path.c_str()) == 0 || errno == ENOENT;
    case Kind::kRemovedFolder: return ::mkdir(change.path.c_str(), change.mode) == 0 || errno == EEXIST;
    case Kind::kValue: {
      XOwned<TXRegistry> registry = internal::RegistryAt(change.root, store_path_);
      if (change.old) {
        // The old value is written back, and its key is made again when it is missing.
        if (!registry->OpenKey(FromRoot(change.key), true)) return false;
        registry->WriteValue(change.name, change.old->Type, change.old->Data);
        return true;
      }
      return !registry->OpenKey(FromRoot(change.key), false) || !registry->ValueExists(change.name) ||
             registry->DeleteValue(change.name);
    }
    case Kind::kNewKey: {
      XOwned<TXRegistry> registry = internal::RegistryAt(change.root, store_path_);
      // Deleting the first key the run made also removes everything the run made below it.
      return !registry->KeyExists(FromRoot(change.key)) || registry->DeleteKey(FromRoot(change.key));
    }
    case Kind::kDeletedKey: {
      XOwned<TXRegistry> registry = internal::RegistryAt(change.root, store_path_);
      // Parents come first in tree, so each key is made before its sub-keys are opened and their
      // values written.
      for (const internal::XKeyContent& content : change.tree) {
        if (!registry->OpenKey(FromRoot(content.key), true)) return false;
        for (const auto& [name, value] : content.values) registry->WriteValue(name, value.Type, value.Data);
      }
      return true;
    }
  }
  return false;
}

void XRunChanges::EndJournal(bool committed) {
  if (journal_ == nullptr) return;
  // The journal is kept only when a commit is asked for and the committed mark is written; Commit
  // removes it afterwards.
  if (!committed || !journal_->MarkCommitted()) {
    // Without a committed mark, a journal left behind would undo a run that succeeded: it goes first.
    journal_->Remove();
    journal_ = nullptr;
  }
}

std::int32_t XRunChanges::Rollback() {
  ended_ = true;
  std::int32_t failed = 0;
  // In reverse order, so later changes go first, e.g. a new file inside a new folder is removed
  // before the folder's rmdir.
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
    bool done = false;
    try {
      // An exception from the registry counts as one failed change and does not stop the others
      // from being put back.
      done = PutBack(*change);
    } catch (const std::exception&) {
      done = false;
    }
    if (!done) {
      ++failed;
      LogError("install", "cannot put back \"" + (change->path.empty() ? change->key : change->path) + "\"");
    }
  }
  changes_.clear();
  EndJournal(false);
  return failed;
}

void XRunChanges::Commit() {
  ended_ = true;
  // The committed mark is written before any kept file is deleted, so a journal left by an
  // interruption here does not ask to put files back from kept copies that may be gone.
  EndJournal(true);
  for (const Change& change : changes_) {
    if (change.kind == Kind::kKeptFile) (void)::unlink(change.kept.c_str());
  }
  changes_.clear();
  if (journal_ != nullptr) journal_->Remove();
  journal_ = nullptr;
}

XScopedRunChanges::XScopedRunChanges(XRunChanges& changes)
    : previous_watch_(SetFileChangeWatch(&changes)), previous_(g_current) {
  g_current = &changes;
}

XScopedRunChanges::~XScopedRunChanges() {
  g_current = previous_;
  SetFileChangeWatch(previous_watch_);
}

// Null when no XScopedRunChanges is active on this thread; the registry work then records nothing.
XRunChanges* CurrentRunChanges() { return g_current; }

}  // namespace kestrom
