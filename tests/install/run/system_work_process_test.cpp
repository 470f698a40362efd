// Tests of the profile, execute, system-parameter and window-message items' work.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/window_system.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"
#include "install/model/system_items.h"
#include "install/run/item_work.h"
#include "install/run/system_work_internal.h"
#include "platform/app_windows.h"
#include "platform/message_loop.h"
#include "platform/profile.h"
#include "platform/registered_messages.h"
#include "platform/registry.h"
#include "platform/system_parameters.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixture for the item tests below: it registers the model classes and the item work, and resets
// the install state both before and after each test, so no test sees settings left by another.
class ProcessItemWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInstallModelClasses();
    RegisterInstallItemWork();
    ResetInstallState();
  }
  void TearDown() override { ResetInstallState(); }

  // The tests put their files straight under TMPDIR, without a folder of their own, so each test
  // truncates or rewrites the files it uses instead of relying on a fresh folder.
  static fs::path TempFolder() { return fs::path(std::getenv("TMPDIR")); }
};

// Reads the whole file as text, so a test can compare it with an expected string in one step.
std::string FileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the item with an empty undo holder and returns what Execute returns. Every item tested in
// this file must leave that holder empty, even when SaveUndo is set.
bool Perform(TXUICustomItem& item) {
  XOwned<TXUICustomItem> undo;
  const bool succeeded = item.Execute(undo);
  EXPECT_EQ(undo, nullptr) << "these items have no undo entry";
  return succeeded;
}

// Line breaks of every kind (CR LF, LF and CR) and NUL each end a line. A line that ends up empty
// is dropped rather than kept as an empty string.
TEST(ProfileSectionLinesTest, ContentSplitsAtLineBreaksAndNul) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  // The NUL case gives its length, 9, because a literal would stop at its first NUL. "a=1" (3) +
  // NUL + "b=2" (3) + NUL + NUL = 9, so both trailing NULs reach the splitter.
  const Case cases[] = {
      {"a=1\r\nb=2\nc=3\rd=4", {"a=1", "b=2", "c=3", "d=4"}},
      {std::string("a=1\0b=2\0\0", 9), {"a=1", "b=2"}},
      {"\r\n\r\na=1\n\n", {"a=1"}},                  // empty lines are left out
      {"colour=#0000FF#0x", {"colour=#0000FF#0x"}},  // "#0" is text, not a separator
      {"", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.content);
    EXPECT_EQ(internal::ProfileSectionLines(test.content), test.lines);
  }
}

// Each case starts from the same file text. A failing case must leave that text byte for byte as
// it was.
TEST_F(ProcessItemWorkTest, ProfileItemsWriteKeysAndSectionsAndTreatEmptyOptionalTextsAsAbsent) {
  const fs::path file = TempFolder() / "orvel.ini";
  const std::string before = "; settings\n[Main]\nColour=red\nSize=2\n[Other]\nx=1\n";
  struct Case {
    const char* name;
    TXUISysProfileType type;
    const char* section;
    const char* key;
    const char* value;
    bool with_file;
    bool succeeds;
    const char* after;
  };
  // Section and key names match without regard to case: "main" and "colour" replace "Colour=red"
  // under "[Main]". An empty value deletes the key, an empty key deletes the whole section, and a
  // section item replaces the section's lines with the split content.
  const Case cases[] = {
      {"key replaced", optPrivateProfileString, "main", "colour", "blue", true, true,
       "; settings\n[Main]\nColour=blue\nSize=2\n[Other]\nx=1\n"},
      {"no value deletes the key", optPrivateProfileString, "Main", "Size", "", true, true,
       "; settings\n[Main]\nColour=red\n[Other]\nx=1\n"},
      {"no key deletes the section", optPrivateProfileString, "Other", "", "", true, true,
       "; settings\n[Main]\nColour=red\nSize=2\n"},
      {"section replaced by lines", optPrivateProfileSection, "Main", "", "Width=3\r\nHeight=4\n", true, true,
       "; settings\n[Main]\nWidth=3\nHeight=4\n[Other]\nx=1\n"},
      {"no section name", optPrivateProfileString, "", "Colour", "blue", true, false, nullptr},
      {"no file name", optPrivateProfileString, "Main", "Colour", "blue", false, false, nullptr},
      {"section without content", optPrivateProfileSection, "Main", "", "", true, false, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The file is rewritten before every case, because the case before it may have changed it.
    std::ofstream(file, std::ios::trunc) << before;
    XOwned<TXUISysProfilesItem> item = XMakeOwned<TXUISysProfilesItem>();
    item->ProfileType = test.type;
    item->SectionName = test.section;
    item->KeyName = test.key;
    item->Value = test.value;
    // The "no file name" case leaves FileName unset, and the item must then fail without touching
    // any file.
    if (test.with_file) item->FileName = file.string();
    EXPECT_EQ(Perform(*item), test.succeeds);
    // `after` is null in the failing cases and is only turned into a string when the case
    // succeeds, so it must stay guarded by `succeeds`.
    EXPECT_EQ(FileText(file), test.succeeds ? std::string(test.after) : before);
  }
}

// The non-private profile types write to the file that is opened by the name "win.ini", and it is
// read back here through that same name.
TEST_F(ProcessItemWorkTest, MainProfileItemsWriteTheUsersMainInitialisationFile) {
  XOwned<TXUISysProfilesItem> item = XMakeOwned<TXUISysProfilesItem>();
  item->ProfileType = optProfileString;
  item->SectionName = "Orvel";
  item->KeyName = "Start";
  item->Value = "1";
  EXPECT_TRUE(Perform(*item));
  EXPECT_EQ(GetPrivateProfileString("Orvel", "Start", "", "win.ini"), "1");
  // A section write replaces the key written just before: Start goes from "1" to "2", and Mode is
  // added from the second line.
  item->ProfileType = optProfileSection;
  item->Value = "Start=2\nMode=typical";
  EXPECT_TRUE(Perform(*item));
  EXPECT_EQ(GetPrivateProfileString("Orvel", "Start", "", "win.ini"), "2");
  EXPECT_EQ(GetPrivateProfileString("Orvel", "Mode", "", "win.ini"), "typical");
  // An empty value makes a section item fail, here as for the private file.
  item->Value.clear();
  EXPECT_FALSE(Perform(*item)) << "a section needs content";
}

// Quotes an argument for a command line in the Windows convention (no backslashes in `text`).
std::string Quoted(const std::string& text) {
  // Each double quote becomes backslash-quote and every other character is copied as it is. For
  // example, a"b gives "a\"b" with the outer quotes added.
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return quoted + "\"";
}

// The handler writes the marker only when the posted message is dispatched. The shell script
// finishes, by writing the "done" file, only after it has seen the marker.
TEST_F(ProcessItemWorkTest, ExecuteWaitsForTheProgramWhileTheThreadsMessagesFlow) {
  const fs::path marker = TempFolder() / "execute-marker";
  const fs::path done = TempFolder() / "execute-done";
  // The program ends once it has seen the marker, which only the posted message below makes: it is found
  // only if the worker keeps dispatching its messages while it waits.
  bool dispatched = false;
  // The handler ignores every message other than kWmApp + 1, so any other traffic on this window
  // cannot create the marker.
  const XWindowHandle window = WindowSystem().AllocateHWnd([&](XWindowMessage& message) {
    if (message.Msg != kWmApp + 1) return;
    dispatched = true;
    std::ofstream(marker) << "seen";
  });
  // The message is posted before Execute and nothing else runs the loop, so it can only be handled
  // by the dispatching that Execute does while it waits.
  ASSERT_TRUE(WindowSystem().PostMessage(window, kWmApp + 1, 0, 0));
  XOwned<TXUIExecuteItem> item = XMakeOwned<TXUIExecuteItem>();
  item->FileName = "/bin/sh";
  // "sh" becomes $0, the marker becomes $1 and the done file becomes $2. The script polls up to
  // 1200 times, 0.05 s apart (about 60 s), and then exits 1. Once the marker exists, it sleeps 0.2
  // s before touching the done file, so the file exists only if Execute waited for the program to
  // end.
  item->Parameters = "-c " +
                     Quoted(
                         "for i in $(seq 1 1200); do if [ -e \"$1\" ]; then sleep 0.2; touch \"$2\"; exit 0; fi; "
                         "sleep 0.05; done; exit 1") +
                     " sh " + Quoted(marker.string()) + " " + Quoted(done.string());
  item->SaveUndo = true;
  EXPECT_TRUE(Perform(*item));
  EXPECT_TRUE(dispatched);
  EXPECT_TRUE(fs::exists(done)) << "the item returned before the program ended, or messages did not flow";
  WindowSystem().DeallocateHWnd(window);

  // A program that does not exist makes the item fail, but no error code is recorded for the
  // thread.
  item->FileName = (TempFolder() / "no-such-program").string();
  item->Parameters.clear();
  EXPECT_FALSE(Perform(*item));
  EXPECT_EQ(ThreadErrorData().Code, 0);
}

TEST_F(ProcessItemWorkTest, SystemParameterRequestsAreRecordedAndAlwaysSucceed) {
  struct Case {
    std::uint32_t action;
    TXUISysParametersOptions options;
    std::int32_t flags;
    bool with_data;
  };
  // For SPI_SETDESKWALLPAPER, the recorded flags are 3 whatever the options, and an empty Data
  // text is stored. For action 97, the flags follow the options: UpdateIniFile gives 1, SendChange
  // gives 2 and None gives 0, and no Data value is stored.
  const Case cases[] = {
      {SPI_SETDESKWALLPAPER, optsNone, 3, true},  // the wallpaper: empty text, profile updated and announced
      {SPI_SETDESKWALLPAPER, optsSendChange, 3, true},
      {97, optsUpdateIniFile, 1, false},
      {97, optsSendChange, 2, false},
      {97, optsNone, 0, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.action) + " with options " + std::to_string(test.options));
    XOwned<TXUISysParametersItem> item = XMakeOwned<TXUISysParametersItem>();
    item->Action = test.action;
    // uiParam is set to 5 in every case and must come back unchanged from the recorded request.
    item->uiParam = 5;
    item->Options = test.options;
    EXPECT_TRUE(Perform(*item));
    XOwned<TXRegistry> reader = XMakeOwned<TXRegistry>(KEY_READ);
    // Each request is recorded under its own sub-key of kSystemParametersKey, named by the decimal
    // action number.
    ASSERT_TRUE(reader->OpenKeyReadOnly(std::string(kSystemParametersKey) + "\\" + std::to_string(test.action)));
    EXPECT_EQ(reader->ReadInteger("uiParam"), 5);
    EXPECT_EQ(reader->ReadInteger("Flags"), test.flags);
    EXPECT_EQ(reader->ValueExists("Data"), test.with_data);
    if (test.with_data) {
      EXPECT_EQ(reader->ReadString("Data"), "");
    }
  }
}

// With only a window class and neither MsgName nor WndMsg, the item fails without setting an error
// code. With a message name it succeeds under each option, even though no window has that class.
TEST_F(ProcessItemWorkTest, MessageItemNeedsAMessageNumberButNoWindow) {
  XOwned<TXUIMessageItem> item = XMakeOwned<TXUIMessageItem>();
  item->WndClass = "OrvelNoSuchWindow";
  EXPECT_FALSE(Perform(*item)) << "neither a name nor a number";
  EXPECT_EQ(ThreadErrorData().Code, 0);
  for (TXUIMessageOptions options : {optmSend, optmSendTimeout, optmPost}) {
    SCOPED_TRACE(std::to_string(options));
    item->MsgName = "OrvelTestMessage";
    item->Options = options;
    EXPECT_TRUE(Perform(*item)) << "no window matched";
  }
}

TEST_F(ProcessItemWorkTest, MessagesReachTheFoundWindowsOrEveryWindowWhenBroadcast) {
  struct Received {
    std::uint32_t msg = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
  };
  std::vector<Received> first_received;
  std::vector<Received> second_received;
  // Each handler records every message that reaches its window, so the test can check exactly
  // which messages arrived and in what order.
  const XWindowHandle first = WindowSystem().AllocateHWnd([&](XWindowMessage& message) {
    first_received.push_back({message.Msg, message.WParam, message.LParam});
  });
  const XWindowHandle second = WindowSystem().AllocateHWnd([&](XWindowMessage& message) {
    second_received.push_back({message.Msg, message.WParam, message.LParam});
  });
  // Only the first window is published under the class the item looks for. The second can receive
  // only the broadcast.
  ASSERT_TRUE(PublishWindow(first, "OrvelTestWindow", "First"));
  ASSERT_TRUE(PublishWindow(second, "OrvelOtherWindow", "Second"));

  XOwned<TXUIMessageItem> item = XMakeOwned<TXUIMessageItem>();
  item->WndClass = "OrvelTestWindow";
  item->MsgName = "OrvelPostTest";
  // wParam -1 must arrive as 0xFFFFFFFF, while lParam keeps its sign and arrives as -2.
  item->wParam = -1;
  item->lParam = -2;
  EXPECT_TRUE(Perform(*item));
  // Clearing MsgName makes the item use WndMsg instead. Broadcast then sends it to every published
  // window, whatever its class.
  item->MsgName.clear();
  item->WndMsg = kWmApp + 7;
  item->Broadcast = true;
  item->wParam = 3;
  EXPECT_TRUE(Perform(*item));
  // Runs the loop until the first window has had both messages and the second has had the
  // broadcast, or until 60 s have passed. The size checks after it then show anything missing.
  platform::MessageLoop::ForCurrentThread().ProcessUntil(
      [&] { return first_received.size() >= 2 && !second_received.empty(); }, 60s);

  // Registering the same name again must give the number the item used for its message.
  const std::uint32_t registered = RegisterWindowMessage("OrvelPostTest");
  ASSERT_EQ(first_received.size(), 2u);
  EXPECT_EQ(first_received[0].msg, registered);
  EXPECT_EQ(first_received[0].wparam, 0xFFFFFFFFu) << "wParam is an unsigned 32-bit word";
  EXPECT_EQ(first_received[0].lparam, -2);
  EXPECT_EQ(first_received[1].msg, kWmApp + 7);
  EXPECT_EQ(first_received[1].wparam, 3u);
  ASSERT_EQ(second_received.size(), 1u) << "only the broadcast reaches the other class";
  EXPECT_EQ(second_received[0].msg, kWmApp + 7);

  // The windows are unpublished before they are deallocated.
  UnpublishWindow(first);
  UnpublishWindow(second);
  WindowSystem().DeallocateHWnd(first);
  WindowSystem().DeallocateHWnd(second);
}

}  // namespace
}  // namespace kestrom
