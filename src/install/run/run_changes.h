// What an install run changed on this machine, with what puts each change back when the run fails.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_change_watch.h"
#include "platform/registry.h"

namespace kestrom {

// The changes of one run, in the order they were made. Files: a created file is removed again; a replaced or
// removed file is kept beside it (a hard link, or a copy where links are not possible, named ".NAME.kept-N")
// until the run ends, and put back with its mode. Folders: a created folder is removed again when empty, a
// removed one made again. Registry: the earlier state of every value written or deleted, the keys created, and
// the whole of every key deleted.
//
// Rollback puts everything back in reverse order; Commit drops what was kept. One or the other ends the run;
// the destructor commits what neither ended (a run that could not decide keeps its changes).
//
// While an XScopedRunChanges lives, the platform's file writers and the registry items of its thread report to
// it. Thread-safety: the thread of the run only.
class XRunChanges : public IXFileChangeWatch {
 public:
  XRunChanges() = default;
  ~XRunChanges() override;
  XRunChanges(const XRunChanges&) = delete;
  XRunChanges& operator=(const XRunChanges&) = delete;

  bool BeforeFileChange(const std::string& path) override;
  void FolderCreated(const std::string& path) override;
  bool BeforeFolderRemove(const std::string& path) override;

  // Before the value `name` of `key` (below the root `root`) is written or deleted: its state now.
  void BeforeValueChange(HKEY root, const std::string& key, const std::string& name);
  // Before `key` is created or opened with creation: the keys along it that do not exist yet.
  void BeforeKeyCreate(HKEY root, const std::string& key);
  // Before `key` is deleted: its whole content now.
  void BeforeKeyDelete(HKEY root, const std::string& key);

  // Puts every change back, the last first; answers how many could not be (each is logged).
  std::int32_t Rollback();
  // Drops what was kept for a rollback.
  void Commit();
  std::size_t Count() const { return changes_.size(); }

 private:
  enum class Kind { kNewFile, kKeptFile, kNewFolder, kRemovedFolder, kValue, kNewKey, kDeletedKey };
  struct KeyContent {
    std::string key;  // from the root
    std::vector<std::pair<std::string, XRegValue>> values;
  };
  struct Change {
    Kind kind = Kind::kNewFile;
    std::string path;              // files and folders
    std::string kept;              // kKeptFile
    mode_t mode = 0;               // kKeptFile (not for links), kRemovedFolder
    bool is_link = false;          // kKeptFile
    HKEY root = 0;                 // registry
    std::string key;               // registry
    std::string name;              // kValue
    std::optional<XRegValue> old;  // kValue: nullopt when there was none
    std::vector<KeyContent> tree;  // kDeletedKey: the key and its sub-keys, parents first
  };

  static Change MakeChange(Kind kind, const std::string& path);
  bool PutBack(const Change& change);
  std::vector<Change> changes_;
  bool ended_ = false;
};

// Makes `changes` the recorder of the calling thread (the platform's file watch and CurrentRunChanges) while
// alive. Thread-safety: constructed and destroyed on the same thread.
class XScopedRunChanges {
 public:
  explicit XScopedRunChanges(XRunChanges& changes);
  ~XScopedRunChanges();
  XScopedRunChanges(const XScopedRunChanges&) = delete;
  XScopedRunChanges& operator=(const XScopedRunChanges&) = delete;

 private:
  IXFileChangeWatch* previous_watch_;
  XRunChanges* previous_;
};

// The recorder of the calling thread's run; null outside a run.
XRunChanges* CurrentRunChanges();

}  // namespace kestrom
