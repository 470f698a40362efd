// Top-level windows that other processes of the same user can find by class and title, and message.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/window_system.h"

namespace kestrom {

// A published window as any process of the user sees it.
struct XTopLevelWindow {
  std::string Address;         // where it is reached; stable while the window is published
  std::int64_t ProcessId = 0;  // the publishing process
  std::string ClassName;
  std::string Title;
};

// Makes `window` (a window of this process, see XWindowSystem::AllocateHWnd) a top-level window with a class
// name and a title: other processes find it with FindWindows and their messages reach its procedure on its
// own thread. False (and the reason in the thread's error record) when it cannot be published.
// Thread-safety: any thread.
bool PublishWindow(XWindowHandle window, const std::string& class_name, const std::string& title);
// Withdraws a published window; nothing when it is not published. Any thread.
void UnpublishWindow(XWindowHandle window);
// Marks the program's own application window, which FindWindows never answers.
void SetApplicationWindow(XWindowHandle window);

// Every published window of the user, in a stable order (by process, then by window), other than the
// program's own application window, whose class name equals `class_name` (when not empty) and whose title
// equals `title` (when not empty). Comparisons are exact and case-sensitive, on at most 301 characters.
// Windows whose process has died are skipped and their leftovers removed.
std::vector<XTopLevelWindow> FindWindows(const std::string& class_name, const std::string& title);

// Calls the window's procedure in its process and waits for the answer, at most `timeout`. False when the
// window is gone, its process died, or the time-out passed.
bool SendWindowMessage(const XTopLevelWindow& window, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam,
                       std::chrono::milliseconds timeout, std::intptr_t& result);
// Queues the message for the window's thread; false when the window is gone.
bool PostWindowMessage(const XTopLevelWindow& window, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam);

// How long a plain send waits for an answer before it gives up.
inline constexpr std::chrono::milliseconds kSendMessageLimit{30'000};

// The window messaging of the shell services, over FindWindows(class_name, title). Each answers true when at
// least one window was found and no error occurred.
// Sends to each window, waiting 100 ms after each.
bool SendMessageToWindows(const std::string& class_name, const std::string& title, std::uint32_t msg,
                          std::uintptr_t wparam, std::intptr_t lparam);
// Sends with `timeout` to each window, waiting 100 ms after each.
bool SendMessageTimeoutToWindows(const std::string& class_name, const std::string& title, std::uint32_t msg,
                                 std::uintptr_t wparam, std::intptr_t lparam, std::chrono::milliseconds timeout);
// Posts to each window.
bool PostMessageToWindows(const std::string& class_name, const std::string& title, std::uint32_t msg,
                          std::uintptr_t wparam, std::intptr_t lparam);

// The class of the windows that applications which can be asked to close own, and the inter-application
// message with its requests (wParam).
inline constexpr const char* kUtilWindowClass = "TPUtilWindow";
inline constexpr const char* kActivateApplicationMessage = "KelmActivateApplication";
enum XActivateRequest : std::uintptr_t { kRequestActivate = 0, kRequestOpen = 1, kRequestTerminate = 2 };

// For each non-empty line of `titles`, sends the terminate request (the registered "KelmActivateApplication"
// message with wParam 2 and lParam 0, 5000 ms time-out) to the "TPUtilWindow" windows with that title.
// Answers whether any window got the request.
bool CloseApplicationWindows(const std::string& titles);

}  // namespace kestrom
