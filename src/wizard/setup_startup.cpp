// XSetupProgram: the start-up steps in their fixed order, and the shutdown in the reverse order of ownership.
#include "wizard/setup_startup.h"

#include <cassert>
#include <span>
#include <utility>

#include "core/core_app.h"
#include "core/event_log.h"
#include "core/exceptions.h"
#include "core/service_manager.h"
#include "core/window_system.h"
#include "install/model/model_classes.h"
#include "install/run/install_macros.h"
#include "install/run/item_work.h"
#include "lang/app_wizard.h"
#include "lang/packs/builtin_packs.h"
#include "net/http.h"
#include "net/params_service.h"
#include "platform/message_loop.h"
#include "platform/vo_system.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/main_window.h"
#include "wizard/setup_data.h"
#include "wizard/setup_pages.h"
#include "wizard/view_gear.h"
#include "wizard/views/working_frame.h"

namespace kestrom {

namespace {

void AssertMainThread() {
  assert((!HasWindowSystem() || WindowSystem().IsMainThread()) && "XSetupProgram is main-thread only");
}

}  // namespace

XSetupProgram::XSetupProgram() = default;

XSetupProgram::~XSetupProgram() { Shutdown(); }

void XSetupProgram::Start(const XSetupOptions& options) {
  AssertMainThread();
  if (started_) throw EInvalidOperation("the setup program has been started already");
  started_ = true;

  // 1-2. The application object with the system services the install needs (the system's path macros, the
  // install macros, the package classes and the items' work), its title, and the main window shown once the
  // loop runs.
  if (TXVoCoreApp::Instance() == nullptr) core_app_.reset(XCreate<TXVoCoreApp>());
  if (TXVoSystem::Instance() == nullptr) system_.reset(XCreate<TXVoSystem>());
  InitializeInstallMacros();
  RegisterInstallModelClasses();
  RegisterInstallItemWork();
  application_title_ = kSetupApplicationTitle;
  show_main_form_ = true;

  // 3. The setup module (application wizard and pack streams), then the main window.
  for (const XBuiltInPack& pack : BuiltInLanguagePacks()) {
    pack_streams_.push_back(
        std::make_unique<XMemoryStream>(std::vector<std::uint8_t>(pack.Bytes.begin(), pack.Bytes.end())));
  }
  app_wiz_.reset(XCreate<TXAppWizard>());
  main_window_.reset(XCreate<TXInstallMainFrm>(application_title_));

  // 4-5. The packs' identity, the packs in order (English first), and the first listed language activated.
  app_wiz_->SetAppID(kBuiltInPackAppID);
  app_wiz_->SetAppVer(kBuiltInPackAppVer);
  for (const auto& stream : pack_streams_) app_wiz_->AddLanguageStream(*stream);
  app_wiz_->SelectLanguage(0);

  // 6-8. The engine, its fixed settings, and the hand-over to the window (which then owns it).
  XOwned<TXInstallWizardEngine> engine(XCreate<TXInstallWizardEngine>());
  if (options.CommandLine.has_value()) engine->Params.Parse(*options.CommandLine);
  engine->Choices = options.Switches.Choices;
  engine->ForwardedSwitches = options.Switches.Forwarded();
  InitializeEngine(*engine);
  if (!options.SetupVersion.empty()) engine->SetupVersion = options.SetupVersion;
  engine->UpdatePublicKey = options.UpdatePublicKey;
  engine->Images = options.Images;
  LogInfo("setup", "Kestrom setup program " + engine->SetupVersion + (options.Switches.Silent ? ", unattended" : "") +
                       "; command line: " + TNxParams::JoinCommandLine(engine->Params.Arguments()) +
                       "; setup server: " + engine->ServerURL);
  // The setup request's parameter writers, which carry this setup program's version.
  RegisterHTTPParamsService(ServiceManager(), engine->SetupVersion);
  engine_initialized_ = true;
  engine_ = engine.get();
  main_window_->SetEngine(std::move(engine));  // a new window without an engine: it takes this one

  // 9-10. The window's observable as the engine's MainView; the view gear wires the wizard.
  engine_->MainView = &main_window_->Observable();
  auto* view_gear = XCreate<TZAdararuZiewGear>(static_cast<IXEngine*>(engine_));
  engine_->ViewGear.reset(view_gear);
  view_gear_ = view_gear;
  view_gear->Wire(engine_);
}

int XSetupProgram::RunMessageLoop() {
  AssertMainThread();
  return platform::MessageLoop::ForCurrentThread().Run();
}

void XSetupProgram::Shutdown() {
  AssertMainThread();
  // Work still running on workers (an install, a download) uses the engine and the package: let it end first.
  // What the views' workers deliver from now on is dropped; the requests running now are cancelled, so a large
  // or stalled download does not hold the closing program. An install run is left to finish.
  if (started_) {
    if (main_window_) {
      for (const XOwned<TXCustomFrame>& view : main_window_->Views()) {
        if (auto* working = dynamic_cast<TXInstallWorkingFrm*>(view.get())) working->AbandonWork();
      }
    }
    TNxHTTP::CancelRunningRequests();
    platform::WaitForStartedThreads();
  }
  // The setup data's handler names the engine, which the window frees: it goes before the window.
  if (engine_initialized_ && main_window_ && main_window_->Engine() != nullptr) {
    FinalizeEngine(*main_window_->Engine());
  }
  engine_initialized_ = false;
  main_window_.reset();
  engine_ = nullptr;
  view_gear_ = nullptr;
  app_wiz_.reset();
  pack_streams_.clear();
  if (started_) FinalizeInstallMacros();
  system_.reset();
  core_app_.reset();
}

}  // namespace kestrom
