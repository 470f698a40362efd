// RunKestrom: the display check, Qt, one session of the program, its loop and its exit code.
#include "app/kestrom_program.h"

#include <cstdio>
#include <exception>
#include <optional>

#include <QApplication>

#include "app/display_check.h"
#include "app/first_paint_watcher.h"
#include "app/kestrom_session.h"
#include "app/setup_images.h"
#include "ui/main_window_widget.h"
#include "ui/ui_metrics.h"

namespace kestrom {

void ConfigureApplication() {
  QApplication::setApplicationName(QStringLiteral("kestrom"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kestrom"));
  QApplication::setQuitOnLastWindowClosed(false);
  ApplyProgramLook();
}

int RunKestrom(int argc, char** argv, const XKestromHooks& hooks) {
  if (const std::optional<std::string> reason = MissingDisplayReason()) {
    std::fprintf(stderr, "kestrom: %s\n", reason->c_str());
    return kExitNoDisplay;
  }
  HoldStartupMessages(kExitNoDisplay);
  QApplication application(argc, argv);
  ReleaseStartupMessages();
  // The window's largest pictures decode on the other core while the fonts load and the wizard starts.
  PrefetchImages(&BuiltInImages(), {kBackgroundImage, kIconImage});
  ConfigureApplication();
  try {
    XKestromSession session;
    XFirstPaintWatcher first_paint(hooks.FirstPaint);
    if (hooks.FirstPaint) session.Window().installEventFilter(&first_paint);
    session.Show();
    return application.exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrom: %s\n", error.what());
    return kExitFailure;
  }
}

}  // namespace kestrom
