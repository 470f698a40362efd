// Tests of futures, promises, Then chaining, Async workers and callbacks synchronised to the main thread.
#include "core/future.h"

#include <any>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "core/engine.h"
#include "core/exceptions.h"
#include "core/observable.h"
#include "core/progress.h"
#include "core/window_system.h"
#include "platform/message_loop.h"

namespace kestrom {
namespace {

// A guard against hanging forever when a test fails; never a timing assertion.
constexpr std::chrono::milliseconds kHangGuard(20000);

// Dispatches the main thread's messages until `predicate` holds (or the hang guard runs out).
bool PumpUntil(const std::function<bool()>& predicate) {
  // Returns whether the predicate came to hold. False means the hang guard ran out, so callers
  // assert on the result instead of waiting forever.
  return platform::MessageLoop::ForCurrentThread().ProcessUntil(predicate, kHangGuard);
}

// Everything callbacks record, in the order they ran.
struct Journal {
  // Guards events, because callbacks may add entries from worker threads.
  std::mutex mutex;
  std::vector<std::string> events;

  void Add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(event));
  }
  // Returns a copy taken under the lock, so the caller compares a stable snapshot.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

// Registers one callback of each kind, tagged `tag`, writing to `journal`.
void RegisterAll(const XRef<INxFuture>& future, const std::shared_ptr<Journal>& journal, const std::string& tag) {
  // Each registration call returns the future, so the three kinds chain. They are registered in
  // the order success, failure, complete for each tag.
  future
      ->OnSuccess([journal, tag](const std::any& value) {
        journal->Add(tag + ":success:" + std::to_string(std::any_cast<int>(value)));
      })
      ->OnFailure([journal, tag](const std::string& error) { journal->Add(tag + ":failure:" + error); })
      ->OnComplete([journal, tag](const TNxFutureResult& result) {
        journal->Add(tag + ":complete:" + (result.Succeeded() ? "ok" : "failed"));
      });
}

// Returns the text of a std::exception. It returns "(nothing raised)" when the action does not
// throw, so a missing throw fails the string comparison. Exceptions not derived from
// std::exception pass through.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(nothing raised)";
}

// Each case sets the parts Value and Error differently. The state comes from which parts are
// present: a case with both parts counts as succeeded, not failed.
TEST(FutureResultTest, StatesAndReadingAbsentParts) {
  struct Case {
    const char* name;
    TNxFutureResult result;
    bool pending, succeeded, failed;
  };
  TNxFutureResult both;
  both.Value = std::any(1);
  both.Error = std::string("e");
  const Case cases[] = {
      {"pending", TNxFutureResult(), true, false, false},
      {"success", TNxFutureResult::Success(7), false, true, false},
      {"success with an empty value", TNxFutureResult::Success(std::any()), false, true, false},
      {"failure", TNxFutureResult::Failure("broken"), false, false, true},
      {"both parts", both, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.IsPending(), c.pending);
    EXPECT_EQ(c.result.Succeeded(), c.succeeded);
    EXPECT_EQ(c.result.Failed(), c.failed);
    // Reading an absent part throws EInvalidOperation, with the Nullable message shown below.
    if (!c.result.Value.has_value()) {
      EXPECT_EQ(MessageOf([&] { (void)c.result.GetValue(); }), "Invalid operation, Nullable type has no value");
      EXPECT_THROW((void)c.result.ValueAs<int>(), EInvalidOperation);
    }
    if (!c.result.Error.has_value()) {
      EXPECT_EQ(MessageOf([&] { (void)c.result.GetError(); }), "Invalid operation, Nullable type has no value");
    }
  }
  EXPECT_EQ(TNxFutureResult::Success(7).ValueAs<int>(), 7);
  EXPECT_EQ(TNxFutureResult::Failure("broken").GetError(), "broken");
  // A value of the wrong type also gives EInvalidOperation from ValueAs, and so does an empty
  // value.
  EXPECT_THROW((void)TNxFutureResult::Success(std::string("x")).ValueAs<int>(), EInvalidOperation);
  EXPECT_THROW((void)TNxFutureResult::Success(std::any()).ValueAs<bool>(), EInvalidOperation);
}

TEST(FutureTest, IdentitiesAndInterfaces) {
  // The interface identifiers are fixed; these checks pin their text form.
  EXPECT_EQ(INxFuture::kIID.ToString(), "{48BAB11B-8581-4878-A352-9ACEF02368FB}");
  EXPECT_EQ(INxPromise::kIID.ToString(), "{61D814CD-2F47-4A5A-8D14-D4FA6F85E6AE}");
  XRef<INxPromise> promise = XNewPromise();
  XRef<INxFuture> as_future = promise;
  // The promise and its future view are one object, so querying the future for INxPromise gives
  // back the same pointer.
  EXPECT_EQ(XSupports<INxPromise>(as_future.Get()), promise.Get());
  auto* object = dynamic_cast<TNxFuture*>(XObjectOf(as_future.Get()));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->CountingMode(), XCountingMode::kInterlocked);
  // Two references are held here, promise and as_future, which shows that both point at one
  // counted object.
  EXPECT_EQ(object->RefCount(), 2);
  XRef<INxFuture> plain(XCreate<TNxFuture>());
  // A plain future created directly does not support INxPromise.
  EXPECT_EQ(XSupports<INxPromise>(plain.Get()), nullptr);
}

// Callbacks registered before completion run once, outcome callbacks before completion callbacks, each kind in
// registration order; those registered afterwards run at once, and only when the outcome matches.
TEST(FutureTest, CallbacksBeforeAndAfterCompletion) {
  struct Case {
    const char* name;
    bool succeed;
    std::vector<std::string> before;  // journal after completing
    std::vector<std::string> after;   // entries added by registering again afterwards
  };
  const Case cases[] = {
      {"success",
       true,
       {"a:success:5", "b:success:5", "a:complete:ok", "b:complete:ok"},
       {"c:success:5", "c:complete:ok"}},
      {"failure",
       false,
       {"a:failure:no", "b:failure:no", "a:complete:failed", "b:complete:failed"},
       {"c:failure:no", "c:complete:failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto journal = std::make_shared<Journal>();
    XRef<INxPromise> promise = XNewPromise();
    // The callbacks for "a" are registered before those for "b". The expected journal lists every
    // outcome callback in registration order before any completion callback.
    RegisterAll(promise, journal, "a");
    RegisterAll(promise, journal, "b");
    EXPECT_TRUE(journal->Events().empty());
    EXPECT_FALSE(promise->IsCompleted());
    if (c.succeed) {
      promise->Resolve(5);
    } else {
      promise->Reject("no");
    }
    EXPECT_EQ(journal->Events(), c.before);

    // A second result is ignored: the first stands and nothing runs again.
    promise->Resolve(99);
    promise->Reject("late");
    EXPECT_EQ(journal->Events(), c.before);
    EXPECT_EQ(promise->Result().Succeeded(), c.succeed);

    // Registered after completion, "c" runs at once and only for the matching outcome. After
    // success, "c:failure" never appears.
    RegisterAll(promise, journal, "c");
    std::vector<std::string> expected = c.before;
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(journal->Events(), expected);
  }
}

TEST(FutureTest, OnSuccessAfterSuccessRunsAtOnceOnTheCallingThread) {
  XRef<INxFuture> future = XResolvedFuture(std::string("done"));
  std::string seen;
  std::thread::id thread;
  // The future is already resolved, so the callback runs synchronously inside OnSuccess, on the
  // calling thread, instead of being deferred.
  future->SyncToMain()->OnSuccess([&](const std::any& value) {
    seen = std::any_cast<std::string>(value);
    thread = std::this_thread::get_id();
  });
  EXPECT_EQ(seen, "done");
  EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(FutureTest, PendingResultIsRefused) {
  XRef<INxPromise> promise = XNewPromise();
  // A pending result cannot complete a promise. The call throws and leaves the promise incomplete,
  // so a real result can still be set afterwards.
  EXPECT_THROW(promise->SetResult(TNxFutureResult()), EInvalidOperation);
  EXPECT_FALSE(promise->IsCompleted());
  promise->SetResult(TNxFutureResult::Failure("x"));
  EXPECT_EQ(promise->Result().GetError(), "x");
}

TEST(FutureTest, RaisingCallbackDoesNotStopTheOthers) {
  XRef<INxPromise> promise = XNewPromise();
  int later = 0;
  promise->OnSuccess([](const std::any&) { throw std::runtime_error("first"); })
      ->OnSuccess([&](const std::any&) { ++later; })
      ->OnComplete([](const TNxFutureResult&) { throw std::runtime_error("second"); })
      ->OnComplete([&](const TNxFutureResult&) { ++later; });
  // Every callback still runs (later reaches 2) and the outcome stands. Only the first exception,
  // "first", comes out of Resolve.
  EXPECT_EQ(MessageOf([&] { promise->Resolve(1); }), "first");
  EXPECT_EQ(later, 2);
  EXPECT_TRUE(promise->Result().Succeeded());
}

// Each row completes the source and the continuation's future in a different way.
TEST(FutureTest, ThenChainsSuccessAndFailure) {
  // kResolve answers a resolved future, kReject a rejected one, kRaise throws, kNoFuture answers
  // null, and kLater answers the separate promise `later`, which is resolved afterwards.
  enum class Step { kResolve, kReject, kRaise, kNoFuture, kLater };
  struct Case {
    const char* name;
    bool source_succeeds;
    Step step;
    bool argument_less;
    bool called;
    bool succeeds;
    std::string outcome;  // value as text, or error text
  };
  const Case cases[] = {
      {"step succeeds", true, Step::kResolve, false, true, true, "11"},
      {"step fails", true, Step::kReject, false, true, false, "step failed"},
      {"step raises", true, Step::kRaise, false, true, false, "step raised"},
      {"step answers no future", true, Step::kNoFuture, false, true, false, "the continuation answered no future"},
      {"step completes later", true, Step::kLater, false, true, true, "11"},
      {"source fails", false, Step::kResolve, false, false, false, "source failed"},
      {"argument-less, step succeeds", true, Step::kResolve, true, true, true, "11"},
      {"argument-less, source fails", false, Step::kResolve, true, false, false, "source failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XRef<INxPromise> source = XNewPromise();
    XRef<INxPromise> later = XNewPromise();
    int calls = 0;
    // Answers the argument plus one, so the source value 10 becomes 11 in every case that
    // succeeds.
    auto step = [&](int argument) -> XRef<INxFuture> {
      ++calls;
      switch (c.step) {
        case Step::kResolve: return XResolvedFuture(argument + 1);
        case Step::kReject: return XRejectedFuture("step failed");
        case Step::kRaise: throw EInvalidOperation("step raised");
        case Step::kNoFuture: return nullptr;
        case Step::kLater: return later;
      }
      return nullptr;
    };
    XRef<INxFuture> next =
        c.argument_less ? source->Then(TNxThenProcedure([&] { return step(10); }))
                        : source->Then(TNxThenFunction([&](const std::any& v) { return step(std::any_cast<int>(v)); }));
    EXPECT_FALSE(next->IsCompleted());
    if (c.source_succeeds) {
      source->Resolve(10);
    } else {
      source->Reject("source failed");
    }
    // With kLater, next stays pending after the source resolves and completes only when `later`
    // does.
    if (c.step == Step::kLater && c.called) {
      EXPECT_FALSE(next->IsCompleted());
      later->Resolve(11);
    }
    EXPECT_EQ(calls, c.called ? 1 : 0);
    const TNxFutureResult result = next->Result();
    ASSERT_FALSE(result.IsPending());
    EXPECT_EQ(result.Succeeded(), c.succeeds);
    // Compares the value as text for a success, and the error text for a failure.
    EXPECT_EQ(c.succeeds ? std::to_string(result.ValueAs<int>()) : result.GetError(), c.outcome);
  }
}

TEST(FutureTest, ThenOnAFailedFutureFailsWithTheSameTextWithoutCalling) {
  bool called = false;
  // Then on an already rejected future never calls the step and passes the error text through
  // unchanged.
  XRef<INxFuture> next = XRejectedFuture("gone")->Then(TNxThenFunction([&](const std::any&) {
    called = true;
    return XResolvedFuture(1);
  }));
  EXPECT_FALSE(called);
  EXPECT_EQ(next->Result().GetError(), "gone");
}

TEST(FutureTest, ThenChainsSeveralSteps) {
  XRef<INxPromise> source = XNewPromise();
  auto add_one = TNxThenFunction([](const std::any& v) { return XResolvedFuture(std::any_cast<int>(v) + 1); });
  // Each step adds one, so resolving the source with 1 gives 2, 3 and then 4.
  XRef<INxFuture> last = source->Then(add_one)->Then(add_one)->Then(add_one);
  source->Resolve(1);
  EXPECT_EQ(last->Result().ValueAs<int>(), 4);
}

// Async form 1: the body settles the promise on a new thread; Async answers before the body has run.
TEST(AsyncTest, BodySettlesThePromiseOnANewThread) {
  struct Case {
    const char* name;
    bool resolve;
  };
  for (const Case& c : {Case{"resolve", true}, Case{"reject", false}}) {
    SCOPED_TRACE(c.name);
    // Shared pointers, because the body runs on another thread and holds its own copies.
    auto gate = std::make_shared<std::promise<void>>();
    auto body_thread = std::make_shared<std::thread::id>();
    std::shared_future<void> opened = gate->get_future().share();
    const bool resolve = c.resolve;
    XRef<INxFuture> future = Async([opened, body_thread, resolve](const XRef<INxPromise>& promise) {
      *body_thread = std::this_thread::get_id();
      // The body waits on the gate, so the IsCompleted check below runs before any result can
      // exist.
      opened.wait();
      if (resolve) {
        promise->Resolve(42);
      } else {
        promise->Reject("worker failed");
      }
    });
    EXPECT_FALSE(future->IsCompleted());
    gate->set_value();
    // Pumps until the worker's result is visible. The loop allows 20 seconds before the assertion
    // fails.
    ASSERT_TRUE(PumpUntil([&] { return future->IsCompleted(); }));
    // The recorded thread differs from the test's thread, which shows that Async ran the body on a
    // new thread.
    EXPECT_NE(*body_thread, std::this_thread::get_id());
    const TNxFutureResult result = future->Result();
    if (c.resolve) {
      EXPECT_EQ(result.ValueAs<int>(), 42);
    } else {
      EXPECT_EQ(result.GetError(), "worker failed");
    }
  }
}

// A body that raises rejects the future with the exception's message, in both forms.
TEST(AsyncTest, RaisingBodyRejectsWithTheMessage) {
  struct Case {
    const char* name;
    std::function<XRef<INxFuture>()> start;
    std::string error;
  };
  // The procedure form turns a thrown exception into its message, and an exception that is not a
  // std::exception into "unknown exception". The function form also passes on an inner future's
  // error, and rejects a null answer with a fixed message.
  const Case cases[] = {
      {"procedure raises", [] { return Async([](const XRef<INxPromise>&) { throw EInvalidOperation("disk full"); }); },
       "disk full"},
      {"procedure raises a non-standard exception", [] { return Async([](const XRef<INxPromise>&) { throw 5; }); },
       "unknown exception"},
      {"function raises",
       [] { return Async(TNxAsyncFunction([]() -> XRef<INxFuture> { throw std::runtime_error("no network"); })); },
       "no network"},
      {"function answers a failed future",
       [] { return Async(TNxAsyncFunction([] { return XRejectedFuture("HTTP 500"); })); }, "HTTP 500"},
      {"function answers no future", [] { return Async(TNxAsyncFunction([] { return XRef<INxFuture>(); })); },
       "the continuation answered no future"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XRef<INxFuture> future = c.start();
    ASSERT_TRUE(PumpUntil([&] { return future->IsCompleted(); }));
    EXPECT_EQ(future->Result().GetError(), c.error);
  }
}

TEST(AsyncTest, FunctionFormResolvesWithTheInnerFuturesValue) {
  // The function form completes with the inner future's value.
  XRef<INxFuture> future = Async(TNxAsyncFunction([] { return XResolvedFuture(std::string("payload")); }));
  ASSERT_TRUE(PumpUntil([&] { return future->IsCompleted(); }));
  EXPECT_EQ(future->Result().ValueAs<std::string>(), "payload");
}

// The program's pattern: Async -> SyncToMain -> OnSuccess -> OnFailure -> OnComplete. The callbacks run on the
// main thread while the worker waits inside its completion.
TEST(AsyncTest, SyncToMainCallbacksRunOnTheMainThreadWhileTheWorkerWaits) {
  struct Case {
    const char* name;
    bool resolve;
  };
  for (const Case& c : {Case{"success", true}, Case{"failure", false}}) {
    SCOPED_TRACE(c.name);
    struct State {
      std::promise<void> gate;
      std::atomic<bool> worker_returned{false};
      // Counters for callbacks on and off the main thread, and for callbacks that ran before the
      // worker's Resolve or Reject had returned.
      std::atomic<int> on_main{0};
      std::atomic<int> off_main{0};
      std::atomic<int> while_worker_waited{0};
      std::atomic<int> callbacks{0};
    };
    auto state = std::make_shared<State>();
    std::shared_future<void> opened = state->gate.get_future().share();
    const bool resolve = c.resolve;
    const std::thread::id main_thread = WindowSystem().MainThreadId();
    // Each callback records which thread it ran on, and whether the worker was still inside its
    // completion call.
    auto note = [state, main_thread] {
      (std::this_thread::get_id() == main_thread ? state->on_main : state->off_main)++;
      if (!state->worker_returned.load()) state->while_worker_waited++;
      state->callbacks++;
    };
    Async([state, opened, resolve](const XRef<INxPromise>& promise) {
      opened.wait();  // registration below happens before completion
      if (resolve) {
        promise->Resolve(1);
      } else {
        promise->Reject("failed");
      }
      state->worker_returned = true;
    })
        ->SyncToMain()
        ->OnSuccess([note](const std::any&) { note(); })
        ->OnFailure([note](const std::string&) { note(); })
        ->OnComplete([note](const TNxFutureResult&) { note(); });
    state->gate.set_value();
    // The worker sets worker_returned only after Resolve or Reject returns. The asserts show the
    // callbacks ran during pumping while it still waited.
    ASSERT_TRUE(PumpUntil([&] { return state->worker_returned.load(); }));
    // Two callbacks per case: OnSuccess with OnComplete, or OnFailure with OnComplete. The outcome
    // that does not match never runs.
    EXPECT_EQ(state->callbacks.load(), 2);
    EXPECT_EQ(state->on_main.load(), 2);
    EXPECT_EQ(state->off_main.load(), 0);
    EXPECT_EQ(state->while_worker_waited.load(), 2);
  }
}

// A callback registered while another thread completes the future runs exactly once, whichever comes first.
TEST(FutureConcurrencyTest, RegistrationRacingCompletionRunsEachCallbackOnce) {
  constexpr int kRounds = 400;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    XRef<INxPromise> promise = XNewPromise();
    std::atomic<int> ready{0};
    std::atomic<int> success{0}, failure{0}, complete{0}, value_sum{0};
    // A barrier for three parties: the completer, the registrar thread and the main thread. Each
    // adds one to ready and spins until all three arrive, so registration and completion start
    // together.
    auto wait_for_both = [&ready] {
      ready++;
      while (ready.load() < 3) std::this_thread::yield();
    };
    auto register_some = [&] {
      wait_for_both();
      for (int i = 0; i < 3; ++i) {
        promise
            ->OnSuccess([&](const std::any& v) {
              success++;
              value_sum += std::any_cast<int>(v);
            })
            ->OnFailure([&](const std::string&) { failure++; })
            ->OnComplete([&](const TNxFutureResult&) { complete++; });
      }
    };
    std::thread completer([&] {
      wait_for_both();
      promise->Resolve(round % 5 + 1);
    });
    std::thread registrar(register_some);
    register_some();
    completer.join();
    registrar.join();
    // Two registrants × three registrations give six callbacks of each matching kind. Each sees
    // the value, so for round 7 the value is 7 % 5 + 1 = 3 and value_sum is 18.
    EXPECT_EQ(success.load(), 6);
    EXPECT_EQ(failure.load(), 0);
    EXPECT_EQ(complete.load(), 6);
    EXPECT_EQ(value_sum.load(), 6 * (round % 5 + 1));
  }
}

// Two threads complete the same future at once: exactly one outcome is taken, and every callback sees it.
TEST(FutureConcurrencyTest, CompetingCompletionsTakeOneOutcome) {
  constexpr int kRounds = 400;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    XRef<INxPromise> promise = XNewPromise();
    std::atomic<int> success{0}, failure{0}, complete{0}, complete_ok{0};
    promise->OnSuccess([&](const std::any&) { success++; })
        ->OnFailure([&](const std::string&) { failure++; })
        ->OnComplete([&](const TNxFutureResult& r) {
          complete++;
          if (r.Succeeded()) complete_ok++;
        });
    std::atomic<int> ready{0};
    // A barrier for two parties, so the Resolve and the Reject race from the same moment.
    auto start = [&ready] {
      ready++;
      while (ready.load() < 2) std::this_thread::yield();
    };
    std::thread resolver([&] {
      start();
      promise->Resolve(1);
    });
    start();
    promise->Reject("lost");
    resolver.join();
    // Exactly one outcome wins. The completion callback runs once and agrees with whichever
    // outcome it was.
    EXPECT_EQ(success.load() + failure.load(), 1);
    EXPECT_EQ(complete.load(), 1);
    EXPECT_EQ(complete_ok.load(), success.load());
    EXPECT_EQ(promise->Result().Succeeded(), success.load() == 1);
  }
}

// Workers completing with SyncToMain while the main thread registers: every callback still runs exactly once,
// and those that were registered in time run on the main thread.
TEST(FutureConcurrencyTest, SyncToMainCompletionRacingRegistration) {
  constexpr int kRounds = 100;
  const std::thread::id main_thread = std::this_thread::get_id();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    struct State {
      std::atomic<int> runs{0};
      std::atomic<int> off_main{0};
      std::atomic<bool> worker_done{false};
    };
    auto state = std::make_shared<State>();
    XRef<INxPromise> promise = XNewPromise();
    // SyncToMain is set before the worker starts. Some OnComplete registrations may come before
    // Resolve and some after; the test expects all of them on the main thread either way.
    promise->SyncToMain();
    std::thread worker([promise, state, round] {
      promise->Resolve(round);
      state->worker_done = true;
    });
    for (int i = 0; i < 4; ++i) {
      promise->OnComplete([state, main_thread](const TNxFutureResult&) {
        state->runs++;
        if (std::this_thread::get_id() != main_thread) state->off_main++;
      });
    }
    // Pumping lets callbacks that must move to the main thread run. By the time worker_done is
    // seen, the test expects all four runs.
    ASSERT_TRUE(PumpUntil([&] { return state->worker_done.load(); }));
    worker.join();
    EXPECT_EQ(state->runs.load(), 4);
    EXPECT_EQ(state->off_main.load(), 0);
  }
}

// References move between threads: the last one may be dropped on the worker or on the main thread.
TEST(FutureConcurrencyTest, ManyAsyncWorkersEachCompleteOnce) {
  constexpr int kWorkers = 16;
  std::vector<XRef<INxFuture>> futures;
  auto completions = std::make_shared<std::atomic<int>>(0);
  futures.reserve(kWorkers);
  for (int i = 0; i < kWorkers; ++i) {
    // Each worker resolves with its own index, and each callback adds one to the shared counter.
    futures.push_back(Async([i](const XRef<INxPromise>& promise) { promise->Resolve(i); })
                          ->SyncToMain()
                          ->OnComplete([completions](const TNxFutureResult&) { (*completions)++; }));
  }
  ASSERT_TRUE(PumpUntil([&] { return completions->load() == kWorkers; }));
  // Every future keeps its own worker's value, whichever thread dropped the last reference.
  for (int i = 0; i < kWorkers; ++i) EXPECT_EQ(futures[i]->Result().ValueAs<int>(), i);
}

// The program's download pattern: a worker moves a progress tree whose values are posted to an engine and arrive
// on the main thread in order, while the future's callbacks also run there.
TEST(AsyncProgressTest, WorkerProgressArrivesOnTheMainThreadInOrder) {
  constexpr std::uint32_t kSteps = 200;
  XOwned<TXEngine> engine(XCreate<TXEngine>());
  XOwned<TXObservable> observable(XCreate<TXObservable>(engine.get()));
  struct Receiver {
    std::vector<std::int32_t> positions;
    bool on_main_thread = true;
    void OnChanged(IXNotification& notification) {
      positions.push_back(XAspectAs<TXProgressChangedAspect>(notification)->Position);
      on_main_thread = on_main_thread && WindowSystem().IsMainThread();
    }
  } receiver;
  observable->AddObserver(TXProgressChangedAspect::StaticClass(), XHandler::Of<&Receiver::OnChanged>(&receiver));

  auto done_on_main = std::make_shared<std::atomic<bool>>(false);
  // A raw pointer is captured, so the engine and the observable must outlive the worker that posts
  // through it.
  IXObservable* target = observable.get();
  auto report_progress = [target](const XRef<INxPromise>& promise) {
    // The progress owner posts its changes to `target`. Those notifications reach the receiver
    // only while the main thread pumps.
    TXProgressOwner owner(target);
    TXProgress& root = owner.Start();
    root.SetMax(kSteps);
    for (std::uint32_t i = 0; i < kSteps; ++i) root.Step();
    root.Finish();
    promise->Resolve(true);
  };
  XRef<INxFuture> future = Async(report_progress)->SyncToMain()->OnSuccess([done_on_main](const std::any& value) {
    *done_on_main = std::any_cast<bool>(value) && WindowSystem().IsMainThread();
  });
  // The engine and the receiver must outlive the worker, so wait for both conditions before any assertion.
  EXPECT_TRUE(PumpUntil(
      [&] { return future->IsCompleted() && !receiver.positions.empty() && receiver.positions.back() == 1000; }));
  EXPECT_TRUE(PumpUntil([&] { return done_on_main->load(); }));
  EXPECT_TRUE(receiver.on_main_thread);
  // The test expects exactly 200 positions, one per step, rising strictly to 1000. Finish adds no
  // further entry.
  EXPECT_EQ(receiver.positions.size(), kSteps);  // every step of 1000 / 200 moves the value
  for (std::size_t i = 1; i < receiver.positions.size(); ++i) {
    EXPECT_LT(receiver.positions[i - 1], receiver.positions[i]);
  }
}

}  // namespace
}  // namespace kestrom
