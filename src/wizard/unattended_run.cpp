// RunUnattended: the headless setup program, its terminal dialogs, its progress lines and its signal handling.
#include "wizard/unattended_run.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "core/aspects.h"
#include "core/core_app.h"
#include "core/event_log.h"
#include "core/message_dialog.h"
#include "core/window_system.h"
#include "install/model/app_item.h"
#include "install/model/install.h"
#include "install/model/install_state.h"
#include "install/model/shortcut_items.h"
#include "install/model/should_run.h"
#include "install/run/console_dialogs.h"
#include "install/run/undo_log.h"
#include "platform/message_loop.h"
#include "platform/vo_app.h"
#include "wizard/exit_codes.h"
#include "wizard/install_engine_aspects.h"
#include "wizard/main_window.h"
#include "wizard/setup_pages.h"
#include "wizard/setup_startup.h"
#include "wizard/view_gear.h"
#include "wizard/views/download_frame.h"
#include "wizard/views/view_common.h"

namespace kestrom {

namespace {

// Prints every message on a stream, as one line, and answers it as XUnattendedAnswers says.
class XUnattendedDialogs final : public IXMessageDialogs {
 public:
  explicit XUnattendedDialogs(std::ostream& err) : err_(err) {}

  int ShowMessage(const XMessageDialogRequest& request) override {
    std::lock_guard guard(lock_);
    bool repeated = false;
    const int answer = answers_.Answer(request, repeated);
    err_ << "kestrom: ";
    if (!request.Caption.empty()) err_ << request.Caption << ": ";
    err_ << request.Text;
    if (request.Frame != XCommandFrame::kCmdOK && request.Frame != XCommandFrame::kCmdClose) {
      err_ << " [" << CommandResultName(request.Frame, answer) << (repeated ? ", asked again" : "") << "]";
    }
    err_ << std::endl;
    return answer;
  }

  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& /*value*/) override {
    std::lock_guard guard(lock_);
    err_ << "kestrom: " << caption << ": " << prompt << " [no answer: unattended]" << std::endl;
    return false;
  }

 private:
  std::mutex lock_;  // guards the stream and answers_
  std::ostream& err_;
  XUnattendedAnswers answers_;
};

// Errors of the event stream on a terminal, as they happen (the log file has everything).
class XErrorEcho final : public IXEventSink {
 public:
  explicit XErrorEcho(std::ostream& err) : err_(err) {}
  void Write(const XEvent& event) override {
    if (event.Kind != XEventKind::kError) return;
    std::lock_guard guard(lock_);
    err_ << "kestrom: error: " << event.Text << std::endl;
  }

 private:
  std::mutex lock_;
  std::ostream& err_;
};

// SIGINT and SIGTERM, taken by a thread of their own (sigwait) while the run lasts. Created before any other
// thread, so that every thread of the process blocks them (processes that the run starts get an empty signal
// mask). A signal is handed to the main thread's queue once Deliver has named the handler; one that comes
// earlier waits for it.
class XSignalWatch {
 public:
  XSignalWatch() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    thread_ = std::thread([this] {
      const timespec period{0, 200'000'000};
      while (!stop_.load(std::memory_order_acquire)) {
        const int number = sigtimedwait(&signals_, nullptr, &period);
        if (number <= 0) continue;
        std::lock_guard guard(lock_);
        if (handler_) {
          WindowSystem().Queue([handler = handler_, number] { handler(number); });
        } else if (pending_ == 0) {
          pending_ = number;
        }
      }
    });
  }
  ~XSignalWatch() {
    stop_.store(true, std::memory_order_release);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  XSignalWatch(const XSignalWatch&) = delete;
  XSignalWatch& operator=(const XSignalWatch&) = delete;

  // From now on signals go to `handler` on the main thread (whose window system must exist), a signal that came
  // before included. An empty handler stops the delivery. Main thread.
  void Deliver(std::function<void(int)> handler) {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
    if (handler_ && pending_ != 0) {
      WindowSystem().Queue([handler = handler_, number = pending_] { handler(number); });
      pending_ = 0;
    }
  }

 private:
  sigset_t signals_{};
  sigset_t previous_{};
  std::mutex lock_;  // guards handler_ and pending_
  std::function<void(int)> handler_;
  int pending_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Drives the wizard through typical mode and prints what happens. Owned by a shared pointer: what it queues to
// the main thread finds it gone when the run has ended.
class XUnattendedDriver : public std::enable_shared_from_this<XUnattendedDriver> {
 public:
  XUnattendedDriver(XSetupProgram& program, std::ostream& out, std::ostream& err)
      : program_(program), engine_(*program.Engine()), out_(out), err_(err) {
    TXInstallWizardPageGear& pages = *program_.ViewGear()->PageGear();
    pages.Observe<TXWizardPageChangedAspectOf<TSetupPageID>>(XHandler::Of<&XUnattendedDriver::OnPageChanged>(this));
    program_.ViewGear()->Observe<TXInstallRetryAspect>(XHandler::Of<&XUnattendedDriver::OnRetry>(this));
    if (TXVoCoreApp* core = TXVoCoreApp::Instance(); core != nullptr && core->Engine() != nullptr) {
      application_ = core->Engine();
      application_->Observe<TXAppTerminateAspect>(XHandler::Of<&XUnattendedDriver::OnTerminateRequest>(this));
    }
    for (const XOwned<TXCustomFrame>& view : program_.MainWindow()->Views()) {
      if (auto* download = dynamic_cast<TXInstallDownloadFrm*>(view.get())) {
        download_ = download;
        download->GetObservable().Observe<TXViewChangedAspect>(XHandler::Of<&XUnattendedDriver::OnProgress>(this));
      }
    }
  }
  ~XUnattendedDriver() {
    program_.ViewGear()->PageGear()->RemoveObserver(XHandler::Of<&XUnattendedDriver::OnPageChanged>(this));
    program_.ViewGear()->RemoveObserver(XHandler::Of<&XUnattendedDriver::OnRetry>(this));
    if (application_ != nullptr) {
      application_->RemoveObserver(XHandler::Of<&XUnattendedDriver::OnTerminateRequest>(this));
    }
    if (download_ != nullptr) {
      download_->GetObservable().RemoveObserver(XHandler::Of<&XUnattendedDriver::OnProgress>(this));
    }
  }
  XUnattendedDriver(const XUnattendedDriver&) = delete;
  XUnattendedDriver& operator=(const XUnattendedDriver&) = delete;

  // The welcome page is entered while the program starts: the first Next is pressed from the queue, unless the
  // program is the restarted copy of a self-update, whose welcome view presses it itself.
  void Begin(bool restarted_copy) {
    engine_.Typical = true;
    program_.MainWindow()->SelectMode(0);
    if (!restarted_copy) Later(&XUnattendedDriver::PressNextOnWelcome);
  }

  void OnSignal(int number) { Cancel(number == SIGINT ? "SIGINT" : "SIGTERM"); }

 private:
  // Another installer's terminate request (to the "TPUtilWindow" window titled "Install"): like SIGTERM.
  void OnTerminateRequest(IXNotification& /*notification*/) { Cancel("a request to close"); }

  // Ends the run with kSetupExitCancelled while it can be cancelled; once installing, the install finishes.
  void Cancel(const std::string& name) {
    if (ending_) return;
    if (!engine_.CanCancel || engine_.Finished) {
      err_ << "kestrom: " << name << ": the installation is running and finishes first" << std::endl;
      LogInfo("setup", std::string(name) + " while installing: the installation finishes first");
      return;
    }
    err_ << "kestrom: " << name << ": the setup is cancelled; nothing was installed" << std::endl;
    LogInfo("setup", std::string(name) + ": cancelled");
    End(kSetupExitCancelled);
  }

  // Runs `step` from the main thread's queue, unless the driver is gone by then.
  void Later(void (XUnattendedDriver::*step)()) {
    WindowSystem().Queue([driver = weak_from_this(), step] {
      if (const auto alive = driver.lock()) ((*alive).*step)();
    });
  }

  void PressNext() {
    if (!ending_) program_.MainWindow()->ClickNext();
  }

  void PressNextOnWelcome() {
    const auto* current = program_.ViewGear()->PageGear()->Current;
    if (ending_ || current == nullptr || current->PageID != spWelcome) return;
    program_.MainWindow()->ClickNext();
  }

  void OnPageChanged(IXNotification& notification) {
    const auto* changed = XAspectAs<TXWizardPageChangedAspectOf<TSetupPageID>>(notification);
    if (changed == nullptr || ending_) return;
    if (changed->PageID == spFinish) {
      // An unattended run neither starts the product nor opens a web page.
      engine_.RunApplication = false;
      engine_.Link.clear();
      PrintSummary();
      End(kSetupExitSuccess);
    } else if (changed->PageID == spWelcome) {
      err_ << "kestrom: the setup cannot go on unattended (it would start over)" << std::endl;
      End(kSetupExitFailure);
    } else if (changed->PageID != spDownload) {
      // Typical mode has no other page; should one come, it is passed with its defaults.
      Later(&XUnattendedDriver::PressNext);
    }
  }

  void OnRetry(IXNotification& /*notification*/) {
    if (ending_) return;
    err_ << "kestrom: the setup cannot go on unattended (it would start over)" << std::endl;
    LogError("setup", "an unattended run does not start over");
    End(kSetupExitFailure);
  }

  void OnProgress(IXNotification& /*notification*/) {
    if (download_ == nullptr || ending_ || !download_->ProgressBarVisible || download_->WorkingTitle.empty()) return;
    const int percent = download_->Position / 10;
    const bool new_title = !download_->WorkingTitle.empty() && download_->WorkingTitle != last_title_;
    if (!new_title && percent < last_percent_ + 10) return;
    if (new_title) last_title_ = download_->WorkingTitle;
    last_percent_ = percent - percent % 10;
    out_ << "[" << (percent < 10 ? "  " : percent < 100 ? " " : "") << percent << "%] " << last_title_ << std::endl;
  }

  // What was installed where, the menu entries and shortcuts, and the command that removes the product.
  void PrintSummary() {
    const TXInstallState& state = InstallState();
    const TXInstall& package = engine_.Install();
    const std::string& title = engine_.ServerTitle.empty() ? engine_.ProductTitle : engine_.ServerTitle;
    if (engine_.VersionInstalled) {
      out_ << title << " is installed already";
      if (!state.InstallFolder.empty()) out_ << " in " << state.InstallFolder;
      out_ << "; added: " << package.Title << std::endl;
    } else {
      out_ << "Installed " << title;
      if (!state.InstallFolder.empty()) out_ << " into " << state.InstallFolder;
      out_ << std::endl;
    }
    for (const TXUICustomItem* item : package.Items()) {
      const auto* icon = dynamic_cast<const TXUIIconItem*>(item);
      if (icon == nullptr || icon->ClassType() != TXUIIconItem::StaticClass()) continue;
      std::error_code error;
      if (!std::filesystem::exists(icon->LinkPath(), error)) continue;
      out_ << (icon->IsDesktop ? "  desktop shortcut: " : "  menu entry: ") << icon->LinkPath() << std::endl;
    }
    for (std::int32_t i = 0; i < package.AppItems().Count(); ++i) {
      const TXUIAppItem* app = package.AppItems()[i];
      if (app->optSaveLog && !app->UIExe.empty()) {
        out_ << "  to uninstall " << app->Title << ": " << UninstallCommandLine(*app) << std::endl;
      }
    }
  }

  void End(int exit_code) {
    ending_ = true;
    LogInfo("setup", "the unattended run ends with exit code " + std::to_string(exit_code));
    WindowSystem().PostQuitMessage(exit_code);
  }

  XSetupProgram& program_;
  TXInstallWizardEngine& engine_;
  std::ostream& out_;
  std::ostream& err_;
  TXInstallDownloadFrm* download_ = nullptr;
  TXAppEngine* application_ = nullptr;  // the application engine whose terminate requests are observed
  std::string last_title_;
  int last_percent_ = -10;
  bool ending_ = false;
};

}  // namespace

int RunUnattended(const XUnattendedOptions& options) {
  std::ostream& out = *options.Out;
  std::ostream& err = *options.Err;
  XSignalWatch signals;
  platform::InitializeMainThread();
  XOwned<TXVoCoreApp> core(XCreate<TXVoCoreApp>());
  XOwned<TXVoApp> vo_app(XCreate<TXVoApp>());
  const auto dialogs = std::make_shared<XUnattendedDialogs>(err);
  const auto echo = std::make_shared<XErrorEcho>(err);
  SetMessageDialogs(dialogs);
  AddEventSink(echo);
  int exit_code = kSetupExitFailure;
  {
    XSetupProgram program;
    std::shared_ptr<XUnattendedDriver> driver;
    try {
      XSetupOptions setup;
      setup.CommandLine = options.CommandLine;
      setup.Switches = options.Switches;
      setup.Switches.Silent = true;
      setup.SetupVersion = options.SetupVersion;
      setup.UpdatePublicKey = options.UpdatePublicKey;
      program.Start(setup);
      vo_app->PublishApplicationWindow(program.ApplicationTitle());
      driver = std::make_shared<XUnattendedDriver>(program, out, err);
      // A signal still queued when the run has ended finds no driver.
      signals.Deliver([watched = std::weak_ptr<XUnattendedDriver>(driver)](int number) {
        if (const auto alive = watched.lock()) alive->OnSignal(number);
      });
      driver->Begin(program.Engine()->IsRestartedCopy());
      exit_code = program.RunMessageLoop();
    } catch (const std::exception& error) {
      err << "kestrom: " << error.what() << std::endl;
      LogError("setup", error.what());
      exit_code = kSetupExitFailure;
    }
    signals.Deliver(nullptr);
    driver.reset();
    program.Shutdown();
  }
  RemoveEventSink(echo);
  SetMessageDialogs(nullptr);
  vo_app.reset();
  core.reset();
  platform::WaitForStartedThreads();
  return exit_code;
}

}  // namespace kestrom
