// XQtMessagePump: the platform loop's wake-up as a queued call into Qt's loop, and quit requests as Qt's exit.
#include "ui/qt_message_pump.h"

#include <cassert>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "platform/message_loop.h"

namespace kestrom {

XQtMessagePump::XQtMessagePump(XQuitHandler on_quit) : on_quit_(std::move(on_quit)) {
  assert(QCoreApplication::instance() != nullptr && "the message pump needs a Qt application");
  // The wake-up runs on whichever thread queued something: it only flags and posts (QCoreApplication's event
  // posting is thread-safe), never waits.
  platform::MessageLoop::ForCurrentThread().SetWakeUp([this, shared = shared_] {
    if (shared->scheduled.exchange(true)) return;  // a drain is on its way already
    QMetaObject::invokeMethod(
        this, [this] { ScheduleDrain(); }, Qt::QueuedConnection);
  });
}

XQtMessagePump::~XQtMessagePump() {
  // After SetWakeUp returns the old wake-up is neither running nor called again, so no new post names this
  // object; posted calls still waiting die with it (QObject removes its posted events).
  platform::MessageLoop::ForCurrentThread().SetWakeUp({});
}

void XQtMessagePump::ScheduleDrain() {
  // Cleared before dispatching: anything queued from now on schedules a new drain.
  shared_->scheduled.store(false);
  Drain();
}

void XQtMessagePump::Drain() {
  platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
  // A pending quit request makes ProcessPendingMessages dispatch nothing: it is taken below either way.
  loop.ProcessPendingMessages();
  if (const std::optional<int> exit_code = loop.TakeQuitCode()) {
    if (!exit_code_) exit_code_ = exit_code;
    if (on_quit_) {
      on_quit_(*exit_code);
    } else {
      // Ends every Qt loop running on this thread, a modal dialog's among them.
      QCoreApplication::exit(*exit_code);
    }
  }
}

void QtDelayedCall(std::chrono::milliseconds delay, std::function<void()> procedure) {
  QTimer::singleShot(delay, QCoreApplication::instance(), std::move(procedure));
}

}  // namespace kestrom
