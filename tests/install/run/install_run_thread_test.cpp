// The install run on a worker thread: its dialogs are shown by the main thread while the worker waits.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/window_system.h"
#include "install/model/content_items.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/run/install_run.h"
#include "platform/message_loop.h"
#include "run_test_util.h"
#include "support/scripted_dialogs.h"

namespace kestrom {
namespace {

using testing::InstallRunTest;
using testing::ScriptedDialogs;

// The worker's run meets two file errors, and the dialogs for both must be handed to the main
// thread, which pumps its message loop in the meantime.
TEST_F(InstallRunTest, DialogsOfAWorkerRunAreShownByTheMainThread) {
  auto dialogs = ScriptedDialogs::Install();
  XOwned<TXInstall> package(XCreate<TXInstall>());
  // A file named blocked stands where the two blocked/ targets need a folder, so both of those
  // file items fail and, under eoShow, each asks for a dialog; fine.txt is still written.
  WriteFile(Path("app/blocked"), "a file where a folder is needed");
  for (const char* name : {"blocked/a.txt", "blocked/b.txt", "fine.txt"}) {
    auto* text = XCreate<TXUITextItem>();
    text->TextName = name;
    text->Text = "x";
    package->Items().Add(text);
    auto* file = XCreate<TXUITextFileItem>();
    file->FileName = std::string("<install>") + name;
    file->TextName = name;
    file->ErrorOptions = eoShow;
    package->Items().Add(file);
  }
  // These are atomic because the worker writes them while the main thread reads them.
  std::atomic<bool> done{false};
  std::atomic<int> progress_calls{0};
  bool result = false;
  WindowSystem().StartThread([&] {
    result = RunInstall(*package, [&](TXUISection, const std::string&, int) { ++progress_calls; });
    done = true;
  });
  // The worker's dialog requests are handled here on the main thread until the run ends or sixty
  // seconds pass.
  platform::MessageLoop::ForCurrentThread().ProcessUntil([&] { return done.load(); }, std::chrono::seconds(60));
  platform::WaitForStartedThreads();
  ASSERT_TRUE(done);
  EXPECT_TRUE(result);
  // Three text items and three file items give six progress calls.
  EXPECT_EQ(progress_calls, 6);
  EXPECT_EQ(ReadFile(Path("app/fine.txt")), "x");
  ASSERT_EQ(dialogs->Count(), 2u);
  for (const ScriptedDialogs::Shown& shown : dialogs->Dialogs()) EXPECT_EQ(shown.Thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace kestrom
