// Tests of the per-mille progress trees: rounding, positions, child slices, finishing and the reports.
#include "core/progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "core/observable.h"

namespace kestrom {
namespace {

// The result is n/d rounded to the nearest integer, with halves going to the even neighbour and
// negatives handled the same way: -3/2 = -1.5 gives -2, 2000/3 = 666.7 gives 667, and 1499/1000
// gives 1.
TEST(RoundHalfEvenTest, TiesGoToTheEvenNeighbour) {
  struct Case {
    std::int64_t numerator, denominator, expected;
  };
  const Case cases[] = {
      {1, 2, 0},      {3, 2, 2},     {5, 2, 2},     {7, 2, 4},       {-1, 2, 0},      {-3, 2, -2},
      {-5, 2, -2},    {0, 7, 0},     {2, 3, 1},     {1, 3, 0},       {-2, 3, -1},     {1000, 3, 333},
      {2000, 3, 667}, {250, 100, 2}, {350, 100, 4}, {1499, 1000, 1}, {1501, 1000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
    EXPECT_EQ(RoundHalfEven(c.numerator, c.denominator), c.expected);
  }
}

// A manager whose events are written to a journal.
class ProgressTest : public ::testing::Test {
 protected:
  // Sends every manager event to events_. OnProgress also checks that Value() is already updated
  // when the callback runs.
  ProgressTest() {
    manager_.OnText = [this](TNxProgressManager& m, const std::string& text) {
      EXPECT_EQ(&m, &manager_);
      events_.push_back("text:" + text);
    };
    manager_.OnState = [this](TNxProgressManager&, bool mode) {
      events_.push_back(std::string("state:") + (mode ? "1" : "0"));
    };
    manager_.OnProgress = [this](TNxProgressManager&, std::int32_t value) {
      EXPECT_EQ(value, manager_.Value());
      events_.push_back("progress:" + std::to_string(value));
      reports_.push_back(value);
    };
  }

  // Starts the manager and forgets the start's events.
  TNxProgress& StartQuietly() {
    // Start sends its own text, state and progress events (see the Start test), so they are
    // cleared here and each test sees only what it causes.
    TNxProgress& root = manager_.Start("");
    events_.clear();
    reports_.clear();
    return root;
  }

  TNxProgressManager manager_;
  std::vector<std::string> events_;
  std::vector<std::int32_t> reports_;
};

// For the root, the overall value is Round(position * 1000 / Max). It is reported only when it
// changes, and it never goes down except to 0. Changing Max on its own reports nothing.
TEST_F(ProgressTest, RootOperations) {
  struct Case {
    const char* name;
    std::function<void(TNxProgress&)> act;
    std::uint32_t position, max;
    std::int32_t value;
    std::vector<std::int32_t> reports;
  };
  // Packed by hand: clang-format 14 gives every statement of a lambda and every number its own line.
  // clang-format off
  const Case cases[] = {
      {"position is clamped to Max", [](TNxProgress& p) { p.SetPosition(5000); }, 1000, 1000, 1000, {1000}},
      {"a lower position reports nothing", [](TNxProgress& p) { p.SetPosition(600); p.SetPosition(400); },
       400, 1000, 600, {600}},
      {"position 0 always reports", [](TNxProgress& p) { p.SetPosition(600); p.SetPosition(0); }, 0, 1000, 0,
       {600, 0}},
      {"the same value reports once", [](TNxProgress& p) { p.SetPosition(10); p.SetPosition(10); }, 10, 1000, 10,
       {10}},
      {"overall ties round to even",
       [](TNxProgress& p) {
         p.SetMax(2000);
         p.SetPosition(1);  // 0.5 -> 0
         p.SetPosition(3);  // 1.5 -> 2
         p.SetPosition(5);  // 2.5 -> 2
         p.SetPosition(7);  // 3.5 -> 4
       },
       7, 2000, 4, {2, 4}},
      {"SetMax 0 is ignored", [](TNxProgress& p) { p.SetMax(0); }, 0, 1000, 0, {}},
      {"SetMax clamps the position silently", [](TNxProgress& p) { p.SetPosition(800); p.SetMax(500); }, 500, 500,
       800, {800}},
      {"SetMaxClamp reports the cut", [](TNxProgress& p) { p.SetPosition(800); p.SetMaxClamp(500); }, 500, 500,
       1000, {800, 1000}},
      {"SetMaxClamp above the position", [](TNxProgress& p) { p.SetPosition(300); p.SetMaxClamp(600); }, 300, 600,
       300, {300}},
      {"SetMaxClamp 0 is ignored", [](TNxProgress& p) { p.SetPosition(300); p.SetMaxClamp(0); }, 300, 1000, 300,
       {300}},
      {"Step", [](TNxProgress& p) { p.SetMax(3); p.Step(); p.Step(); }, 2, 3, 667, {333, 667}},
      {"Step stops at Max", [](TNxProgress& p) { p.SetMax(2); p.Step(); p.Step(); p.Step(); }, 2, 2, 1000,
       {500, 1000}},
      {"SetPercent rounds ties to even",
       [](TNxProgress& p) {
         p.SetMax(10);
         p.SetPercent(25);  // 2.5 -> 2
         p.SetPercent(35);  // 3.5 -> 4
       },
       4, 10, 400, {200, 400}},
      {"SetPercent above 100 reaches Max", [](TNxProgress& p) { p.SetMax(7); p.SetPercent(250); }, 7, 7, 1000, {1000}},
      {"SetPerMille",
       [](TNxProgress& p) {
         p.SetMax(4);
         p.SetPerMille(125);  // 0.5 -> 0
         p.SetPerMille(375);  // 1.5 -> 2
       },
       2, 4, 500, {500}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNxProgress& root = StartQuietly();
    manager_.SetMode(false);
    // Each case begins from a zero overall value.
    root.SetPosition(0);
    // Forgets any report caused by the reset above, so that only the case's own actions count.
    reports_.clear();
    c.act(root);
    EXPECT_EQ(root.Position(), c.position);
    EXPECT_EQ(root.Max(), c.max);
    EXPECT_EQ(manager_.Value(), c.value);
    EXPECT_EQ(reports_, c.reports);
  }
}

// A share of 40 gives a span of 400 per mille, starting at the root's current value of 0. With the
// child's Max at 4, position 1 gives 0 + Round(400/4) = 100, position 3 gives 300, and Finish
// takes the child to 4 (400) and moves the root to ParentTarget.
TEST_F(ProgressTest, ChildWithShare40CoversZeroTo400) {
  TNxProgress& root = StartQuietly();
  TNxProgress& child = root.StartChild(40);
  EXPECT_EQ(child.Parent(), &root);
  EXPECT_EQ(child.Manager(), &manager_);
  EXPECT_EQ(root.Child(), &child);
  EXPECT_EQ(manager_.Current(), &child);
  EXPECT_EQ(child.Offset(), 0);
  EXPECT_EQ(child.Span(), 400);
  EXPECT_EQ(child.ParentTarget(), 400u);
  EXPECT_EQ(child.Position(), 0u);
  EXPECT_EQ(child.Max(), 1000u);

  child.SetMax(4);
  child.SetPosition(1);
  child.SetPosition(3);
  // Finish also makes the parent current again.
  child.Finish();
  EXPECT_EQ(child.Position(), 4u);
  EXPECT_EQ(root.Position(), 400u);
  EXPECT_EQ(manager_.Value(), 400);
  EXPECT_EQ(reports_, (std::vector<std::int32_t>{100, 300, 400}));
  EXPECT_EQ(manager_.Current(), &root);
}

TEST_F(ProgressTest, FinishingTheRootReports1000AndTheValueStays) {
  TNxProgress& root = StartQuietly();
  root.SetPosition(300);
  root.Finish();
  EXPECT_EQ(root.Position(), 1000u);
  EXPECT_EQ(manager_.Value(), 1000);
  EXPECT_EQ(manager_.Current(), nullptr);
  // Once the root is finished, these calls change neither the value nor the reports.
  root.SetPosition(500);
  root.SetMax(20);
  root.SetPosition(19);
  EXPECT_EQ(manager_.Value(), 1000);
  EXPECT_EQ(reports_, (std::vector<std::int32_t>{300, 1000}));
}

// Start always announces the text and the state; it does not reset the overall value.
TEST_F(ProgressTest, StartAnnouncesTextStateAndKeepsTheValue) {
  TNxProgress& first = manager_.Start("Downloading");
  EXPECT_TRUE(manager_.Running());
  EXPECT_EQ(manager_.Root(), &first);
  EXPECT_EQ(manager_.Current(), &first);
  EXPECT_EQ(first.Offset(), 0);
  EXPECT_EQ(first.Span(), 1000);
  EXPECT_EQ(first.Max(), 1000u);
  EXPECT_EQ(first.Parent(), nullptr);
  first.SetPosition(250);
  // SetMode sends nothing by itself. The following Start announces mode 1, and it reports no
  // progress because the value stays at 250.
  manager_.SetMode(true);
  TNxProgress& second = manager_.Start("Downloading");  // same text: OnText still fires
  EXPECT_EQ(second.Position(), 0u);
  EXPECT_EQ(manager_.Value(), 250);
  manager_.SetText("Downloading");  // unchanged: no event
  manager_.SetText("Installing");
  EXPECT_EQ(manager_.Text(), "Installing");
  EXPECT_EQ(events_, (std::vector<std::string>{"text:Downloading", "state:0", "progress:250", "text:Downloading",
                                               "state:1", "text:Installing"}));
  manager_.Stop();
  EXPECT_FALSE(manager_.Running());
  EXPECT_EQ(manager_.Root(), nullptr);
  EXPECT_EQ(manager_.Current(), nullptr);
  EXPECT_EQ(manager_.Value(), 250);
}

// Starting the second child finishes the first: the first child's 100 of a 300 span is overall 30,
// and finishing it moves the root to 300. The name sets the text, and the second child's 500 of a
// 500 span adds 250, for 550.
TEST_F(ProgressTest, StartingASiblingFinishesThePreviousChildFirst) {
  TNxProgress& root = StartQuietly();
  TNxProgress& first = root.StartChild(30);
  first.SetPosition(100);  // overall 30
  TNxProgress& second = root.StartChild("second", 50);
  EXPECT_EQ(root.Position(), 300u);
  EXPECT_EQ(root.Child(), &second);
  EXPECT_EQ(manager_.Current(), &second);
  EXPECT_EQ(second.Offset(), 300);
  EXPECT_EQ(second.Span(), 500);
  EXPECT_EQ(second.ParentTarget(), 800u);
  EXPECT_EQ(manager_.Text(), "second");
  second.SetPosition(500);
  EXPECT_EQ(manager_.Value(), 550);
  EXPECT_EQ(events_, (std::vector<std::string>{"progress:30", "progress:300", "text:second", "progress:550"}));
}

TEST_F(ProgressTest, ChildPlacementAndShares) {
  struct Case {
    const char* name;
    std::uint32_t root_max, root_position, share;
    std::int32_t offset, span;
    std::uint32_t parent_target;
  };
  // Offset = Round(position * 1000 / rootMax), span = share * 10, and target = position +
  // Round(share * rootMax / 100). For example, "from the middle" gives 500, 250 and 500 + 250 =
  // 750. In the case 128 + 40, only the 40 counts.
  const Case cases[] = {
      {"from the middle", 1000, 500, 25, 500, 250, 750},
      {"only the low 7 bits of the share count", 1000, 0, 128 + 40, 0, 400, 400},
      {"share 127 reaches past the range", 1000, 0, 127, 0, 1270, 1270},
      {"share 0", 1000, 200, 0, 200, 0, 200},
      {"small range rounds the target to even", 10, 3, 25, 300, 250, 5},  // 2.5 -> 2
      {"offset rounds to even", 2000, 5, 10, 2, 100, 205},                // 2.5 -> 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNxProgress& root = StartQuietly();
    root.SetMax(c.root_max);
    root.SetPosition(c.root_position);
    TNxProgress& child = root.StartChild(c.share);
    EXPECT_EQ(child.Offset(), c.offset);
    EXPECT_EQ(child.Span(), c.span);
    EXPECT_EQ(child.ParentTarget(), c.parent_target);
  }
}

// The grandchild's span is scaled by the child's share of the root. Finishing the child jumps the
// root straight to 330, and the grandchild's unfinished part is never reported.
TEST_F(ProgressTest, NestedChildrenAndFinishingAParentWithARunningChild) {
  TNxProgress& root = StartQuietly();
  TNxProgress& child = root.StartChild(33);        // span 330
  TNxProgress& grandchild = child.StartChild(33);  // span Round(108.9) = 109
  EXPECT_EQ(grandchild.Span(), 109);
  EXPECT_EQ(grandchild.Manager(), &manager_);
  EXPECT_EQ(manager_.Current(), &grandchild);
  grandchild.SetPosition(500);  // 54.5 -> 54
  EXPECT_EQ(manager_.Value(), 54);
  child.Finish();  // frees the grandchild without finishing it; the root moves to 330
  EXPECT_EQ(child.Child(), nullptr);
  EXPECT_EQ(child.Position(), 1000u);
  EXPECT_EQ(root.Position(), 330u);
  EXPECT_EQ(manager_.Value(), 330);
  EXPECT_EQ(manager_.Current(), &root);
  EXPECT_EQ(reports_, (std::vector<std::int32_t>{54, 330}));
}

// An observer of TXProgressChangedAspect notifications.
class PositionRecorder : public TXObject {
 public:
  // XAspectAs gives null for any other aspect, and the ASSERT then leaves the handler without
  // recording anything.
  void OnChanged(IXNotification& notification) {
    auto* aspect = XAspectAs<TXProgressChangedAspect>(notification);
    ASSERT_NE(aspect, nullptr);
    positions.push_back(aspect->Position);
    senders.push_back(notification.GetSender());
  }
  std::vector<std::int32_t> positions;
  std::vector<RootObject*> senders;
};

// The owner posts each change of the overall value to the observable, with the recorder as sender.
// The observer is registered for TXProgressAspect and still receives TXProgressChangedAspect
// notifications. Only changes are posted: 125, 250, 750 and 1000.
TEST(XProgressTest, OwnerPostsChangesToItsObservable) {
  XOwned<TXObservable> observable(XCreate<TXObservable>());
  XOwned<PositionRecorder> recorder(XCreate<PositionRecorder>());
  observable->AddObserver(TXProgressAspect::StaticClass(), XHandler::Of<&PositionRecorder::OnChanged>(recorder.get()));
  TXProgressOwner owner(observable.get(), recorder.get());

  TXProgress& root = owner.Start();
  EXPECT_EQ(owner.Current(), &root);
  EXPECT_EQ(root.Owner(), &owner);
  // The root is still at 0, so lowering Max to 4 moves nothing and posts nothing.
  root.SetMaxClamp(4);
  // With the root Max at 4, the step covers position 0 to 1, which is 250 per mille.
  TXProgress& step = root.StartStep();
  EXPECT_EQ(owner.Current(), &step);
  EXPECT_EQ(step.Offset(), 0);
  EXPECT_EQ(step.Span(), 250);
  EXPECT_EQ(step.ParentTarget(), 1u);
  step.SetPosition(500);                    // 125
  step.SetPosition(400);                    // lower: nothing
  TXProgress& share = root.StartChild(50);  // finishes the step: root at 1, overall 250
  EXPECT_EQ(root.Position(), 1u);
  EXPECT_EQ(share.Offset(), 250);
  EXPECT_EQ(share.Span(), 500);
  // 1 + Round(50 * 4 / 100) = 3.
  EXPECT_EQ(share.ParentTarget(), 3u);
  share.Finish();  // overall 750, root at 3
  root.Finish();   // 1000
  EXPECT_EQ(owner.Value(), 1000);
  EXPECT_EQ(owner.Reported(), 1000);
  EXPECT_EQ(owner.Current(), nullptr);
  EXPECT_EQ(recorder->positions, (std::vector<std::int32_t>{125, 250, 750, 1000}));
  for (RootObject* sender : recorder->senders) EXPECT_EQ(sender, recorder.get());
  owner.Stop();
  EXPECT_EQ(owner.Root(), nullptr);
}

// Root at 2 of 4 gives offset 500, and the step goes up to 3, which is Round(3 * 1000 / 4) = 750.
// SetPerMille(500) on the step adds half of 250, for 625, and Finish moves the root to exactly 3.
TEST(XProgressTest, StepChildCoversExactlyTheNextStep) {
  TXProgressOwner owner;  // no observable: nothing is posted
  TXProgress& root = owner.Start();
  root.SetMax(4);
  root.SetPosition(2);
  TXProgress& step = root.StartStep();
  EXPECT_EQ(step.Offset(), 500);
  EXPECT_EQ(step.ParentTarget(), 3u);
  EXPECT_EQ(step.Span(), 250);  // from 500 to Round(3 * 1000 / 4)
  step.SetPerMille(500);
  EXPECT_EQ(owner.Value(), 625);
  step.Finish();
  EXPECT_EQ(root.Position(), 3u);
  EXPECT_EQ(owner.Value(), 750) << "never beyond the end of the step";
}

}  // namespace
}  // namespace kestrom
