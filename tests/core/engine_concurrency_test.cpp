// Concurrency tests of the engine: posts from worker threads reach observers on the main thread in order.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "core/engine.h"
#include "platform/message_loop.h"

namespace kestrom {
namespace {

// Aspect that carries the posting worker's index and that worker's running sequence number, so the
// receiver can check order separately for each worker.
class SequenceAspect : public TXCustomAspect {
 public:
  KX_CLASS(SequenceAspect, TXCustomAspect)
  SequenceAspect(int worker, int sequence) : Worker(worker), Sequence(sequence) {}
  int Worker;
  int Sequence;
};

TEST(EngineConcurrencyTest, PostsFromWorkersArriveOnTheMainThreadInPostingOrderPerWorker) {
  constexpr int kWorkers = 4;
  constexpr int kPostsPerWorker = 2000;
  XOwned<TXEngine> engine(XCreate<TXEngine>());
  XOwned<TXObservable> observable(XCreate<TXObservable>(engine.get()));

  // Receiver that checks delivery order for each worker. next_expected holds the number each
  // worker should deliver next. If worker 2 delivers 0, 1, 3, then at 3 the expected value is 2,
  // so in_order turns false and stays false, and the expected value jumps to 4. Posts from
  // different workers may interleave freely.
  struct Receiver {
    std::vector<int> next_expected = std::vector<int>(kWorkers, 0);
    int received = 0;
    bool in_order = true;
    bool on_main_thread = true;
    void OnSequence(IXNotification& notification) {
      auto* aspect = XAspectAs<SequenceAspect>(notification);
      in_order = in_order && aspect->Sequence == next_expected[aspect->Worker];
      next_expected[aspect->Worker] = aspect->Sequence + 1;
      // Sticky like in_order: one delivery off the main thread is enough to fail the test.
      on_main_thread = on_main_thread && WindowSystem().IsMainThread();
      ++received;
    }
  } receiver;
  observable->AddObserver(SequenceAspect::StaticClass(), XHandler::Of<&Receiver::OnSequence>(&receiver));

  std::vector<std::thread> workers;
  workers.reserve(kWorkers);
  for (int worker = 0; worker < kWorkers; ++worker) {
    workers.emplace_back([&, worker] {
      for (int sequence = 0; sequence < kPostsPerWorker; ++sequence) {
        // Notifications that cross threads count their references atomically.
        observable->Post(
            XNewNotification(XCreate<SequenceAspect>(worker, sequence), nullptr, XCountingMode::kInterlocked));
      }
    });
  }
  // The main thread pumps its loop until all 4 × 2000 = 8000 notifications have been handled, or
  // until 60 seconds pass. The receiver runs only from this pumping, so the workers' posts wait
  // here until they are dispatched.
  const bool all_arrived = platform::MessageLoop::ForCurrentThread().ProcessUntil(
      [&] { return receiver.received == kWorkers * kPostsPerWorker; }, std::chrono::seconds(60));
  for (std::thread& worker : workers) worker.join();
  // Once every worker has joined, nothing more can be posted, so this drains whatever messages are
  // still queued.
  platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();

  EXPECT_TRUE(all_arrived);
  EXPECT_EQ(receiver.received, kWorkers * kPostsPerWorker);
  EXPECT_TRUE(receiver.in_order);
  EXPECT_TRUE(receiver.on_main_thread);
}

}  // namespace
}  // namespace kestrom
