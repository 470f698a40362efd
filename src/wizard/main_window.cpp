// TXInstallMainFrm: engine hand-over, language hook, control handler, the user's actions and the teardown order.
#include "wizard/main_window.h"

#include <cassert>
#include <utility>

#include "core/aspects.h"
#include "core/core_app.h"
#include "core/exceptions.h"
#include "core/notification.h"
#include "core/window_system.h"
#include "install/model/install_state.h"
#include "lang/app_wizard.h"
#include "lang/language_handlers.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "wizard/exit_codes.h"
#include "wizard/wizard_aspects.h"

namespace kestrom {

namespace {

// The names of the window's controls that page states set besides the buttons.
constexpr std::string_view kModeControlName = "mode";              // the mode box and the language box
// ControlChanged matches this name and flips PaintBackground, repainting only when the requested
// visibility differs from the current one.
constexpr std::string_view kBackgroundControlName = "background";  // the window's background picture

// SetEngine gives the window these image names, which match the "icon" and "bg" entries of the
// engine's Images.
constexpr const char* kIconImage = "icon";
constexpr const char* kBackgroundImage = "bg";
// For this skin WindowClassStyle adds no drop shadow; any other skin name gets
// kDropShadowClassStyle.
constexpr const char* kSkinWithoutShadow = "Windows";

// With no window system the check passes, so the window can be driven without one.
void AssertMainThread() {
  assert((!HasWindowSystem() || WindowSystem().IsMainThread()) && "TXInstallMainFrm is main-thread only");
}

// The engine that windows belong to while no wizard engine has them: the application core's, when there is one.
IXEngine* ApplicationEngine() {
  // Null when no core application exists; the observable then starts with no engine.
  TXVoCoreApp* app = TXVoCoreApp::Instance();
  return app != nullptr ? app->Engine() : nullptr;
}

void Apply(XWindowButton& button, const TXWizardControlChangedAspect& aspect) {
  button.Caption = aspect.Caption;
  button.Visible = aspect.Visible;
  button.Enabled = aspect.Enabled;
}

}  // namespace

// The English mode texts stand in until LanguageChanged, registered in Initialize, replaces them
// with localized ones.
TXInstallMainFrm::TXInstallMainFrm(std::string application_title) : application_title_(std::move(application_title)) {
  ModeBox.Items = {"typical", "advanced"};
  LocaleBox.SetFormat(lgfNative);
}

void TXInstallMainFrm::Initialize() {
  TXWinControl::Initialize();
  AssertMainThread();
  // The observable belongs to the application's engine until SetEngine moves it to the wizard
  // engine; Changed stays silent while observable_ is unset.
  observable_.reset(XCreate<TXContainedObservable>(this, ApplicationEngine()));
  // Runs the hook at once (unless language notification is suspended): caption and button texts now.
  RegisterLanguageMethod<&TXInstallMainFrm::LanguageChanged>(this);
}

TXInstallMainFrm::~TXInstallMainFrm() {
  AssertMainThread();
  // The finish actions run first, while the engine and its Finished, Link and RunApplication are
  // still intact.
  if (engine_) engine_->RunFinishActions();
  // The observable goes back to the application engine before engine_ is freed, so it never refers
  // to a destroyed engine.
  if (observable_) observable_->SetEngine(ApplicationEngine());

  // The window's own parts.
  UnregisterLanguageMethod<&TXInstallMainFrm::LanguageChanged>(this);
  if (page_gear_ != nullptr) {
    page_gear_->RemoveObserver(XHandler::Of<&TXInstallMainFrm::IgnoreHeader>(this));
    page_gear_->RemoveObserver(XHandler::Of<&TXInstallMainFrm::ControlChanged>(this));
  }
  // The locale box is detached only from the wizard it was attached to, and only while that wizard
  // is still the current instance.
  if (language_wizard_ != nullptr && TXAppWizard::Instance() == language_wizard_) {
    language_wizard_->DetachLanguageControl(LocaleBox);
  }
  while (!views_.empty()) views_.pop_back();

  // Then the engine, with its view gear and page states. Their teardown may still use the observable.
  engine_.reset();
}

void TXInstallMainFrm::SetEngine(XOwned<TXInstallWizardEngine> engine) {
  AssertMainThread();
  // SetEngine may succeed once; Initialize must have run first, because observable_ is used below.
  if (!engine) throw EInvalidOperation("the main window needs an engine");
  if (engine_) throw EInvalidOperation("the main window has its engine already");
  engine_ = std::move(engine);
  TXInstallWizardEngine& e = *engine_;
  observable_->SetEngine(&e);
  PaintBackground = true;
  if (TXAppWizard* wizard = TXAppWizard::Instance()) {
    language_wizard_ = wizard;
    wizard->AttachLanguageControl(LocaleBox);
  }
  IconImageName = kIconImage;
  BackgroundImageName = kBackgroundImage;
  Color = e.WindowColor;
  // The command line is read before the boxes are set, so a restarted copy shows its mode and
  // language: "-mode:a -lg:1050" gives ItemIndex 1 and language 1050.
  e.ReadCommandLine();
  ModeBox.ItemIndex = e.Typical ? 0 : 1;
  LocaleBox.SelectLgID(InstallState().InstallLgID);
  Changed();
}

void TXInstallMainFrm::Attach(IXObservable& page_gear) {
  AssertMainThread();
  page_gear_ = &page_gear;
  // The three header aspects go to a handler that ignores them; the destructor removes both
  // handlers again.
  const XHandler ignore = XHandler::Of<&TXInstallMainFrm::IgnoreHeader>(this);
  page_gear.Observe<TXWizardHeaderShowAspect>(ignore);
  page_gear.Observe<TXWizardHeaderHideAspect>(ignore);
  page_gear.Observe<TXWizardHeaderChangedAspect>(ignore);
  page_gear.Observe<TXWizardControlChangedAspect>(XHandler::Of<&TXInstallMainFrm::ControlChanged>(this));
}

TXCustomFrame* TXInstallMainFrm::AdoptView(XOwned<TXCustomFrame> view) {
  AssertMainThread();
  assert(view && "the window adopts a view, not nothing");
  views_.push_back(std::move(view));
  // The pointer stays valid until the destructor drops the views, newest first.
  return views_.back().get();
}

void TXInstallMainFrm::LanguageChanged() {
  Caption = application_title_;
  // The language shown in the locale box becomes InstallLgID, which the install run reads.
  if (engine_) engine_->SetLgID(LocaleBox.SelectedLgID());
  NextBtn.Caption = LgText(kWordWelcomeNextButton);
  CancelBtn.Caption = LgText(kWordWelcomeCancelButton);

  // New item texts keep the mode: the index is put back with the change event disconnected.
  const std::int32_t index = ModeBox.ItemIndex;
  mode_box_change_attached_ = false;
  ModeBox.Items = {LgText(kWordTypicalMode), LgText(kWordAdvancedMode)};
  // With two items replaced by two, the index is kept; an index outside the new list becomes -1
  // (no selection).
  ModeBox.ItemIndex = index < static_cast<std::int32_t>(ModeBox.Items.size()) ? index : -1;
  mode_box_change_attached_ = true;
  Changed();
}

void TXInstallMainFrm::ControlChanged(IXNotification& notification) {
  const auto* aspect = XAspectAs<TXWizardControlChangedAspect>(notification);
  if (aspect == nullptr) return;
  // The button aspects are tested before Name, so the three buttons are told apart by aspect type
  // rather than by name.
  if (XAspectAs<TXWizardPreviousButtonChangedAspect>(notification) != nullptr) {
    Apply(BackBtn, *aspect);
  } else if (XAspectAs<TXWizardNextButtonChangedAspect>(notification) != nullptr) {
    Apply(NextBtn, *aspect);
  } else if (XAspectAs<TXWizardCancelButtonChangedAspect>(notification) != nullptr) {
    Apply(CancelBtn, *aspect);
  } else if (aspect->Name == kModeControlName) {
    ModeBox.Visible = aspect->Visible;
    LocaleBox.Visible = aspect->Visible;
  } else if (aspect->Name == kBackgroundControlName) {
    // Repaint already calls Changed, so this branch returns instead of notifying twice.
    if (aspect->Visible == PaintBackground) return;
    PaintBackground = aspect->Visible;
    Repaint();
    return;
  } else {
    return;
  }
  Changed();
}

void TXInstallMainFrm::ModeBoxChange() {
  if (engine_) engine_->Typical = ModeBox.ItemIndex == 0;
}

void TXInstallMainFrm::SelectMode(std::int32_t index) {
  AssertMainThread();
  // An index outside the items is ignored: with two items, 2 or -1 does nothing.
  if (index < 0 || index >= static_cast<std::int32_t>(ModeBox.Items.size())) return;
  ModeBox.ItemIndex = index;
  Changed();
  if (mode_box_change_attached_) ModeBoxChange();
}

void TXInstallMainFrm::SelectLanguage(std::int32_t index) {
  AssertMainThread();
  if (index < 0 || index >= LocaleBox.EntryCount()) return;
  LocaleBox.UserPicked(index);
  Changed();
}

void TXInstallMainFrm::ClickBack() { Notify(XMakeNotification<TXActionPreviousAspect>(this)); }

void TXInstallMainFrm::ClickNext() { Notify(XMakeNotification<TXActionNextAspect>(this)); }

void TXInstallMainFrm::ClickCancel() {
  // Any observer may refuse the request; the cancel action is notified only when none did.
  const XRef<IXNotification> request = XMakeNotification<TXRequestActionCancelAspect>(this, 0);
  Notify(request);
  if (XAspectAs<TXRequestActionAspect>(*request)->Refused()) return;
  Notify(XMakeNotification<TXActionCancelAspect>(this, 0));
}

void TXInstallMainFrm::PressEscape() {
  // Escape and Enter act only on a button the user could click.
  if (CancelBtn.Visible && CancelBtn.Enabled) ClickCancel();
}

void TXInstallMainFrm::PressEnter() {
  if (NextBtn.Visible && NextBtn.Enabled) ClickNext();
}

void TXInstallMainFrm::RequestClose() {
  const XRef<IXNotification> request = XMakeNotification<TXRequestActionAspect>(this, kActionClose, 0);
  Notify(request);
  if (XAspectAs<TXRequestActionAspect>(*request)->Refused()) return;
  Close();
}

void TXInstallMainFrm::Close() {
  AssertMainThread();
  // Close acts once; later calls return here.
  if (Closed) return;
  Closed = true;
  Changed();
  // Closed before the finish page: the user left the setup.
  const bool cancelled = engine_ != nullptr && !engine_->Finished;
  if (HasWindowSystem()) WindowSystem().PostQuitMessage(cancelled ? kSetupExitCancelled : kSetupExitSuccess);
}

std::uint32_t TXInstallMainFrm::WindowClassStyle(std::uint32_t form_style, std::string_view skin_name) {
  return skin_name == kSkinWithoutShadow ? form_style : form_style | kDropShadowClassStyle;
}

void TXInstallMainFrm::Repaint() {
  // The counter goes up on each repaint and is followed by a change notification.
  ++repaint_count_;
  Changed();
}

void TXInstallMainFrm::Changed() {
  if (observable_) Notify(XMakeNotification<TXDataChangedAspect<TXInstallMainFrm>>(this, this));
}

}  // namespace kestrom
