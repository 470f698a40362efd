// The process-wide message dialog service and the hand-over of dialogs to the main thread.
#include "core/message_dialog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "core/event_log.h"
#include "core/window_system.h"

namespace kestrom {
namespace {

// The service is held as a shared pointer so that a reader keeps its own reference. A replacement
// by SetMessageDialogs then cannot destroy a service while one of its dialogs is still open.
std::mutex g_dialogs_lock;  // guards g_dialogs
std::shared_ptr<IXMessageDialogs> g_dialogs;

// Runs `show` on the main thread when a window system knows one and the caller is another thread; else here.
template <class Show>
void OnMainThread(Show&& show) {
  // Without a window system, or on the main thread itself, there is no hand-over and `show` runs
  // on the calling thread.
  if (HasWindowSystem() && !WindowSystem().IsMainThread()) {
    // The caller waits here until the main thread has run `show`, so lambdas may capture the
    // caller's locals by reference.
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
  // The copy taken under the lock keeps the service alive for the whole dialog, even if it is
  // replaced meanwhile.
  std::shared_ptr<IXMessageDialogs> dialogs = MessageDialogs();
  // The default is clamped to 0 as well. For example, a DefaultResult of -1 is answered as 0 when
  // no service is installed.
  int result = std::max(request.DefaultResult, 0);
  if (dialogs) {
    OnMainThread([&] { result = dialogs->ShowMessage(request); });
    // The service's answer is clamped again here, so the "never below 0" rule holds even if a
    // service returns a negative tag.
    result = std::max(result, 0);
  }
  if (EventLogActive()) {
    // For example, caption "Setup", text "Overwrite?", frame kCmdRenameOverwriteCancel and result
    // 4 log "Setup: Overwrite? -> Overwrite". An empty caption drops the "Setup: " prefix.
    const std::string caption = request.Caption.empty() ? std::string() : request.Caption + ": ";
    LogEvent(XEventKind::kQuestion, "dialog",
             caption + request.Text + " -> " + CommandResultName(request.Frame, result));
  }
  return result;
}

int ShowMessageDialog(const std::string& text, const std::string& caption, int icon, XCommandFrame frame,
                      int default_result) {
  return ShowMessageDialog(XMessageDialogRequest{text, caption, icon, {}, frame, default_result});
}

// Tags are named per frame, so one tag can read differently in different frames. Tag 6 is "Yes" in
// kCmdYesNo but "Stop" in kCmdStopContinue. A tag the frame lacks, such as 2 with kCmdOK, falls
// through to "result 2".
std::string CommandResultName(XCommandFrame frame, int result) {
  switch (frame) {
    case XCommandFrame::kCmdOK:
      if (result == kMrOk) return "OK";
      break;
    case XCommandFrame::kCmdClose:
      if (result == kMrOk) return "Close";
      break;
    case XCommandFrame::kCmdOKCancel:
      if (result == kMrOk) return "OK";
      if (result == kMrCancel) return "Cancel";
      break;
    case XCommandFrame::kCmdYesNo:
      if (result == kMrYes) return "Yes";
      if (result == kMrNo) return "No";
      break;
    case XCommandFrame::kCmdStopContinue:
      if (result == kMrYes) return "Stop";
      if (result == kMrNo) return "Continue";
      break;
    case XCommandFrame::kCmdResumeExitSetup:
      if (result == kMrOk) return "Resume";
      if (result == kMrCancel) return "Exit Setup";
      break;
    case XCommandFrame::kCmdRenameOverwriteCancel:
      if (result == kMrOk) return "Rename";
      if (result == kMrRetry) return "Overwrite";
      if (result == kMrCancel) return "Cancel";
      break;
  }
  return "result " + std::to_string(result);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  std::shared_ptr<IXMessageDialogs> dialogs = MessageDialogs();
  // Without a service the function answers false and leaves `value` untouched.
  if (!dialogs) return false;
  bool confirmed = false;
  // `value` is passed by reference into the main-thread call, so the entered text lands in the
  // caller's string.
  OnMainThread([&] { confirmed = dialogs->InputQuery(caption, prompt, value); });
  return confirmed;
}

}  // namespace kestrom
