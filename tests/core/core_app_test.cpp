// Tests of the service manager, the error record and the application core.
#include "core/core_app.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "core/error.h"
#include "core/service_manager.h"
#include "platform/message_loop.h"

namespace kestrom {
namespace {

// Tests for the service manager, the error record and the application core. The service manager
// tests check that registering under a taken class or interface replaces the earlier object, and
// that the manager frees what it owns when it goes away. The error record tests check that only
// the first error is kept, that raising throws an EXError whose message is the code, and that each
// thread has its own record. The core tests observe aspects through the engine and check that
// window messages pass through hooks before they become aspects. The date tests check that dates
// are counted in days from 1899-12-30.
class ServiceBase : public TXObject {
 public:
  KX_CLASS(ServiceBase, TXObject)
};
class ServiceImpl : public ServiceBase {
 public:
  KX_CLASS(ServiceImpl, ServiceBase)
  static inline int destroyed = 0;
  explicit ServiceImpl(int id) : Id(id) {}
  ~ServiceImpl() override { ++destroyed; }
  int Id;
};

TEST(ServiceManagerTest, RegisteringUnderATakenTypeFreesAndReplacesTheEarlierObject) {
  // The counter is static and outlives each test, so it is reset here; each ServiceImpl destructor
  // adds one.
  ServiceImpl::destroyed = 0;
  {
    XOwned<TXServiceManager> manager(XCreate<TXServiceManager>());
    auto* first = XCreate<ServiceImpl>(1);
    // Registering under the base class also makes the object findable under its own class
    // ServiceImpl.
    manager->RegisterObject(ServiceBase::StaticClass(), first);
    EXPECT_EQ(manager->FindObject(ServiceBase::StaticClass()), first);
    EXPECT_EQ(manager->FindObjectAs<ServiceImpl>(), first) << "also found under its own class";

    auto* second = XCreate<ServiceImpl>(2);
    manager->RegisterObject(ServiceBase::StaticClass(), second);
    EXPECT_EQ(ServiceImpl::destroyed, 1);
    EXPECT_EQ(manager->FindObjectAs<ServiceBase>(), second);
    EXPECT_EQ(manager->FindObjectAs<ServiceImpl>(), second) << "the alias moved to the new object";

    auto* exact = XCreate<ServiceImpl>(3);
    // This replaces only the ServiceImpl entry and frees nothing: the object with Id 2 stays under
    // ServiceBase, as the next check shows.
    manager->RegisterObject(ServiceImpl::StaticClass(), exact);
    EXPECT_EQ(manager->FindObjectAs<ServiceImpl>()->Id, 3);
    EXPECT_EQ(static_cast<ServiceImpl*>(manager->FindObject(ServiceBase::StaticClass()))->Id, 2);
  }
  // The first object was freed when it was replaced; the manager frees the second and the third
  // when it leaves the scope, which gives 3.
  EXPECT_EQ(ServiceImpl::destroyed, 3) << "the manager frees what it owns";
}

class IGreeter : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  virtual int Greet() = 0;
};
class Greeter : public TXManagedObject, public virtual IGreeter {
 public:
  explicit Greeter(int value) : TXManagedObject(XCountingMode::kCounted), value_(value) {}
  int Greet() override { return value_; }

 private:
  int value_;
};

TEST(ServiceManagerTest, InterfaceServicesAreReplacedByIdentity) {
  XOwned<TXServiceManager> manager(XCreate<TXServiceManager>());
  EXPECT_EQ(manager->FindServiceAs<IGreeter>(), nullptr);
  manager->RegisterService<IGreeter>(XCreate<Greeter>(1));
  manager->RegisterService<IGreeter>(XCreate<Greeter>(2));  // the first is released and freed
  ASSERT_NE(manager->FindServiceAs<IGreeter>(), nullptr);
  EXPECT_EQ(manager->FindServiceAs<IGreeter>()->Greet(), 2);
  EXPECT_EQ(IGreeter::kIID.ToString(), "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
}

TEST(ErrorDataTest, RecordOperations) {
  TXErrorData data;
  data.SetError(41, 2, false, "damaged header");
  EXPECT_EQ(data.Code, 41);
  EXPECT_EQ(data.Text, "damaged header");

  // SetFirstError leaves the record alone while a code is already set.
  data.SetFirstError(44, 0, false, "ignored");
  EXPECT_EQ(data.Code, 41) << "only the first error is kept";

  try {
    // With the third argument true, SetError throws instead of only recording; reaching FAIL means
    // nothing was thrown.
    data.SetError(45, 0, true, "raised");
    FAIL();
  } catch (const EXError& error) {
    EXPECT_STREQ(error.what(), "45") << "the message is the code, never the text";
    EXPECT_EQ(error.Code(), 45);
  }

  // SeenCodes is taken before Clear so the check below can show that Clear keeps it.
  const std::uint64_t seen = data.SeenCodes;
  data.Clear();
  EXPECT_EQ(data.Code, 0);
  EXPECT_TRUE(data.Text.empty());
  EXPECT_EQ(data.SeenCodes, seen) << "bookkeeping survives Clear";
  EXPECT_THROW(data.RaiseError(), EXError);
  EXPECT_EQ(data.Code, 3) << "a code of 0 is raised as 3";
}

TEST(ErrorDataTest, EachThreadHasItsOwnRecord) {
  ThreadErrorData().SetError(40);
  int other_code = -1;
  std::thread([&] { other_code = ThreadErrorData().Code; }).join();
  EXPECT_EQ(other_code, 0);
  EXPECT_EQ(ThreadErrorData().Code, 40);
  // The record belongs to this thread, so it is cleared to keep later tests on this thread from
  // seeing code 40.
  ThreadErrorData().Clear();
}

class CoreAppTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Both aspect classes go to OnAspect, which records the class name of each notification in
    // order.
    app_->Engine()->AddObserver(TXAppTerminatedAspect::StaticClass(), XHandler::Of<&CoreAppTest::OnAspect>(this));
    app_->Engine()->AddObserver(TXSystemTimeChangedAspect::StaticClass(), XHandler::Of<&CoreAppTest::OnAspect>(this));
  }
  void OnAspect(IXNotification& notification) { seen_.emplace_back(notification.GetAspect()->ClassName()); }
  void OnHook(XWindowMessage& message) { hooked_.push_back(message.Msg); }

  XOwned<TXVoCoreApp> app_{XCreate<TXVoCoreApp>()};
  std::vector<std::string> seen_;
  std::vector<std::uint32_t> hooked_;
};

TEST_F(CoreAppTest, TerminatingNotifiesOnce) {
  EXPECT_EQ(TXVoCoreApp::Instance(), app_.get());
  app_->Terminating();
  // The second call must notify nothing; seen_ holds a single entry.
  app_->Terminating();
  EXPECT_EQ(seen_, std::vector<std::string>{"TXAppTerminatedAspect"});
  EXPECT_TRUE(app_->TerminatingSent());
}

TEST_F(CoreAppTest, WindowMessagesReachHooksAndBecomeAspects) {
  app_->Engine()->WindowHooks.Add(XWindowHook::Of<&CoreAppTest::OnHook>(this));
  const XWindowHandle window = app_->Engine()->GetHandle();
  ASSERT_NE(window, 0u);
  WindowSystem().PostMessage(window, kWmTimeChange, 0, 0);
  WindowSystem().PostMessage(window, kWmQuit, 0, 0);
  // The hooks see all three messages, but the second quit adds no aspect because the terminated
  // aspect is sent only once.
  WindowSystem().PostMessage(window, kWmQuit, 0, 0);
  // The posted messages are handled here, synchronously, so the checks below see their effects.
  platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
  EXPECT_EQ(hooked_, (std::vector<std::uint32_t>{kWmTimeChange, kWmQuit, kWmQuit}));
  EXPECT_EQ(seen_, (std::vector<std::string>{"TXSystemTimeChangedAspect", "TXAppTerminatedAspect"}));
}

TEST_F(CoreAppTest, ClockAnswersAreConsistent) {
  const TDateTime now = app_->Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_LE(app_->Today(), now);
  EXPECT_GE(app_->TimeOfDay(), 0.0);
  EXPECT_LT(app_->TimeOfDay(), 1.0);
  std::uint32_t ticks = app_->Ticks();
  // The bound of 60,000 holds only if this call leaves the elapsed count in ticks rather than the
  // raw tick value.
  app_->ElapsedTicks(ticks);
  EXPECT_LT(ticks, 60'000u);
}

TEST(DateTimeTest, EncodingMatchesTheDayCountSince1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  // 1970-01-01 is 25569 days after 1899-12-30, the day encoded as 0.
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
  EXPECT_EQ(EncodeDate(2026, 12, 12), 46368.0);
  const XDateTimeParts parts = DecodeDateTime(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 999));
  EXPECT_EQ(parts.Year, 2024);
  EXPECT_EQ(parts.Month, 2);
  EXPECT_EQ(parts.Day, 29);
  EXPECT_EQ(parts.Hour, 23);
  EXPECT_EQ(parts.Second, 58);
  EXPECT_EQ(parts.Millisecond, 999);
  // -1.25 splits into day -1, which is 1899-12-29, and a fraction of 0.25, which is 0.25 × 24 = 6
  // hours.
  const XDateTimeParts before = DecodeDateTime(-1.25);
  EXPECT_EQ(before.Day, 29) << "negative values count days back, the fraction is still the time";
  EXPECT_EQ(before.Hour, 6);
}

}  // namespace
}  // namespace kestrom
