// XKestromSession: the start-up of the program's parts inside Qt, and their teardown in reverse.
#include "app/kestrom_session.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include "app/setup_images.h"
#include "core/aspects.h"
#include "core/message_dialog.h"
#include "core/window_system.h"
#include "lang/app_wizard.h"
#include "platform/display.h"
#include "platform/message_loop.h"
#include "ui/main_window_widget.h"
#include "ui/message_dialog.h"
#include "ui/qt_message_pump.h"
#include "wizard/exit_codes.h"
#include "wizard/setup_pages.h"
#include "wizard/setup_startup.h"

namespace kestrom {

// The inter-application requests the application receives: terminate ends the program (exit code 0),
// activate brings the window to the front.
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
  void OnTerminate(IXNotification& /*notification*/) { WindowSystem().PostQuitMessage(kSetupExitSuccess); }
  void OnActivate(IXNotification& /*notification*/) {
    if (window_.isMinimized()) window_.showNormal();
    window_.raise();
    window_.activateWindow();
  }

  TXAppEngine& engine_;
  QWidget& window_;
};

namespace {

// How many quit requests the teardown takes at most from what the session left queued.
constexpr int kLeftoverRounds = 16;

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

}  // namespace

XKestromSession::XKestromSession(const XSessionOptions& options) {
  platform::InitializeMainThread();
  pump_ = std::make_unique<XQtMessagePump>(options.OnQuit);
  ReportPrimaryScreen();
  core_.reset(XCreate<TXVoCoreApp>());
  vo_app_.reset(XCreate<TXVoApp>());

  const TXImageCollection& images = BuiltInImages();
  SetMessageDialogs(std::make_shared<XQtMessageDialogs>(kSetupApplicationTitle, &images));

  program_ = std::make_unique<XSetupProgram>();
  XSetupOptions setup;
  setup.CommandLine = options.CommandLine;
  setup.Images = &images;
  setup.Switches = options.Switches;
  setup.SetupVersion = options.SetupVersion;
  setup.UpdatePublicKey = options.UpdatePublicKey;
  program_->Start(setup);
  program_->AppWiz()->SetDelayedCall(&QtDelayedCall);
  window_ = std::make_unique<XMainWindowWidget>(*program_->MainWindow(), &images);
  // The window's icon is the application's too: the dialogs' title bars and the application icon id show it.
  QApplication::setWindowIcon(window_->windowIcon());
  requests_ = std::make_unique<XApplicationRequests>(*core_->Engine(), *window_);
  vo_app_->PublishApplicationWindow(program_->ApplicationTitle());
}

XKestromSession::~XKestromSession() {
  requests_.reset();
  window_.reset();
  if (program_) program_->Shutdown();
  program_.reset();
  SetMessageDialogs(nullptr);
  vo_app_.reset();
  core_.reset();
  platform::WaitForStartedThreads();
  // Nothing of this session stays queued for a later one: a second quit request (a page that ended the
  // program while its window closed) is taken here.
  platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
  for (int round = 0; round < kLeftoverRounds && !loop.ProcessPendingMessages(); ++round) loop.TakeQuitCode();
  loop.TakeQuitCode();
  pump_.reset();
}

void XKestromSession::Show() {
  if (program_->ShowMainForm()) window_->show();
  // A quit request that the start-up queued (a page that ended the program at once) is met now.
  pump_->Drain();
}

}  // namespace kestrom
