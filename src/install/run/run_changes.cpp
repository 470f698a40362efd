// Recording an install run's changes before they are made, and putting them back or dropping what was kept.
#include "install/run/run_changes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

#include "core/event_log.h"
#include "install/run/system_work_internal.h"
#include "platform/file_ops.h"

namespace kestrom {

namespace {

thread_local XRunChanges* g_current = nullptr;

using internal::RegistryAt;

// `key` from the root, whatever key a registry object has open (a path without a leading "\" is relative to it).
std::string FromRoot(const std::string& key) { return !key.empty() && key.front() == '\\' ? key : "\\" + key; }

// The key's components joined by "\", each prefix in turn: "a\b\c" gives "a", "a\b", "a\b\c".
std::vector<std::string> KeyPrefixes(const std::string& key) {
  std::vector<std::string> prefixes;
  std::string current;
  std::size_t start = 0;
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

}  // namespace

XRunChanges::Change XRunChanges::MakeChange(Kind kind, const std::string& path) {
  Change change;
  change.kind = kind;
  change.path = path;
  return change;
}

XRunChanges::~XRunChanges() {
  if (!ended_) Commit();
}

bool XRunChanges::BeforeFileChange(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) changes_.push_back(MakeChange(Kind::kNewFile, path));
    return true;  // anything else: the change itself fails and reports
  }
  if (S_ISDIR(info.st_mode)) return true;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string kept = folder + "/." + name + ".kept-" + std::to_string(random());
    bool made = ::link(path.c_str(), kept.c_str()) == 0;
    if (!made && errno == EEXIST) continue;
    // A file system without hard links: a copy with the same mode and time.
    if (!made && S_ISREG(info.st_mode)) made = CopyFileReplacing(path, kept);
    if (!made) {
      // The caller reports errno as the reason the change was refused: logging must not change it.
      const int reason = errno;
      LogError("install", "\"" + path + "\" cannot be kept for putting it back: " + std::strerror(reason));
      errno = reason;
      return false;
    }
    Change change = MakeChange(Kind::kKeptFile, path);
    change.kept = kept;
    change.mode = info.st_mode & 07777;
    change.is_link = S_ISLNK(info.st_mode);
    changes_.push_back(std::move(change));
    return true;
  }
  errno = EEXIST;
  return false;
}

void XRunChanges::FolderCreated(const std::string& path) { changes_.push_back(MakeChange(Kind::kNewFolder, path)); }

bool XRunChanges::BeforeFolderRemove(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    Change change = MakeChange(Kind::kRemovedFolder, path);
    change.mode = info.st_mode & 07777;
    changes_.push_back(std::move(change));
  }
  return true;
}

void XRunChanges::BeforeValueChange(HKEY root, const std::string& key, const std::string& name) {
  Change change = MakeChange(Kind::kValue, {});
  change.root = root;
  change.key = key;
  change.name = name;
  XOwned<TXRegistry> registry = RegistryAt(root);
  if (registry->OpenKeyReadOnly(FromRoot(key))) change.old = registry->ReadValue(name);
  changes_.push_back(std::move(change));
}

void XRunChanges::BeforeKeyCreate(HKEY root, const std::string& key) {
  XOwned<TXRegistry> registry = RegistryAt(root);
  for (const std::string& prefix : KeyPrefixes(key)) {
    if (registry->KeyExists(FromRoot(prefix))) continue;
    // Removing the first missing key removes everything the run makes below it.
    Change change = MakeChange(Kind::kNewKey, {});
    change.root = root;
    change.key = prefix;
    changes_.push_back(std::move(change));
    return;
  }
}

void XRunChanges::BeforeKeyDelete(HKEY root, const std::string& key) {
  Change change = MakeChange(Kind::kDeletedKey, {});
  change.root = root;
  change.key = key;
  XOwned<TXRegistry> registry = RegistryAt(root);
  std::vector<std::string> pending{key};
  while (!pending.empty()) {
    const std::string current = pending.front();
    pending.erase(pending.begin());
    if (!registry->OpenKeyReadOnly(FromRoot(current))) continue;
    KeyContent content{current, {}};
    for (const std::string& name : registry->GetValueNames()) {
      if (std::optional<XRegValue> value = registry->ReadValue(name)) content.values.emplace_back(name, *value);
    }
    for (const std::string& child : registry->GetKeyNames()) pending.push_back(current + "\\" + child);
    change.tree.push_back(std::move(content));
  }
  if (!change.tree.empty()) changes_.push_back(std::move(change));
}

bool XRunChanges::PutBack(const Change& change) {
  switch (change.kind) {
    case Kind::kNewFile: return ::unlink(change.path.c_str()) == 0 || errno == ENOENT;
    case Kind::kKeptFile:
      if (::rename(change.kept.c_str(), change.path.c_str()) != 0) return false;
      return change.is_link || ::chmod(change.path.c_str(), change.mode) == 0;
    case Kind::kNewFolder: return ::rmdir(change.path.c_str()) == 0 || errno == ENOENT;
    case Kind::kRemovedFolder: return ::mkdir(change.path.c_str(), change.mode) == 0 || errno == EEXIST;
    case Kind::kValue: {
      XOwned<TXRegistry> registry = RegistryAt(change.root);
      if (change.old) {
        if (!registry->OpenKey(FromRoot(change.key), true)) return false;
        registry->WriteValue(change.name, change.old->Type, change.old->Data);
        return true;
      }
      return !registry->OpenKey(FromRoot(change.key), false) || !registry->ValueExists(change.name) ||
             registry->DeleteValue(change.name);
    }
    case Kind::kNewKey: {
      XOwned<TXRegistry> registry = RegistryAt(change.root);
      return !registry->KeyExists(FromRoot(change.key)) || registry->DeleteKey(FromRoot(change.key));
    }
    case Kind::kDeletedKey: {
      XOwned<TXRegistry> registry = RegistryAt(change.root);
      for (const KeyContent& content : change.tree) {
        if (!registry->OpenKey(FromRoot(content.key), true)) return false;
        for (const auto& [name, value] : content.values) registry->WriteValue(name, value.Type, value.Data);
      }
      return true;
    }
  }
  return false;
}

std::int32_t XRunChanges::Rollback() {
  ended_ = true;
  std::int32_t failed = 0;
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
    bool done = false;
    try {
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
  return failed;
}

void XRunChanges::Commit() {
  ended_ = true;
  for (const Change& change : changes_) {
    if (change.kind == Kind::kKeptFile) (void)::unlink(change.kept.c_str());
  }
  changes_.clear();
}

XScopedRunChanges::XScopedRunChanges(XRunChanges& changes)
    : previous_watch_(SetFileChangeWatch(&changes)), previous_(g_current) {
  g_current = &changes;
}

XScopedRunChanges::~XScopedRunChanges() {
  g_current = previous_;
  SetFileChangeWatch(previous_watch_);
}

XRunChanges* CurrentRunChanges() { return g_current; }

}  // namespace kestrom
