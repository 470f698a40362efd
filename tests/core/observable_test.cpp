// Tests of observer registration, aspect-class matching and dispatch with removal during dispatch.
#include "core/observable.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"

namespace kestrom {
namespace {

// An aspect hierarchy for routing tests.
class BaseAspect : public TXCustomAspect {
 public:
  KX_CLASS(BaseAspect, TXCustomAspect)
};
// Derives from BaseAspect, so an observer registered for BaseAspect can also match it, as one of
// its descendants.
class DerivedAspect : public BaseAspect {
 public:
  KX_CLASS(DerivedAspect, BaseAspect)
};

// Wraps the aspect in a reference-counted notification with a null sender and the given name. The
// XOwned hands ownership of the aspect to the notification.
XRef<IXNotification> Named(TXCustomAspect* aspect, const std::string& name) {
  return XRef<IXNotification>(
      XCreate<TXNotification<TXCustomAspect>>(XCountingMode::kCounted, XOwned<TXCustomAspect>(aspect), nullptr, name));
}

// An observer that records its calls under a label and can run an action inside its handler.
class Recorder : public TXObject {
 public:
  // The log is only borrowed and must outlive the recorder; several recorders share one log, so it
  // holds their calls in order.
  Recorder(std::vector<std::string>* log, std::string label) : log_(log), label_(std::move(label)) {}
  // Logs the label first and then runs the action, if one is set, so that a test can re-enter the
  // observable from inside a dispatch.
  void OnNotify(IXNotification&) {
    log_->push_back(label_);
    if (action) action();
  }
  // Built fresh on every call. The tests depend on two handlers built for the same recorder being
  // recognised as the same observer, both when a duplicate is registered and when one is removed.
  XHandler Handler() { return XHandler::Of<&Recorder::OnNotify>(this); }
  std::function<void()> action;

 private:
  std::vector<std::string>* log_;
  std::string label_;
};

class ObservableTest : public ::testing::Test {
 protected:
  // A new observable for each test, freed by XOwned when the test ends.
  XOwned<TXObservable> observable_{XCreate<TXObservable>()};
  std::vector<std::string> log_;
};

// From the cases: an observer whose class equals the aspect's class ignores the name, a descendant
// match also requires the name to be equal, and an observer registered with no class receives
// everything. Calls follow the order of registration.
TEST_F(ObservableTest, NameRestrictsOnlyDescendantMatches) {
  Recorder base_named(&log_, "base-named");
  Recorder derived_named(&log_, "derived-named");
  Recorder everything(&log_, "all");
  observable_->AddObserver("x", BaseAspect::StaticClass(), base_named.Handler());
  observable_->AddObserver("x", DerivedAspect::StaticClass(), derived_named.Handler());
  observable_->AddObserver(everything.Handler());

  struct Case {
    const char* what;
    std::function<TXCustomAspect*()> aspect;
    const char* name;
    std::vector<std::string> expected;
  };
  // A derived aspect named "y" skips base-named, which would match only as a descendant with the
  // name "x". A base aspect named "y" still reaches base-named, because the class matches exactly,
  // but not derived-named.
  const Case cases[] = {
      {"derived, name matches", [] { return XCreate<DerivedAspect>(); }, "x", {"base-named", "derived-named", "all"}},
      {"derived, other name", [] { return XCreate<DerivedAspect>(); }, "y", {"derived-named", "all"}},
      {"base exact, other name", [] { return XCreate<BaseAspect>(); }, "y", {"base-named", "all"}},
      {"unrelated aspect", [] { return XCreate<TXShownAspect>(); }, "", {"all"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    log_.clear();
    observable_->Notify(Named(test.aspect(), test.name));
    EXPECT_EQ(log_, test.expected);
  }
}

// Registrations count as duplicates by class and handler alone. The first one is kept with its
// name "first", and a later one without a name is also refused.
TEST_F(ObservableTest, SameClassAndHandlerRegisterOnceWhateverTheName) {
  Recorder recorder(&log_, "r");
  observable_->AddObserver("first", BaseAspect::StaticClass(), recorder.Handler());
  observable_->AddObserver("second", BaseAspect::StaticClass(), recorder.Handler());
  observable_->AddObserver(BaseAspect::StaticClass(), recorder.Handler());
  ASSERT_EQ(observable_->Observers().Entries.Count(), 1);
  EXPECT_EQ(observable_->Observers().Entries.Get(0).Name, "first");
}

TEST_F(ObservableTest, RemovalDuringDispatchMarksAndPurgesAtTheOutermostEnd) {
  Recorder first(&log_, "first");
  Recorder second(&log_, "second");
  Recorder third(&log_, "third");
  Recorder nested(&log_, "nested");
  observable_->AddObserver(first.Handler());
  observable_->AddObserver(second.Handler());
  observable_->AddObserver(third.Handler());

  bool nested_done = false;
  // While dispatch is running, this removes the observer itself and one that has not been reached
  // yet, and adds a new one.
  first.action = [&] {
    observable_->RemoveObserver(first.Handler());  // itself
    observable_->RemoveObserver(third.Handler());  // one not reached yet
    observable_->AddObserver(nested.Handler());    // one added during dispatch
    EXPECT_EQ(observable_->Observers().Entries.Count(), 4) << "entries are only marked while dispatching";
  };
  // The guard stops recursion: second is called again inside the nested dispatch, and without the
  // guard each call would start another one.
  second.action = [&] {
    if (nested_done) return;
    nested_done = true;
    observable_->Notify(XMakeNotification<TXShownAspect>(nullptr));  // nested dispatch: no purge inside
    EXPECT_TRUE(observable_->Observers().HasDeleted);
  };

  // Outer dispatch: first runs and marks itself and third; second runs and starts the nested
  // dispatch. That dispatch skips both marked entries and calls second (which returns at the
  // guard) and nested. Back in the outer loop, third is skipped and nested is not reached. The
  // purge at the outermost end leaves second and nested.
  observable_->Notify(XMakeNotification<TXShownAspect>(nullptr));
  EXPECT_EQ(log_, (std::vector<std::string>{"first", "second", "second", "nested"}))
      << "removed entries are skipped, the added one is first called by the next (here nested) dispatch";
  EXPECT_EQ(observable_->Observers().Entries.Count(), 2);
  EXPECT_FALSE(observable_->Observers().HasDeleted);
  EXPECT_EQ(observable_->Observers().Depth, 0);
}

// The exception leaves Notify with Depth back at 0 but without purging. The next complete dispatch
// skips the marked thrower and then removes it.
TEST_F(ObservableTest, HandlerExceptionEndsDispatchAndDefersThePurge) {
  Recorder thrower(&log_, "thrower");
  Recorder later(&log_, "later");
  observable_->AddObserver(thrower.Handler());
  observable_->AddObserver(later.Handler());
  thrower.action = [&] {
    observable_->RemoveObserver(thrower.Handler());
    throw Exception("handler failed");
  };

  EXPECT_THROW(observable_->Notify(XMakeNotification<TXShownAspect>(nullptr)), Exception);
  EXPECT_EQ(log_, std::vector<std::string>{"thrower"});
  EXPECT_EQ(observable_->Observers().Depth, 0);
  EXPECT_EQ(observable_->Observers().Entries.Count(), 2) << "purge waits for a complete dispatch";

  log_.clear();
  observable_->Notify(XMakeNotification<TXShownAspect>(nullptr));
  EXPECT_EQ(log_, std::vector<std::string>{"later"});
  EXPECT_EQ(observable_->Observers().Entries.Count(), 1);
}

TEST_F(ObservableTest, RemoveObserversOfRemovesEveryRegistrationOfThatObject) {
  Recorder gone(&log_, "gone");
  Recorder stays(&log_, "stays");
  observable_->AddObserver(BaseAspect::StaticClass(), gone.Handler());
  observable_->AddObserver(TXShownAspect::StaticClass(), gone.Handler());
  observable_->AddObserver(stays.Handler());
  // A null object matches no registration, so nothing is removed.
  observable_->RemoveObserversOf(nullptr);
  EXPECT_EQ(observable_->Observers().Entries.Count(), 3);
  // Removes both of gone's registrations, whatever their aspect class.
  observable_->RemoveObserversOf(&gone);
  EXPECT_EQ(observable_->Observers().Entries.Count(), 1);
}

// The expected log shows a TXActionNextAspect reaching observers of its own class, of
// TXActionAspect and of TXCustomAspect, in the order they were registered, but not the observer of
// TXActionPreviousAspect.
TEST_F(ObservableTest, ActionAspectsRouteByClass) {
  Recorder next(&log_, "next");
  Recorder action(&log_, "action");
  Recorder custom(&log_, "custom");
  Recorder previous(&log_, "previous");
  observable_->Observe<TXActionNextAspect>(next.Handler());
  observable_->Observe<TXActionAspect>(action.Handler());
  observable_->Observe<TXCustomAspect>(custom.Handler());
  observable_->Observe<TXActionPreviousAspect>(previous.Handler());
  observable_->Post(XMakeNotification<TXActionNextAspect>(nullptr));
  EXPECT_EQ(log_, (std::vector<std::string>{"next", "action", "custom"})) << "Post without engine notifies at once";
}

TEST_F(ObservableTest, RefusingARequestStopsNoLaterObserver) {
  Recorder refuser(&log_, "refuser");
  Recorder later(&log_, "later");
  bool later_saw_refused = false;
  XRef<IXNotification> request = XMakeNotification<TXRequestActionCancelAspect>(nullptr, 0);
  // The pointer comes from the notification that request keeps alive, so the handlers can use it
  // during Notify.
  auto* aspect = XAspectAs<TXRequestActionAspect>(*request);
  refuser.action = [&] { aspect->Refuse(); };
  later.action = [&] { later_saw_refused = aspect->Refused(); };
  observable_->Observe<TXRequestActionAspect>(refuser.Handler());
  observable_->Observe<TXRequestActionCancelAspect>(later.Handler());

  observable_->Notify(request);
  EXPECT_EQ(log_, (std::vector<std::string>{"refuser", "later"}));
  EXPECT_TRUE(later_saw_refused);
  // The action stays the one the cancel request was created with, even after it was refused.
  EXPECT_EQ(aspect->Action, kActionCancel);
}

}  // namespace
}  // namespace kestrom
