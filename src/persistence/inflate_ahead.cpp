// The inflate-ahead workers, the writer's Read and the per-thread inflate-ahead that ReadItemData consults.
#include "persistence/inflate_ahead.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace kestrom {

namespace {

// Inside a worker: the writer passed the job by, or the workers are stopping.
struct XJobDropped {};

// The most jobs started ahead of the writer, whatever their size (small items would otherwise run far ahead).
constexpr std::size_t kMostJobsAhead = 256;

thread_local XInflateAhead* g_current_ahead = nullptr;

}  // namespace

XInflateAhead::XInflateAhead(std::vector<XItemLocation> items, unsigned threads) {
  jobs_.reserve(items.size());
  for (XItemLocation& item : items) {
    if (item.Empty()) continue;
    index_of_.emplace(std::make_pair(item.Source.get(), item.Offset), jobs_.size());
    jobs_.push_back(Job{std::move(item), {}, 0, {}, JobState::kWaiting});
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
  // Writing is what the run waits for: a few inflaters keep ahead of it on any machine, and each worker holds
  // its own pieces and inflater.
  constexpr unsigned kMostThreads = 3;
  const unsigned machine = std::thread::hardware_concurrency();
  return std::clamp(machine > 1 ? machine - 1 : 1U, 1U, kMostThreads);
}

bool XInflateAhead::MayStart() const {
  return next_to_start_ < jobs_.size() && next_to_start_ < next_to_take_ + kMostJobsAhead &&
         (held_ < kBudget || next_to_start_ == next_to_take_);
}

bool XInflateAhead::MayQueue(std::size_t index, std::size_t size) const {
  if (stopping_ || index < next_to_take_) return true;  // to stop
  if (held_ + static_cast<std::int64_t>(size) <= kBudget) return true;
  const Job& job = jobs_[index];
  return index == next_to_take_ && job.pieces.size() - job.first_piece < kCurrentItemPieces;
}

void XInflateAhead::DropPieces(std::size_t index) {
  Job& job = jobs_[index];
  for (std::size_t i = job.first_piece; i < job.pieces.size(); ++i) {
    held_ -= static_cast<std::int64_t>(job.pieces[i].size());
  }
  std::vector<std::vector<std::uint8_t>>().swap(job.pieces);
  job.first_piece = 0;
}

void XInflateAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || MayStart(); });
    if (stopping_) return;
    const std::size_t index = next_to_start_++;
    Job& job = jobs_[index];
    job.state = JobState::kRunning;
    const XItemLocation location = job.location;
    lock.unlock();
    JobState outcome = JobState::kDone;
    std::string failure;
    try {
      ReadLocatedItem(location, [this, index, &job](const std::uint8_t* bytes, std::size_t size) {
        std::vector<std::uint8_t> piece(bytes, bytes + size);
        std::unique_lock piece_lock(mutex_);
        changed_.wait(piece_lock, [this, index, size] { return MayQueue(index, size); });
        if (stopping_ || index < next_to_take_) throw XJobDropped{};
        held_ += static_cast<std::int64_t>(size);
        job.pieces.push_back(std::move(piece));
        piece_lock.unlock();
        changed_.notify_all();
      });
    } catch (const XJobDropped&) {
      outcome = JobState::kFailed;  // nobody takes it
    } catch (const EItemDataDamaged& error) {
      outcome = JobState::kDamaged;
      failure = error.what();
    } catch (const std::exception& error) {
      outcome = JobState::kFailed;
      failure = error.what();
    } catch (...) {
      outcome = JobState::kFailed;
      failure = "the item's data cannot be read";
    }
    lock.lock();
    job.state = outcome;
    job.failure = std::move(failure);
    changed_.notify_all();
  }
}

std::int64_t XInflateAhead::Deliver(std::size_t index, std::unique_lock<std::mutex>& lock, const XItemPieceSink& sink) {
  Job& job = jobs_[index];
  std::int64_t delivered = 0;
  for (;;) {
    changed_.wait(lock, [&job] {
      return job.first_piece < job.pieces.size() ||
             (job.state != JobState::kWaiting && job.state != JobState::kRunning);
    });
    if (job.first_piece == job.pieces.size()) break;
    std::vector<std::uint8_t> piece = std::move(job.pieces[job.first_piece++]);
    if (job.first_piece == job.pieces.size()) {
      job.pieces.clear();  // keeps its capacity for the pieces still to come
      job.first_piece = 0;
    }
    held_ -= static_cast<std::int64_t>(piece.size());
    lock.unlock();
    changed_.notify_all();
    sink(piece.data(), piece.size());
    delivered += static_cast<std::int64_t>(piece.size());
    lock.lock();
  }
  return delivered;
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
  for (std::size_t i = next_to_take_; i < index; ++i) DropPieces(i);
  next_to_take_ = index;
  next_to_start_ = std::max(next_to_start_, index);
  changed_.notify_all();
  std::int64_t delivered = 0;
  try {
    delivered = Deliver(index, lock, sink);
  } catch (...) {
    // The sink failed: the job is passed by, and its worker stops at its next piece.
    if (!lock.owns_lock()) lock.lock();
    DropPieces(index);
    next_to_take_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    throw;
  }
  const JobState outcome = jobs_[index].state;
  const std::string failure = std::move(jobs_[index].failure);
  next_to_take_ = index + 1;
  lock.unlock();
  changed_.notify_all();
  if (outcome == JobState::kDamaged) throw EItemDataDamaged(failure);
  if (outcome != JobState::kDone) throw EStreamError(failure);
  return delivered;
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
