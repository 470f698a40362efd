// Deflating a known sequence of items on worker threads ahead of the container that writes them in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "persistence/zstream.h"

namespace kestrom {

// Deflates the items a save is about to write, on worker threads, so that writing a large package uses every
// core while the container still writes each item, in its own order, on the saving thread. Each item becomes
// exactly the stream CompressZlibStream makes of it, so a package is the same byte for byte whatever the number
// of threads (none included).
//
//   XDeflateAhead ahead(ItemBytesInWriteOrder(), TXCompressionLevel::clDefault, XDeflateAhead::DefaultThreads());
//   XScopedDeflateAhead use(ahead);
//   SaveObjectToFile(...);   // each TXQStream item write takes its stream from `ahead` (DeflateItem)
//
// Memory: workers run at most Window() (the threads and 2) items ahead of the first item the writer has not
// taken, so besides the items themselves (which the caller holds anyway) at most Window() deflated streams, and
// the one the writer is writing, are held at a time.
// An item the writer passes by is dropped: its stream is freed (or never made).
// Contract: the items' bytes stay alive and unchanged until this object is destroyed.
// Thread-safety: Take is called by one thread (the writer); the workers share only the job list, guarded by
// mutex_.
class XDeflateAhead {
 public:
  // Starts `threads` workers (at least 1) deflating `items` at `level`, in order. Empty items are skipped.
  XDeflateAhead(const std::vector<std::span<const std::uint8_t>>& items, TXCompressionLevel level, unsigned threads);
  // Stops the workers (an item being deflated is finished first) and joins them.
  ~XDeflateAhead();
  XDeflateAhead(const XDeflateAhead&) = delete;
  XDeflateAhead& operator=(const XDeflateAhead&) = delete;

  // The zlib stream of `bytes` when they are an item still ahead (the same address and size), at the same level,
  // and the CRC-32 of what was deflated equals `crc`; waits until it is made. Items before it are dropped.
  // nullopt otherwise (an unknown, passed or failed item): the caller deflates the bytes itself.
  std::optional<std::vector<std::uint8_t>> Take(std::span<const std::uint8_t> bytes, TXCompressionLevel level,
                                                std::uint32_t crc);

  // How many items may be started or finished but not yet taken.
  std::size_t Window() const { return window_; }
  // The number of threads the machine runs at once (at least 1).
  static unsigned DefaultThreads();

 private:
  enum class JobState { kWaiting, kRunning, kDone, kFailed };
  struct Job {
    std::span<const std::uint8_t> bytes;
    std::vector<std::uint8_t> stream;
    std::uint32_t crc = 0;
    JobState state = JobState::kWaiting;
  };

  void Work();

  const TXCompressionLevel level_;
  std::size_t window_ = 1;
  std::vector<Job> jobs_;                                          // fixed after construction
  std::unordered_map<const std::uint8_t*, std::size_t> index_of_;  // first job of each address
  std::mutex mutex_;
  std::condition_variable changed_;  // a job finished, the writer moved on, or the workers are stopping
  std::size_t next_to_start_ = 0;    // guarded by mutex_: the first job no worker has started
  std::size_t next_to_take_ = 0;     // guarded by mutex_: jobs before it were taken or dropped
  bool stopping_ = false;            // guarded by mutex_
  std::vector<std::thread> workers_;
};

// While alive, makes `ahead` the deflate-ahead that DeflateItem consults on the constructing thread (the one
// installed before comes back afterwards). Thread-safety: constructed and destroyed on the same thread.
class XScopedDeflateAhead {
 public:
  explicit XScopedDeflateAhead(XDeflateAhead& ahead);
  ~XScopedDeflateAhead();
  XScopedDeflateAhead(const XScopedDeflateAhead&) = delete;
  XScopedDeflateAhead& operator=(const XScopedDeflateAhead&) = delete;

 private:
  XDeflateAhead* previous_;
};

// The zlib stream of an item's bytes (whose CRC-32 is `crc`) at `level`, as a container writes it: taken from the
// calling thread's deflate-ahead when it prepared these bytes, else CompressZlibStream on this thread. Both give
// the same stream. Raises EZlibError when memory runs out.
std::vector<std::uint8_t> DeflateItem(std::span<const std::uint8_t> bytes, TXCompressionLevel level, std::uint32_t crc);

}  // namespace kestrom
