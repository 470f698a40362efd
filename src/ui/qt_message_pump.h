// XQtMessagePump: runs the platform message loop of the main thread inside Qt's event loop.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

namespace kestrom {

// Binds the calling thread's platform message loop (platform::MessageLoop) to Qt's event loop, so that one loop
// runs the program: whenever something is queued for the platform loop (an engine's 0x80C8 message, a
// Synchronize or Queue from a worker, an inter-application message), the loop's wake-up posts one queued call
// into Qt's loop, and that call dispatches what waits. Qt delivers the call in every loop it runs on this
// thread, the nested loops of modal dialogs included, so dispatch goes on while a dialog is open.
//
// A quit request met while dispatching (a window closed, the application ended after a failure or a
// self-update) is handed to the quit handler, which by default ends Qt's loops: QCoreApplication::exit with the
// request's exit code. Tests that drive the loop themselves record the code instead.
//
//   QApplication app(argc, argv);
//   platform::InitializeMainThread();
//   XQtMessagePump pump;             // from here on the platform loop runs inside app.exec()
//   const int exit_code = app.exec();
//
// Create it on the thread that runs Qt's loop (the main thread), after the QCoreApplication, and destroy it
// before the QCoreApplication; the destructor unhooks the wake-up. Thread-safety: the wake-up it installs may
// run on any thread; everything else is main-thread only.
class XQtMessagePump : public QObject {
 public:
  using XQuitHandler = std::function<void(int exit_code)>;

  // `on_quit` empty: QCoreApplication::exit.
  explicit XQtMessagePump(XQuitHandler on_quit = {});
  ~XQtMessagePump() override;
  XQtMessagePump(const XQtMessagePump&) = delete;
  XQtMessagePump& operator=(const XQtMessagePump&) = delete;

  // Dispatches what the platform loop holds now, as the queued call does. Main thread.
  void Drain();

  // The exit code of the first quit request met, if any.
  std::optional<int> ExitCode() const { return exit_code_; }

 private:
  // Posted (queued) to this object by the wake-up; at most one waits at a time.
  void ScheduleDrain();

  // Shared with the wake-up, which may run on another thread after this object has begun to go away: it only
  // posts when `alive` holds.
  struct XShared {
    std::atomic<bool> scheduled{false};
  };
  std::shared_ptr<XShared> shared_ = std::make_shared<XShared>();
  XQuitHandler on_quit_;
  std::optional<int> exit_code_;
};

// Runs `procedure` on the main thread once `delay` has passed, from Qt's loop (a single-shot timer). The
// language manager's delayed call in a program that runs Qt. Main thread.
void QtDelayedCall(std::chrono::milliseconds delay, std::function<void()> procedure);

}  // namespace kestrom
