// Tests of the per-thread message loops: window messages, peeking, quit requests, cross-thread calls, wake-ups
// and started threads.
#include "platform/message_loop.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "core/window_system.h"

namespace kestrom::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Long enough never to end a wait on a loaded machine; waits end as soon as their condition holds.
constexpr std::chrono::milliseconds kWaitLimit = 60s;

constexpr std::uint32_t kMsgA = kWmApp + 1;
constexpr std::uint32_t kMsgB = kWmApp + 2;

// What a window procedure (or a queued procedure) was handed, and on which thread it ran.
struct Delivery {
  XWindowHandle window = 0;
  std::uint32_t msg = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
  std::thread::id thread;
};

std::vector<std::uintptr_t> WParams(const std::vector<Delivery>& log) {
  std::vector<std::uintptr_t> wparams;
  wparams.reserve(log.size());
  for (const Delivery& delivery : log) wparams.push_back(delivery.wparam);
  return wparams;
}

// A one-shot signal between threads.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitOpen() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The test thread is the main thread (the test main makes it so). Every test leaves its message loop empty,
// without wake-up or pending quit, and waits for the threads it started.
class MessageLoopTest : public ::testing::Test {
 protected:
  void TearDown() override {
    WaitForStartedThreads();
    for (XWindowHandle window : windows_) System().DeallocateHWnd(window);
    Loop().SetWakeUp(nullptr);
    while (!Loop().ProcessPendingMessages()) Loop().TakeQuitCode();
    Loop().TakeQuitCode();
  }

  static XWindowSystem& System() { return WindowSystem(); }
  static MessageLoop& Loop() { return MessageLoop::ForCurrentThread(); }

  XWindowHandle Allocate(XWindowProcedure procedure) {
    const XWindowHandle window = System().AllocateHWnd(std::move(procedure));
    windows_.push_back(window);
    return window;
  }

  // A window of this thread that appends every message to `log`.
  XWindowHandle RecordingWindow(std::vector<Delivery>& log) {
    return Allocate([&log](XWindowMessage& message) {
      log.push_back({message.Window, message.Msg, message.WParam, message.LParam, std::this_thread::get_id()});
    });
  }

 private:
  std::vector<XWindowHandle> windows_;
};

TEST_F(MessageLoopTest, WorkItemsFromSeveralThreadsRunOnTheOwningThreadInEachSendersOrder) {
  constexpr std::uintptr_t kWorkers = 4;
  constexpr std::intptr_t kItemsPerWorker = 300;
  std::vector<Delivery> log;  // main thread only: every procedure below runs there
  const XWindowHandle window = RecordingWindow(log);

  // Each worker mixes window messages with queued procedures; both must keep the worker's order.
  for (std::uintptr_t worker = 0; worker < kWorkers; ++worker) {
    System().StartThread([&log, window, worker] {
      for (std::intptr_t item = 0; item < kItemsPerWorker; ++item) {
        if (item % 3 == 0) {
          System().Queue([&log, window, worker, item] {
            log.push_back({window, kMsgB, worker, item, std::this_thread::get_id()});
          });
        } else {
          EXPECT_TRUE(System().PostMessage(window, kMsgA, worker, item));
        }
      }
    });
  }
  const auto expected = static_cast<std::size_t>(kWorkers * kItemsPerWorker);
  EXPECT_TRUE(Loop().ProcessUntil([&log] { return log.size() == expected; }, kWaitLimit));
  WaitForStartedThreads();
  EXPECT_TRUE(Loop().ProcessPendingMessages());

  ASSERT_EQ(log.size(), expected);
  std::vector<std::intptr_t> next_item(kWorkers, 0);
  for (const Delivery& delivery : log) {
    EXPECT_EQ(delivery.thread, std::this_thread::get_id());
    ASSERT_LT(delivery.wparam, kWorkers);
    EXPECT_EQ(delivery.lparam, next_item[delivery.wparam]++) << "worker " << delivery.wparam;
  }
}

// Every case peeks for (window A, kMsgA) on a queue built from `queued`, then dispatches what is left.
TEST_F(MessageLoopTest, PeekTakesTheFirstMatchingMessageOrAQuitRequestAheadOfIt) {
  enum class Target { kA, kB, kQuit };
  struct Queued {
    Target target;
    std::uint32_t msg;
    std::uintptr_t tag;  // the message's WParam, or the quit request's exit code
  };
  struct Case {
    const char* name;
    std::vector<Queued> queued;
    XPeekResult result;
    std::uintptr_t taken;  // WParam of what the peek took
    std::vector<std::uintptr_t> dispatched_after;
    std::optional<int> quit_after;
  };
  const Case cases[] = {
      {"first message of that window and number",
       {{Target::kA, kMsgB, 1}, {Target::kB, kMsgA, 2}, {Target::kA, kMsgA, 3}, {Target::kA, kMsgA, 4}},
       XPeekResult::kRemoved,
       3,
       {1, 2, 4},
       std::nullopt},
      {"quit request ahead is taken instead",
       {{Target::kB, kMsgA, 1}, {Target::kQuit, 0, 7}, {Target::kA, kMsgA, 2}},
       XPeekResult::kQuit,
       7,
       {1, 2},
       std::nullopt},
      {"quit request behind stays queued",
       {{Target::kA, kMsgA, 1}, {Target::kQuit, 0, 9}, {Target::kB, kMsgA, 2}},
       XPeekResult::kRemoved,
       1,
       {},
       9},
      {"other windows and numbers only",
       {{Target::kA, kMsgB, 1}, {Target::kB, kMsgA, 2}},
       XPeekResult::kNone,
       0,
       {1, 2},
       std::nullopt},
      {"empty queue", {}, XPeekResult::kNone, 0, {}, std::nullopt},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    std::vector<Delivery> log;
    const XWindowHandle window_a = RecordingWindow(log);
    const XWindowHandle window_b = RecordingWindow(log);
    for (const Queued& queued : test_case.queued) {
      if (queued.target == Target::kQuit) {
        System().PostQuitMessage(static_cast<int>(queued.tag));
      } else {
        const XWindowHandle window = queued.target == Target::kA ? window_a : window_b;
        ASSERT_TRUE(System().PostMessage(window, queued.msg, queued.tag, 0));
      }
    }

    XWindowMessage taken;
    EXPECT_EQ(System().PeekWindowMessage(window_a, kMsgA, taken), test_case.result);
    if (test_case.result == XPeekResult::kRemoved) {
      EXPECT_EQ(taken.Window, window_a);
      EXPECT_EQ(taken.Msg, kMsgA);
      EXPECT_EQ(taken.WParam, test_case.taken);
    } else if (test_case.result == XPeekResult::kQuit) {
      EXPECT_EQ(taken.Msg, kWmQuit);
      EXPECT_EQ(taken.WParam, test_case.taken);
    }

    EXPECT_EQ(Loop().ProcessPendingMessages(), !test_case.quit_after.has_value());
    EXPECT_THAT(WParams(log), ElementsAreArray(test_case.dispatched_after));
    EXPECT_EQ(Loop().TakeQuitCode(), test_case.quit_after);
    System().DeallocateHWnd(window_a);
    System().DeallocateHWnd(window_b);
    EXPECT_TRUE(Loop().ProcessPendingMessages());
  }
}

// The engines' use of peeking: one flush serves every waiting flush message, and a quit request met while
// removing them is posted again, so that the loop still ends.
TEST_F(MessageLoopTest, CoalescedFlushMessagesKeepTheQuitRequestBetweenThem) {
  int flushes = 0;
  const XWindowHandle engine = Allocate([&flushes](XWindowMessage& message) {
    if (message.Msg != kWmEngineFlush) return System().DefWindowProc(message);
    XWindowMessage waiting;
    for (;;) {
      const XPeekResult found = System().PeekWindowMessage(message.Window, kWmEngineFlush, waiting);
      if (found == XPeekResult::kNone) break;
      if (found == XPeekResult::kQuit) {
        System().PostQuitMessage(static_cast<int>(waiting.WParam));
        break;
      }
    }
    ++flushes;
  });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(System().PostMessage(engine, kWmEngineFlush, 0, 0));
  System().PostQuitMessage(-5);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(System().PostMessage(engine, kWmEngineFlush, 0, 0));

  EXPECT_EQ(Loop().Run(), -5);
  EXPECT_EQ(flushes, 2);  // the first three, then the two behind the quit request
}

TEST_F(MessageLoopTest, QuitRequestStopsNestedDispatchingUntilTaken) {
  std::vector<Delivery> log;
  const XWindowHandle window = RecordingWindow(log);
  ASSERT_TRUE(System().PostMessage(window, kMsgA, 1, 0));
  System().PostQuitMessage(4);
  ASSERT_TRUE(System().PostMessage(window, kMsgA, 2, 0));

  EXPECT_FALSE(Loop().ProcessPendingMessages());
  EXPECT_EQ(Loop().PendingQuitCode(), 4);
  // While the quit request is pending nothing is dispatched: a wait returns at once with its predicate's answer.
  EXPECT_FALSE(Loop().ProcessPendingMessages());
  EXPECT_FALSE(Loop().ProcessUntil([] { return false; }, kWaitLimit));
  EXPECT_THAT(WParams(log), ElementsAre(1));

  EXPECT_EQ(Loop().TakeQuitCode(), 4);
  EXPECT_TRUE(Loop().ProcessPendingMessages());
  EXPECT_THAT(WParams(log), ElementsAre(1, 2));

  // A pending quit request ends Run at once.
  System().PostQuitMessage(6);
  EXPECT_FALSE(Loop().ProcessPendingMessages());
  EXPECT_EQ(Loop().Run(), 6);
  EXPECT_EQ(Loop().PendingQuitCode(), std::nullopt);
}

TEST_F(MessageLoopTest, ProcessPendingMessagesLeavesWhatArrivesMeanwhileAndStopsAtAnException) {
  int deliveries = 0;
  // Posts itself again on each of its first ten messages; one call must deliver only the first.
  const XWindowHandle again = Allocate([&deliveries](XWindowMessage& message) {
    if (++deliveries < 10) {
      ASSERT_TRUE(System().PostMessage(message.Window, kMsgA, 0, 0));
    }
  });
  ASSERT_TRUE(System().PostMessage(again, kMsgA, 0, 0));
  EXPECT_TRUE(Loop().ProcessPendingMessages());
  EXPECT_EQ(deliveries, 1);
  EXPECT_TRUE(Loop().ProcessPendingMessages());
  EXPECT_EQ(deliveries, 2);
  System().DeallocateHWnd(again);

  // An exception leaves the loop; the messages behind it stay queued.
  std::vector<Delivery> log;
  const XWindowHandle recording = RecordingWindow(log);
  const XWindowHandle throwing = Allocate([](XWindowMessage&) { throw std::runtime_error("procedure failed"); });
  ASSERT_TRUE(System().PostMessage(throwing, kMsgA, 0, 0));
  ASSERT_TRUE(System().PostMessage(recording, kMsgA, 1, 0));
  EXPECT_THROW(Loop().ProcessPendingMessages(), std::runtime_error);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(Loop().ProcessPendingMessages());
  EXPECT_THAT(WParams(log), ElementsAre(1));
}

TEST_F(MessageLoopTest, SynchronizeRunsOnTheMainThreadWhileTheCallerWaits) {
  const std::thread::id main_thread = System().MainThreadId();
  ASSERT_EQ(main_thread, std::this_thread::get_id());

  std::atomic<int> worker_stage{0};  // 1 while in the first Synchronize, 2 after it
  std::atomic<bool> worker_done{false};
  std::thread::id ran_on;
  int stage_seen = 0;
  std::string caught;  // written by the worker before worker_done
  System().StartThread([&] {
    worker_stage = 1;
    System().Synchronize(main_thread, [&] {
      ran_on = std::this_thread::get_id();
      stage_seen = worker_stage.load();
    });
    worker_stage = 2;
    try {
      System().Synchronize(main_thread, [] { throw EConvertError("refused on the main thread"); });
    } catch (const EConvertError& error) {
      caught = error.what();
    }
    worker_done = true;
  });
  EXPECT_TRUE(Loop().ProcessUntil([&] { return worker_done.load(); }, kWaitLimit));
  WaitForStartedThreads();
  EXPECT_EQ(ran_on, main_thread);
  EXPECT_EQ(stage_seen, 1);
  EXPECT_EQ(caught, "refused on the main thread");

  // On the target thread itself it runs at once, exceptions included.
  bool ran = false;
  System().Synchronize(main_thread, [&ran] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_THROW(System().Synchronize(main_thread, [] { throw EOutOfMemory(); }), EOutOfMemory);
}

TEST_F(MessageLoopTest, SynchronizeReachesTheMainThreadInsideANestedWait) {
  std::atomic<bool> worker_done{false};
  int depth = 0;
  int depth_seen = -1;
  bool nested_result = false;
  const XWindowHandle window = Allocate([&](XWindowMessage&) {
    ++depth;
    System().StartThread([&] {
      System().Synchronize(System().MainThreadId(), [&] { depth_seen = depth; });
      worker_done = true;
    });
    nested_result = Loop().ProcessUntil([&] { return worker_done.load(); }, kWaitLimit);
    --depth;
  });
  ASSERT_TRUE(System().PostMessage(window, kMsgA, 0, 0));
  EXPECT_TRUE(Loop().ProcessPendingMessages());
  EXPECT_TRUE(nested_result);
  EXPECT_EQ(depth_seen, 1);
}

// A stand-in for a toolkit's event loop on this thread: tasks scheduled from any thread, run here.
class ToolkitLoop {
 public:
  void Schedule(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    changed_.notify_one();
  }
  // Runs one task; false when none came within the wait limit.
  bool RunOne() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kWaitLimit, [this] { return !tasks_.empty(); })) return false;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
};

TEST_F(MessageLoopTest, WakeUpLetsAnotherLoopDriveTheQueue) {
  std::vector<Delivery> log;
  const XWindowHandle window = RecordingWindow(log);
  ToolkitLoop toolkit;
  std::mutex wake_threads_mutex;
  std::vector<std::thread::id> wake_threads;  // guarded by wake_threads_mutex

  ASSERT_TRUE(System().PostMessage(window, kMsgA, 0, 0));
  Loop().SetWakeUp([&] {
    {
      std::lock_guard lock(wake_threads_mutex);
      wake_threads.push_back(std::this_thread::get_id());
    }
    toolkit.Schedule([] { Loop().ProcessPendingMessages(); });
  });
  {
    std::lock_guard lock(wake_threads_mutex);
    EXPECT_EQ(wake_threads.size(), 1u) << "a message waited already: the new wake-up is called at once";
  }

  std::thread::id poster;
  System().StartThread([&poster, window] {
    poster = std::this_thread::get_id();
    for (std::uintptr_t tag = 1; tag <= 3; ++tag) EXPECT_TRUE(System().PostMessage(window, kMsgA, tag, 0));
  });
  while (log.size() < 4 && toolkit.RunOne()) {}
  WaitForStartedThreads();
  EXPECT_THAT(WParams(log), ElementsAre(0, 1, 2, 3));

  Loop().SetWakeUp(nullptr);
  ASSERT_TRUE(System().PostMessage(window, kMsgA, 4, 0));
  std::lock_guard lock(wake_threads_mutex);
  ASSERT_EQ(wake_threads.size(), 4u);
  EXPECT_EQ(wake_threads[0], std::this_thread::get_id());
  for (std::size_t i = 1; i < wake_threads.size(); ++i) EXPECT_EQ(wake_threads[i], poster);
}

TEST_F(MessageLoopTest, DeallocatedWindowsTakeNoMoreMessages) {
  std::vector<Delivery> log;
  const XWindowHandle window_a = RecordingWindow(log);
  const XWindowHandle window_b = RecordingWindow(log);
  ASSERT_TRUE(System().PostMessage(window_a, kMsgA, 1, 0));
  ASSERT_TRUE(System().PostMessage(window_b, kMsgA, 2, 0));
  ASSERT_TRUE(System().PostMessage(window_a, kMsgA, 3, 0));
  System().DeallocateHWnd(window_a);
  EXPECT_FALSE(System().PostMessage(window_a, kMsgA, 4, 0));
  XWindowMessage left;
  EXPECT_EQ(System().PeekWindowMessage(window_a, kMsgA, left), XPeekResult::kNone);
  EXPECT_TRUE(Loop().ProcessPendingMessages());
  EXPECT_THAT(WParams(log), ElementsAre(2));

  // A window that deallocates itself in its procedure gets none of the messages queued behind.
  int deliveries = 0;
  const XWindowHandle closing = Allocate([&deliveries](XWindowMessage& message) {
    ++deliveries;
    System().DeallocateHWnd(message.Window);
  });
  ASSERT_TRUE(System().PostMessage(closing, kMsgA, 0, 0));
  ASSERT_TRUE(System().PostMessage(closing, kMsgA, 0, 0));
  EXPECT_TRUE(Loop().ProcessPendingMessages());
  EXPECT_EQ(deliveries, 1);

  const XWindowHandle later = Allocate([](XWindowMessage&) {});
  EXPECT_NE(later, 0u);
  EXPECT_NE(later, window_a);
  EXPECT_NE(later, closing);
}

TEST_F(MessageLoopTest, StartedThreadsAreAwaitedAndTheirLoopsEndWithThem) {
  // A thread that leaves a window behind: its loop, and the window with it, end with the thread.
  std::thread::id window_thread;
  XWindowHandle left_window = 0;
  System().StartThread([&] {
    window_thread = std::this_thread::get_id();
    left_window = System().AllocateHWnd([](XWindowMessage&) {});
  });

  // A thread that ends while another waits in Synchronize to it: the waiting caller gets an exception.
  Gate loop_ready;
  Gate call_queued;
  std::thread::id ending_thread;
  std::string synchronize_error;
  System().StartThread([&] {
    ending_thread = std::this_thread::get_id();
    MessageLoop::ForCurrentThread().SetWakeUp([&call_queued] { call_queued.Open(); });
    loop_ready.Open();
    EXPECT_TRUE(call_queued.WaitOpen());
  });
  System().StartThread([&] {
    ASSERT_TRUE(loop_ready.WaitOpen());
    try {
      System().Synchronize(ending_thread, [] { ADD_FAILURE() << "ran on a thread that did not dispatch"; });
    } catch (const EInvalidOperation& error) {
      synchronize_error = error.what();
    }
  });

  // A thread that needs the main thread to finish: waiting for started threads keeps serving it.
  bool served = false;
  System().StartThread([&served] { System().Synchronize(System().MainThreadId(), [&served] { served = true; }); });

  // Bodies that fail are reported and counted as ended.
  ::testing::internal::CaptureStderr();
  System().StartThread([] { throw std::runtime_error("body failed on purpose"); });
  System().StartThread([] { throw 42; });
  WaitForStartedThreads();
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(served);
  EXPECT_THAT(errors, HasSubstr("body failed on purpose"));
  EXPECT_THAT(errors, HasSubstr("unknown type"));
  EXPECT_THAT(synchronize_error, HasSubstr("ended before"));
  ASSERT_NE(left_window, 0u);
  EXPECT_FALSE(System().PostMessage(left_window, kMsgA, 0, 0));
  EXPECT_THROW(System().Synchronize(window_thread, [] {}), EInvalidOperation);
  EXPECT_THROW(System().Synchronize(ending_thread, [] {}), EInvalidOperation);
}

}  // namespace
}  // namespace kestrom::platform
