// What the program's session tests share: a running session with its window, and a script that answers the
// message dialogs as they open.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/kestrom_session.h"
#include "support/qt_test_application.h"
#include "support/scoped_environment.h"
#include "support/test_servers.h"
#include "ui/main_window_widget.h"
#include "ui/message_dialog.h"
#include "ui/view_widget.h"
#include "wizard/setup_pages.h"
#include "wizard/setup_startup.h"
#include "wizard/view_gear.h"

namespace kestrom::testing {

// Answers the program's message dialogs while the test waits: every time a dialog becomes the active modal
// widget, it is recorded and the next queued action runs on it (from a timer, inside the dialog's own loop:
// code after the call that opened a modal dialog runs only once it has closed). Without an action the dialog
// stays open.
class DialogScript {
 public:
  using XAction = std::function<void(XMessageDialog& dialog)>;
  struct Seen {
    QString Text;
    QString Caption;
    std::vector<QString> Buttons;
  };

  DialogScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }

  // The next dialog gets `action`.
  void Act(XAction action) { actions_.push_back(std::move(action)); }
  // The next dialog is answered with the button at `position` (0: the leftmost).
  void Answer(int position) {
    Act([position](XMessageDialog& dialog) {
      dialog.CommandFrame()->Buttons().at(static_cast<std::size_t>(position))->click();
    });
  }
  const std::vector<Seen>& Dialogs() const { return seen_; }
  // The dialog open now, or null.
  static XMessageDialog* Open() { return dynamic_cast<XMessageDialog*>(QApplication::activeModalWidget()); }

 private:
  void Poll() {
    XMessageDialog* dialog = Open();
    if (dialog == nullptr || dialog == current_) return;
    current_ = dialog;
    Seen seen{dialog->MessageLabel()->text(), dialog->windowTitle(), {}};
    for (QPushButton* button : dialog->CommandFrame()->Buttons()) seen.Buttons.push_back(button->text());
    seen_.push_back(seen);
    if (actions_.empty()) return;  // left open
    const XAction action = std::move(actions_.front());
    actions_.erase(actions_.begin());
    action(*dialog);
  }

  QTimer timer_;
  std::vector<XAction> actions_;
  std::vector<Seen> seen_;
  QPointer<XMessageDialog> current_;  // the dialog acted on last
};

// A running session of the program with its window shown, and the exit code of the quit request that would
// have ended it.
class RunningProgram {
 public:
  RunningProgram() {
    XSessionOptions options;
    options.CommandLine = "/opt/orvel/kestrom";
    options.OnQuit = [this](int code) {
      if (!exit_code_) exit_code_ = code;
    };
    session_ = std::make_unique<XKestromSession>(options);
    session_->Show();
  }

  XMainWindowWidget& Window() const { return session_->Window(); }
  XSetupProgram& Program() const { return session_->Program(); }
  TSetupPageID Page() const { return Program().ViewGear()->PageGear()->Current->PageID; }
  const std::optional<int>& ExitCode() const { return exit_code_; }
  // Ends the session (as the program does once its loop has ended).
  void End() { session_.reset(); }

  bool WaitForPage(TSetupPageID page) {
    return ProcessEventsUntil([&] { return Page() == page; });
  }
  bool WaitForExit() {
    return ProcessEventsUntil([&] { return exit_code_.has_value(); });
  }
  // Presses `key` where the keyboard focus is (the window when nothing has it).
  void Key(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || target->window() != &Window()) target = Window().focusWidget();
    QTest::keyClick(target != nullptr ? target : &Window(), key);
  }
  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

 private:
  std::optional<int> exit_code_;
  std::unique_ptr<XKestromSession> session_;
};

}  // namespace kestrom::testing
