// The inflate-ahead workers, the writer's Read and the per-thread inflate-ahead that ReadItemData consults.
#include "persistence/inflate_ahead.h"

#include <algorithm>
#include <system_error>

namespace kestrom {

namespace {

// Inside a worker: the item inflates to more than kMaxPreparedSize.
struct XTooLargeToPrepare {};

// The most jobs started ahead of the writer, whatever their size (small items would otherwise run far ahead).
constexpr std::size_t kMostJobsAhead = 256;

thread_local XInflateAhead* g_current_ahead = nullptr;

// Delivers `bytes` to `sink` in pieces of at most kItemPieceSize; answers their count.
std::int64_t DeliverInPieces(const std::vector<std::uint8_t>& bytes, const XItemPieceSink& sink) {
  const auto total = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t done = 0; done < total; done += kItemPieceSize) {
    sink(bytes.data() + done, static_cast<std::size_t>(std::min(kItemPieceSize, total - done)));
  }
  return total;
}

}  // namespace

XInflateAhead::XInflateAhead(std::vector<XItemLocation> items, unsigned threads) {
  jobs_.reserve(items.size());
  for (XItemLocation& item : items) {
    if (item.Empty() || item.StoredSize > kMaxPreparedSize) continue;
    index_of_.emplace(std::make_pair(item.Source.get(), item.Offset), jobs_.size());
    jobs_.push_back(Job{std::move(item), {}, {}, JobState::kWaiting});
  }
  threads = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1U), jobs_.size()));
  for (unsigned i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; with none, Read reads every item on the writer's thread
    }
  }
}

XInflateAhead::~XInflateAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned XInflateAhead::DefaultThreads() {
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 1 ? machine - 1 : 1;
}

bool XInflateAhead::MayStart() const {
  return next_to_start_ < jobs_.size() && next_to_start_ < next_to_take_ + kMostJobsAhead &&
         held_ + kMaxPreparedSize <= kBudget;
}

void XInflateAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || MayStart(); });
    if (stopping_) return;
    const std::size_t index = next_to_start_++;
    Job& job = jobs_[index];
    job.state = JobState::kRunning;
    held_ += kMaxPreparedSize;
    const XItemLocation location = job.location;
    lock.unlock();
    std::vector<std::uint8_t> bytes;
    std::string damage;
    JobState outcome = JobState::kDone;
    try {
      ReadLocatedItem(location, [&bytes](const std::uint8_t* piece, std::size_t size) {
        if (static_cast<std::int64_t>(bytes.size() + size) > kMaxPreparedSize) throw XTooLargeToPrepare{};
        bytes.insert(bytes.end(), piece, piece + size);
      });
    } catch (const XTooLargeToPrepare&) {
      outcome = JobState::kTooLarge;
    } catch (const EItemDataDamaged& error) {
      outcome = JobState::kDamaged;
      damage = error.what();
    } catch (...) {
      outcome = JobState::kFailed;  // the writer reads this item itself and reports what happens then
    }
    if (outcome != JobState::kDone) {
      std::vector<std::uint8_t>().swap(bytes);
    } else if (bytes.capacity() - bytes.size() > bytes.size() / 4) {
      bytes.shrink_to_fit();  // what waits for the writer is counted, and held, at its real size
    }
    lock.lock();
    held_ -= kMaxPreparedSize;
    // A job the writer dropped meanwhile keeps nothing (its bytes are freed with `bytes`).
    if (index >= next_to_take_) {
      held_ += static_cast<std::int64_t>(bytes.capacity());
      job.bytes = std::move(bytes);
      job.damage = std::move(damage);
    }
    job.state = outcome;
    changed_.notify_all();
  }
}

std::int64_t XInflateAhead::Read(const XItemLocation& location, const XItemPieceSink& sink) {
  const auto found = index_of_.find(std::make_pair(location.Source.get(), location.Offset));
  if (workers_.empty() || found == index_of_.end()) return ReadLocatedItem(location, sink);
  const std::size_t index = found->second;
  std::unique_lock lock(mutex_);
  if (index < next_to_take_) {
    lock.unlock();
    return ReadLocatedItem(location, sink);
  }
  // The writer passed the items before this one by: they are dropped, and never started if not yet.
  for (std::size_t i = next_to_take_; i < index; ++i) {
    held_ -= static_cast<std::int64_t>(jobs_[i].bytes.capacity());
    std::vector<std::uint8_t>().swap(jobs_[i].bytes);
  }
  next_to_take_ = index;
  next_to_start_ = std::max(next_to_start_, index);
  changed_.notify_all();
  Job& job = jobs_[index];
  changed_.wait(lock, [&job] { return job.state != JobState::kWaiting && job.state != JobState::kRunning; });
  std::vector<std::uint8_t> bytes = std::move(job.bytes);
  held_ -= static_cast<std::int64_t>(bytes.capacity());
  const JobState outcome = job.state;
  const std::string damage = std::move(job.damage);
  next_to_take_ = index + 1;
  lock.unlock();
  changed_.notify_all();
  switch (outcome) {
    case JobState::kDone: return DeliverInPieces(bytes, sink);
    case JobState::kDamaged: throw EItemDataDamaged(damage);
    default: return ReadLocatedItem(location, sink);
  }
}

XScopedInflateAhead::XScopedInflateAhead(XInflateAhead& ahead) : previous_(g_current_ahead) {
  g_current_ahead = &ahead;
}

XScopedInflateAhead::~XScopedInflateAhead() { g_current_ahead = previous_; }

std::int64_t ReadItemData(const XItemLocation& location, const XItemPieceSink& sink) {
  if (g_current_ahead != nullptr) return g_current_ahead->Read(location, sink);
  return ReadLocatedItem(location, sink);
}

}  // namespace kestrom
