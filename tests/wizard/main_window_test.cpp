// Tests of the setup window model and the start-up sequence: control settings, language and mode boxes, the
// user's buttons and keys, closing, the engine hand-over, the teardown order and the welcome page at start-up.
#include "wizard/main_window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "core/engine.h"
#include "core/notification.h"
#include "install/model/install_state.h"
#include "lang/app_wizard.h"
#include "lang/language_handlers.h"
#include "lang/lg.h"
#include "lang/packs/builtin_packs.h"
#include "lang/word_ids.h"
#include "platform/message_loop.h"
#include "wizard/custom_frame.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/setup_pages.h"
#include "wizard/setup_startup.h"
#include "wizard/view_gear.h"
#include "wizard/wizard_aspects.h"

namespace kestrom {
namespace {

using Journal = std::vector<std::string>;

constexpr std::uint32_t kEnglish = 9;
constexpr std::uint32_t kCroatian = 1050;

// Runs what the main thread has queued; answers the exit code of a quit request met (and taken), if any.
std::optional<int> TakeQuitRequest() {
  // Processing the queue first lets a quit that the window posted during the test reach the loop
  // before the code is read. Because the code is taken, a test that checks its own quit request
  // leaves nothing behind for the guard's TearDown to find.
  platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
  loop.ProcessPendingMessages();
  return loop.TakeQuitCode();
}

// Leaves the language notification, the install state and the quit state as each test found them, and checks
// that no language handler outlives its window.
class LanguageAndStateGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from the same language notification setting, made by this one call,
    // whatever the previous test did.
    ResumeLanguageNotification(false);
    // The install state is copied here and written back in TearDown, so values such as InstallLgID
    // that a window writes during a test never reach the next test.
    saved_state_ = InstallState();
    // The handler count at the start is the baseline. TearDown expects the same count, so every
    // window built in the test must have dropped its language handler by then.
    handlers_before_ = LanguageHandlerCount();
  }
  // Derived fixtures destroy their window or program before calling this, so the handler count and
  // any leftover quit request are checked only after everything the test built is gone.
  void TearDown() override {
    EXPECT_EQ(LanguageHandlerCount(), handlers_before_) << "a language handler outlived its owner";
    EXPECT_EQ(TakeQuitRequest(), std::nullopt) << "a test left a quit request behind";
    // The state is restored last, after the checks, so anything written while the window was being
    // destroyed is also undone.
    InstallState() = saved_state_;
  }

 private:
  TXInstallState saved_state_;
  int handlers_before_ = 0;
};

// A window under test, attached to a stand-in for the page gear, with the application wizard holding the
// built-in packs (English active). Members are destroyed window first, then the page gear, then the wizard.
class MainWindowTest : public LanguageAndStateGuard {
 protected:
  void SetUp() override {
    LanguageAndStateGuard::SetUp();
    // The app id and version are set on the wizard before any pack stream is added, and every
    // AddLanguageStream call is asserted to succeed with them in place.
    wizard_->SetAppID(kBuiltInPackAppID);
    wizard_->SetAppVer(kBuiltInPackAppVer);
    for (const XBuiltInPack& pack : BuiltInLanguagePacks()) {
      // Each pack's bytes are copied into a stream held in streams_. That member is declared
      // first, so it is destroyed after the wizard that was given the streams.
      streams_.push_back(
          std::make_unique<XMemoryStream>(std::vector<std::uint8_t>(pack.Bytes.begin(), pack.Bytes.end())));
      ASSERT_TRUE(wizard_->AddLanguageStream(*streams_.back()));
    }
    // Index 0 is the first pack added. The next line asserts that it is kEnglish, the baseline
    // language every test assumes.
    ASSERT_TRUE(wizard_->SelectLanguage(0));
    ASSERT_EQ(GlobalLg().GetLgID(), kEnglish);
    // The first window is built only after English is active, so its captions are English from the
    // start.
    NewWindow();
  }
  void TearDown() override {
    // The window must go before the base checks run; otherwise its language handler would still be
    // counted and the handler check would fail.
    window_.reset();
    LanguageAndStateGuard::TearDown();
  }

  // Replaces the window by a new one attached to the page gear, English active and the install language 9.
  void NewWindow() {
    // The old window is destroyed before English is selected again. It therefore never sees that
    // switch, and the new window starts in English with InstallLgID reset to kEnglish, whatever
    // the previous case changed.
    window_.reset();
    wizard_->SelectLanguage(0);
    InstallState().InstallLgID = kEnglish;
    // Attach subscribes the new window to the page gear, which is the path Set uses to deliver
    // settings to it.
    window_.reset(XCreate<TXInstallMainFrm>(kSetupApplicationTitle));
    window_->Attach(*page_gear_);
  }

  // An engine that reads `switches` as the program's command line, handed to the window.
  TXInstallWizardEngine& GiveEngine(const std::string& switches = {}) {
    // The switches are parsed before the hand-over because the hand-over test shows that SetEngine
    // reads the mode and language from them at that moment. A reference is kept because the owner
    // is moved into the window, which owns the engine from then on.
    XOwned<TXInstallWizardEngine> engine(XCreate<TXInstallWizardEngine>());
    // The switches follow a program path. For example, "-mode:a -lg:1050" gives "/opt/orvel/setup
    // -mode:a -lg:1050"; the empty default leaves the path and a trailing space.
    engine->Params.Parse("/opt/orvel/setup " + switches);
    TXInstallWizardEngine& kept = *engine;
    window_->SetEngine(std::move(engine));
    return kept;
  }

  // What the page gear would pass on from a page state.
  void Set(const XRef<IXNotification>& notification) { page_gear_->Notify(notification); }

  // Records the window's action and request notifications; refuses requests with `refuse_action` when set.
  void RecordWindow(Journal& journal, std::optional<std::int32_t> refuse_action = std::nullopt) {
    // Each call replaces the recorder, so call it only after NewWindow. The previous window, whose
    // handlers pointed at the old recorder, is then already gone.
    recorder_ = std::make_unique<Recorder>(Recorder{&journal, refuse_action});
    window_->Observable().Observe<TXRequestActionAspect>(XHandler::Of<&Recorder::OnRequest>(recorder_.get()));
    window_->Observable().Observe<TXActionAspect>(XHandler::Of<&Recorder::OnAction>(recorder_.get()));
  }

  struct Recorder {
    Journal* journal;
    std::optional<std::int32_t> refuse_action;
    // A request is journalled before it may be refused. A refused request therefore still leaves
    // its line, which is why the refused Cancel case expects exactly one line.
    void OnRequest(IXNotification& notification) {
      auto* request = XAspectAs<TXRequestActionAspect>(notification);
      journal->push_back(Line(notification, request->Action, request->Param));
      // An empty optional never equals an action, so with no refusal set every request passes
      // through.
      if (refuse_action == request->Action) request->Refuse();
    }
    void OnAction(IXNotification& notification) {
      auto* action = XAspectAs<TXActionAspect>(notification);
      journal->push_back(Line(notification, action->Action, action->Param));
    }
    // The format is class name, action and parameter, separated by spaces, for example
    // "TXActionNextAspect -32 0". The tests compare these strings exactly.
    static std::string Line(IXNotification& notification, std::int32_t action, std::int32_t param) {
      return std::string(notification.GetAspect()->ClassName()) + " " + std::to_string(action) + " " +
             std::to_string(param);
    }
  };

  std::vector<std::unique_ptr<XMemoryStream>> streams_;
  XOwned<TXAppWizard> wizard_{XCreate<TXAppWizard>()};
  XOwned<TXObservable> page_gear_{XCreate<TXObservable>()};
  // Declared before window_, so the window, and with it the handlers that point into the recorder,
  // is destroyed first.
  std::unique_ptr<Recorder> recorder_;
  XOwned<TXInstallMainFrm> window_;
};

// What the command row and the background look like.
struct WindowLook {
  XWindowButton back, next, cancel;
  bool mode_box_visible = false;
  bool locale_box_visible = false;
  bool paint_background = false;
  int repaints = 0;

  // The snapshot holds copies, so a look taken before the settings stays fixed and can serve as
  // the expected value afterwards.
  static WindowLook Of(const TXInstallMainFrm& window) {
    return {window.BackBtn,           window.NextBtn,         window.CancelBtn,     window.ModeBox.Visible,
            window.LocaleBox.Visible, window.PaintBackground, window.RepaintCount()};
  }
  // Buttons are compared only by caption, visibility and enabled state; no other button field
  // takes part in equality.
  friend bool operator==(const WindowLook& a, const WindowLook& b) {
    auto same = [](const XWindowButton& x, const XWindowButton& y) {
      return x.Caption == y.Caption && x.Visible == y.Visible && x.Enabled == y.Enabled;
    };
    return same(a.back, b.back) && same(a.next, b.next) && same(a.cancel, b.cancel) &&
           a.mode_box_visible == b.mode_box_visible && a.locale_box_visible == b.locale_box_visible &&
           a.paint_background == b.paint_background && a.repaints == b.repaints;
  }
  // googletest uses PrintTo to show a value in a failed EXPECT_EQ, so a mismatch lists every
  // button and flag instead of raw bytes.
  friend void PrintTo(const WindowLook& look, std::ostream* out) {
    auto button = [out](const char* name, const XWindowButton& b) {
      *out << name << " '" << b.Caption << "' " << (b.Visible ? "visible" : "hidden") << " "
           << (b.Enabled ? "enabled" : "disabled") << "; ";
    };
    button("back", look.back);
    button("next", look.next);
    button("cancel", look.cancel);
    *out << "mode box " << look.mode_box_visible << ", locale box " << look.locale_box_visible << ", background "
         << look.paint_background << ", repaints " << look.repaints;
  }
};

// Builds a generic control change with no sender. Unlike the button aspects, it reaches the window
// only through its name, which the cases below probe.
XRef<IXNotification> Control(const char* name, const char* caption, bool visible, bool enabled) {
  return XMakeNotification<TXWizardControlChangedAspect>(nullptr, name, caption, visible, enabled);
}

TEST_F(MainWindowTest, ControlSettingsChangeTheButtonsByClassAndTheBoxesAndBackgroundByName) {
  struct Case {
    const char* what;
    std::vector<XRef<IXNotification>> settings;
    std::function<void(WindowLook&)> expected_change;
  };
  // Each case lists settings that are sent in order, and how they should change the snapshot taken
  // right after the engine hand-over. A plain control named "Next" changes nothing, and names are
  // compared with their letter case, so "Mode" is ignored.
  const Case cases[] = {
      {"Back button",
       {XMakeNotification<TXWizardPreviousButtonChangedAspect>(nullptr, "< Back", true, false)},
       [](WindowLook& look) {
         // The Back setting applies caption, visibility and enabled state exactly as sent: here
         // the button is shown but disabled.
         look.back = {"< Back", true, false};
       }},
      {"Next button",
       {XMakeNotification<TXWizardNextButtonChangedAspect>(nullptr, "Install", false, true)},
       [](WindowLook& look) {
         // Next can be hidden yet enabled; both flags are kept as given, independently.
         look.next = {"Install", false, true};
       }},
      {"Cancel button",
       {XMakeNotification<TXWizardCancelButtonChangedAspect>(nullptr, "Stop", true, false)},
       [](WindowLook& look) {
         look.cancel = {"Stop", true, false};
       }},
      {"a plain control named like a button is no button",
       {Control("Next", "Install", false, false)},
       [](WindowLook&) {}},
      {"mode hides both boxes, whatever its caption and enabled state",
       {Control("mode", "x", false, true)},
       [](WindowLook& look) { look.mode_box_visible = look.locale_box_visible = false; }},
      {"mode shows both boxes again",
       {Control("mode", "", false, false), Control("mode", "", true, false)},
       [](WindowLook&) {}},
      {"names match with their letter case",
       {Control("Mode", "", false, true), Control("BACKGROUND", "", false, true)},
       [](WindowLook&) {}},
      {"background off repaints once, a second off does not",
       {Control("background", "", false, true), Control("background", "", false, true)},
       [](WindowLook& look) {
         // The first off turns painting off and repaints once. The second off finds painting
         // already off, so the count stays at 1.
         look.paint_background = false;
         look.repaints = 1;
       }},
      {"background on while it is on does not repaint", {Control("background", "", true, false)}, [](WindowLook&) {}},
      {"background off and on again repaints twice",
       {Control("background", "", false, true), Control("background", "", true, true)},
       [](WindowLook& look) { look.repaints = 2; }},
      {"unknown names and header settings change nothing",
       {Control("logo", "x", false, false), XMakeNotification<TXWizardHeaderChangedAspect>(nullptr, "T", "S", true),
        XMakeNotification<TXWizardHeaderHideAspect>(nullptr)},
       [](WindowLook&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new window and engine, so no setting from an earlier case leaks into its
    // expected snapshot.
    NewWindow();
    GiveEngine();
    // The snapshot is taken after the hand-over, since SetEngine turns background painting on, as
    // the next assertion requires.
    WindowLook expected = WindowLook::Of(*window_);
    ASSERT_TRUE(expected.paint_background) << "the window paints its picture once it has the engine";
    ASSERT_FALSE(expected.back.Visible) << "Back is hidden at creation";
    c.expected_change(expected);
    // Settings travel through the page gear the window is attached to, the same way page states
    // would reach it.
    for (const auto& setting : c.settings) Set(setting);
    EXPECT_EQ(WindowLook::Of(*window_), expected);
  }
}

TEST_F(MainWindowTest, LanguageSwitchRecaptionsRefillsTheModeBoxAndTellsTheEngine) {
  TXInstallWizardEngine& engine = GiveEngine();
  const std::string english_next = window_->NextBtn.Caption;
  ASSERT_EQ(english_next, LgText(kWordWelcomeNextButton));
  ASSERT_EQ(window_->LocaleBox.SelectedLgID(), kEnglish);

  // Picking the advanced entry makes the box show index 1 and sets Typical to false.
  window_->SelectMode(1);
  ASSERT_FALSE(engine.Typical);
  // Mode and box disagree on purpose: if re-filling the items ran the change event, Typical would follow the box.
  engine.Typical = true;
  // Next gets a page-set caption. The checks after the switch expect it to be replaced by the new
  // language's welcome caption, not kept.
  Set(XMakeNotification<TXWizardNextButtonChangedAspect>(nullptr, "Next >", true, false));

  // Index 1 is the second pack. LgText is read after the switch, so the expectations below are the
  // Croatian texts.
  window_->SelectLanguage(1);

  ASSERT_EQ(GlobalLg().GetLgID(), kCroatian);
  EXPECT_EQ(window_->Caption, "Install");
  EXPECT_EQ(window_->NextBtn.Caption, LgText(kWordWelcomeNextButton));
  EXPECT_NE(window_->NextBtn.Caption, english_next);
  EXPECT_EQ(window_->CancelBtn.Caption, LgText(kWordWelcomeCancelButton));
  EXPECT_EQ(window_->ModeBox.Items, (std::vector<std::string>{LgText(kWordTypicalMode), LgText(kWordAdvancedMode)}));
  EXPECT_EQ(window_->ModeBox.ItemIndex, 1);
  EXPECT_TRUE(engine.Typical) << "re-filling the mode box must not change the mode";
  EXPECT_EQ(window_->LocaleBox.SelectedIndex(), 1);
  // The switch also writes the new id into the shared install state; the guard undoes this after
  // the test.
  EXPECT_EQ(InstallState().InstallLgID, kCroatian);

  window_->SelectLanguage(0);
  EXPECT_EQ(InstallState().InstallLgID, kEnglish);
  EXPECT_EQ(window_->NextBtn.Caption, english_next);
}

TEST_F(MainWindowTest, ModeBoxChoiceSetsTheEnginesMode) {
  TXInstallWizardEngine& engine = GiveEngine();
  struct Step {
    std::int32_t index;
    bool typical;
    std::int32_t shown_index;
  };
  // Each step holds the index picked, the engine's expected Typical and the index the box then
  // shows. The out-of-range picks 2 and -1 leave both the box and the mode as the step before set
  // them.
  const Step steps[] = {{1, false, 1}, {0, true, 0}, {1, false, 1}, {2, false, 1}, {-1, false, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE("pick " + std::to_string(step.index));
    window_->SelectMode(step.index);
    EXPECT_EQ(engine.Typical, step.typical);
    EXPECT_EQ(window_->ModeBox.ItemIndex, step.shown_index);
  }
}

TEST_F(MainWindowTest, ButtonsAndKeysNotifyTheirActionsCancelOnlyWhenNotRefused) {
  struct Case {
    const char* what;
    std::optional<std::int32_t> refuse;
    XRef<IXNotification> button_setting;  // null: the buttons as after SetEngine
    std::function<void(TXInstallMainFrm&)> act;
    Journal expected;
  };
  // Cancel and Esc produce a request and then the action. Enter and Back produce only an action
  // line, with no request before it.
  const Case cases[] = {
      {"Cancel asks, then acts",
       std::nullopt,
       nullptr,
       [](TXInstallMainFrm& w) { w.ClickCancel(); },
       {"TXRequestActionCancelAspect -30 0", "TXActionCancelAspect -30 0"}},
      {"a refused Cancel does not act",
       kActionCancel,
       nullptr,
       [](TXInstallMainFrm& w) { w.ClickCancel(); },
       {"TXRequestActionCancelAspect -30 0"}},
      {"Esc is Cancel",
       std::nullopt,
       nullptr,
       [](TXInstallMainFrm& w) { w.PressEscape(); },
       {"TXRequestActionCancelAspect -30 0", "TXActionCancelAspect -30 0"}},
      {"Esc does nothing while Cancel is hidden",
       std::nullopt,
       XMakeNotification<TXWizardCancelButtonChangedAspect>(nullptr, "Cancel", false, true),
       [](TXInstallMainFrm& w) { w.PressEscape(); },
       {}},
      {"Esc does nothing while Cancel is disabled",
       std::nullopt,
       XMakeNotification<TXWizardCancelButtonChangedAspect>(nullptr, "Cancel", true, false),
       [](TXInstallMainFrm& w) { w.PressEscape(); },
       {}},
      {"Enter is Next",
       std::nullopt,
       nullptr,
       [](TXInstallMainFrm& w) { w.PressEnter(); },
       {"TXActionNextAspect -32 0"}},
      {"Enter does nothing while Next is hidden",
       std::nullopt,
       XMakeNotification<TXWizardNextButtonChangedAspect>(nullptr, "Next", false, true),
       [](TXInstallMainFrm& w) { w.PressEnter(); },
       {}},
      {"Enter does nothing while Next is disabled",
       std::nullopt,
       XMakeNotification<TXWizardNextButtonChangedAspect>(nullptr, "Next", true, false),
       [](TXInstallMainFrm& w) { w.PressEnter(); },
       {}},
      {"Back", std::nullopt, nullptr, [](TXInstallMainFrm& w) { w.ClickBack(); }, {"TXActionPreviousAspect -31 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewWindow();
    GiveEngine();
    // The optional button setting is applied before recording starts, so only the click or key
    // press is journalled.
    if (c.button_setting) Set(c.button_setting);
    Journal journal;
    RecordWindow(journal, c.refuse);
    c.act(*window_);
    EXPECT_EQ(journal, c.expected);
    // Even a Cancel that acts leaves Closed false in this fixture.
    EXPECT_FALSE(window_->Closed);
  }
}

TEST_F(MainWindowTest, TitleBarCloseAsksFirstAndEndsTheProgramOnlyWhenNotRefused) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "let through");
    NewWindow();
    Journal journal;
    // A title-bar close is refused by the kActionClose code, and its journal line names the
    // generic request aspect rather than the Cancel one. No engine is given in this test.
    RecordWindow(journal, refused ? std::optional<std::int32_t>(kActionClose) : std::nullopt);
    window_->RequestClose();
    EXPECT_EQ(journal, Journal{"TXRequestActionAspect -21 0"});
    EXPECT_EQ(window_->Closed, !refused);
    // Only a close that is let through posts a quit, with code 0. The refused pass posts nothing,
    // so TakeQuitRequest answers nullopt.
    EXPECT_EQ(TakeQuitRequest(), refused ? std::nullopt : std::optional<int>(0));
  }
}

TEST_F(MainWindowTest, EngineHandOverReadsTheRestartedCopysModeAndLanguageWithoutSwitching) {
  struct Case {
    const char* switches;
    std::int32_t mode_index;
    std::int32_t locale_index;  // -1: no entry selected
    std::uint32_t install_lg_id;
  };
  const Case cases[] = {
      {"", 0, 0, kEnglish},                   // not a restarted copy: typical, English
      {"-mode:a -lg:1050", 1, 1, kCroatian},  // advanced, the Croatian entry
      {"-mode:t -lg:1050", 0, 1, kCroatian},
      {"-mode:a -lg:7", 1, -1, 7},  // a language without a pack: nothing selected, the id kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    NewWindow();
    const std::string english_next = window_->NextBtn.Caption;
    TXInstallWizardEngine& engine = GiveEngine(c.switches);

    EXPECT_EQ(window_->ModeBox.ItemIndex, c.mode_index);
    EXPECT_EQ(engine.Typical, c.mode_index == 0);
    EXPECT_EQ(window_->LocaleBox.SelectedIndex(), c.locale_index);
    ASSERT_EQ(window_->LocaleBox.EntryCount(), 2);
    EXPECT_EQ(window_->LocaleBox.Entries()[0].Text, "English");
    EXPECT_EQ(window_->LocaleBox.Entries()[1].Text, "hrvatski");
    EXPECT_EQ(GlobalLg().GetLgID(), kEnglish) << "selecting the entry does not activate its language";
    EXPECT_EQ(window_->NextBtn.Caption, english_next);
    EXPECT_EQ(InstallState().InstallLgID, c.install_lg_id);
    // The colour and the background image name are taken over at the hand-over; the colour comes
    // from the engine's WindowColor.
    EXPECT_EQ(window_->Color, engine.WindowColor);
    EXPECT_EQ(window_->BackgroundImageName, "bg");
    EXPECT_EQ(&engine, window_->Engine());
  }
}

TEST_F(MainWindowTest, DestructionFreesTheViewsBeforeTheEngineWhileTheObservableLives) {
  // A view that notes when it goes.
  class NotedView : public TXCustomFrame {
   public:
    NotedView(IXEngine* engine, std::string name, Journal* journal)
        : TXCustomFrame(engine), name_(std::move(name)), journal_(journal) {}
    // Each view appends to the journal as it is destroyed. The journal lives in the test body,
    // which outlasts the explicit window reset below.
    ~NotedView() override { journal_->push_back(name_ + " freed"); }

   private:
    std::string name_;
    Journal* journal_;
  };
  // The engine's view gear, which notes whether the window's observable still answers while the engine goes.
  class NotedGear : public TXGear {
   public:
    NotedGear(TXInstallWizardEngine* engine, Journal* journal, RootObject* window)
        : TXGear(engine), engine_(engine), journal_(journal), window_(window) {}
    ~NotedGear() override {
      // Evaluated while the gear is being destroyed. It answers only if the engine still points at
      // an observable whose object is still this window.
      const bool answers = engine_->MainView != nullptr && engine_->MainView->GetObject() == window_;
      journal_->push_back(answers ? "view gear freed, the main view answers" : "view gear freed, no main view");
    }

   private:
    TXInstallWizardEngine* engine_;
    Journal* journal_;
    RootObject* window_;
  };

  Journal journal;
  TXInstallWizardEngine& engine = GiveEngine();
  // Because the window owns the engine, destroying the window also destroys the engine and this
  // noting gear, all in one step.
  engine.MainView = &window_->Observable();
  engine.ViewGear.reset(XCreate<NotedGear>(&engine, &journal, window_.get()));
  for (const char* name : {"first view", "second view"}) {
    // The window takes ownership of each view. ShowIn docks it into the dock control, which the
    // check below shows is the window itself.
    TXCustomFrame* view = window_->AdoptView(XOwned<TXCustomFrame>(XCreate<NotedView>(&engine, name, &journal)));
    view->ShowIn(window_->GetDockControl(), XControlAlignment::kClient);
  }
  EXPECT_EQ(window_->GetDockControl(), window_.get());

  // Expected order: the views in reverse of their adoption, then the engine's view gear, while the
  // window's observable still answers.
  window_.reset();
  EXPECT_EQ(journal, (Journal{"second view freed", "first view freed", "view gear freed, the main view answers"}));
}

TEST(MainWindowClassStyleTest, DropShadowUnderEverySkinButWindows) {
  struct Case {
    const char* skin;
    bool shadow;
  };
  // The name match is case-sensitive: "windows" in lower case still gets the shadow; only
  // "Windows" does not.
  for (const Case& c : {Case{"Windows", false}, Case{"windows", true}, Case{"Office", true}, Case{"", true}}) {
    SCOPED_TRACE(c.skin);
    // The given style bits are kept and the shadow flag is ORed in, so the result is either the
    // input alone or the input plus kDropShadowClassStyle.
    const std::uint32_t style = TXInstallMainFrm::WindowClassStyle(0x8, c.skin);
    EXPECT_EQ(style, c.shadow ? (0x8u | kDropShadowClassStyle) : 0x8u);
  }
}

// ---- Start-up ----

class SetupProgramTest : public LanguageAndStateGuard {
 protected:
  // A new program, started with a command line without switches.
  XSetupProgram& Start() {
    // Assigning replaces the previous program, so each case in the leaving test runs in a program
    // of its own.
    program_ = std::make_unique<XSetupProgram>();
    XSetupOptions options;
    options.CommandLine = "/opt/orvel/setup";
    // Only a command line without switches is set, so the program comes up typical and in English,
    // as the welcome page test checks.
    program_->Start(options);
    return *program_;
  }
  void TearDown() override {
    // The program goes first, and destroying it must leave no app wizard instance behind; the
    // guard's checks then run on the cleared state.
    program_.reset();
    EXPECT_EQ(TXAppWizard::Instance(), nullptr);
    LanguageAndStateGuard::TearDown();
  }

  std::unique_ptr<XSetupProgram> program_;
};

TEST_F(SetupProgramTest, StartUpBringsUpTheWelcomePage) {
  XSetupProgram& program = Start();
  ASSERT_NE(program.MainWindow(), nullptr);
  TXInstallMainFrm& window = *program.MainWindow();
  TXInstallWizardEngine& engine = *program.Engine();

  EXPECT_EQ(program.ApplicationTitle(), "Install");
  EXPECT_TRUE(program.ShowMainForm());
  EXPECT_EQ(window.Caption, "Install");
  EXPECT_EQ(GlobalLg().GetLgID(), kEnglish);
  EXPECT_EQ(program.AppWiz()->AppID(), 111u);
  EXPECT_EQ(program.AppWiz()->AppVer(), 510u);

  ASSERT_NE(program.ViewGear(), nullptr);
  ASSERT_NE(program.ViewGear()->PageGear(), nullptr);
  ASSERT_NE(program.ViewGear()->PageGear()->Current, nullptr);
  EXPECT_EQ(program.ViewGear()->PageGear()->Current->PageID, spWelcome);
  // After start-up the engine's view gear is the program's, the engine's main view is the window's
  // observable, and the window holds the engine.
  EXPECT_EQ(engine.ViewGear.get(), program.ViewGear());
  EXPECT_EQ(engine.MainView, &window.Observable());
  EXPECT_EQ(window.Engine(), &engine);
  EXPECT_EQ(window.Views().size(), 8u);

  EXPECT_EQ(window.NextBtn.Caption, LgText(kWordWelcomeNextButton));
  EXPECT_TRUE(window.NextBtn.Visible);
  EXPECT_TRUE(window.NextBtn.Enabled);
  // Back stays hidden on the welcome page because there is no earlier page.
  EXPECT_FALSE(window.BackBtn.Visible);
  EXPECT_EQ(window.CancelBtn.Caption, LgText(kWordWelcomeCancelButton));
  EXPECT_TRUE(window.ModeBox.Visible);
  EXPECT_TRUE(window.LocaleBox.Visible);
  EXPECT_EQ(window.ModeBox.ItemIndex, 0);
  EXPECT_EQ(window.LocaleBox.SelectedLgID(), kEnglish);
  EXPECT_TRUE(window.PaintBackground);
  EXPECT_TRUE(engine.Typical);
  EXPECT_EQ(engine.SetupVersion, "5.1");
  EXPECT_FALSE(window.Closed);
}

// Nothing was installed: the program ends as cancelled.
TEST_F(SetupProgramTest, LeavingFromTheWelcomePageClosesTheWindowAndEndsTheLoopAsCancelled) {
  struct Case {
    const char* what;
    std::function<void(TXInstallMainFrm&)> leave;
  };
  const Case cases[] = {
      {"Cancel", [](TXInstallMainFrm& w) { w.ClickCancel(); }},
      {"Esc", [](TXInstallMainFrm& w) { w.PressEscape(); }},
      {"title-bar close", [](TXInstallMainFrm& w) { w.RequestClose(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reference stays valid only until the next Start replaces the program.
    TXInstallMainFrm& window = *Start().MainWindow();
    c.leave(window);
    EXPECT_TRUE(window.Closed);
    // In the full program, leaving ends the loop with the cancelled exit code, unlike the 0 the
    // bare window posts in the fixture's close test.
    EXPECT_EQ(TakeQuitRequest(), std::optional<int>(kSetupExitCancelled));
  }
}

}  // namespace
}  // namespace kestrom
