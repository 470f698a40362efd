// The deflate-ahead workers, the writer's Take and the per-thread deflate-ahead that DeflateItem consults.
#include "persistence/deflate_ahead.h"

#include <algorithm>
#include <system_error>

#include "persistence/crc32.h"

namespace kestrom {

namespace {

// Besides one item being deflated per thread, this many finished ones may wait for the writer, so that a worker
// that finished a small item goes on while the writer waits for a large one.
constexpr std::size_t kFinishedItemsWaiting = 2;

thread_local XDeflateAhead* g_current_ahead = nullptr;

}  // namespace

XDeflateAhead::XDeflateAhead(const std::vector<std::span<const std::uint8_t>>& items, TXCompressionLevel level,
                             unsigned threads)
    : level_(level) {
  ZlibLevel(level);  // raises for a level outside the four
  threads = std::max(threads, 1U);
  window_ = threads + kFinishedItemsWaiting;
  jobs_.reserve(items.size());
  for (const std::span<const std::uint8_t> item : items) {
    if (item.empty()) continue;
    index_of_.emplace(item.data(), jobs_.size());
    jobs_.push_back(Job{item, {}, 0, JobState::kWaiting});
  }
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs_.size()));
  for (unsigned i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; with none, Take answers nullopt and the writer deflates everything itself
    }
  }
}

XDeflateAhead::~XDeflateAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned XDeflateAhead::DefaultThreads() { return std::max(std::thread::hardware_concurrency(), 1U); }

void XDeflateAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return stopping_ || (next_to_start_ < jobs_.size() && next_to_start_ < next_to_take_ + window_);
    });
    if (stopping_) return;
    const std::size_t index = next_to_start_++;
    Job& job = jobs_[index];
    job.state = JobState::kRunning;
    lock.unlock();
    std::vector<std::uint8_t> stream;
    std::uint32_t crc = 0;
    bool made = false;
    try {
      crc = Crc32(0, job.bytes.data(), job.bytes.size());
      stream = CompressZlibStream(job.bytes.data(), job.bytes.size(), level_);
      made = true;
    } catch (...) {
      // Out of memory here: the writer deflates this item itself and reports what happens then.
    }
    lock.lock();
    // A job the writer dropped meanwhile keeps nothing (its stream is freed with `stream`).
    if (index >= next_to_take_) {
      job.stream = std::move(stream);
      job.crc = crc;
    }
    job.state = made ? JobState::kDone : JobState::kFailed;
    changed_.notify_all();
  }
}

std::optional<std::vector<std::uint8_t>> XDeflateAhead::Take(std::span<const std::uint8_t> bytes,
                                                             TXCompressionLevel level, std::uint32_t crc) {
  if (workers_.empty() || level != level_ || bytes.empty()) return std::nullopt;
  const auto found = index_of_.find(bytes.data());
  if (found == index_of_.end()) return std::nullopt;
  const std::size_t index = found->second;
  std::unique_lock lock(mutex_);
  if (index < next_to_take_ || jobs_[index].bytes.size() != bytes.size()) return std::nullopt;
  // The writer passed the items before this one by: they are dropped, and never started if not yet.
  for (std::size_t i = next_to_take_; i < index; ++i) std::vector<std::uint8_t>().swap(jobs_[i].stream);
  next_to_take_ = index;
  next_to_start_ = std::max(next_to_start_, index);
  changed_.notify_all();
  Job& job = jobs_[index];
  changed_.wait(lock, [&job] { return job.state == JobState::kDone || job.state == JobState::kFailed; });
  std::vector<std::uint8_t> stream = std::move(job.stream);
  const bool usable = job.state == JobState::kDone && job.crc == crc;
  next_to_take_ = index + 1;
  lock.unlock();
  changed_.notify_all();
  if (!usable) return std::nullopt;
  return stream;
}

XScopedDeflateAhead::XScopedDeflateAhead(XDeflateAhead& ahead) : previous_(g_current_ahead) {
  g_current_ahead = &ahead;
}

XScopedDeflateAhead::~XScopedDeflateAhead() { g_current_ahead = previous_; }

std::vector<std::uint8_t> DeflateItem(std::span<const std::uint8_t> bytes, TXCompressionLevel level,
                                      std::uint32_t crc) {
  if (g_current_ahead != nullptr) {
    if (std::optional<std::vector<std::uint8_t>> stream = g_current_ahead->Take(bytes, level, crc)) {
      return std::move(*stream);
    }
  }
  return CompressZlibStream(bytes.data(), bytes.size(), level);
}

}  // namespace kestrom
