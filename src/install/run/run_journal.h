// The journal of an install run: its changes recorded on disk before they are made, so that the changes of a
// run that was killed can be put back by the next program that starts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/run/run_change_internal.h"

namespace kestrom {

// Journals are named "run-SUFFIX.journal" in their folder; one being made is ".run-SUFFIX.journal.new".
inline constexpr std::string_view kRunJournalPrefix = "run-";
inline constexpr std::string_view kRunJournalSuffix = ".journal";
inline constexpr std::string_view kNewRunJournalPrefix = ".run-";

// An open journal of the running process. The file is locked (flock, exclusive) from before it takes its name
// until it is closed or the process ends, however it ends: a journal whose lock is free belongs to a run that
// is gone. The descriptor is not inherited by programs the run starts.
//
// Each record is written with one write() as its change is about to be made, so a killed process has told the
// journal of every change it began. Records reach the disk in batches (Sync, and at least once a second while
// records come), and at once for the changes that lose something when they are not known after a power failure
// (`durable`): a file replaced or removed, a registry value replaced or deleted, a key deleted. So after a power
// failure the journal may miss only changes that added a file, folder, value or key in its last second.
//
// Thread-safety: one thread (the run's).
class XRunJournal {
 public:
  // Makes a journal (mode 0600) in `folder` (ending with "/"; created when missing) with its header: this process, the
  // registry store the run writes, and the product's title. Null with the reason in `error`.
  static std::unique_ptr<XRunJournal> Create(const std::string& folder, const std::string& store_path,
                                             const std::string& title, std::string* error);
  ~XRunJournal();  // closes the file (and so frees the lock); the file stays unless Remove was called
  XRunJournal(const XRunJournal&) = delete;
  XRunJournal& operator=(const XRunJournal&) = delete;

  // Records `change`; false with the system's reason in errno.
  bool Append(const internal::XRunChange& change, bool durable);
  // Records that the run succeeded: what was kept for putting things back may go. Durable.
  bool MarkCommitted();
  // Brings every record written so far to the disk.
  bool Sync();
  // Removes the journal: the run has ended and nothing is left to recover. The lock stays until destruction.
  void Remove();
  const std::string& Path() const { return path_; }

 private:
  XRunJournal(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
  bool WriteRecord(const std::vector<std::uint8_t>& payload, bool durable);

  std::string path_;
  int descriptor_;
  bool unsynced_ = false;
  std::chrono::steady_clock::time_point last_sync_ = std::chrono::steady_clock::now();
};

// What a journal holds.
struct XRunJournalContent {
  pid_t Pid = 0;
  std::string StorePath;
  std::string Title;
  std::vector<internal::XRunChange> Changes;
  bool Committed = false;
  // A record cut short or damaged ended the reading: its change, and any after it, were never begun (a change
  // is begun only once its record is written), unless the disk lost a record that had not been synced.
  bool Cut = false;
};

// Reads the journal open at `descriptor` from its start; nullopt when the file is not a journal (no magic or no
// header record).
std::optional<XRunJournalContent> ReadRunJournal(int descriptor);

}  // namespace kestrom
