// The work of the window-message item: send, send with a time-out, or post to found or all top-level windows.
#include <chrono>
#include <cstdint>
#include <string>

#include "install/model/system_items.h"
#include "install/run/system_work_internal.h"
#include "platform/app_windows.h"
#include "platform/registered_messages.h"

namespace kestrom::internal {
namespace {

// Delivers the message to the windows of WndClass and WndTitle (an empty filter matches every window), or to
// every window with Broadcast. Sends block the install worker until each window answers (or its time-out
// passes). Fails only when there is no message number; finding no window is a success.
bool SendWindowsMessage(TXUIMessageItem& item, XOwned<TXUICustomItem>& undo_item) {
  const std::uint32_t msg = item.MsgName.empty() ? item.WndMsg : RegisterWindowMessage(item.MsgName);
  if (msg == 0) return false;
  const std::string window_class = item.Broadcast ? std::string() : item.WndClass;
  const std::string title = item.Broadcast ? std::string() : item.WndTitle;
  // wParam is the system's unsigned 32-bit word, lParam its signed one.
  const auto wparam = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(item.wParam));
  const auto lparam = static_cast<std::intptr_t>(item.lParam);
  switch (item.Options) {
    case optmSend: SendMessageToWindows(window_class, title, msg, wparam, lparam); break;
    case optmSendTimeout:
      SendMessageTimeoutToWindows(window_class, title, msg, wparam, lparam, std::chrono::milliseconds(item.Timeout));
      break;
    case optmPost: PostMessageToWindows(window_class, title, msg, wparam, lparam); break;
  }
  return item.CompleteExecute(true, undo_item);
}

}  // namespace

void RegisterMessageItemWork() { RegisterWorkFor<TXUIMessageItem, SendWindowsMessage>(); }

}  // namespace kestrom::internal
