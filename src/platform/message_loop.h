// Per-thread message queues and loops, hidden windows and cross-thread calls: the Linux window system.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/window_system.h"

namespace kestrom::platform {

namespace internal {
class LoopState;
struct LoopAccess;
}  // namespace internal

// The calling thread's message queue and the loops that dispatch it. Every thread may have one; it is created
// on first use and destroyed when the thread ends, and with it the windows the thread still owns and every
// message still queued (synchronised calls still waiting fail in their callers).
//
// The queue holds, in the order they arrived, window messages for the thread's windows, quit requests and
// procedures handed over by Synchronize and Queue. Dispatching calls the window procedure, or runs the
// procedure, with no lock held, so a procedure may post, allocate windows and run a nested loop.
//
//   MessageLoop& loop = MessageLoop::ForCurrentThread();
//   const int exit_code = loop.Run();
//
// Threading: a loop belongs to its thread. Run, ProcessPendingMessages, ProcessUntil, PendingQuitCode and
// TakeQuitCode are for that thread only; SetWakeUp and ThreadId may be called from any thread. Other threads
// reach the queue only through the window system (PostMessage, Synchronize, Queue).
class MessageLoop {
 public:
  // The calling thread's loop, created on first use. Raises EInvalidOperation while the thread is ending.
  static MessageLoop& ForCurrentThread();

  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Dispatches, waiting for more when the queue is empty, until a quit request is met; returns its exit code.
  // A quit request that a nested loop met before (see PendingQuitCode) ends Run at once.
  int Run();

  // Dispatches what is queued at the moment of the call, without waiting; messages queued meanwhile wait for
  // the next call. False when it met a quit request: dispatching stopped there, and the exit code is kept as
  // PendingQuitCode. Also false, without dispatching, while a quit request is pending.
  bool ProcessPendingMessages();

  // Dispatches, and waits for messages, until `predicate` answers true or `timeout` has passed; returns the
  // predicate's last answer. The predicate is asked before each message and at least every few milliseconds,
  // so it may watch state that other threads change. A quit request met (or already pending) ends the wait
  // early; its exit code is kept as PendingQuitCode.
  bool ProcessUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

  // The exit code of a quit request that ProcessPendingMessages or ProcessUntil met and that nobody has taken
  // yet; while one is pending, those two dispatch nothing. TakeQuitCode also clears it.
  std::optional<int> PendingQuitCode() const;
  std::optional<int> TakeQuitCode();

  // Installs a function called whenever something is queued for this loop, on the queuing thread, so that a
  // toolkit's own loop can schedule a call to ProcessPendingMessages; if something waits already, the new
  // function is called once at once. The function must be cheap, must not throw, must not wait for this
  // loop's thread and must not call SetWakeUp. When SetWakeUp returns, the previous function is no longer
  // running and will not be called again; an empty function removes it. Run and ProcessUntil are woken
  // either way.
  void SetWakeUp(std::function<void()> wake_up);

  // The thread this loop belongs to.
  std::thread::id ThreadId() const;

 private:
  friend struct internal::LoopAccess;
  explicit MessageLoop(std::shared_ptr<internal::LoopState> state);

  std::shared_ptr<internal::LoopState> state_;
};

// Installs the Linux window system (unless a window system is installed already) and makes the calling thread
// the main thread: the one Queue and the engines' windows address. Call it at start-up, before any other
// thread uses the window system; a later call moves the main thread to the caller.
void InitializeMainThread();

// Blocks until every thread started by the window system's StartThread has ended, its thread-local objects
// (its message loop among them) destroyed. Meanwhile the calling thread's message loop keeps dispatching, so
// that threads waiting in Synchronize to it can finish; a quit request met is kept as PendingQuitCode. Must not
// be called from a started thread.
void WaitForStartedThreads();

// The Linux window system, whether installed or not.
XWindowSystem& PlatformWindowSystem();

}  // namespace kestrom::platform
