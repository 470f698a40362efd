// ApplicationPresence: the published utility window, its requests, and the platform loop pumped inside Qt's.
#include "app_presence.h"

#include <QMetaObject>
#include <QTextStream>
#include <QWidget>

#include "core/error.h"
#include "platform/app_windows.h"
#include "platform/message_loop.h"
#include "platform/registered_messages.h"

namespace orvel {

ApplicationPresence::ApplicationPresence(QWidget& window, const std::string& title) : window_(window) {
  kestrom::platform::MessageLoop::ForCurrentThread().SetWakeUp([this, shared = shared_] {
    if (shared->scheduled.exchange(true)) return;  // a drain is on its way already
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
  });
  activate_message_ = kestrom::RegisterWindowMessage(kestrom::kActivateApplicationMessage);
  handle_ = kestrom::WindowSystem().AllocateHWnd([this](kestrom::XWindowMessage& message) { OnMessage(message); });
  published_ = activate_message_ != 0 && kestrom::PublishWindow(handle_, kestrom::kUtilWindowClass, title);
  if (!published_) {
    QTextStream(stderr) << "orvel-calendar: setup programs cannot ask this window to close: "
                        << QString::fromStdString(kestrom::ThreadErrorData().Text) << "\n";
  }
}

ApplicationPresence::~ApplicationPresence() {
  kestrom::UnpublishWindow(handle_);
  // A request being answered right now waits for this thread: let it finish before the window goes.
  kestrom::platform::WaitForStartedThreads();
  kestrom::WindowSystem().DeallocateHWnd(handle_);
  // From here on the wake-up neither runs nor is called; drains still queued die with this object.
  kestrom::platform::MessageLoop::ForCurrentThread().SetWakeUp({});
}

bool ApplicationPresence::ActivateRunningInstance(const std::string& title) {
  const std::uint32_t message = kestrom::RegisterWindowMessage(kestrom::kActivateApplicationMessage);
  return message != 0 &&
         kestrom::PostMessageToWindows(kestrom::kUtilWindowClass, title, message, kestrom::kRequestActivate, 0);
}

void ApplicationPresence::Drain() {
  // Cleared first: anything queued from now on schedules the next drain.
  shared_->scheduled.store(false);
  kestrom::platform::MessageLoop& loop = kestrom::platform::MessageLoop::ForCurrentThread();
  loop.ProcessPendingMessages();
  loop.TakeQuitCode();  // nothing here asks the platform loop to quit; Qt's loop decides when the program ends
}

void ApplicationPresence::OnMessage(kestrom::XWindowMessage& message) {
  if (activate_message_ == 0 || message.Msg != activate_message_) {
    kestrom::WindowSystem().DefWindowProc(message);
    return;
  }
  message.Result = 1;
  switch (message.WParam) {
    case kestrom::kRequestTerminate:
      // Queued, so that the sender gets its answer at once; closing saves the note.
      QMetaObject::invokeMethod(
          &window_, [&window = window_] { window.close(); }, Qt::QueuedConnection);
      break;
    case kestrom::kRequestActivate:
      if (window_.isMinimized()) window_.showNormal();
      window_.raise();
      window_.activateWindow();
      break;
    default: message.Result = 0; break;
  }
}

}  // namespace orvel
