// What an install run changed on this machine, with what puts each change back when the run fails.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/run/run_change_internal.h"
#include "platform/file_change_watch.h"
#include "platform/registry.h"

namespace kestrom {

class XRunJournal;

// The changes of one run, in the order they were made. Files: a created file is removed again; a replaced or
// removed file is kept beside it (a hard link, or a copy where links are not possible, named ".NAME.kept-...")
// until the run ends, and put back with its mode. Folders: a created folder is removed again when empty, a
// removed one made again. Registry: the earlier state of every value written or deleted, the keys created, and
// the whole of every key deleted.
//
// With a journal, each change is written to it before it is recorded here and before it is made; a change the
// journal cannot take is refused (a file or folder write fails, a registry write raises ERegistryException),
// with the storage failure noted, so that no change is made that a crash could leave unknown.
//
// Rollback puts everything back in reverse order; Commit drops what was kept. One or the other ends the run and
// its journal; the destructor commits what neither ended (a run that could not decide keeps its changes).
// Putting back is safe for a change that was recorded but never made.
//
// While an XScopedRunChanges lives, the platform's file writers and the registry items of its thread report to
// it. Thread-safety: the thread of the run only.
class XRunChanges : public IXFileChangeWatch {
 public:
  // Changes to the files and to the registry store at `store_path` (empty: the default store).
  explicit XRunChanges(std::string store_path = {});
  // The changes an earlier run recorded (read back from its journal), to be put back or committed.
  XRunChanges(std::vector<internal::XRunChange> changes, std::string store_path);
  ~XRunChanges() override;
  XRunChanges(const XRunChanges&) = delete;
  XRunChanges& operator=(const XRunChanges&) = delete;

  // Writes every later change to `journal` (null: none) first. The journal must outlive the run's end.
  void SetJournal(XRunJournal* journal) { journal_ = journal; }

  bool BeforeFileChange(const std::string& path) override;
  bool BeforeFolderCreate(const std::string& path) override;
  bool BeforeFolderRemove(const std::string& path) override;

  // Before the value `name` of `key` (below the root `root`) is written or deleted: its state now.
  void BeforeValueChange(HKEY root, const std::string& key, const std::string& name);
  // Before `key` is created or opened with creation: the keys along it that do not exist yet.
  void BeforeKeyCreate(HKEY root, const std::string& key);
  // Before `key` is deleted: its whole content now.
  void BeforeKeyDelete(HKEY root, const std::string& key);

  // Removes the temporary files that writes of process `pid` left half-made (see IsInterruptedWriteName) in the
  // folders of these changes and of the registry store; answers how many. For the changes of a run that was
  // killed, before Rollback (a folder the run made can only be removed once it is empty again).
  std::int32_t RemoveInterruptedWrites(pid_t pid) const;

  // Puts every change back, the last first; answers how many could not be (each is logged). A file that cannot
  // be put back keeps its kept copy.
  std::int32_t Rollback();
  // Drops what was kept for a rollback.
  void Commit();
  std::size_t Count() const { return changes_.size(); }

 private:
  using Kind = internal::XRunChangeKind;
  using Change = internal::XRunChange;

  static Change MakeChange(Kind kind, const std::string& path);
  // Writes `change` to the journal and keeps it; false (errno set, the failure noted) when the journal refused.
  bool Record(Change change, bool durable);
  // As Record, raising ERegistryException when the journal refused.
  void RecordRegistryChange(Change change, bool durable);
  bool PutBack(const Change& change);
  void EndJournal(bool committed);

  std::vector<Change> changes_;
  std::string store_path_;
  XRunJournal* journal_ = nullptr;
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
