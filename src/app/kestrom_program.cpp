// RunKestrom: Qt and the platform's main thread, the wizard's start-up, the window, the loop and the teardown.
#include "app/kestrom_program.h"

#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include "app/display_check.h"
#include "app/setup_images.h"
#include "core/aspects.h"
#include "core/core_app.h"
#include "core/message_dialog.h"
#include "core/window_system.h"
#include "lang/app_wizard.h"
#include "platform/display.h"
#include "platform/message_loop.h"
#include "platform/vo_app.h"
#include "ui/main_window_widget.h"
#include "ui/message_dialog.h"
#include "ui/qt_message_pump.h"
#include "ui/ui_metrics.h"
#include "wizard/main_window.h"
#include "wizard/setup_pages.h"
#include "wizard/setup_startup.h"

namespace kestrom {

namespace {

// The height of the program's font, in pixels at 96 dpi.
constexpr int kFontPixelHeight = 11;

// Calls the first-paint hook once, after the window's first paint has been handled.
class XFirstPaintWatcher : public QObject {
 public:
  explicit XFirstPaintWatcher(std::function<void()> hook) : hook_(std::move(hook)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && hook_) {
      // Behind the paint: the hook runs once the painted frame is complete.
      QTimer::singleShot(0, this, [hook = std::move(hook_)] { hook(); });
      hook_ = nullptr;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> hook_;
};

// The inter-application requests the application receives: terminate ends the program, activate brings the
// window to the front.
class XApplicationRequests {
 public:
  XApplicationRequests(TXAppEngine& engine, QWidget& window) : engine_(engine), window_(window) {
    engine_.Observe<TXAppTerminateAspect>(XHandler::Of<&XApplicationRequests::OnTerminate>(this));
    engine_.Observe<TXAppCustomActivateAspect>(XHandler::Of<&XApplicationRequests::OnActivate>(this));
  }
  ~XApplicationRequests() {
    engine_.RemoveObserver(XHandler::Of<&XApplicationRequests::OnTerminate>(this));
    engine_.RemoveObserver(XHandler::Of<&XApplicationRequests::OnActivate>(this));
  }
  XApplicationRequests(const XApplicationRequests&) = delete;
  XApplicationRequests& operator=(const XApplicationRequests&) = delete;

 private:
  void OnTerminate(IXNotification& /*notification*/) { WindowSystem().PostQuitMessage(kExitSuccess); }
  void OnActivate(IXNotification& /*notification*/) {
    if (window_.isMinimized()) window_.showNormal();
    window_.raise();
    window_.activateWindow();
  }

  TXAppEngine& engine_;
  QWidget& window_;
};

// The primary screen's size in device pixels, for the setup request.
void ReportPrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    SetPrimaryDisplaySize({0, 0});
    return;
  }
  const QSize size = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
  SetPrimaryDisplaySize({size.width(), size.height()});
}

int RunStarted(QApplication& application, const XKestromHooks& hooks) {
  platform::InitializeMainThread();
  XQtMessagePump pump;
  ReportPrimaryScreen();

  XOwned<TXVoCoreApp> core(XCreate<TXVoCoreApp>());
  XOwned<TXVoApp> vo_app(XCreate<TXVoApp>());
  const TXImageCollection& images = BuiltInImages();
  const QPixmap icon = ImagePixmap(&images, kIconImage);
  if (!icon.isNull()) QApplication::setWindowIcon(QIcon(icon));
  SetMessageDialogs(std::make_shared<XQtMessageDialogs>(kSetupApplicationTitle, &images));

  int exit_code = kExitFailure;
  {
    XSetupProgram program;
    try {
      XSetupOptions options;
      options.Images = &images;
      program.Start(options);
      program.AppWiz()->SetDelayedCall(&QtDelayedCall);
      auto window = std::make_unique<XMainWindowWidget>(*program.MainWindow(), &images);
      XApplicationRequests requests(*core->Engine(), *window);
      vo_app->PublishApplicationWindow(program.ApplicationTitle());
      XFirstPaintWatcher first_paint(hooks.FirstPaint);
      if (hooks.FirstPaint) window->installEventFilter(&first_paint);
      if (program.ShowMainForm()) window->show();
      // A quit request that arrived during the start-up (a page that ended the program at once) is met here.
      pump.Drain();
      exit_code = application.exec();
      window.reset();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "kestrom: %s\n", error.what());
      exit_code = kExitFailure;
    }
    program.Shutdown();
  }
  SetMessageDialogs(nullptr);
  vo_app.reset();
  core.reset();
  platform::WaitForStartedThreads();
  return exit_code;
}

}  // namespace

int RunKestrom(int argc, char** argv, const XKestromHooks& hooks) {
  if (const std::optional<std::string> reason = MissingDisplayReason()) {
    std::fprintf(stderr, "kestrom: %s\n", reason->c_str());
    return kExitNoDisplay;
  }
  HoldStartupMessages(kExitNoDisplay);
  QApplication application(argc, argv);
  ReleaseStartupMessages();
  QApplication::setApplicationName(QStringLiteral("kestrom"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kestrom"));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(UiFont(kFontPixelHeight));
  return RunStarted(application, hooks);
}

}  // namespace kestrom
