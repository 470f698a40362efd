// A per-thread watch that this layer tells before it changes a file or a folder, so that a caller can put the
// change back later (an install run keeps what it replaces until it has succeeded).
#pragma once

#include <string>

namespace kestrom {

// Told, on the thread that makes the change, before a file is created, replaced or removed (before the temporary
// file of its new contents exists), and before a folder is created or removed. Answering false refuses the
// change (with the reason in errno): the write fails as if the storage had refused it, and nothing is changed. A
// change the watch was told of may still not happen (the write fails later): a watch must cope with that.
class IXFileChangeWatch {
 public:
  virtual ~IXFileChangeWatch() = default;
  virtual bool BeforeFileChange(const std::string& path) = 0;
  virtual bool BeforeFolderCreate(const std::string& path) = 0;
  virtual bool BeforeFolderRemove(const std::string& path) = 0;
};

// Makes `watch` (null: none) the watch of the calling thread; answers the one before.
IXFileChangeWatch* SetFileChangeWatch(IXFileChangeWatch* watch);

// What the writers of this layer call: true when there is no watch or it lets the change happen.
bool WatchBeforeFileChange(const std::string& path);
bool WatchBeforeFolderCreate(const std::string& path);
bool WatchBeforeFolderRemove(const std::string& path);

// Creates `folder` and its missing parents one by one (mode 0777 less the umask), telling the watch of each
// folder before it is made; true when the folder exists afterwards. On failure `error` holds the system's error,
// which is also noted as a write failure.
bool CreateFolderPath(const std::string& folder, int* error = nullptr);

}  // namespace kestrom
