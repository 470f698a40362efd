// Per-thread message queues and loops, hidden windows and cross-thread calls: the Linux window system.
#include "platform/message_loop.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/exceptions.h"

namespace kestrom::platform {

namespace internal {

namespace {

using Clock = std::chrono::steady_clock;

// How often ProcessUntil asks its predicate while no message arrives.
constexpr std::chrono::milliseconds kPredicatePollInterval{5};
// ProcessUntil time-outs from this length on mean "no time-out".
constexpr std::chrono::milliseconds kEndlessTimeout = std::chrono::hours(24 * 365);

std::string DescribeThread(std::thread::id thread) {
  std::ostringstream text;
  text << thread;
  return text.str();
}

// A caller of Synchronize waiting for its procedure to run on another thread.
// Any thread: guarded by `mutex`.
class SyncCall {
 public:
  // Called once, by the thread that ran the procedure (or dropped it): wakes the caller.
  void Finish(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    done_ = true;
    done_changed_.notify_one();
  }

  // Blocks until Finish; rethrows the exception it was given. The exception is moved out, so that only the
  // caller's thread holds it from here on and releases it.
  void Wait() {
    std::exception_ptr error;
    {
      std::unique_lock lock(mutex_);
      done_changed_.wait(lock, [this] { return done_; });
      error = std::move(error_);
    }
    if (error) std::rethrow_exception(std::move(error));
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::exception_ptr error_;
};

// The kinds of queue entries.
struct PostedMessage {
  XWindowHandle window = 0;
  std::uint32_t msg = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
};

struct QuitRequest {
  int exit_code = 0;
};

// A procedure from Queue (no `call`) or from Synchronize (`call` waits for it).
struct Procedure {
  std::function<void()> body;
  std::shared_ptr<SyncCall> call;
};

using QueueEntry = std::variant<PostedMessage, QuitRequest, Procedure>;

struct QueuedItem {
  std::uint64_t serial = 0;  // order of arrival; lets ProcessPendingMessages stop at what came later
  QueueEntry entry;
};

using WakeUpFunction = std::shared_ptr<const std::function<void()>>;

}  // namespace

// One thread's message queue and the dispatching behind MessageLoop; shared by the window table, the loop
// registry and callers that are queuing, so that it outlives its thread until the last of them lets go.
// Queue, closed flag and wake-up: any thread, guarded by `mutex_`. Dispatching and the pending quit code:
// the owning thread only.
class LoopState {
 public:
  explicit LoopState(std::thread::id thread) : thread_(thread) {}

  std::thread::id Thread() const { return thread_; }

  // Appends an entry and wakes the loop. False when the loop has closed (the entry is dropped).
  bool Enqueue(QueueEntry entry);
  // Takes the first message `msg` for `window` out of the queue, or a quit request ahead of it.
  XPeekResult Peek(XWindowHandle window, std::uint32_t msg, XWindowMessage& message);
  // Drops every queued message for `window`.
  void DropMessagesFor(XWindowHandle window);
  void SetWakeUp(std::function<void()> wake_up);
  // Ends the loop for good: unregisters it and its windows, drops what is queued and fails waiting
  // Synchronize callers. Called when the owning thread ends.
  void Close();

  int Run();
  bool ProcessPending();
  // Without a deadline, waits without end. With `stop_at_quit` false a quit request met is kept as the
  // pending quit code and dispatching goes on.
  bool ProcessUntil(const std::function<bool()>& predicate, std::optional<Clock::time_point> deadline,
                    bool stop_at_quit);
  std::optional<int> PendingQuitCode() const {
    AssertOwner();
    return quit_code_;
  }
  std::optional<int> TakeQuitCode() {
    AssertOwner();
    return std::exchange(quit_code_, std::nullopt);
  }

 private:
  void AssertOwner() const {
    assert(std::this_thread::get_id() == thread_ && "a message loop is dispatched only by its own thread");
  }
  // The first entry if it arrived before `limit`, without waiting.
  std::optional<QueuedItem> TakeFrontBefore(std::uint64_t limit);
  // The first entry, waiting for one until `until` (without end when absent); none on time-out.
  std::optional<QueuedItem> WaitAndTakeFront(std::optional<Clock::time_point> until);
  // Delivers one entry with no lock held; answers the exit code when the entry is a quit request.
  std::optional<int> Dispatch(QueuedItem& item);
  void CallWakeUp(const std::function<void()>& wake_up);

  const std::thread::id thread_;

  mutable std::mutex mutex_;              // guards the members up to wake_up_calls_
  std::condition_variable queued_;        // an entry was queued
  std::condition_variable wake_up_idle_;  // wake_up_calls_ dropped to 0
  std::deque<QueuedItem> queue_;
  std::uint64_t next_serial_ = 0;
  bool closed_ = false;
  WakeUpFunction wake_up_;
  int wake_up_calls_ = 0;  // wake-up calls running now, on any thread

  std::optional<int> quit_code_;  // owning thread only
};

// Lets this file reach MessageLoop's state.
struct LoopAccess {
  static LoopState& State(MessageLoop& loop) { return *loop.state_; }
  static std::shared_ptr<LoopState> SharedState(MessageLoop& loop) { return loop.state_; }
};

namespace {

struct WindowEntry {
  std::shared_ptr<LoopState> owner;
  std::shared_ptr<XWindowProcedure> procedure;  // shared so that a dispatch survives DeallocateHWnd
};

// Process-wide state. Never destroyed, so that threads still ending after main() returned find it intact.
struct Globals {
  std::mutex mutex;  // guards windows, loops and last_window
  std::unordered_map<XWindowHandle, WindowEntry> windows;
  std::unordered_map<std::thread::id, std::shared_ptr<LoopState>> loops;
  XWindowHandle last_window = 0;  // handles count up and are never reused

  std::atomic<std::thread::id> main_thread{};

  std::mutex threads_mutex;         // guards running_threads
  std::size_t running_threads = 0;  // threads from StartThread not yet ended
};

Globals& TheGlobals() {
  static Globals* const globals = new Globals;
  return *globals;
}

std::shared_ptr<LoopState> FindLoop(std::thread::id thread) {
  Globals& globals = TheGlobals();
  std::lock_guard lock(globals.mutex);
  auto found = globals.loops.find(thread);
  return found == globals.loops.end() ? nullptr : found->second;
}

std::shared_ptr<XWindowProcedure> FindProcedure(XWindowHandle window, const LoopState* owner) {
  Globals& globals = TheGlobals();
  std::lock_guard lock(globals.mutex);
  auto found = globals.windows.find(window);
  if (found == globals.windows.end() || found->second.owner.get() != owner) return nullptr;
  return found->second.procedure;
}

// The calling thread's loop. `t_loop_ended` is trivially destructible, so it can still be read by
// thread-local destructors that run after the loop's.
thread_local bool t_loop_ended = false;

struct ThreadLoop {
  std::unique_ptr<MessageLoop> loop;
  ~ThreadLoop() {
    t_loop_ended = true;
    loop.reset();
  }
};

thread_local ThreadLoop t_thread_loop;

}  // namespace

bool LoopState::Enqueue(QueueEntry entry) {
  WakeUpFunction wake_up;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(QueuedItem{next_serial_++, std::move(entry)});
    wake_up = wake_up_;
    if (wake_up) ++wake_up_calls_;
  }
  queued_.notify_one();  // only the owning thread waits
  if (wake_up) CallWakeUp(*wake_up);
  return true;
}

void LoopState::CallWakeUp(const std::function<void()>& wake_up) {
  struct EndCall {
    LoopState* state;
    ~EndCall() {
      std::lock_guard lock(state->mutex_);
      if (--state->wake_up_calls_ == 0) state->wake_up_idle_.notify_all();
    }
  } end_call{this};
  wake_up();
}

void LoopState::SetWakeUp(std::function<void()> wake_up) {
  WakeUpFunction previous;
  WakeUpFunction call_now;
  {
    std::unique_lock lock(mutex_);
    previous = std::move(wake_up_);
    if (wake_up && !closed_) wake_up_ = std::make_shared<const std::function<void()>>(std::move(wake_up));
    wake_up_idle_.wait(lock, [this] { return wake_up_calls_ == 0; });
    if (wake_up_ && !queue_.empty()) {
      call_now = wake_up_;
      ++wake_up_calls_;
    }
  }
  if (call_now) CallWakeUp(*call_now);
}

XPeekResult LoopState::Peek(XWindowHandle window, std::uint32_t msg, XWindowMessage& message) {
  std::lock_guard lock(mutex_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (const auto* quit = std::get_if<QuitRequest>(&it->entry)) {
      message = XWindowMessage{};
      message.Msg = kWmQuit;
      message.WParam = static_cast<std::uintptr_t>(quit->exit_code);
      queue_.erase(it);
      return XPeekResult::kQuit;
    }
    const auto* posted = std::get_if<PostedMessage>(&it->entry);
    if (posted != nullptr && posted->window == window && posted->msg == msg) {
      message = XWindowMessage{posted->window, posted->msg, posted->wparam, posted->lparam, 0};
      queue_.erase(it);
      return XPeekResult::kRemoved;
    }
  }
  return XPeekResult::kNone;
}

void LoopState::DropMessagesFor(XWindowHandle window) {
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [window](const QueuedItem& item) {
    const auto* posted = std::get_if<PostedMessage>(&item.entry);
    return posted != nullptr && posted->window == window;
  });
}

void LoopState::Close() {
  Globals& globals = TheGlobals();
  std::vector<WindowEntry> windows_gone;  // destroyed with no lock held: procedures may own anything
  {
    std::lock_guard lock(globals.mutex);
    auto registered = globals.loops.find(thread_);
    if (registered != globals.loops.end() && registered->second.get() == this) globals.loops.erase(registered);
    for (auto it = globals.windows.begin(); it != globals.windows.end();) {
      if (it->second.owner.get() == this) {
        windows_gone.push_back(std::move(it->second));
        it = globals.windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::deque<QueuedItem> dropped;
  WakeUpFunction wake_up;
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
    wake_up = std::move(wake_up_);
    wake_up_idle_.wait(lock, [this] { return wake_up_calls_ == 0; });
  }
  for (QueuedItem& item : dropped) {
    auto* procedure = std::get_if<Procedure>(&item.entry);
    if (procedure == nullptr || !procedure->call) continue;
    procedure->call->Finish(std::make_exception_ptr(
        EInvalidOperation("thread " + DescribeThread(thread_) + " ended before it ran a synchronised procedure")));
  }
}

std::optional<QueuedItem> LoopState::TakeFrontBefore(std::uint64_t limit) {
  std::lock_guard lock(mutex_);
  if (queue_.empty() || queue_.front().serial >= limit) return std::nullopt;
  QueuedItem item = std::move(queue_.front());
  queue_.pop_front();
  return item;
}

std::optional<QueuedItem> LoopState::WaitAndTakeFront(std::optional<Clock::time_point> until) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return closed_ || !queue_.empty(); };
  if (until) {
    if (!queued_.wait_until(lock, *until, ready)) return std::nullopt;
  } else {
    queued_.wait(lock, ready);
  }
  if (queue_.empty()) return std::nullopt;
  QueuedItem item = std::move(queue_.front());
  queue_.pop_front();
  return item;
}

std::optional<int> LoopState::Dispatch(QueuedItem& item) {
  if (const auto* quit = std::get_if<QuitRequest>(&item.entry)) return quit->exit_code;
  if (const auto* posted = std::get_if<PostedMessage>(&item.entry)) {
    // A window deallocated since the message was queued no longer takes it.
    if (std::shared_ptr<XWindowProcedure> procedure = FindProcedure(posted->window, this)) {
      XWindowMessage message{posted->window, posted->msg, posted->wparam, posted->lparam, 0};
      (*procedure)(message);
    }
    return std::nullopt;
  }
  Procedure& procedure = std::get<Procedure>(item.entry);
  if (!procedure.call) {
    procedure.body();
    return std::nullopt;
  }
  std::exception_ptr error;
  try {
    procedure.body();
  } catch (...) {
    error = std::current_exception();
  }
  procedure.call->Finish(std::move(error));
  return std::nullopt;
}

int LoopState::Run() {
  AssertOwner();
  for (;;) {
    if (quit_code_) return *std::exchange(quit_code_, std::nullopt);
    std::optional<QueuedItem> item = WaitAndTakeFront(std::nullopt);
    assert(item && "a running message loop was closed under it");
    if (!item) return 0;
    if (std::optional<int> quit = Dispatch(*item)) return *quit;
  }
}

bool LoopState::ProcessPending() {
  AssertOwner();
  if (quit_code_) return false;
  std::uint64_t limit = 0;
  {
    std::lock_guard lock(mutex_);
    limit = next_serial_;
  }
  while (std::optional<QueuedItem> item = TakeFrontBefore(limit)) {
    if (std::optional<int> quit = Dispatch(*item)) {
      quit_code_ = quit;
      return false;
    }
    if (quit_code_) return false;  // a nested loop met one
  }
  return true;
}

bool LoopState::ProcessUntil(const std::function<bool()>& predicate, std::optional<Clock::time_point> deadline,
                             bool stop_at_quit) {
  AssertOwner();
  for (;;) {
    if (predicate()) return true;
    if (stop_at_quit && quit_code_) return false;
    const Clock::time_point poll_at = Clock::now() + kPredicatePollInterval;
    std::optional<QueuedItem> item = WaitAndTakeFront(deadline ? std::min(*deadline, poll_at) : poll_at);
    if (item) {
      if (std::optional<int> quit = Dispatch(*item)) {
        if (!quit_code_) quit_code_ = quit;
        if (stop_at_quit) return predicate();
      }
    }
    if (deadline && Clock::now() >= *deadline) return predicate();
  }
}

namespace {

// Counts a thread from StartThread as ended when its thread-local objects are destroyed. It is the thread's
// first thread-local object, so it is destroyed last, after the thread's message loop.
struct StartedThreadCount {
  bool counted = false;
  ~StartedThreadCount() {
    if (!counted) return;
    Globals& globals = TheGlobals();
    std::lock_guard lock(globals.threads_mutex);
    --globals.running_threads;
  }
};

thread_local StartedThreadCount t_started_thread;

void RunStartedThread(const std::function<void()>& body) {
  t_started_thread.counted = true;
  try {
    body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrom: a started thread ended by an exception: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "kestrom: a started thread ended by an exception of unknown type\n");
  }
}

// The window system over the per-thread loops above. Any thread, as XWindowSystem says; the window table
// and loop registry are guarded by Globals::mutex, each queue by its loop's lock.
class LinuxWindowSystem final : public XWindowSystem {
 public:
  XWindowHandle AllocateHWnd(XWindowProcedure procedure) override {
    if (!procedure) throw EInvalidOperation("AllocateHWnd: the window procedure is empty");
    std::shared_ptr<LoopState> owner = LoopAccess::SharedState(MessageLoop::ForCurrentThread());
    auto shared_procedure = std::make_shared<XWindowProcedure>(std::move(procedure));
    Globals& globals = TheGlobals();
    std::lock_guard lock(globals.mutex);
    const XWindowHandle window = ++globals.last_window;
    globals.windows.emplace(window, WindowEntry{std::move(owner), std::move(shared_procedure)});
    return window;
  }

  void DeallocateHWnd(XWindowHandle window) override {
    WindowEntry gone;
    {
      Globals& globals = TheGlobals();
      std::lock_guard lock(globals.mutex);
      auto found = globals.windows.find(window);
      if (found == globals.windows.end()) return;
      assert(found->second.owner->Thread() == std::this_thread::get_id() &&
             "DeallocateHWnd must be called on the thread that owns the window");
      gone = std::move(found->second);
      globals.windows.erase(found);
    }
    gone.owner->DropMessagesFor(window);
  }

  bool PostMessage(XWindowHandle window, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam) override {
    std::shared_ptr<LoopState> owner;
    {
      Globals& globals = TheGlobals();
      std::lock_guard lock(globals.mutex);
      auto found = globals.windows.find(window);
      if (found == globals.windows.end()) return false;
      owner = found->second.owner;
    }
    return owner->Enqueue(PostedMessage{window, msg, wparam, lparam});
  }

  bool SendMessage(XWindowHandle window, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam,
                   std::intptr_t& result) override {
    std::shared_ptr<LoopState> owner;
    {
      Globals& globals = TheGlobals();
      std::lock_guard lock(globals.mutex);
      auto found = globals.windows.find(window);
      if (found == globals.windows.end()) return false;
      owner = found->second.owner;
    }
    bool ran = false;
    bool delivered = false;
    const auto call = [&] {
      ran = true;
      // Looked up again on the owning thread: the window may have gone while the call waited.
      std::shared_ptr<XWindowProcedure> procedure = FindProcedure(window, owner.get());
      if (!procedure) return;
      XWindowMessage message{window, msg, wparam, lparam, 0};
      (*procedure)(message);
      result = message.Result;
      delivered = true;
    };
    try {
      Synchronize(owner->Thread(), call);
    } catch (const EInvalidOperation&) {
      if (ran) throw;  // the procedure's own exception
      return false;    // the owning thread's loop has ended
    }
    return delivered;
  }

  XPeekResult PeekWindowMessage(XWindowHandle window, std::uint32_t msg, XWindowMessage& message) override {
    return LoopAccess::State(MessageLoop::ForCurrentThread()).Peek(window, msg, message);
  }

  void PostQuitMessage(int exit_code) override {
    LoopAccess::State(MessageLoop::ForCurrentThread()).Enqueue(QuitRequest{exit_code});
  }

  void DefWindowProc(XWindowMessage& message) override { message.Result = 0; }

  std::thread::id MainThreadId() const override { return TheGlobals().main_thread.load(); }

  void Synchronize(std::thread::id thread, const std::function<void()>& procedure) override {
    if (thread == std::this_thread::get_id()) {
      procedure();
      return;
    }
    auto call = std::make_shared<SyncCall>();
    // The caller waits until the procedure ran or was dropped, so the queue may refer to it.
    Procedure queued{[&procedure] { procedure(); }, call};
    std::shared_ptr<LoopState> target = FindLoop(thread);
    if (!target || !target->Enqueue(std::move(queued))) {
      throw EInvalidOperation("Synchronize: thread " + DescribeThread(thread) + " runs no message loop");
    }
    call->Wait();
  }

  void Queue(std::function<void()> procedure) override {
    if (!procedure) throw EInvalidOperation("Queue: the procedure is empty");
    std::shared_ptr<LoopState> target = FindLoop(MainThreadId());
    if (!target || !target->Enqueue(Procedure{std::move(procedure), nullptr})) {
      throw EInvalidOperation(
          "Queue: there is no main thread with a message loop (InitializeMainThread was not "
          "called, or the main thread has ended)");
    }
  }

  void StartThread(std::function<void()> body) override {
    if (!body) throw EInvalidOperation("StartThread: the thread body is empty");
    Globals& globals = TheGlobals();
    {
      std::lock_guard lock(globals.threads_mutex);
      ++globals.running_threads;
    }
    try {
      std::thread(RunStartedThread, std::move(body)).detach();
    } catch (...) {
      std::lock_guard lock(globals.threads_mutex);
      --globals.running_threads;
      throw;
    }
  }
};

}  // namespace

}  // namespace internal

using internal::Clock;
using internal::LoopAccess;

MessageLoop::MessageLoop(std::shared_ptr<internal::LoopState> state) : state_(std::move(state)) {}

MessageLoop::~MessageLoop() { state_->Close(); }

MessageLoop& MessageLoop::ForCurrentThread() {
  if (internal::t_loop_ended) throw EInvalidOperation("this thread's message loop has ended with the thread");
  internal::ThreadLoop& holder = internal::t_thread_loop;
  if (!holder.loop) {
    const std::thread::id thread = std::this_thread::get_id();
    auto state = std::make_shared<internal::LoopState>(thread);
    {
      internal::Globals& globals = internal::TheGlobals();
      std::lock_guard lock(globals.mutex);
      globals.loops[thread] = state;
    }
    holder.loop.reset(new MessageLoop(std::move(state)));
  }
  return *holder.loop;
}

int MessageLoop::Run() { return state_->Run(); }

bool MessageLoop::ProcessPendingMessages() { return state_->ProcessPending(); }

bool MessageLoop::ProcessUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  std::optional<Clock::time_point> deadline;
  if (timeout < internal::kEndlessTimeout) deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  return state_->ProcessUntil(predicate, deadline, /*stop_at_quit=*/true);
}

std::optional<int> MessageLoop::PendingQuitCode() const { return state_->PendingQuitCode(); }

std::optional<int> MessageLoop::TakeQuitCode() { return state_->TakeQuitCode(); }

void MessageLoop::SetWakeUp(std::function<void()> wake_up) { state_->SetWakeUp(std::move(wake_up)); }

std::thread::id MessageLoop::ThreadId() const { return state_->Thread(); }

XWindowSystem& PlatformWindowSystem() {
  static internal::LinuxWindowSystem* const window_system = new internal::LinuxWindowSystem;
  return *window_system;
}

void InitializeMainThread() {
  if (!HasWindowSystem()) SetWindowSystem(&PlatformWindowSystem());
  MessageLoop::ForCurrentThread();
  internal::TheGlobals().main_thread.store(std::this_thread::get_id());
}

void WaitForStartedThreads() {
  assert(!internal::t_started_thread.counted && "WaitForStartedThreads from a started thread would wait for itself");
  internal::Globals& globals = internal::TheGlobals();
  auto all_ended = [&globals] {
    std::lock_guard lock(globals.threads_mutex);
    return globals.running_threads == 0;
  };
  LoopAccess::State(MessageLoop::ForCurrentThread()).ProcessUntil(all_ended, std::nullopt, /*stop_at_quit=*/false);
}

}  // namespace kestrom::platform
