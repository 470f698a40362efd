// Tests of the language-change handlers: immediate calls, order, suspension, removal during a round, failures.
#include "lang/language_handlers.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang_test_util.h"

namespace kestrom {
namespace {

// TearDown requires the handler count to return to its starting value, so every test unregisters
// each handler it still holds.
class LanguageHandlersTest : public testing::LanguageStateTest {};

// A component that records its language calls into a shared log.
struct Recorder {
  std::string name;
  std::vector<std::string>* log = nullptr;
  // Appends this recorder's name to the shared log, which makes call order visible.
  void SetTexts() { log->push_back(name); }
};

TEST_F(LanguageHandlersTest, RegisteringCallsAtOnceAndNotifyRunsInOrder) {
  std::vector<std::string> log;
  Recorder a{"a", &log};
  Recorder b{"b", &log};
  // Registering calls the method at once, so the log already holds "a" and "b" before any
  // notification.
  RegisterLanguageMethod<&Recorder::SetTexts>(&a);
  RegisterLanguageMethod<&Recorder::SetTexts>(&b);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  log.clear();
  NotifyLanguageChange();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  UnregisterLanguageMethod<&Recorder::SetTexts>(&a);
  log.clear();
  NotifyLanguageChange();
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  UnregisterLanguageMethod<&Recorder::SetTexts>(&b);
  // Unregistering an object that is no longer registered has no effect and does not change the
  // handler count.
  UnregisterLanguageMethod<&Recorder::SetTexts>(&b);  // a second time: nothing
}

TEST_F(LanguageHandlersTest, SuspendedRegistrationWaitsForResumeWithNotify) {
  std::vector<std::string> log;
  Recorder a{"a", &log};
  // While notification is suspended, neither registration nor NotifyLanguageChange calls the
  // handler.
  SuspendLanguageNotification();
  EXPECT_TRUE(LanguageNotificationSuspended());
  RegisterLanguageMethod<&Recorder::SetTexts>(&a);
  NotifyLanguageChange();
  EXPECT_TRUE(log.empty());
  // Resuming with false calls nothing. Only a resume with true notifies the registered handlers.
  ResumeLanguageNotification(false);
  EXPECT_TRUE(log.empty());
  SuspendLanguageNotification();
  ResumeLanguageNotification(true);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  UnregisterLanguageMethod<&Recorder::SetTexts>(&a);
}

// Unregisters itself on its first call; the flag keeps it from doing so twice, so the test does
// not unregister it at the end.
struct SelfRemover {
  std::vector<std::string>* log = nullptr;
  bool registered = false;
  void SetTexts() {
    log->push_back("remover");
    if (registered) {
      registered = false;
      UnregisterLanguageMethod<&SelfRemover::SetTexts>(this);
    }
  }
};

// Registers `late` from inside a round, at most once, so only the first round adds it.
struct Adder {
  std::vector<std::string>* log = nullptr;
  Recorder* late = nullptr;
  bool added = false;
  void SetTexts() {
    log->push_back("adder");
    if (!added && late != nullptr) {
      added = true;
      RegisterLanguageMethod<&Recorder::SetTexts>(late);  // called here, by the registration
    }
  }
};

TEST_F(LanguageHandlersTest, RemovalAndRegistrationDuringARound) {
  std::vector<std::string> log;
  SelfRemover remover{&log};
  Recorder after{"after", &log};
  Recorder late{"late", &log};
  Adder adder{&log};
  RegisterLanguageMethod<&SelfRemover::SetTexts>(&remover);
  remover.registered = true;
  RegisterLanguageMethod<&Adder::SetTexts>(&adder);
  RegisterLanguageMethod<&Recorder::SetTexts>(&after);
  adder.late = &late;
  log.clear();
  NotifyLanguageChange();
  // The remover runs and removes itself; the adder registers "late", which the registration calls; the round
  // does not call "late" again.
  EXPECT_EQ(log, (std::vector<std::string>{"remover", "adder", "late", "after"}));
  log.clear();
  NotifyLanguageChange();
  // The remover is gone, and the late recorder, registered last, now runs after "after".
  EXPECT_EQ(log, (std::vector<std::string>{"adder", "after", "late"}));
  UnregisterLanguageMethod<&Adder::SetTexts>(&adder);
  UnregisterLanguageMethod<&Recorder::SetTexts>(&after);
  UnregisterLanguageMethod<&Recorder::SetTexts>(&late);
}

struct Thrower {
  void SetTexts() {
    if (armed) throw std::runtime_error("broken handler");
  }
  bool armed = false;
};

// An exception from a handler leaves NotifyLanguageChange and stops the round before later
// handlers run. The registrations stay in place, so the next round reaches "after".
TEST_F(LanguageHandlersTest, AHandlerThatRaisesStopsTheRound) {
  std::vector<std::string> log;
  Thrower thrower;
  Recorder after{"after", &log};
  RegisterLanguageMethod<&Thrower::SetTexts>(&thrower);
  RegisterLanguageMethod<&Recorder::SetTexts>(&after);
  log.clear();
  thrower.armed = true;
  EXPECT_THROW(NotifyLanguageChange(), std::runtime_error);
  EXPECT_TRUE(log.empty());
  thrower.armed = false;
  NotifyLanguageChange();
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
  UnregisterLanguageMethod<&Thrower::SetTexts>(&thrower);
  UnregisterLanguageMethod<&Recorder::SetTexts>(&after);
}

}  // namespace
}  // namespace kestrom
