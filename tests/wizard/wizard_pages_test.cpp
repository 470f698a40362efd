// Tests of the wizard page machinery: page moves, the host window's requests, button settings and view wiring.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "core/engine.h"
#include "lang/packs/builtin_packs.h"
#include "wizard/wizard_aspects.h"
#include "wizard/wizard_interfaces.h"
#include "wizard/wizard_page_gear.h"
#include "wizard/wizard_page_state.h"

namespace kestrom {
namespace {

// kFirst is the no-page value; kUnused never gets a page.
enum class TestPage : std::uint8_t { kFirst, kSecond, kThird, kUnused };

// kNames is indexed by the enumerator's value, so it must keep the enumeration's order; for
// example kThird is 2 and gives "third", which also starts the view label "third view".
std::string NameOf(TestPage page) {
  static const char* const kNames[] = {"first", "second", "third", "unused"};
  return kNames[static_cast<int>(page)];
}

// What happened, in order, across views, pages and the gear's observers.
using Journal = std::vector<std::string>;

// The two page-level handlers: what an ordinary page view publishes.
const std::vector<std::string_view> kPageLevelHandlers = {kProcessInitPageDataNotification,
                                                          kProcessUpdatePageDataNotification};

// A page view that publishes a chosen subset of the four dialog data handlers and writes every call to the journal.
class FakeView : public TXWinControl, public virtual IXControl<TXWinControl>, public virtual IXPublishedHandlers {
 public:
  // label starts every journal line this view writes, and published is the set of handler names
  // that FindPublishedHandler will answer.
  FakeView(std::string label, Journal* journal, std::vector<std::string_view> published)
      : label_(std::move(label)), journal_(journal), published_(std::move(published)) {}

  void SetVisible(bool visible) override { visible_ = visible; }
  bool GetVisible() override { return visible_; }
  IXObservable& GetObservable() override { return *observable_; }
  // An alignment of kNone leaves the earlier alignment in place, and showing always makes the view
  // visible and writes "shown" to the journal.
  void ShowIn(TXWinControl* parent, XControlAlignment alignment) override {
    parent_ = parent;
    if (alignment != XControlAlignment::kNone) alignment_ = alignment;
    visible_ = true;
    journal_->push_back(label_ + " shown");
  }
  void Hide() override {
    visible_ = false;
    journal_->push_back(label_ + " hidden");
  }

  // A name that is not in published gives nullopt even when it is one of the four handlers, so the
  // gear can register only what the view publishes; a published name outside the four also gives
  // nullopt.
  std::optional<XHandler> FindPublishedHandler(std::string_view name) override {
    if (std::find(published_.begin(), published_.end(), name) == published_.end()) return std::nullopt;
    if (name == kProcessInitDataNotification) return XHandler::Of<&FakeView::ProcessInitDataNotification>(this);
    if (name == kProcessInitPageDataNotification) {
      return XHandler::Of<&FakeView::ProcessInitPageDataNotification>(this);
    }
    if (name == kProcessUpdateDataNotification) return XHandler::Of<&FakeView::ProcessUpdateDataNotification>(this);
    if (name == kProcessUpdatePageDataNotification) {
      return XHandler::Of<&FakeView::ProcessUpdatePageDataNotification>(this);
    }
    return std::nullopt;
  }

  TXWinControl* parent() const { return parent_; }
  XControlAlignment alignment() const { return alignment_; }

 private:
  void ProcessInitDataNotification(IXNotification& n) { Record("ProcessInitDataNotification", n); }
  void ProcessInitPageDataNotification(IXNotification& n) { Record("ProcessInitPageDataNotification", n); }
  void ProcessUpdateDataNotification(IXNotification& n) { Record("ProcessUpdateDataNotification", n); }
  void ProcessUpdatePageDataNotification(IXNotification& n) { Record("ProcessUpdatePageDataNotification", n); }
  // Each line holds the handler's name and the class of the aspect it received, so a test can see
  // a whole-dialog handler being given a page-level aspect.
  void Record(const std::string& handler, IXNotification& notification) {
    journal_->push_back(label_ + " " + handler + " " + notification.GetAspect()->ClassName());
  }

  std::string label_;
  Journal* journal_;
  std::vector<std::string_view> published_;
  // The view's own observable; tests notify it directly to check what is relayed through the page
  // state.
  XOwned<TXContainedObservable> observable_{XCreate<TXContainedObservable>(this)};
  bool visible_ = true;
  TXWinControl* parent_ = nullptr;
  XControlAlignment alignment_ = XControlAlignment::kNone;
};

// The host window's dock: records the header and control settings it is given.
class FakeDock : public TXWinControl, public virtual IXVCLWizardDock {
 public:
  // Four subscriptions, all to OnSetting; the button settings in the expected lines also arrive
  // through these, and they print as control settings because
  // XAspectAs<TXWizardControlChangedAspect> matches them.
  void Attach(IXObservable& page_gear) override {
    page_gear.Observe<TXWizardHeaderShowAspect>(XHandler::Of<&FakeDock::OnSetting>(this));
    page_gear.Observe<TXWizardHeaderHideAspect>(XHandler::Of<&FakeDock::OnSetting>(this));
    page_gear.Observe<TXWizardHeaderChangedAspect>(XHandler::Of<&FakeDock::OnSetting>(this));
    page_gear.Observe<TXWizardControlChangedAspect>(XHandler::Of<&FakeDock::OnSetting>(this));
  }
  TXWinControl* GetDockControl() override { return this; }

  std::vector<std::string> settings;

 private:
  // A header line adds the title, the subtitle and the flag, and a control line adds the name,
  // caption, visibility and enabled state; the show and hide aspects print their class name only.
  void OnSetting(IXNotification& notification) {
    std::string line = notification.GetAspect()->ClassName();
    if (auto* header = XAspectAs<TXWizardHeaderChangedAspect>(notification)) {
      line += " '" + header->Title + "' '" + header->Subtitle + "' " + (header->Flag ? "flag" : "no flag");
    } else if (auto* control = XAspectAs<TXWizardControlChangedAspect>(notification)) {
      line += " " + control->Name + " '" + control->Caption + "' " + (control->Visible ? "visible" : "hidden") +
              (control->Enabled ? " enabled" : " disabled");
    }
    settings.push_back(line);
  }
};

// A page state whose answers the test sets, and which writes its enter and leave steps to the journal.
class TestPageState : public TXWizardPageState<TestPage, TXWinControl> {
 public:
  TestPageState(IXEngine* engine, FakeView* view, TestPage id, TestPage next, Journal* journal)
      : TXWizardPageState(engine, view), id_(id), next_(next), journal_(journal) {}

  // The answers that the page gives when the gear asks; cancel_asked counts CanCancel calls so
  // that tests can check it was asked once or not at all.
  bool can_close = false;
  bool can_resize = false;
  bool cancel_answer = true;
  TestPage cancel_target = kNoPage;
  int cancel_asked = 0;

  void OnEnter(TestPage from) override { journal_->push_back(NameOf(PageID) + " entered from " + NameOf(from)); }
  void AfterEnter() override { journal_->push_back(NameOf(PageID) + " after enter"); }
  void OnLeave() override { journal_->push_back(NameOf(PageID) + " left"); }
  // The target is written through the reference on every call; a target of kNoPage (kFirst) leaves
  // the current page where it is.
  bool CanCancel(TestPage& target) override {
    ++cancel_asked;
    target = cancel_target;
    return cancel_answer;
  }
  bool CanClose() override { return can_close; }
  bool CanResize() override { return can_resize; }

 protected:
  // PageID and NextPage are set after the base Initialize has run, so the ids given to the
  // constructor are the ones that the gear reads.
  void Initialize() override {
    TXWizardPageState::Initialize();
    PageID = id_;
    NextPage = next_;
  }

 private:
  TestPage id_;
  TestPage next_;
  Journal* journal_;
};

using TestGear = TXWizardPageGear<TestPage, TXWinControl>;

// Records the classes of the aspects it is notified.
struct AspectLog {
  std::vector<std::string> classes;
  // Only the aspect's class name is kept, in the order the notifications arrive.
  void OnNotification(IXNotification& notification) { classes.emplace_back(notification.GetAspect()->ClassName()); }
  XHandler Handler() { return XHandler::Of<&AspectLog::OnNotification>(this); }
};

// A wizard wired the way the setup program wires it: the dock attached, the window's request and action
// notifications observed by the gear (OnAction before OnNextAction), and a recorder of what the gear notifies.
class WizardRig {
 private:
  // engine_ and journal_ are declared before the public members, so they are set before gear is
  // built from engine_ in its initializer.
  IXEngine* engine_;
  Journal* journal_;

 public:
  // The dock is set on the gear and attached before anything else, and OnAction is observed before
  // OnNextAction, so "gear: TXActionNextAspect" comes ahead of the page's data update in the
  // journal.
  WizardRig(IXEngine* engine, Journal* journal) : engine_(engine), journal_(journal) {
    gear->Dock = dock.get();
    dock->Attach(*gear);
    window->Observe<TXRequestActionAspect>(XHandler::Of<&TestGear::OnRequest>(gear.get()));
    window->Observe<TXActionAspect>(XHandler::Of<&TestGear::OnAction>(gear.get()));
    window->Observe<TXActionNextAspect>(XHandler::Of<&TestGear::OnNextAction>(gear.get()));
    window->Observe<TXActionPreviousAspect>(XHandler::Of<&TestGear::OnPreviousAction>(gear.get()));
    gear->AddObserver(XHandler::Of<&WizardRig::OnGearNotification>(this));
  }

  // Creates a view and its page state, with NextPage `next`, and adds the page.
  TestPageState& Add(TestPage id, TestPage next, std::vector<std::string_view> published = kPageLevelHandlers) {
    // The rig owns the view in views and the gear owns the page state; the reference that is
    // returned lets a test set the page's answers.
    FakeView& view = *views.emplace_back(XCreate<FakeView>(NameOf(id) + " view", journal_, std::move(published)));
    return gear->AddPage(XMakeOwned<TestPageState>(engine_, &view, id, next, journal_));
  }
  // The static_cast holds because every page in the rig is added through Add.
  TestPageState& Page(TestPage id) { return static_cast<TestPageState&>(*gear->Pages[gear->IndexOf(id)]); }
  FakeView& ViewOf(TestPage id) { return dynamic_cast<FakeView&>(*Page(id).Frame); }
  // Gives nullopt until First or another move has made a page current.
  std::optional<TestPage> Current() const {
    if (gear->Current == nullptr) return std::nullopt;
    return gear->Current->PageID;
  }

  // The window's buttons and requests; the requests answer whether they went ahead.
  void ClickNext() { window->Notify(XMakeNotification<TXActionNextAspect>(nullptr)); }
  void ClickBack() { window->Notify(XMakeNotification<TXActionPreviousAspect>(nullptr)); }
  // The cancel action is notified only when the request was not refused, and the result is whether
  // it went ahead.
  bool ClickCancel() {
    if (!Request(XMakeNotification<TXRequestActionCancelAspect>(nullptr, 0))) return false;
    window->Notify(XMakeNotification<TXActionCancelAspect>(nullptr, 0));
    return true;
  }
  bool RequestAction(std::int32_t action) {
    return Request(XMakeNotification<TXRequestActionAspect>(nullptr, action, 0));
  }
  // Counts exact matches of the class name among everything the gear has notified.
  int GearNotified(const char* aspect_class) const {
    return static_cast<int>(std::count(gear_notifications.begin(), gear_notifications.end(), aspect_class));
  }

  // The classes of what the gear notified to its observers, in order.
  std::vector<std::string> gear_notifications;
  // dock, window and gear are declared before views, so they are destroyed after the views.
  XOwned<FakeDock> dock{XCreate<FakeDock>()};
  XOwned<TXObservable> window{XCreate<TXObservable>()};
  XOwned<TestGear> gear{XCreate<TestGear>(engine_)};
  // Declared last, so that the views go first, as they do with the host window.
  std::vector<XOwned<FakeView>> views;

 private:
  // The window's observers may mark the same notification as refused, so the result is read from
  // it after Notify returns.
  bool Request(const XRef<IXNotification>& request) {
    window->Notify(request);
    return !XAspectAs<TXRequestActionAspect>(*request)->Refused();
  }
  // Page changes and actions also go to the journal, to show where they come in the sequence of steps.
  void OnGearNotification(IXNotification& notification) {
    // Every notification is counted by its class, but only page changes and actions go to the
    // journal.
    gear_notifications.emplace_back(notification.GetAspect()->ClassName());
    if (auto* changed = XAspectAs<TXWizardPageChangedAspectOf<TestPage>>(notification)) {
      journal_->push_back("gear: changed to " + NameOf(changed->PageID));
    } else if (XAspectAs<TXActionAspect>(notification) != nullptr) {
      journal_->push_back(std::string("gear: ") + notification.GetAspect()->ClassName());
    }
  }
};

class WizardPagesTest : public ::testing::Test {
 protected:
  // The test stops at once if the built-in language cannot be selected.
  void SetUp() override { ASSERT_TRUE(UseBuiltInLanguage(9)); }

  XOwned<TXEngine> engine_{XCreate<TXEngine>()};
  Journal journal_;
};

TEST_F(WizardPagesTest, EnteringAndLeavingRunTheirStepsInOrder) {
  WizardRig rig(engine_.get(), &journal_);
  rig.Add(TestPage::kFirst, TestPage::kSecond);
  rig.Add(TestPage::kSecond, TestPage::kThird);
  // The view is hidden before First, so the "shown" line below comes only from entering the page.
  EXPECT_FALSE(rig.ViewOf(TestPage::kFirst).GetVisible()) << "a page state hides its view when it is created";

  // First enters the first page added: it enters the page, gives it the page-level init, shows its
  // view and runs after-enter, and only then notifies the change.
  rig.gear->First();
  EXPECT_EQ(journal_, (Journal{
                          "first entered from first",
                          "first view ProcessInitPageDataNotification TXDialogInitPageDataAspect",
                          "first view shown",
                          "first after enter",
                          "gear: changed to first",
                      }));

  journal_.clear();
  rig.ClickNext();
  EXPECT_EQ(journal_, (Journal{
                          "gear: TXActionNextAspect",
                          "first view ProcessUpdatePageDataNotification TXDialogUpdatePageDataAspect",
                          "second entered from first",
                          "second view ProcessInitPageDataNotification TXDialogInitPageDataAspect",
                          "second view shown",
                          "second after enter",
                          "first left",
                          "first view hidden",
                          "gear: changed to second",
                      }))
      << "one page update before the next page's init; the new view is shown before the old one is hidden";
  // After the move only the new page is Active, and its view has been shown in the dock with
  // client alignment.
  EXPECT_TRUE(rig.Page(TestPage::kSecond).Active);
  EXPECT_FALSE(rig.Page(TestPage::kFirst).Active);
  EXPECT_EQ(rig.ViewOf(TestPage::kSecond).parent(), rig.dock.get());
  EXPECT_EQ(rig.ViewOf(TestPage::kSecond).alignment(), XControlAlignment::kClient);
  EXPECT_FALSE(rig.ViewOf(TestPage::kFirst).GetVisible());
}

TEST_F(WizardPagesTest, MovesGoWhereThePageSaysOrStay) {
  // Pages are added second, first, third: the start page is kSecond, and kFirst (the no-page value) is not the
  // first page added.
  struct Case {
    const char* what;
    bool with_first_page;
    TestPage start;
    std::optional<TestPage> previous;
    std::function<void(WizardRig&)> move;
    TestPage expected;
  };
  // kThird's NextPage is kUnused, which has no page, so Next from kThird stays; kFirst is the
  // no-page value, so a Back from kThird with PreviousPage unset lands on kFirst only when kFirst
  // has a page.
  const Case cases[] = {
      {"Next to an id without a page stays", true, TestPage::kThird, std::nullopt,
       [](WizardRig& rig) { rig.ClickNext(); }, TestPage::kThird},
      {"Back with PreviousPage never set goes to the enumeration's first page", true, TestPage::kThird, std::nullopt,
       [](WizardRig& rig) { rig.ClickBack(); }, TestPage::kFirst},
      {"Back with PreviousPage never set stays when the first enumerator has no page", false, TestPage::kThird,
       std::nullopt, [](WizardRig& rig) { rig.ClickBack(); }, TestPage::kThird},
      {"Back goes to PreviousPage", true, TestPage::kThird, TestPage::kSecond, [](WizardRig& rig) { rig.ClickBack(); },
       TestPage::kSecond},
      {"GoTo the current page does nothing", true, TestPage::kThird, std::nullopt,
       [](WizardRig& rig) { rig.gear->GoTo(TestPage::kThird); }, TestPage::kThird},
      {"GoTo an id without a page does nothing", true, TestPage::kThird, std::nullopt,
       [](WizardRig& rig) { rig.gear->GoTo(TestPage::kUnused); }, TestPage::kThird},
      {"a page's own next action moves on", true, TestPage::kSecond, std::nullopt,
       [](WizardRig& rig) { rig.Page(TestPage::kSecond).Notify(XMakeNotification<TXActionNextAspect>(nullptr)); },
       TestPage::kThird},
      {"a page's own previous action moves back", true, TestPage::kThird, TestPage::kSecond,
       [](WizardRig& rig) { rig.Page(TestPage::kThird).Notify(XMakeNotification<TXActionPreviousAspect>(nullptr)); },
       TestPage::kSecond},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WizardRig rig(engine_.get(), &journal_);
    rig.Add(TestPage::kSecond, TestPage::kThird);
    if (test.with_first_page) rig.Add(TestPage::kFirst, TestPage::kSecond);
    rig.Add(TestPage::kThird, TestPage::kUnused);
    // kSecond is current after First because it was added first, even though kFirst comes earlier
    // in the enumeration.
    rig.gear->First();
    ASSERT_EQ(rig.Current(), TestPage::kSecond);
    rig.gear->GoTo(test.start);
    // PreviousPage is set after the GoTo, so the case's value replaces whatever that move
    // recorded.
    if (test.previous) rig.Page(test.start).PreviousPage = *test.previous;
    journal_.clear();

    test.move(rig);
    EXPECT_EQ(rig.Current(), test.expected);
    // When the expected page is the start page, there must be no page-change line in the journal
    // and the start page must still be active.
    if (test.expected == test.start) {
      EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                              [](const std::string& line) { return line.find("gear: changed") == 0; }),
                0)
          << "staying notifies no page change";
      EXPECT_TRUE(rig.Page(test.start).Active);
    }
  }
}

TEST_F(WizardPagesTest, CancelRequestAsksTheCurrentPage) {
  struct Case {
    const char* what;
    bool answer;
    TestPage target;
    bool passes;
    TestPage expected;
  };
  // Because kFirst is the no-page value, a target of kFirst means no move; a target of kThird
  // moves only when the answer is true, and with false the cancel is refused and the page stays on
  // kSecond.
  const Case cases[] = {
      {"answered true: the cancel goes ahead", true, TestPage::kFirst, true, TestPage::kSecond},
      {"answered true with a target: moves there and the cancel goes ahead", true, TestPage::kThird, true,
       TestPage::kThird},
      {"answered false: refused", false, TestPage::kFirst, false, TestPage::kSecond},
      {"answered false with a target: refused and nothing moves", false, TestPage::kThird, false, TestPage::kSecond},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WizardRig rig(engine_.get(), &journal_);
    rig.Add(TestPage::kFirst, TestPage::kSecond);
    rig.Add(TestPage::kSecond, TestPage::kThird);
    rig.Add(TestPage::kThird, TestPage::kThird);
    // First and then Next make kSecond current, so the cancel request is put to kSecond's page
    // state.
    rig.gear->First();
    rig.gear->Next();
    TestPageState& page = rig.Page(TestPage::kSecond);
    page.cancel_answer = test.answer;
    page.cancel_target = test.target;

    EXPECT_EQ(rig.ClickCancel(), test.passes);
    // CanCancel is asked exactly once, whether the answer lets the cancel go ahead or not.
    EXPECT_EQ(page.cancel_asked, 1);
    EXPECT_EQ(rig.Current(), test.expected);
    EXPECT_EQ(rig.GearNotified("TXActionCancelAspect"), test.passes ? 1 : 0)
        << "the window's cancel action reaches the gear's observers";
  }

  // Before First there is no current page, so the request goes ahead without CanCancel being
  // asked, even though the page would refuse.
  WizardRig before_first(engine_.get(), &journal_);
  TestPageState& page = before_first.Add(TestPage::kFirst, TestPage::kSecond);
  page.cancel_answer = false;
  EXPECT_TRUE(before_first.ClickCancel()) << "without a current page the gear answers nothing";
  EXPECT_EQ(page.cancel_asked, 0);
}

TEST_F(WizardPagesTest, CloseRequestAsksCanCloseThenCanCancel) {
  struct Case {
    const char* what;
    bool can_close;
    bool cancel_answer;
    bool passes;
    int cancel_asked;
  };
  // CanClose is asked first and CanCancel only when CanClose is false; the target kSecond is set
  // but the current page stays kFirst in every case.
  const Case cases[] = {
      {"CanClose true: goes ahead without asking CanCancel", true, false, true, 0},
      {"CanClose false, CanCancel true: goes ahead, its target unused", false, true, true, 1},
      {"both false: refused", false, false, false, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WizardRig rig(engine_.get(), &journal_);
    TestPageState& page = rig.Add(TestPage::kFirst, TestPage::kSecond);
    rig.Add(TestPage::kSecond, TestPage::kSecond);
    rig.gear->First();
    page.can_close = test.can_close;
    page.cancel_answer = test.cancel_answer;
    page.cancel_target = TestPage::kSecond;

    // A close that is accepted reaches the gear's observers as one TXActionCancelAspect, and a
    // refused close sends none.
    EXPECT_EQ(rig.RequestAction(kActionClose), test.passes);
    EXPECT_EQ(page.cancel_asked, test.cancel_asked);
    EXPECT_EQ(rig.Current(), TestPage::kFirst);
    EXPECT_EQ(rig.GearNotified("TXActionCancelAspect"), test.passes ? 1 : 0)
        << "an accepted close is announced as a cancel action";
  }
}

TEST_F(WizardPagesTest, SizeRequestsFollowCanResizeAndOtherRequestsGoToTheGearsObservers) {
  struct Case {
    const char* what;
    std::int32_t action;
    bool can_resize;
    bool passes;
  };
  // Maximize and size are decided by CanResize alone and are not handed on; move and minimize go
  // to the gear's observers, where MoveRefuser refuses only move.
  const Case cases[] = {
      {"maximize, CanResize false", kActionMaximize, false, false},
      {"size, CanResize false", kActionSize, false, false},
      {"maximize, CanResize true", kActionMaximize, true, true},
      {"size, CanResize true", kActionSize, true, true},
      {"move: the gear's observer refuses it", kActionMove, false, false},
      {"minimize: the gear's observers let it pass", kActionMinimize, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WizardRig rig(engine_.get(), &journal_);
    rig.Add(TestPage::kFirst, TestPage::kFirst).can_resize = test.can_resize;
    rig.gear->First();
    struct MoveRefuser {
      void OnRequest(IXNotification& notification) {
        auto* request = XAspectAs<TXRequestActionAspect>(notification);
        if (request->Action == kActionMove) request->Refuse();
      }
    } refuser;
    // The refuser observes the gear rather than the window, so it sees only the requests that the
    // gear hands on.
    rig.gear->Observe<TXRequestActionAspect>(XHandler::Of<&MoveRefuser::OnRequest>(&refuser));

    EXPECT_EQ(rig.RequestAction(test.action), test.passes);
    // Only the requests that are handed on show up as a TXRequestActionAspect among the gear's
    // notifications.
    const bool handed_on = test.action == kActionMove || test.action == kActionMinimize;
    EXPECT_EQ(rig.GearNotified("TXRequestActionAspect"), handed_on ? 1 : 0);
  }
}

TEST_F(WizardPagesTest, ButtonHeaderAndControlSettingsReachTheDock) {
  WizardRig rig(engine_.get(), &journal_);
  TestPageState& page = rig.Add(TestPage::kFirst, TestPage::kSecond);
  // Showing a button sends its default caption as visible and enabled, and hiding it sends an
  // empty caption as hidden and disabled.
  page.ShowBack();
  page.HideBack();
  page.ShowNext();
  page.HideNext();
  // The second argument of SetNext sets the enabled state, so "Install" arrives visible but
  // disabled.
  page.SetNext("Install", false);
  page.SetCancel("Quit");
  page.HideCancel();
  // SetHeader sends the title, the subtitle and the flag, and SetControl sends a name, a caption,
  // a visibility and an enabled state; the header show and hide that are notified on the page
  // reach the dock through the gear.
  page.SetHeader("Installing...", "", true);
  page.SetControl("mode", "", false, true);
  page.Notify(XMakeNotification<TXWizardHeaderShowAspect>(&page));
  page.Notify(XMakeNotification<TXWizardHeaderHideAspect>(&page));

  EXPECT_EQ(rig.dock->settings, (std::vector<std::string>{
                                    "TXWizardPreviousButtonChangedAspect Prev '< Back' visible enabled",
                                    "TXWizardPreviousButtonChangedAspect Prev '' hidden disabled",
                                    "TXWizardNextButtonChangedAspect Next 'Next >' visible enabled",
                                    "TXWizardNextButtonChangedAspect Next '' hidden disabled",
                                    "TXWizardNextButtonChangedAspect Next 'Install' visible disabled",
                                    "TXWizardCancelButtonChangedAspect Cancel 'Quit' visible enabled",
                                    "TXWizardCancelButtonChangedAspect Cancel '' hidden disabled",
                                    "TXWizardHeaderChangedAspect 'Installing...' '' flag",
                                    "TXWizardControlChangedAspect mode '' hidden enabled",
                                    "TXWizardHeaderShowAspect",
                                    "TXWizardHeaderHideAspect",
                                }));
}

TEST_F(WizardPagesTest, OnlyPublishedHandlersAreRegisteredEachForItsAspect) {
  struct Case {
    const char* what;
    std::vector<std::string_view> published;
    Journal expected;
  };
  // A whole-dialog handler is also registered for the page-level aspect of its kind, so it
  // receives the init and update aspects of the page, and with all four published each aspect
  // reaches two handlers.
  const Case cases[] = {
      {"none published", {}, {}},
      {"page-level handlers",
       kPageLevelHandlers,
       {"first view ProcessInitPageDataNotification TXDialogInitPageDataAspect",
        "first view ProcessUpdatePageDataNotification TXDialogUpdatePageDataAspect"}},
      {"whole-dialog handlers also receive the page-level notifications",
       {kProcessInitDataNotification, kProcessUpdateDataNotification},
       {"first view ProcessInitDataNotification TXDialogInitPageDataAspect",
        "first view ProcessUpdateDataNotification TXDialogUpdatePageDataAspect"}},
      {"all four",
       {kProcessInitDataNotification, kProcessInitPageDataNotification, kProcessUpdateDataNotification,
        kProcessUpdatePageDataNotification},
       {"first view ProcessInitDataNotification TXDialogInitPageDataAspect",
        "first view ProcessInitPageDataNotification TXDialogInitPageDataAspect",
        "first view ProcessUpdateDataNotification TXDialogUpdatePageDataAspect",
        "first view ProcessUpdatePageDataNotification TXDialogUpdatePageDataAspect"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    journal_.clear();
    WizardRig rig(engine_.get(), &journal_);
    rig.Add(TestPage::kFirst, TestPage::kSecond, test.published);
    rig.Add(TestPage::kSecond, TestPage::kSecond);
    rig.gear->First();
    // First gives the first page its init and Next gives it its update, so each published handler
    // runs once.
    rig.gear->Next();
    Journal handled;
    std::copy_if(journal_.begin(), journal_.end(), std::back_inserter(handled),
                 [](const std::string& line) { return line.find("first view Process") == 0; });
    EXPECT_EQ(handled, test.expected);
  }
}

TEST_F(WizardPagesTest, WholeDialogInitAndUpdateOnTheGearReachEveryPage) {
  WizardRig rig(engine_.get(), &journal_);
  const std::vector<std::string_view> whole_dialog = {kProcessInitDataNotification, kProcessUpdateDataNotification};
  rig.Add(TestPage::kFirst, TestPage::kSecond, whole_dialog);
  rig.Add(TestPage::kSecond, TestPage::kThird, kPageLevelHandlers);
  rig.Add(TestPage::kThird, TestPage::kThird, whole_dialog);

  // These whole-dialog aspects are sent before First, so no page is current, yet both pages that
  // publish whole-dialog handlers receive them, while the second page, which has only page-level
  // handlers, receives nothing.
  rig.gear->Notify(XMakeNotification<TXDialogInitDataAspect>(nullptr));
  rig.gear->Notify(XMakeNotification<TXDialogUpdateDataAspect>(nullptr));
  EXPECT_EQ(journal_, (Journal{
                          "first view ProcessInitDataNotification TXDialogInitDataAspect",
                          "third view ProcessInitDataNotification TXDialogInitDataAspect",
                          "first view ProcessUpdateDataNotification TXDialogUpdateDataAspect",
                          "third view ProcessUpdateDataNotification TXDialogUpdateDataAspect",
                      }))
      << "every page gets them, current or not; page-level handlers do not";
}

TEST_F(WizardPagesTest, WhatTheViewNotifiesIsRelayedToThePageStatesObservers) {
  WizardRig rig(engine_.get(), &journal_);
  TestPageState& page = rig.Add(TestPage::kFirst, TestPage::kSecond);
  AspectLog page_log;
  page.AddObserver(page_log.Handler());
  IXObservable& view = rig.ViewOf(TestPage::kFirst).GetObservable();

  // Both aspects from the view reach the page state's observers, and only the control aspect goes
  // on through the gear to the dock.
  view.Notify(XMakeNotification<TXShownAspect>(nullptr));
  view.Notify(XMakeNotification<TXWizardControlChangedAspect>(nullptr, "background", "", false, false));
  EXPECT_EQ(page_log.classes, (std::vector<std::string>{"TXShownAspect", "TXWizardControlChangedAspect"}));
  EXPECT_EQ(rig.dock->settings,
            (std::vector<std::string>{"TXWizardControlChangedAspect background '' hidden disabled"}))
      << "a control aspect from a view reaches the host window through its page state and the gear";
  EXPECT_EQ(rig.GearNotified("TXShownAspect"), 0) << "the gear hands on only header and control aspects";
}

}  // namespace
}  // namespace kestrom
