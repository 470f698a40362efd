// Tests of engine queues: Send, Post with the window wake-up, coalescing, cancelling, gears and commands.
#include "core/engine.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "platform/message_loop.h"

namespace kestrom {
namespace {

using platform::MessageLoop;

// An aspect that carries a label and counts its destruction.
class LabelAspect : public TXCustomAspect {
 public:
  KX_CLASS(LabelAspect, TXCustomAspect)
  static inline int destroyed = 0;
  explicit LabelAspect(std::string label) : Label(std::move(label)) {}
  ~LabelAspect() override { ++destroyed; }
  std::string Label;
};

// An engine that counts how often its window is woken to flush.
class CountingEngine : public TXEngine {
 public:
  int flush_wakeups = 0;
  // Counts only the engine's flush wake-ups, then forwards every message to the base class so
  // flushing still takes place.
  void WndProc(XWindowMessage& message) override {
    if (message.Msg == kWmEngineFlush) ++flush_wakeups;
    TXEngine::WndProc(message);
  }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LabelAspect::destroyed = 0;
    // Every LabelAspect notification posted or sent through observable_ reaches OnLabel.
    observable_->AddObserver(LabelAspect::StaticClass(), XHandler::Of<&EngineTest::OnLabel>(this));
  }

  // Logs each label. When send_from_first_ is set, handling "first" sends "sent" synchronously and
  // logs "send returned" after Send comes back, so the log shows where the sent notification falls
  // among the queued ones. "boom" throws after it is logged.
  void OnLabel(IXNotification& notification) {
    const std::string label = XAspectAs<LabelAspect>(notification)->Label;
    log_.push_back(label);
    if (label == "first" && send_from_first_) {
      observable_->Send(XMakeNotification<LabelAspect>(nullptr, "sent"));
      log_.emplace_back("send returned");
    }
    if (label == "boom") throw Exception("handler failed");
  }

  void Post(const std::string& label) { observable_->Post(XMakeNotification<LabelAspect>(nullptr, label)); }

  static void ProcessPending() { MessageLoop::ForCurrentThread().ProcessPendingMessages(); }

  // Declared before observable_, so it is built first and destroyed after it, because members are
  // destroyed in reverse order.
  XOwned<CountingEngine> engine_{XCreate<CountingEngine>()};
  XOwned<TXObservable> observable_{XCreate<TXObservable>(engine_.get())};
  std::vector<std::string> log_;
  bool send_from_first_ = false;
};

TEST_F(EngineTest, PostsWaitForTheWindowAndOneFlushDeliversThemAllInOrder) {
  send_from_first_ = true;
  Post("first");
  Post("second");
  Post("third");
  EXPECT_TRUE(log_.empty()) << "posting delivers nothing yet";
  ProcessPending();
  EXPECT_EQ(log_, (std::vector<std::string>{"first", "second", "third", "sent", "send returned"}))
      << "a send from a handler is delivered after the messages queued before it, before Send returns";
  // Three posts would each want a wake-up, but the test expects the window to see only one.
  EXPECT_EQ(engine_->flush_wakeups, 1) << "duplicate wake-ups are removed before flushing";
  // Three posts plus one send make four aspects, all freed once they are delivered.
  EXPECT_EQ(LabelAspect::destroyed, 4) << "delivered notifications free their aspects";
}

TEST_F(EngineTest, QuitRequestMetWhileCoalescingIsRepostedWithItsCode) {
  Post("a");
  // Quit code 7 is queued between the two posts' wake-ups.
  WindowSystem().PostQuitMessage(7);
  Post("b");
  MessageLoop& loop = MessageLoop::ForCurrentThread();
  // The first pass delivers both "a" and "b" in one flush. It still reports true, because the quit
  // was taken out during coalescing and queued again behind them.
  EXPECT_TRUE(loop.ProcessPendingMessages()) << "the quit was taken out and queued again behind \"b\"";
  EXPECT_EQ(log_, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(loop.ProcessPendingMessages());
  EXPECT_EQ(loop.TakeQuitCode(), 7) << "the quit request survives, after the remaining wake-up";
  EXPECT_EQ(engine_->QueuedCount(), 0);
}

TEST_F(EngineTest, ChangingTheEngineOrCancellingDropsQueuedMessagesUnseen) {
  XOwned<TXEngine> other(XCreate<TXEngine>());
  Post("dropped by move");
  // Moving to another engine drops the message queued on engine_ without delivering it, which
  // frees its aspect: destroyed goes to 1.
  observable_->SetEngine(other.get());
  EXPECT_EQ(LabelAspect::destroyed, 1) << "the dropped notification is freed with its aspect";

  XOwned<TXObservable> bystander(XCreate<TXObservable>(other.get()));
  Post("dropped by cancel");
  bystander->Post(XMakeNotification<LabelAspect>(nullptr, "bystander"));
  // Only messages aimed at observable_ are removed. The bystander's message stays, so the count is
  // 1 and destroyed becomes 2.
  other->CancelMessages(observable_.get());
  EXPECT_EQ(other->QueuedCount(), 1) << "only the cancelled target's messages go";
  EXPECT_EQ(LabelAspect::destroyed, 2);

  // The bystander's notification is dispatched. Nothing observes it, so log_ stays empty, but its
  // aspect is freed: destroyed becomes 3.
  ProcessPending();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(LabelAspect::destroyed, 3);
  // Locals are destroyed before fixture members, so observable_ is pointed back at engine_ before
  // `other` goes away.
  observable_->SetEngine(engine_.get());  // `other` goes first
}

TEST_F(EngineTest, DestroyingAnObservableDropsItsQueuedMessages) {
  XOwned<TXObservable> short_lived(XCreate<TXObservable>(engine_.get()));
  short_lived->Post(XMakeNotification<LabelAspect>(nullptr, "orphan"));
  // Destroying the target removes its queued message at once: the count drops to 0 before any
  // pumping.
  short_lived.reset();
  EXPECT_EQ(engine_->QueuedCount(), 0);
  ProcessPending();
  EXPECT_EQ(LabelAspect::destroyed, 1);
}

TEST_F(EngineTest, HandlerExceptionLeavesFlushAndKeepsTheRestQueued) {
  Post("boom");
  Post("after");
  // The exception leaves Flush right after "boom" is logged, so "after" is still queued and a
  // second Flush delivers it.
  EXPECT_THROW(engine_->Flush(), Exception);
  EXPECT_EQ(log_, std::vector<std::string>{"boom"});
  EXPECT_EQ(engine_->QueuedCount(), 1);
  engine_->Flush();
  EXPECT_EQ(log_, (std::vector<std::string>{"boom", "after"}));
  ProcessPending();  // the remaining wake-ups find an empty queue
}

// A gear command that records that it ran.
class RecordingCommand : public TXManagedObject, public virtual IXGearCommand {
 public:
  RecordingCommand(bool prepared, std::vector<std::string>* log)
      : TXManagedObject(XCountingMode::kCounted), prepared_(prepared), log_(log) {}
  // The answer decides what follows. The test expects true to lead to Run, and false to lead to
  // neither Run nor Cancel.
  bool Prepare(IXGear& gear) override {
    log_->push_back("prepare " + gear.GetName());
    return prepared_;
  }
  void Cancel(IXGear&) override { log_->push_back("cancel"); }
  void Run(IXGear& gear) override { log_->push_back("run " + gear.GetName()); }

 private:
  bool prepared_;
  std::vector<std::string>* log_;
};

class RecordingGear : public TXGear {
 public:
  RecordingGear(IXEngine* engine, std::string name, std::vector<std::string>* log)
      : TXGear(engine, std::move(name)), log_(log) {}
  void Start() override { log_->push_back("start " + GetName()); }
  void Stop() override { log_->push_back("stop " + GetName()); }

 private:
  std::vector<std::string>* log_;
};

TEST_F(EngineTest, GearsAreFoundByExactNameAndRunQueuedCommands) {
  XOwned<RecordingGear> alpha(XCreate<RecordingGear>(engine_.get(), "Alpha", &log_));
  XOwned<RecordingGear> beta(XCreate<RecordingGear>(engine_.get(), "Beta", &log_));
  engine_->Gears().push_back(alpha.get());
  engine_->Gears().push_back(beta.get());
  EXPECT_EQ(engine_->FindGear("Beta"), beta.get());
  // Lookup is by exact name: "beta" finds nothing even though "Beta" is registered.
  EXPECT_EQ(engine_->FindGear("beta"), nullptr) << "names compare case-sensitively";
  EXPECT_EQ(engine_->FindGearService("Alpha"), nullptr);

  // Start and Stop reach the gears in list order: Alpha then Beta each time.
  engine_->Start();
  engine_->Stop();
  alpha->PostToEngine(XRef<IXMessage>(XCreate<RecordingCommand>(true, &log_)));
  // A send delivers what is already queued first, so the posted command is prepared and run inside
  // this call. Then the sent command is prepared, answers false, and is never run.
  alpha->SendToEngine(XRef<IXMessage>(XCreate<RecordingCommand>(false, &log_)));
  EXPECT_EQ(log_, (std::vector<std::string>{"start Alpha", "start Beta", "stop Alpha", "stop Beta", "prepare Alpha",
                                            "run Alpha", "prepare Alpha"}));
  // The gears are locals destroyed at the end of the test while engine_ lives on, so the list is
  // emptied first.
  engine_->Gears().clear();
  ProcessPending();
}

}  // namespace
}  // namespace kestrom
