// Inflating a known sequence of located items on worker threads ahead of the thread that writes them out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "persistence/item_source.h"

namespace kestrom {

// Reads (inflates and checks) the items a run is about to write, on worker threads, so that the writing thread
// finds each item's bytes ready while the workers already inflate the next ones: inflating and writing overlap.
// The writer still writes every item itself, in its own order.
//
//   XInflateAhead ahead(LocationsInWriteOrder(), XInflateAhead::DefaultThreads());
//   XScopedInflateAhead use(ahead);
//   ...   // each ReadItemData on this thread takes its bytes from `ahead`
//
// Memory: only items that inflate to at most kMaxPreparedSize are prepared (a larger one is left to the writer,
// which streams it in pieces); the workers start an item only while the prepared bytes not yet taken, with
// kMaxPreparedSize for each item being inflated, stay within kBudget.
// An item the writer passes by is dropped: its bytes are freed (or never made).
// Damaged data found ahead raises EItemDataDamaged when the writer takes the item, as reading it would.
// Thread-safety: Read is called by one thread (the writer); the workers share only the job list, guarded by
// mutex_.
class XInflateAhead {
 public:
  static constexpr std::int64_t kMaxPreparedSize = 4 << 20;
  static constexpr std::int64_t kBudget = 8 << 20;

  // Starts `threads` workers (at least 1) reading `items`, in order.
  XInflateAhead(std::vector<XItemLocation> items, unsigned threads);
  // Stops the workers (an item being inflated is finished first) and joins them.
  ~XInflateAhead();
  XInflateAhead(const XInflateAhead&) = delete;
  XInflateAhead& operator=(const XInflateAhead&) = delete;

  // As ReadLocatedItem: the item's bytes to `sink`, taken from what a worker prepared when `location` is an item
  // still ahead (waiting until it is made), else read on this thread. Items before it are dropped.
  std::int64_t Read(const XItemLocation& location, const XItemPieceSink& sink);

  // The threads to use beside the writer: one less than the machine runs at once, at least 1.
  static unsigned DefaultThreads();

 private:
  enum class JobState { kWaiting, kRunning, kDone, kTooLarge, kDamaged, kFailed };
  struct Job {
    XItemLocation location;
    std::vector<std::uint8_t> bytes;
    std::string damage;
    JobState state = JobState::kWaiting;
  };

  void Work();
  bool MayStart() const;

  std::vector<Job> jobs_;                                          // fixed after construction
  std::map<std::pair<const XItemSource*, std::int64_t>, std::size_t> index_of_;  // by source and offset
  std::mutex mutex_;
  std::condition_variable changed_;  // a job finished, the writer moved on, or the workers are stopping
  std::size_t next_to_start_ = 0;    // guarded by mutex_: the first job no worker has started
  std::size_t next_to_take_ = 0;     // guarded by mutex_: jobs before it were taken or dropped
  std::int64_t held_ = 0;            // guarded by mutex_: prepared bytes not taken (their buffers' capacity), plus
                                     // kMaxPreparedSize per running job
  bool stopping_ = false;            // guarded by mutex_
  std::vector<std::thread> workers_;
};

// While alive, makes `ahead` the inflate-ahead that ReadItemData consults on the constructing thread (the one
// installed before comes back afterwards). Thread-safety: constructed and destroyed on the same thread.
class XScopedInflateAhead {
 public:
  explicit XScopedInflateAhead(XInflateAhead& ahead);
  ~XScopedInflateAhead();
  XScopedInflateAhead(const XScopedInflateAhead&) = delete;
  XScopedInflateAhead& operator=(const XScopedInflateAhead&) = delete;

 private:
  XInflateAhead* previous_;
};

// ReadLocatedItem through the calling thread's inflate-ahead when there is one.
std::int64_t ReadItemData(const XItemLocation& location, const XItemPieceSink& sink);

}  // namespace kestrom
