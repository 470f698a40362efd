// The window, message and thread services that the engine core stands on, implemented by the platform layer.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace kestrom {

// A window handle; 0 is no window.
using XWindowHandle = std::uintptr_t;

// One window message as the window procedure receives it; the procedure stores its answer in `Result`.
struct XWindowMessage {
  XWindowHandle Window = 0;
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

// Message numbers the core knows.
inline constexpr std::uint32_t kWmQuit = 18;                   // quit request; WParam carries the exit code
inline constexpr std::uint32_t kWmTimeChange = 30;             // the system time changed
inline constexpr std::uint32_t kWmApp = 0x8000;                // first application message number
inline constexpr std::uint32_t kWmEngineFlush = kWmApp + 200;  // 0x80C8: an engine queue has work

// A window procedure; called on the thread that owns the window.
using XWindowProcedure = std::function<void(XWindowMessage& message)>;

// What PeekWindowMessage found.
enum class XPeekResult {
  kNone,     // no such message waits
  kRemoved,  // the message was taken out of the queue and copied to `message`
  kQuit,     // a quit request waited ahead of it: it was taken out; its exit code is in `message.WParam`
};

// The platform's window and thread services. One instance serves the process; it is installed at start-up
// (SetWindowSystem) before any engine is created. Every operation may be called from any thread unless it
// says otherwise. A window belongs to the thread that allocated it; its procedure runs on that thread, when
// that thread's message loop dispatches.
class XWindowSystem {
 public:
  virtual ~XWindowSystem() = default;

  // Allocates a hidden utility window owned by the calling thread, whose messages go to `procedure`.
  virtual XWindowHandle AllocateHWnd(XWindowProcedure procedure) = 0;
  // Destroys a window; its waiting messages are dropped. Must be called on the owning thread.
  virtual void DeallocateHWnd(XWindowHandle window) = 0;

  // Queues a message for `window` and wakes its thread. False when the window does not exist (the message is
  // lost).
  virtual bool PostMessage(XWindowHandle window, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam) = 0;

  // Calls the window's procedure with the message on the window's thread and waits for it; on that very
  // thread the call is direct. Answers the procedure's Result in `result`; false when the window does not
  // exist (or its thread's loop has ended). An exception from the procedure propagates to the caller.
  virtual bool SendMessage(XWindowHandle window, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam,
                           std::intptr_t& result) = 0;

  // Removes the first waiting message numbered `msg` for `window` from the calling thread's queue. A quit
  // request waiting ahead of it is removed instead and reported as kQuit.
  virtual XPeekResult PeekWindowMessage(XWindowHandle window, std::uint32_t msg, XWindowMessage& message) = 0;

  // Asks the calling thread's message loop to end with `exit_code` once the messages before it are handled.
  virtual void PostQuitMessage(int exit_code) = 0;

  // Default handling of a message no procedure took: sets `Result` to 0.
  virtual void DefWindowProc(XWindowMessage& message) = 0;

  // The main thread runs the program's message loop and owns its windows.
  virtual std::thread::id MainThreadId() const = 0;
  bool IsMainThread() const { return std::this_thread::get_id() == MainThreadId(); }

  // Runs `procedure` on `thread` (which must run a message loop) and waits until it has run; on that very
  // thread it runs at once. An exception from the procedure propagates to the caller.
  virtual void Synchronize(std::thread::id thread, const std::function<void()>& procedure) = 0;
  // Queues `procedure` to run on the main thread and returns at once.
  virtual void Queue(std::function<void()> procedure) = 0;

  // Starts a new thread that runs `body`. The window system keeps count of the threads it started, so that
  // the program (and tests) can wait for them to end before tearing down.
  virtual void StartThread(std::function<void()> body) = 0;
};

// The installed window system. WindowSystem() raises EInvalidOperation when none is installed.
void SetWindowSystem(XWindowSystem* window_system);
XWindowSystem& WindowSystem();
bool HasWindowSystem();

}  // namespace kestrom
