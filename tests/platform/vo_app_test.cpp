// Tests of TXVoApp: its macros and the inter-application requests turned into application aspects.
#include "platform/vo_app.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "core/core_app.h"
#include "platform/expander.h"
#include "platform/message_loop.h"

namespace kestrom {
namespace {

class VoAppTest : public ::testing::Test {
 public:
  // Each notification is recorded as the aspect's class name. For activate and open aspects, ":"
  // and Value are appended, so both order and payloads can be compared as one list of strings.
  void OnAspect(IXNotification& notification) {
    std::string entry = notification.GetAspect()->ClassName();
    if (auto* activate = XAspectAs<TXAppCustomActivateAspect>(notification))
      entry += ":" + std::to_string(activate->Value);
    if (auto* open = XAspectAs<TXAppOpenAspect>(notification)) entry += ":" + std::to_string(open->Value);
    seen_.push_back(entry);
  }

 protected:
  // The core application is declared before the app, so it is constructed first, since members are
  // constructed in declaration order.
  XOwned<TXVoCoreApp> core_{XCreate<TXVoCoreApp>()};
  XOwned<TXVoApp> app_{XCreate<TXVoApp>()};
  std::vector<std::string> seen_;
};

// ExeName is the full executable path, and ExeFolder is its start, ending in a slash. <data>
// expands to "" until a data folder is set; SetDataFolder adds the slash, so "<data>x" gives
// "/srv/orvel/x".
TEST_F(VoAppTest, MacrosNameTheExecutableAndTheDataFolder) {
  ASSERT_FALSE(app_->ExeName().empty());
  EXPECT_EQ(app_->ExeFolder().back(), '/');
  EXPECT_EQ(app_->ExeName().rfind(app_->ExeFolder(), 0), 0u) << "the folder is the start of the full path";
  EXPECT_EQ(Expand("<exe>|<exen>|<data>"), app_->ExeFolder() + "|" + app_->ExeName() + "|");
  app_->SetDataFolder("/srv/orvel");
  EXPECT_EQ(Expand("<data>x"), "/srv/orvel/x");
}

// The activate message is posted to the engine's window, and its third argument picks the request.
// 0 gives a custom activate, 1 an open and 2 a terminate aspect, with the fourth argument becoming
// Value, so (0, 17) records "TXAppCustomActivateAspect:17". No aspect is seen until
// ProcessPendingMessages dispatches the queue.
TEST_F(VoAppTest, RequestsBecomeApplicationAspects) {
  core_->Engine()->AddObserver(XHandler::Of<&VoAppTest::OnAspect>(this));
  ASSERT_NE(app_->ActivateMessage(), 0u);
  const XWindowHandle window = core_->Engine()->GetHandle();
  WindowSystem().PostMessage(window, app_->ActivateMessage(), 0, 17);
  WindowSystem().PostMessage(window, app_->ActivateMessage(), 1, 23);
  WindowSystem().PostMessage(window, app_->ActivateMessage(), 2, 0);
  WindowSystem().PostMessage(window, app_->ActivateMessage(), 9, 0);  // unknown request: ignored
  platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
  EXPECT_EQ(seen_,
            (std::vector<std::string>{"TXAppCustomActivateAspect:17", "TXAppOpenAspect:23", "TXAppTerminateAspect"}));
}

}  // namespace
}  // namespace kestrom
