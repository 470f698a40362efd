// The counting operator new and delete behind the benchmarks' heap figures.
#include "bench_heap.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Every block handed out by the counting operator new starts with this many bytes holding its size, so that
// the block stays aligned for any fundamental type.
constexpr std::size_t kSizeHeader = alignof(std::max_align_t);

std::atomic<long long> g_current_bytes{0};
std::atomic<long long> g_peak_bytes{0};

void* CountedAllocate(std::size_t size) {
  void* block = std::malloc(size + kSizeHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const long long now =
      g_current_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) + static_cast<long long>(size);
  long long peak = g_peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !g_peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
  return static_cast<unsigned char*>(block) + kSizeHeader;
}

void CountedFree(void* memory) noexcept {
  if (memory == nullptr) return;
  void* block = static_cast<unsigned char*>(memory) - kSizeHeader;
  g_current_bytes.fetch_sub(static_cast<long long>(*static_cast<std::size_t*>(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* memory) noexcept { CountedFree(memory); }
void operator delete[](void* memory) noexcept { CountedFree(memory); }
void operator delete(void* memory, std::size_t) noexcept { CountedFree(memory); }
void operator delete[](void* memory, std::size_t) noexcept { CountedFree(memory); }

namespace kestrom::bench {

long long HeapBytesHeld() { return g_current_bytes.load(); }

long long HeapPeakBytes() { return g_peak_bytes.load(); }

long long ResetHeapPeak() {
  const long long held = g_current_bytes.load();
  g_peak_bytes.store(held);
  return held;
}

}  // namespace kestrom::bench
