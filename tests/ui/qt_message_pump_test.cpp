// Tests of the one event loop: the platform loop's work runs inside Qt's, modal dialogs included, workers'
// questions are answered on the main thread, quit requests end the loop, delayed calls run from Qt's timers.
#include "ui/qt_message_pump.h"

#include <atomic>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/window_system.h"
#include "platform/message_loop.h"
#include "support/qt_test_application.h"
#include "support/test_languages.h"
#include "ui/message_dialog.h"

namespace kestrom {
namespace {

using testing::ProcessEventsUntil;

class QtMessagePumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::QtTestApplication();
    platform::InitializeMainThread();
  }

  testing::TestLanguages languages_;
};

// A worker asks; the main thread shows the dialog from Qt's loop (the pump drains the platform loop) while
// the worker waits, and the answer reaches the worker. Qt's loop keeps running the platform's queued calls
// while the dialog is open.
TEST_F(QtMessagePumpTest, AWorkersQuestionIsShownOnTheMainThreadWhileQtRuns) {
  XQtMessagePump pump([](int) {});
  SetMessageDialogs(std::make_shared<XQtMessageDialogs>("Install"));
  bool queued_call_ran = false;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<XMessageDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (!queued_call_ran) {
      // While the dialog is open, a call queued to the main thread runs.
      WindowSystem().Queue([&] { queued_call_ran = true; });
      return;
    }
    EXPECT_EQ(dialog->MessageLabel()->text(), "Overwrite?");
    dialog->CommandFrame()->Buttons()[1]->click();  // No
  });
  answerer.start(10);
  std::atomic<int> answer{-1};
  std::thread worker(
      [&] { answer = ShowMessageDialog("Overwrite?", "", kIconQuestion, XCommandFrame::kCmdYesNo, kMrYes); });
  EXPECT_TRUE(ProcessEventsUntil([&] { return answer.load() != -1; }));
  worker.join();
  answerer.stop();
  EXPECT_EQ(answer.load(), kMrNo);
  EXPECT_TRUE(queued_call_ran);
  SetMessageDialogs(nullptr);
}

// A quit request met by the pump reaches its handler with the exit code.
TEST_F(QtMessagePumpTest, AQuitRequestEndsTheLoopWithItsExitCode) {
  std::vector<int> codes;
  XQtMessagePump pump([&](int code) { codes.push_back(code); });
  std::thread([] { WindowSystem().Queue([] { WindowSystem().PostQuitMessage(3); }); }).join();
  EXPECT_TRUE(ProcessEventsUntil([&] { return !codes.empty(); }));
  EXPECT_EQ(codes, std::vector<int>{3});
  EXPECT_EQ(pump.ExitCode(), 3);
}

TEST_F(QtMessagePumpTest, TheLanguageManagersDelayedCallRunsFromQtsTimer) {
  XQtMessagePump pump([](int) {});
  bool ran = false;
  QtDelayedCall(std::chrono::milliseconds(20), [&] { ran = true; });
  EXPECT_FALSE(ran) << "a delayed call never runs at once";
  EXPECT_TRUE(ProcessEventsUntil([&] { return ran; }));
}

// With the default handler a quit request ends Qt's loops, a modal dialog's and the application's, with its
// exit code; afterwards Qt's loops run again as before.
TEST_F(QtMessagePumpTest, AQuitRequestEndsQtsLoopsFromInsideAModalDialog) {
  XQtMessagePump pump;
  QDialog dialog;
  int dialog_result = -1;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(
        20, [] { std::thread([] { WindowSystem().Queue([] { WindowSystem().PostQuitMessage(5); }); }).join(); });
    dialog_result = dialog.exec();
  });
  EXPECT_EQ(QApplication::exec(), 5);
  EXPECT_EQ(dialog_result, QDialog::Rejected);
  EXPECT_EQ(pump.ExitCode(), 5);

  QDialog later;
  QTimer::singleShot(20, &later, [&] { later.done(7); });
  EXPECT_EQ(later.exec(), 7);
}

}  // namespace
}  // namespace kestrom
