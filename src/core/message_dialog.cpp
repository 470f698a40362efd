// The process-wide message dialog service and the hand-over of dialogs to the main thread.
#include "core/message_dialog.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/window_system.h"

namespace kestrom {
namespace {

std::mutex g_dialogs_lock;  // guards g_dialogs
std::shared_ptr<IXMessageDialogs> g_dialogs;

// Runs `show` on the main thread when a window system knows one and the caller is another thread; else here.
template <class Show>
void OnMainThread(Show&& show) {
  if (HasWindowSystem() && !WindowSystem().IsMainThread()) {
    WindowSystem().Synchronize(WindowSystem().MainThreadId(), std::forward<Show>(show));
  } else {
    show();
  }
}

}  // namespace

void SetMessageDialogs(std::shared_ptr<IXMessageDialogs> dialogs) {
  std::lock_guard lock(g_dialogs_lock);
  g_dialogs = std::move(dialogs);
}

std::shared_ptr<IXMessageDialogs> MessageDialogs() {
  std::lock_guard lock(g_dialogs_lock);
  return g_dialogs;
}

int ShowMessageDialog(const XMessageDialogRequest& request) {
  std::shared_ptr<IXMessageDialogs> dialogs = MessageDialogs();
  if (!dialogs) return std::max(request.DefaultResult, 0);
  int result = 0;
  OnMainThread([&] { result = dialogs->ShowMessage(request); });
  return std::max(result, 0);
}

int ShowMessageDialog(const std::string& text, const std::string& caption, int icon, XCommandFrame frame,
                      int default_result) {
  return ShowMessageDialog(XMessageDialogRequest{text, caption, icon, {}, frame, default_result});
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  std::shared_ptr<IXMessageDialogs> dialogs = MessageDialogs();
  if (!dialogs) return false;
  bool confirmed = false;
  OnMainThread([&] { confirmed = dialogs->InputQuery(caption, prompt, value); });
  return confirmed;
}

}  // namespace kestrom
