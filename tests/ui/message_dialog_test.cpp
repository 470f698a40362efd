// Tests of the message dialog on screen: Esc and Enter per button row, the button width rule, wrapping, the
// language following an open dialog, and the title bar's close.
#include "ui/message_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "lang/lg.h"
#include "lang/word_ids.h"
#include "lang_test_util.h"
#include "support/qt_test_application.h"
#include "support/test_languages.h"
#include "ui/view_widget.h"

namespace kestrom {
namespace {

using testing::ProcessEventsUntil;
using testing::QtTestApplication;
using testing::TestLanguages;

// Builds a request with no caption, only text, icon, button row and default tag; the defaults give
// a question icon and the text "Continue?".
XMessageDialogRequest Request(XCommandFrame frame, int default_result, std::string text = "Continue?",
                              int icon = kIconQuestion) {
  XMessageDialogRequest request;
  request.Text = std::move(text);
  request.Icon = icon;
  request.Frame = frame;
  request.DefaultResult = default_result;
  return request;
}

// languages_ is built when the fixture is, before SetUp, so the English pack is active in every
// test, and the global language is cleared after each test.
class MessageDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { QtTestApplication(); }

  // Shows the dialog (not modally) and answers the result after `key`: -1 while the dialog stays open.
  static int ResultAfterKey(const XMessageDialogRequest& request, Qt::Key key) {
    // The dialog is only shown, never exec'd, so keyClick returns at once; a key that closes it
    // hides it and leaves its tag in result(), which is why visibility decides between -1 and the
    // tag.
    XMessageDialog dialog(request, "Install", nullptr);
    dialog.show();
    QTest::keyClick(&dialog, key);
    return dialog.isVisible() ? -1 : dialog.result();
  }

  TestLanguages languages_;
};

TEST_F(MessageDialogTest, EscAndEnterFollowTheButtonRow) {
  struct Case {
    const char* name;
    XCommandFrame frame;
    int default_result;
    int after_escape;  // -1: Esc presses nothing, the dialog stays
    int after_enter;   // the default button's tag
  };
  // The last case traces an unknown default: 99 matches no button tag, so Enter presses the first
  // button, Yes, while Esc still answers No.
  const Case cases[] = {
      {"OK", XCommandFrame::kCmdOK, kMrOk, -1, kMrOk},
      {"Close", XCommandFrame::kCmdClose, kMrOk, -1, kMrOk},
      {"OK/Cancel", XCommandFrame::kCmdOKCancel, kMrOk, kMrCancel, kMrOk},
      {"Yes/No, No default", XCommandFrame::kCmdYesNo, kMrNo, kMrNo, kMrNo},
      {"Stop/Continue", XCommandFrame::kCmdStopContinue, kMrNo, kMrNo, kMrNo},
      {"Resume/Exit Setup", XCommandFrame::kCmdResumeExitSetup, kMrOk, -1, kMrOk},
      {"Rename/Overwrite/Cancel", XCommandFrame::kCmdRenameOverwriteCancel, kMrRetry, kMrCancel, kMrRetry},
      {"an unknown default starts at the first", XCommandFrame::kCmdYesNo, 99, kMrNo, kMrYes},
  };
  // Each key gets a fresh dialog, because a key that closes the dialog would leave nothing for the
  // second key to act on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResultAfterKey(Request(c.frame, c.default_result), Qt::Key_Escape), c.after_escape);
    EXPECT_EQ(ResultAfterKey(Request(c.frame, c.default_result), Qt::Key_Return), c.after_enter);
  }
}

TEST_F(MessageDialogTest, ButtonsCarryTheirWordsAndTheKeyboardStartsAtTheDefault) {
  // kMrRetry is Overwrite's tag here, so the default is the middle button; clicking Rename below
  // answers kMrOk, its own tag.
  XMessageDialog dialog(Request(XCommandFrame::kCmdRenameOverwriteCancel, kMrRetry), "Install", nullptr);
  dialog.show();
  const std::vector<QPushButton*>& buttons = dialog.CommandFrame()->Buttons();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0]->text(), ToQString(LgText(kWordRenameButton)));
  EXPECT_EQ(buttons[1]->text(), ToQString(LgText(kWordOverwriteButton)));
  EXPECT_EQ(buttons[2]->text(), ToQString(LgText(kWordCancelButton)));
  EXPECT_EQ(dialog.CommandFrame()->DefaultButton(), buttons[1]);
  EXPECT_TRUE(buttons[1]->isDefault());
  // Overwrite, Cancel, then round to Rename.
  EXPECT_EQ(buttons[1]->nextInFocusChain(), buttons[2]);
  EXPECT_EQ(buttons[2]->nextInFocusChain(), buttons[0]);
  // Clicking answers the tag.
  buttons[0]->click();
  EXPECT_EQ(dialog.result(), kMrOk);
  EXPECT_EQ(dialog.windowTitle(), "Install");
}

TEST_F(MessageDialogTest, TheWidthRuleWidensEveryButtonOnlyWhenACaptionNeedsIt) {
  // A pack whose Exit Setup word is long and which lacks the Resume word.
  testing::PackRecipe recipe;
  // The pack has no Resume, Yes or No words, so those buttons get empty captions, and only Exit
  // Setup is long enough to force widening.
  recipe.Words = {{kWordExitSetupButton, "Leave the setup program right now"},
                  {kWordOkButton, "OK"},
                  {kWordCancelButton, "Cancel"}};
  // Built after the fixture's languages_, so this pack is the one selected while the test runs.
  TestLanguages custom({testing::BuildPack(recipe)});
  const XScreenScale scale = XScreenScale::Of(nullptr);

  {
    SCOPED_TRACE("short captions keep the first placement");
    XMessageDialog dialog(Request(XCommandFrame::kCmdOKCancel, kMrOk), "Install", nullptr);
    const XCommandFrameWidget& frame = *dialog.CommandFrame();
    const int right = frame.width();
    // At scale 1 with a frame 300 wide, the last button spans x 219 to 293 and 23 high, 29 up from
    // the bottom; the first starts at 138, one 81-pixel pitch to the left.
    EXPECT_EQ(frame.Buttons()[1]->geometry(),
              QRect(right - scale.Scaled(81), frame.height() - scale.Scaled(29), scale.Scaled(75), scale.Scaled(23)));
    EXPECT_EQ(frame.Buttons()[0]->geometry().left(), right - 2 * scale.Scaled(81));
  }
  {
    SCOPED_TRACE("a long caption widens both buttons, placed from the right");
    XMessageDialog dialog(Request(XCommandFrame::kCmdResumeExitSetup, kMrOk), "Install", nullptr);
    const XCommandFrameWidget& frame = *dialog.CommandFrame();
    QPushButton* resume = frame.Buttons()[0];
    QPushButton* exit = frame.Buttons()[1];
    EXPECT_EQ(resume->text(), "");  // the missing word: an empty caption
    // A widened button is its caption's advance plus 20 scaled pixels; the ASSERT makes sure the
    // caption really exceeds the 75-pixel minimum, so the widening path is what gets checked.
    const int wanted = exit->fontMetrics().horizontalAdvance(exit->text()) + scale.Scaled(20);
    ASSERT_GT(wanted, scale.Scaled(75));
    EXPECT_EQ(exit->width(), wanted);
    EXPECT_EQ(resume->width(), wanted);
    // Once widened, the row keeps an 8-pixel right margin and a 7-pixel gap, both scaled.
    EXPECT_EQ(exit->geometry().right() + 1, frame.width() - scale.Scaled(8));
    EXPECT_EQ(resume->geometry().right() + 1, exit->geometry().left() - scale.Scaled(7));
    // The dialog is wide enough for the row.
    EXPECT_GE(dialog.width(), frame.NeededWidth());
    EXPECT_GE(resume->geometry().left(), 0);
  }
  {
    SCOPED_TRACE("a missing word keeps the minimum width");
    // With both captions empty, no caption needs more room, so each button keeps the scaled 75.
    XMessageDialog dialog(Request(XCommandFrame::kCmdYesNo, kMrYes), "Install", nullptr);
    for (QPushButton* button : dialog.CommandFrame()->Buttons()) {
      EXPECT_EQ(button->text(), "");
      EXPECT_EQ(button->width(), scale.Scaled(75));
    }
  }
}

TEST_F(MessageDialogTest, LongMessagesWrapAtHalfTheScreen) {
  std::string text;
  // Roughly 5500 characters, far wider than half any screen, so the label has to wrap.
  for (int i = 0; i < 120; ++i) text += "The installation files could not be written. ";
  XMessageDialog dialog(Request(XCommandFrame::kCmdOK, kMrOk, text, kIconError), "Install", nullptr);
  dialog.show();
  const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
  const XScreenScale scale = XScreenScale::Of(nullptr);
  QLabel* label = dialog.MessageLabel();
  EXPECT_EQ(label->objectName(), "MessageLabel");
  EXPECT_LE(label->width(), half);
  EXPECT_GT(label->width(), half / 2);
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));  // every line shows
  EXPECT_GT(label->height(), 4 * label->fontMetrics().height());
  // At scale 1 on a 1920-wide screen the label is at most 960 and the dialog at most 960 plus the
  // 32 icon plus three 16 margins, 1040.
  EXPECT_LE(dialog.width(), half + scale.Scaled(32) + 3 * scale.Scaled(16));
  // The label starts past the 16 margin and the 32-pixel icon, at 48 or more at scale 1.
  EXPECT_GE(label->geometry().left(), scale.Scaled(16) + scale.Scaled(32));  // right of the icon
  EXPECT_TRUE(dialog.HasIcon());

  // A short one stays short and sits centred against the icon.
  XMessageDialog short_dialog(Request(XCommandFrame::kCmdOK, kMrOk, "Done.", kIconInformation), "", nullptr);
  short_dialog.show();
  EXPECT_LT(short_dialog.MessageLabel()->width(), half / 4);
  const QRect icon(scale.Scaled(16), scale.Scaled(16), scale.Scaled(32), scale.Scaled(32));
  // At scale 1 the icon spans 16 to 47 vertically; a one-line label is centred on it to within a
  // pixel.
  EXPECT_NEAR(short_dialog.MessageLabel()->geometry().center().y(), icon.center().y(), 1);
  // Wide enough for its caption.
  EXPECT_GE(short_dialog.width(), short_dialog.fontMetrics().horizontalAdvance(short_dialog.windowTitle()));
}

TEST_F(MessageDialogTest, AnOpenDialogFollowsALanguageSwitch) {
  XMessageDialog dialog(Request(XCommandFrame::kCmdStopContinue, kMrNo), "Install", nullptr);
  dialog.show();
  QPushButton* stop = dialog.CommandFrame()->Buttons()[0];
  // The caption is read back through LgText both before and after the switch, so the test checks
  // that the open dialog follows the language, whatever the pack's words are.
  EXPECT_EQ(stop->text(), ToQString(LgText(kWordStopButton)));
  const QString english = stop->text();
  ASSERT_TRUE(languages_.Select(1));
  ASSERT_EQ(GlobalLg().GetLgID(), 1050u);
  EXPECT_EQ(stop->text(), ToQString(LgText(kWordStopButton)));
  EXPECT_NE(stop->text(), english);
  // The new captions can be wider, so the dialog must have grown to fit the row again.
  EXPECT_GE(dialog.width(), dialog.CommandFrame()->NeededWidth());
}

// A title-bar close behaves like Esc when the row has a cancelling button, is ignored for
// Resume/Exit Setup, and presses the only button of a Close row.
TEST_F(MessageDialogTest, TheTitleBarCloseIsEscOrTheOnlyButton) {
  {
    XMessageDialog dialog(Request(XCommandFrame::kCmdYesNo, kMrYes), "Install", nullptr);
    dialog.show();
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), kMrNo);
  }
  {
    XMessageDialog dialog(Request(XCommandFrame::kCmdResumeExitSetup, kMrOk), "Install", nullptr);
    dialog.show();
    dialog.close();
    EXPECT_TRUE(dialog.isVisible()) << "Resume / Exit Setup must be answered with a button";
  }
  {
    XMessageDialog dialog(Request(XCommandFrame::kCmdClose, kMrOk), "Install", nullptr);
    dialog.show();
    dialog.close();
    EXPECT_EQ(dialog.result(), kMrOk);
  }
}

}  // namespace
}  // namespace kestrom
