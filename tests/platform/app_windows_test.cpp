// Tests of running applications across processes: named mutexes, published windows, window messages and the
// terminate request.
#include "platform/app_windows.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/window_system.h"
#include "platform/message_loop.h"
#include "platform/named_mutex.h"
#include "platform/registered_messages.h"
#include "support/app_window_helper.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using HelperProcess = testing::AppWindowHelper;
using testing::WaitForFile;

// IsMutexPresent takes a newline-separated list and is true when any listed name is held. A name
// containing slash, colon and backslash must still work.
TEST(NamedMutexTest, HeldUntilReleasedAndOneHolderAtATime) {
  const std::string names = "\nOther App\r\nKestrom Test Mutex/With:Odd\\Chars\n";
  EXPECT_FALSE(IsMutexPresent(names));
  {
    std::unique_ptr<XNamedMutex> mutex = XNamedMutex::Create("Kestrom Test Mutex/With:Odd\\Chars");
    ASSERT_NE(mutex, nullptr);
    EXPECT_TRUE(IsMutexPresent(names)) << "any listed name counts; blank lines and CR LF are ignored";
    // A held name cannot be created a second time, even in the same process. The call returns
    // nullptr and sets error code 2.
    EXPECT_EQ(XNamedMutex::Create("Kestrom Test Mutex/With:Odd\\Chars"), nullptr);
    EXPECT_EQ(ThreadErrorData().Code, 2);
  }
  // Leaving the scope destroys the unique_ptr, which releases the name.
  EXPECT_FALSE(IsMutexPresent(names));
}

// The same name in any letter case maps to the same number within
// kFirstRegisteredMessage..kLastRegisteredMessage. An empty name gets 0, which the valid names
// here do not get.
TEST(RegisteredMessagesTest, NamesMapToStableNumbersInTheRegisteredRange) {
  const std::uint32_t first = RegisterWindowMessage("KestromTestMessage");
  EXPECT_GE(first, kFirstRegisteredMessage);
  EXPECT_LE(first, kLastRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage("kestromtestMESSAGE"), first) << "names ignore letter case";
  const std::uint32_t second = RegisterWindowMessage("KestromOtherMessage");
  EXPECT_NE(second, first);
  EXPECT_NE(second, 0u);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(AppWindowsTest, ApplicationIsFoundAskedToCloseAndItsMutexGoesWithIt) {
  // Ready must hold before any lookup, since the helper takes its mutex and publishes its window
  // only after it has started.
  HelperProcess helper(KESTROM_APP_WINDOW_HELPER, "KestromHelperMutexA", "Orvel Test Window");
  ASSERT_TRUE(helper.Ready());
  EXPECT_TRUE(IsMutexPresent("KestromHelperMutexA"));

  const std::vector<XTopLevelWindow> found = FindWindows(kUtilWindowClass, "Orvel Test Window");
  ASSERT_EQ(found.size(), 1u);
  // The matching pid shows the window belongs to the helper process.
  EXPECT_EQ(found[0].ProcessId, helper.Pid());
  EXPECT_TRUE(FindWindows(kUtilWindowClass, "orvel test window").empty()) << "titles compare case-sensitively";
  EXPECT_TRUE(FindWindows("OtherClass", "").empty());

  // False when no line of the list matches a window. True when any line does, after which the
  // helper's terminate handler ends it with exit code 0 and its mutex and window disappear.
  EXPECT_FALSE(CloseApplicationWindows("No Such Window\n"));
  EXPECT_TRUE(CloseApplicationWindows("No Such Window\r\nOrvel Test Window\r\n"));
  EXPECT_EQ(helper.Wait(), 0);
  EXPECT_TRUE(helper.Terminated());
  EXPECT_FALSE(IsMutexPresent("KestromHelperMutexA"));
  EXPECT_TRUE(FindWindows(kUtilWindowClass, "Orvel Test Window").empty());
}

// A killed helper cleans up nothing itself. Its mutex must still vanish, and messages to its stale
// window must fail at once.
TEST(AppWindowsTest, KilledApplicationLeavesNoMutexAndMessagesFailCleanly) {
  HelperProcess helper(KESTROM_APP_WINDOW_HELPER, "KestromHelperMutexB", "Orvel Killed Window");
  ASSERT_TRUE(helper.Ready());
  const std::vector<XTopLevelWindow> found = FindWindows(kUtilWindowClass, "Orvel Killed Window");
  ASSERT_EQ(found.size(), 1u);

  helper.Kill();
  helper.Wait();
  EXPECT_FALSE(IsMutexPresent("KestromHelperMutexB"));
  std::intptr_t result = 0;
  // A time-out far beyond the test's own: the send can only return by failing at once, never by waiting it out.
  EXPECT_FALSE(SendWindowMessage(found[0], 0x8001, 0, 0, std::chrono::hours(24), result));
  EXPECT_FALSE(PostWindowMessage(found[0], 0x8001, 0, 0));
  EXPECT_TRUE(FindWindows(kUtilWindowClass, "Orvel Killed Window").empty());
  // The window's address is a filesystem path; after the failed send and post it must no longer
  // exist.
  EXPECT_FALSE(fs::exists(found[0].Address)) << "the dead window's leftover socket is removed";
  EXPECT_FALSE(CloseApplicationWindows("Orvel Killed Window"));
}

// The window lives on the test thread. A second thread sends 0x8001 with 20 and 2 and expects 20 ×
// 2 + 2 = 42, then posts 0x8002 with 7.
TEST(AppWindowsTest, MessagesReachThePublishedWindowsProcedureOnItsThread) {
  std::atomic<int> posted_value{0};
  std::thread::id procedure_thread;
  const XWindowHandle window = WindowSystem().AllocateHWnd([&](XWindowMessage& message) {
    procedure_thread = std::this_thread::get_id();
    if (message.Msg == 0x8001) message.Result = static_cast<std::intptr_t>(message.WParam) * 2 + message.LParam;
    if (message.Msg == 0x8002) posted_value = static_cast<int>(message.WParam);
  });
  ASSERT_TRUE(PublishWindow(window, "KestromTestClass", "In-process window"));
  const std::vector<XTopLevelWindow> found = FindWindows("KestromTestClass", "");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Title, "In-process window");

  // The caller waits for the answer while the window's thread (this one) keeps dispatching.
  std::atomic<bool> sent{false};
  std::intptr_t result = 0;
  std::thread sender([&] {
    sent = SendWindowMessage(found[0], 0x8001, 20, 2, 10'000ms, result) && PostWindowMessage(found[0], 0x8002, 7, 0);
  });
  // Only this loop dispatches the window's messages. Without it the send would block until its 10
  // s time-out, and the posted 7 would never arrive.
  platform::MessageLoop::ForCurrentThread().ProcessUntil([&] { return posted_value.load() == 7; }, 30s);
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(posted_value.load(), 7);
  // The procedure must run on the window's thread, not on the sender's.
  EXPECT_EQ(procedure_thread, std::this_thread::get_id());

  // After unpublishing, FindWindows no longer lists the class.
  UnpublishWindow(window);
  WindowSystem().DeallocateHWnd(window);
  EXPECT_TRUE(FindWindows("KestromTestClass", "").empty());
}

}  // namespace
}  // namespace kestrom
