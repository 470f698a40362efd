// Tests of the terminal dialog service: how typed answers map to button results, and unattended answers.
#include "install/run/console_dialogs.h"

#include <sstream>

#include <gtest/gtest.h>

#include "lang/packs/builtin_packs.h"

namespace kestrom {
namespace {

TEST(ConsoleDialogsTest, TypedAnswersChooseButtonsByNumberOrCaption) {
  ASSERT_TRUE(UseBuiltInLanguage(9));
  struct Case {
    const char* typed;
    XCommandFrame frame;
    int default_result;
    int expected;
  };
  const Case cases[] = {
      {"\n", XCommandFrame::kCmdYesNo, kMrNo, kMrNo},                                 // empty line: the default
      {"1\n", XCommandFrame::kCmdYesNo, kMrNo, kMrYes},                               // by number
      {"  yes \n", XCommandFrame::kCmdYesNo, kMrNo, kMrYes},                          // by caption, any case, trimmed
      {"o\n", XCommandFrame::kCmdRenameOverwriteCancel, kMrOk, kMrRetry},             // a unique start of a caption
      {"9\nmaybe\nc\n", XCommandFrame::kCmdRenameOverwriteCancel, kMrOk, kMrCancel},  // asks until it knows
      {"", XCommandFrame::kCmdOKCancel, kMrOk, kMrCancel},                            // end of input: the Esc button
      {"", XCommandFrame::kCmdResumeExitSetup, kMrOk, kMrOk},                         // no Esc button: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::istringstream in(c.typed);
    std::ostringstream out;
    TXConsoleDialogs dialogs(in, out, false);
    EXPECT_EQ(dialogs.ShowMessage({"The text", "The caption", kIconQuestion, {}, c.frame, c.default_result}),
              c.expected);
    EXPECT_NE(out.str().find("The text"), std::string::npos);
  }
}

TEST(ConsoleDialogsTest, InputKeepsTheInitialValueOnAnEmptyLineAndUnattendedRunsAnswerDefaults) {
  std::istringstream in("\nnew-name.txt\n");
  std::ostringstream out;
  TXConsoleDialogs dialogs(in, out, false);
  std::string value = "old.txt";
  EXPECT_TRUE(dialogs.InputQuery("Rename", "New name:", value));
  EXPECT_EQ(value, "old.txt");
  EXPECT_TRUE(dialogs.InputQuery("Rename", "New name:", value));
  EXPECT_EQ(value, "new-name.txt");
  EXPECT_FALSE(dialogs.InputQuery("Rename", "New name:", value)) << "end of input cancels";

  std::istringstream nothing;
  TXConsoleDialogs unattended(nothing, out, true);
  EXPECT_EQ(unattended.ShowMessage({"Replace?", "", kIconQuestion, {}, XCommandFrame::kCmdYesNo, kMrYes}), kMrYes);
  EXPECT_FALSE(unattended.InputQuery("Rename", "New name:", value)) << "nobody is there to type a name";

  // A question whose default only asks it again: the second time in a row it gets its Esc button.
  const XMessageDialogRequest still_running{"Orvel is still running.",   "",   kIconWarning, {},
                                            XCommandFrame::kCmdOKCancel, kMrOk};
  EXPECT_EQ(unattended.ShowMessage(still_running), kMrOk);
  EXPECT_EQ(unattended.ShowMessage(still_running), kMrCancel);
  EXPECT_NE(out.str().find("asked again"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace kestrom
