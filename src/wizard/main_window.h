// TXInstallMainFrm: the setup window as a model: command row, background, page views, engine and the user's actions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/observable.h"
#include "install/model/design_object.h"
#include "lang/language_chooser.h"
#include "wizard/custom_frame.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/view_owner.h"
#include "wizard/wizard_interfaces.h"

namespace kestrom {

class TXAppWizard;

// Geometry of the window at 96 dpi (the toolkit scales it at other resolutions). The page views fill the client
// area above the command row.
inline constexpr int kMainWindowClientWidth = 624;
inline constexpr int kMainWindowClientHeight = 410;
inline constexpr int kCommandPanelHeight = 32;

// Where a command-row control sits inside the command panel, and its place in the tab order.
struct XCommandRowPlace {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int TabOrder = 0;
};
inline constexpr XCommandRowPlace kModeBoxPlace{8, 6, 144, 21, 3};
inline constexpr XCommandRowPlace kLocaleBoxPlace{158, 6, 100, 21, 4};
inline constexpr XCommandRowPlace kBackBtnPlace{378, 5, 75, 23, 0};  // the buttons are anchored top and right
inline constexpr XCommandRowPlace kNextBtnPlace{459, 5, 75, 23, 1};
inline constexpr XCommandRowPlace kCancelBtnPlace{542, 5, 75, 23, 2};

// The drop-shadow window-class style, added under every skin but the one named "Windows".
inline constexpr std::uint32_t kDropShadowClassStyle = 0x20000;

// A push button of the command row as the user sees it.
struct XWindowButton {
  std::string Caption;
  bool Visible = true;
  bool Enabled = true;
};

// The mode box: a drop-down list whose first item is the typical mode and whose second is the advanced mode.
struct XModeBox {
  std::vector<std::string> Items;
  std::int32_t ItemIndex = 0;  // -1: nothing selected
  bool Visible = true;
};

// The language box: TXLocaleComboBox's entries (language id and native name) and selection, and whether the box
// is shown.
class XLocaleBox : public TXLocaleComboBox {
 public:
  bool Visible = true;
};

// The setup program's only top-level window, as a model that a toolkit window binds to (headless hosts and tests
// use it as it is). It hosts the wizard (IXVCLWizardDock, with itself as the dock control), owns the page views
// (IXViewOwner), and is closed by the wizard's first and last pages (IXClosableWindow). Closing it ends the
// program.
//
//   XOwned<TXInstallMainFrm> window(XCreate<TXInstallMainFrm>("Install"));
//   window->SetEngine(std::move(engine));          // once; the window owns the engine from here on
//   engine_ptr->MainView = &window->Observable();  // the view gear wires the wizard through it
//   window->ClickNext();                           // what the user does
//
// The window's observable (Observable(), whose object is the window) carries what the window says: a
// TXActionPreviousAspect, TXActionNextAspect, a TXRequestActionCancelAspect followed, unless refused, by a
// TXActionCancelAspect, and a TXRequestActionAspect with the close code for the title-bar close. It also notifies
// a TXDataChangedAspect<TXInstallMainFrm> whenever what the window shows changed, so a bound toolkit window can
// refresh; RepaintCount counts the requests to repaint the whole window (background changes).
//
// What the page states set (the buttons' captions, visibility and enabled states, the "mode" and "background"
// controls) arrives through Attach; the window only applies it.
//
// Destruction, in this order: the engine's finish actions (RunFinishActions); the observable goes back to the
// application engine; the window's own parts go (language handler, registrations on the page gear, the language
// box's attachment to the application wizard, the page views, last adopted first); then the engine is freed
// (with its view gear and page states). The observable itself lives until the very end, so the view gear may
// still remove its registrations from it while the engine is freed. A window must not outlive the application
// core (TXVoCoreApp) that existed when it was created.
//
// Thread-safety: main thread only (asserted in debug builds). Work on other threads reaches it only through the
// engine's posted dispatch.
class TXInstallMainFrm : public TXWinControl,
                         public virtual IXVCLWizardDock,
                         public virtual IXViewOwner,
                         public virtual IXClosableWindow {
 public:
  KX_CLASS(TXInstallMainFrm, TXWinControl)

  // `application_title` is what the caption shows (set on every language change).
  explicit TXInstallMainFrm(std::string application_title);
  ~TXInstallMainFrm() override;

  // ---- What the user sees. ----

  std::string Caption;                     // the title bar
  XWindowButton BackBtn{{}, false, true};  // hidden at creation
  XWindowButton NextBtn;                   // the default button: Enter presses it while it is visible and enabled
  XWindowButton CancelBtn;                 // the cancel button: Esc presses it while it is visible and enabled
  XModeBox ModeBox;
  XLocaleBox LocaleBox;  // format lgfNative
  // When true the window paints its background picture (BackgroundImageName) over the whole client area;
  // otherwise it is erased in Color. False until the engine arrives.
  bool PaintBackground = false;
  TColor Color = kColorButtonFace;
  // Names of the engine's images the window shows: its icon and its background picture. The toolkit looks them
  // up in the engine's Images; empty until the engine arrives.
  std::string IconImageName;
  std::string BackgroundImageName;
  // True once the window was closed (the program is ending).
  bool Closed = false;

  // How often the whole window was asked to repaint.
  int RepaintCount() const { return repaint_count_; }
  const std::string& ApplicationTitle() const { return application_title_; }

  // The window's observable; its object (GetObject) is this window. Before SetEngine it belongs to the
  // application engine (when an application core exists), afterwards to the wizard engine.
  IXObservable& Observable() { return *observable_; }
  // The engine handed over by SetEngine (owned by the window), or null before.
  TXInstallWizardEngine* Engine() const { return engine_.get(); }
  // The page views the window owns, in the order they were adopted.
  const std::vector<XOwned<TXCustomFrame>>& Views() const { return views_; }

  // ---- Start-up. ----

  // Takes the engine (once; raises EInvalidOperation for a null engine or a second call) and, in this order:
  // moves the observable to it; PaintBackground := true; attaches LocaleBox to the application wizard (when one
  // exists), which fills it and selects the active language; keeps the image names "icon" and "bg"; Color :=
  // WindowColor; the engine's ReadCommandLine; ModeBox index := 0 when Typical, else 1; LocaleBox selects the
  // entry of the install language (InstallLgID), or nothing when no entry has it. Selecting that entry does not
  // activate its language: the captions stay in the language active now until the user picks one.
  void SetEngine(XOwned<TXInstallWizardEngine> engine);

  // IXVCLWizardDock. Attach registers, with this window as handler object, the header aspects (ignored: the
  // window has no header area) and TXWizardControlChangedAspect with its three button aspects (ControlChanged)
  // on `page_gear`, which must outlive the window or be destroyed only after it.
  void Attach(IXObservable& page_gear) override;
  TXWinControl* GetDockControl() override { return this; }

  // IXViewOwner: the window frees its views when it is destroyed, before the engine.
  TXCustomFrame* AdoptView(XOwned<TXCustomFrame> view) override;

  // ---- What the page states set. ----

  // The control handler. The three button aspects, by class, set the caption, visibility and enabled state of
  // BackBtn, NextBtn and CancelBtn. Any other control aspect is matched by Name (exactly, letter case counts):
  // "mode" shows or hides ModeBox and LocaleBox as Visible says; "background" sets PaintBackground to Visible and
  // repaints, only when that changes it; other names are ignored.
  void ControlChanged(IXNotification& notification);

  // ---- What the user does. ----

  // The mode box's change event: the engine's Typical := (ModeBox index = 0). Nothing without an engine.
  void ModeBoxChange();
  // The user picks mode box item `index` (0 typical, 1 advanced): it becomes the index and ModeBoxChange runs.
  // An index outside the items is ignored.
  void SelectMode(std::int32_t index);
  // The user picks LocaleBox entry `index`: the application wizard activates that language (when the box is
  // attached to one), which re-runs every language handler, this window's among them. An index outside the
  // entries is ignored.
  void SelectLanguage(std::int32_t index);

  // Button clicks; each notifies a new notification synchronously on the observable.
  void ClickBack();  // TXActionPreviousAspect
  void ClickNext();  // TXActionNextAspect
  // A TXRequestActionCancelAspect (parameter 0); only when no observer refused it, a TXActionCancelAspect
  // (parameter 0) follows.
  void ClickCancel();
  // Esc: ClickCancel while CancelBtn is visible and enabled. Enter: ClickNext while NextBtn is.
  void PressEscape();
  void PressEnter();
  // The title-bar close: a TXRequestActionAspect with the close code (-21, parameter 0); when no observer refused
  // it, Close.
  void RequestClose();
  // IXClosableWindow: closes the window, which ends the program: Closed := true and the calling (main) thread's
  // message loop is asked to quit once the current message is handled, with exit code kSetupExitSuccess after
  // the finish page was reached (or without an engine), else kSetupExitCancelled. Later calls do nothing.
  void Close() override;

  // ---- Painting. ----

  // The background-erase message: true (handled) when the window paints its background picture itself,
  // stretched over the whole client area; false when the form erases it in Color.
  bool EraseBackground() const { return PaintBackground; }
  // The window-class style for the skin named `skin_name`: `form_style` plus the drop shadow, except under the
  // skin "Windows".
  static std::uint32_t WindowClassStyle(std::uint32_t form_style, std::string_view skin_name);

 protected:
  void Initialize() override;

 private:
  // The language hook: caption, the engine's language id, Next and Cancel captions, the mode box items.
  void LanguageChanged();
  void IgnoreHeader(IXNotification& notification) { (void)notification; }
  void Repaint();
  // Tells a bound toolkit window that what the window shows changed.
  void Changed();
  void Notify(const XRef<IXNotification>& notification) { observable_->Notify(notification); }

  const std::string application_title_;
  XOwned<TXContainedObservable> observable_;  // declared first: destroyed last
  XOwned<TXInstallWizardEngine> engine_;
  std::vector<XOwned<TXCustomFrame>> views_;
  IXObservable* page_gear_ = nullptr;       // what Attach registered on; not owned
  TXAppWizard* language_wizard_ = nullptr;  // the wizard LocaleBox is attached to; not owned
  int repaint_count_ = 0;
  bool mode_box_change_attached_ = true;  // the mode box's change event is connected
};

}  // namespace kestrom
