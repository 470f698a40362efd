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
// finds each item's bytes ready, or arriving, while the workers already inflate the next ones: inflating and
// writing overlap, within an item as well as between items. The writer still writes every item itself, in its
// own order.
//
//   XInflateAhead ahead(LocationsInWriteOrder(), XInflateAhead::DefaultThreads());
//   XScopedInflateAhead use(ahead);
//   ...   // each ReadItemData on this thread takes its bytes from `ahead`
//
// Workers hand over an item's bytes in pieces (ReadLocatedItem's). Memory: the pieces waiting for the writer stay
// within kBudget, except that the item the writer is taking may always have kCurrentItemPieces pieces waiting
// (so that a worker on it never waits for the budget other items hold); besides, each worker and the writer hold
// one piece. An item the writer passes by is dropped: its pieces are freed, and its worker stops.
// Damaged data raises EItemDataDamaged when the writer reaches it, after the pieces before it, as reading it
// would; a source that fails raises EStreamError with its reason.
// Thread-safety: Read is called by one thread (the writer); the workers share only the job list, guarded by
// mutex_.
class XInflateAhead {
 public:
  static constexpr std::int64_t kBudget = 8 << 20;
  static constexpr std::size_t kCurrentItemPieces = 4;

  // Starts `threads` workers (at least 1) reading `items`, in order.
  XInflateAhead(std::vector<XItemLocation> items, unsigned threads);
  // Stops the workers (each at its next piece) and joins them.
  ~XInflateAhead();
  XInflateAhead(const XInflateAhead&) = delete;
  XInflateAhead& operator=(const XInflateAhead&) = delete;

  // As ReadLocatedItem: the item's bytes to `sink`, taken piece by piece from a worker when `location` is an item
  // still ahead, else read on this thread. Items before it are dropped.
  std::int64_t Read(const XItemLocation& location, const XItemPieceSink& sink);

  // The threads to use beside the writer: one less than the machine runs at once, from 1 to 3.
  static unsigned DefaultThreads();

 private:
  enum class JobState { kWaiting, kRunning, kDone, kDamaged, kFailed };
  struct Job {
    XItemLocation location;
    std::vector<std::vector<std::uint8_t>> pieces;  // made; those from `first_piece` on are not yet taken
    std::size_t first_piece = 0;
    std::string failure;  // kDamaged, kFailed: the reason
    JobState state = JobState::kWaiting;
  };

  void Work();
  // Whether a worker may start the next job (mutex_ held).
  bool MayStart() const;
  // Whether the worker on job `index` may hand over a piece of `size` bytes, or must stop (mutex_ held).
  bool MayQueue(std::size_t index, std::size_t size) const;
  // Drops the pieces of job `index` (mutex_ held).
  void DropPieces(std::size_t index);
  // Hands the pieces of job `index` to `sink` as they come, until the job ends (`lock` holds mutex_ on entry and
  // on return); answers the count delivered and the job's outcome.
  std::int64_t Deliver(std::size_t index, std::unique_lock<std::mutex>& lock, const XItemPieceSink& sink);

  std::vector<Job> jobs_;                                                        // fixed after construction
  std::map<std::pair<const XItemSource*, std::int64_t>, std::size_t> index_of_;  // by source and offset
  std::mutex mutex_;
  std::condition_variable changed_;  // a piece came or went, a job ended, the writer moved on, or stopping
  std::size_t next_to_start_ = 0;    // guarded by mutex_: the first job no worker has started
  std::size_t next_to_take_ = 0;     // guarded by mutex_: jobs before it were taken or dropped
  std::int64_t held_ = 0;            // guarded by mutex_: the bytes of every piece waiting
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
