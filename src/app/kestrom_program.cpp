// RunKestrom: the switches and the log, then either the unattended run or Qt with one session of the program.
#include "app/kestrom_program.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include <QApplication>

#include "app/display_check.h"
#include "app/first_paint_watcher.h"
#include "app/kestrom_session.h"
#include "app/setup_images.h"
#include "core/event_log.h"
#include "install/run/run_recovery.h"
#include "platform/event_log_file.h"
#include "platform/params.h"
#include "ui/main_window_widget.h"
#include "ui/ui_metrics.h"
#include "wizard/setup_switches.h"
#include "wizard/unattended_run.h"

namespace kestrom {

namespace {

// The log file of "-log:" for the whole run: installed as an event sink while the object lives.
class XRunLog {
 public:
  explicit XRunLog(const std::optional<std::string>& path) {
    if (!path) return;
    std::string error;
    file_ = XEventLogFile::Open(*path, error);
    if (!file_) {
      std::fprintf(stderr, "kestrom: %s; the setup goes on without a log\n", error.c_str());
      return;
    }
    AddEventSink(file_);
  }
  ~XRunLog() {
    if (file_) RemoveEventSink(file_);
  }
  XRunLog(const XRunLog&) = delete;
  XRunLog& operator=(const XRunLog&) = delete;

 private:
  std::shared_ptr<XEventLogFile> file_;
};

std::string WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string("/") : folder.string();
}

int RunWindow(int argc, char** argv, const XKestromHooks& hooks, const XSessionOptions& options) {
  if (const std::optional<std::string> reason = MissingDisplayReason()) {
    std::fprintf(stderr, "kestrom: %s; add -silent to install without a window\n", reason->c_str());
    LogError("setup", *reason);
    return kExitNoDisplay;
  }
  HoldStartupMessages(kExitNoDisplay);
  QApplication application(argc, argv);
  ReleaseStartupMessages();
  // The window's largest pictures decode on the other core while the fonts load and the wizard starts.
  PrefetchImages(&BuiltInImages(), {kBackgroundImage, kIconImage});
  ConfigureApplication();
  try {
    XKestromSession session(options);
    XFirstPaintWatcher first_paint(hooks.FirstPaint);
    if (hooks.FirstPaint) session.Window().installEventFilter(&first_paint);
    session.Show();
    return application.exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrom: %s\n", error.what());
    LogError("setup", error.what());
    return kExitFailure;
  }
}

}  // namespace

void ConfigureApplication() {
  QApplication::setApplicationName(QStringLiteral("kestrom"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kestrom"));
  QApplication::setQuitOnLastWindowClosed(false);
  ApplyProgramLook();
}

int RunKestrom(int argc, char** argv, const XKestromHooks& hooks, const std::string& setup_version,
               const std::string& update_public_key) {
  XSetupSwitches switches;
  try {
    switches = ReadSetupSwitches(TNxParams(), WorkingFolder());
  } catch (const ESetupUsage& error) {
    std::fprintf(stderr, "kestrom: %s\n%s\n", error.what(), kSetupUsage);
    return kExitUsage;
  }
  if (switches.Help) {
    std::printf("%s\n", kSetupUsage);
    return kExitSuccess;
  }
  const XRunLog log(switches.LogFile);
  // Install runs that were killed before they ended (this program's or a tool's) are put back before anything
  // else is done.
  for (const XRecoveredRun& run : RecoverInterruptedRuns()) {
    std::fprintf(stderr, "kestrom: %s\n", RecoveredRunText(run).c_str());
  }
  int exit_code = kExitFailure;
  if (switches.Silent) {
    XUnattendedOptions options;
    options.Switches = switches;
    options.SetupVersion = setup_version;
    options.UpdatePublicKey = update_public_key;
    options.Out = &std::cout;
    options.Err = &std::cerr;
    exit_code = RunUnattended(options);
  } else {
    XSessionOptions options;
    options.Switches = switches;
    options.SetupVersion = setup_version;
    options.UpdatePublicKey = update_public_key;
    exit_code = RunWindow(argc, argv, hooks, options);
  }
  LogInfo("setup", "exit code " + std::to_string(exit_code));
  return exit_code;
}

}  // namespace kestrom
