// Dispatch cost of the engine core: Notify to 10 observers, and Post plus one Flush of 100,000 notifications,
// each beside a baseline doing the same work with plain standard containers, with heap allocations counted.
#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/aspects.h"
#include "core/engine.h"
#include "platform/message_loop.h"

namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

// Counting allocator: every heap allocation of the process goes through here.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace kestrom {
namespace {

constexpr int kObservers = 10;
constexpr int kBatch = 100'000;

struct Sink {
  long long calls = 0;
  void OnShown(IXNotification&) { ++calls; }
};

void ReportAllocations(benchmark::State& state, long long allocations, double per) {
  state.counters["allocs_per_item"] = static_cast<double>(allocations) / per;
}

// Notify one notification to 10 observers of its class.
void BM_Notify10Observers(benchmark::State& state) {
  XOwned<TXObservable> observable(XCreate<TXObservable>());
  std::vector<Sink> sinks(kObservers);
  for (Sink& sink : sinks) observable->Observe<TXShownAspect>(XHandler::Of<&Sink::OnShown>(&sink));
  const XRef<IXNotification> notification = XMakeNotification<TXShownAspect>(nullptr);
  const long long before = g_allocations.load();
  for (auto _ : state) observable->Notify(notification);
  ReportAllocations(state, g_allocations.load() - before, static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Notify10Observers);

// Baseline: the same 10 calls through a vector of std::function under a recursive mutex.
void BM_Notify10Observers_Baseline(benchmark::State& state) {
  std::vector<Sink> sinks(kObservers);
  std::vector<std::function<void(IXNotification&)>> handlers;
  handlers.reserve(sinks.size());
  for (Sink& sink : sinks) handlers.emplace_back([&sink](IXNotification& n) { sink.OnShown(n); });
  std::recursive_mutex mutex;
  const XRef<IXNotification> notification = XMakeNotification<TXShownAspect>(nullptr);
  const long long before = g_allocations.load();
  for (auto _ : state) {
    std::lock_guard lock(mutex);
    for (auto& handler : handlers) handler(*notification);
  }
  ReportAllocations(state, g_allocations.load() - before, static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Notify10Observers_Baseline);

// Post 100,000 prepared notifications to an engine's queue, then one Flush delivers them to one observer.
void BM_Post100kThenFlush(benchmark::State& state) {
  XOwned<TXCustomEngine> engine(XCreate<TXCustomEngine>());
  XOwned<TXObservable> observable(XCreate<TXObservable>(engine.get()));
  Sink sink;
  observable->Observe<TXShownAspect>(XHandler::Of<&Sink::OnShown>(&sink));
  std::vector<XRef<IXNotification>> prepared;
  prepared.reserve(kBatch);
  long long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kBatch; ++i) prepared.push_back(XMakeNotification<TXShownAspect>(nullptr));
    const long long before = g_allocations.load();
    state.ResumeTiming();
    for (XRef<IXNotification>& notification : prepared) observable->Post(std::move(notification));
    engine->Flush();
    state.PauseTiming();
    allocations += g_allocations.load() - before;
    prepared.clear();
    state.ResumeTiming();
  }
  ReportAllocations(state, allocations, static_cast<double>(state.iterations()) * kBatch);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Post100kThenFlush)->Unit(benchmark::kMillisecond);

// Baseline: the same notifications through a mutex-guarded std::deque and a direct call.
void BM_Post100kThenFlush_Baseline(benchmark::State& state) {
  std::mutex mutex;
  std::deque<XRef<IXNotification>> queue;
  Sink sink;
  std::vector<XRef<IXNotification>> prepared;
  prepared.reserve(kBatch);
  long long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kBatch; ++i) prepared.push_back(XMakeNotification<TXShownAspect>(nullptr));
    const long long before = g_allocations.load();
    state.ResumeTiming();
    for (XRef<IXNotification>& notification : prepared) {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(notification));
    }
    for (;;) {
      XRef<IXNotification> next;
      {
        std::lock_guard lock(mutex);
        if (queue.empty()) break;
        next = std::move(queue.front());
        queue.pop_front();
      }
      sink.OnShown(*next);
    }
    state.PauseTiming();
    allocations += g_allocations.load() - before;
    prepared.clear();
    state.ResumeTiming();
  }
  ReportAllocations(state, allocations, static_cast<double>(state.iterations()) * kBatch);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Post100kThenFlush_Baseline)->Unit(benchmark::kMillisecond);

// Post 100,000 notifications through an engine with a window: every post wakes the window, and the first
// wake-up removes the others and flushes once.
void BM_Post100kThroughWindow(benchmark::State& state) {
  XOwned<TXEngine> engine(XCreate<TXEngine>());
  XOwned<TXObservable> observable(XCreate<TXObservable>(engine.get()));
  Sink sink;
  observable->Observe<TXShownAspect>(XHandler::Of<&Sink::OnShown>(&sink));
  std::vector<XRef<IXNotification>> prepared;
  prepared.reserve(kBatch);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kBatch; ++i) prepared.push_back(XMakeNotification<TXShownAspect>(nullptr));
    state.ResumeTiming();
    for (XRef<IXNotification>& notification : prepared) observable->Post(std::move(notification));
    platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
    state.PauseTiming();
    prepared.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Post100kThroughWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrom

int main(int argc, char** argv) {
  kestrom::platform::InitializeMainThread();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kestrom::platform::WaitForStartedThreads();
  return 0;
}
