// The per-thread file change watch, and creating folders one level at a time under it.
#include "platform/file_change_watch.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/storage_failure.h"

namespace kestrom {

namespace {

// Each thread has its own watch, so a watch set on one thread does not affect others; null means
// no watch.
thread_local IXFileChangeWatch* g_watch = nullptr;

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Returns the previous watch so that a caller can put it back when it is done, which lets watches
// nest.
IXFileChangeWatch* SetFileChangeWatch(IXFileChangeWatch* watch) {
  IXFileChangeWatch* previous = g_watch;
  g_watch = watch;
  return previous;
}

// Without a watch, every change is allowed.
bool WatchBeforeFileChange(const std::string& path) { return g_watch == nullptr || g_watch->BeforeFileChange(path); }

bool WatchBeforeFolderCreate(const std::string& path) {
  return g_watch == nullptr || g_watch->BeforeFolderCreate(path);
}

bool WatchBeforeFolderRemove(const std::string& path) {
  return g_watch == nullptr || g_watch->BeforeFolderRemove(path);
}

bool CreateFolderPath(const std::string& folder, int* error) {
  if (folder.empty()) return false;
  // Every prefix ending before a "/" (and the whole path), from the top down.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix = folder.substr(0, end == std::string::npos ? folder.size() : end);
    if (!prefix.empty() && prefix.back() != '/' && !IsFolder(prefix)) {
      const bool allowed = WatchBeforeFolderCreate(prefix);
      // EEXIST with a folder in place counts as success, since something else created it in the
      // meantime. EEXIST with a non-folder is reported as ENOTDIR.
      if (!allowed || (::mkdir(prefix.c_str(), 0777) != 0 && (errno != EEXIST || !IsFolder(prefix)))) {
        const int reason = !allowed ? (errno != 0 ? errno : EIO) : errno == EEXIST ? ENOTDIR : errno;
        NoteWriteFailure(reason);
        if (error != nullptr) *error = reason;
        return false;
      }
    }
    if (end == std::string::npos) break;
  }
  // The whole path is checked at the end even when the loop created nothing.
  return IsFolder(folder);
}

}  // namespace kestrom
