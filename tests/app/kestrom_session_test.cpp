// The program on Qt's offscreen platform, driven through its real widgets against kestrom-server over HTTPS:
// the typical and advanced flows, the language switch, the keyboard, a server that is down, closing during a
// download, the way out after a failed installation, and the window's geometry and accessibility.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTextEdit>
#include <QTreeView>
#include <gtest/gtest.h>

#include "app/kestrom_program.h"
#include "kestrom_test_support.h"
#include "lang/app_wizard.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "net/local_servers.h"
#include "platform/app_windows.h"
#include "support/files.h"
#include "ui/effect_label.h"
#include "ui/folder_tree_model.h"
#include "ui/group_check_list_widget.h"
#include "ui/image_collection.h"
#include "wizard/main_window.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::DialogScript;
using testing::ProcessEventsUntil;
using testing::RunningProgram;
using testing::TestServers;

// Read on every call, so XDG_DATA_HOME must be set in the test environment; getenv returns null
// when it is missing. The installed files and menu entries are looked for under this folder.
fs::path DataHome() { return fs::path(std::getenv("XDG_DATA_HOME")); }

// The text comes from LgText when Word is called, so an expectation follows whatever language was
// selected before that point. After the switch to Croatian, Word gives the Croatian caption.
QString Word(std::uint32_t id) { return ToQString(LgText(id)); }

// The TestServers pointer is shared by every test in the suite. Each test gets its own
// ScopedEnvironment and its own setup-server answer.
class KestromSessionTest : public ::testing::Test {
 protected:
  // The Qt application must exist before any widget is made. ASSERT_TRUE in a void function only
  // returns from that function, so one failed step leaves the packages after it unbuilt.
  static void SetUpTestSuite() {
    testing::QtTestApplication();
    servers_ = new TestServers(fs::temp_directory_path() / "kestrom-session");
    ASSERT_TRUE(servers_->Ready());
    ASSERT_TRUE(servers_->BuildPackage(fs::path(KESTROM_FIXTURES) / "calendar.json", "calendar.pkg"));
    // failing.pkg is served only by the failed-installation test. calendar.pkg is served by the
    // others that install.
    ASSERT_TRUE(servers_->BuildPackage(fs::path(KESTROM_FIXTURES) / "failing.json", "failing.pkg"));
  }
  // Runs after the last test. The pointer is set back to null once the servers are deleted.
  static void TearDownTestSuite() {
    delete servers_;
    servers_ = nullptr;
  }

  // Runs before each test. It removes the proxy settings, points the program at the test
  // certificate, and deletes folders an earlier test may have installed into. An earlier test that
  // stopped at an ASSERT can leave such folders behind.
  void SetUp() override {
    // Both lower- and upper-case spellings are listed, so a proxy set under either name does not
    // reach the requests to the local servers.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      environment_.Set(name, std::nullopt);
    }
    // The certificate file of the shared servers, for the HTTPS connections the program makes to
    // them.
    environment_.Set("KESTROM_CA_BUNDLE", servers_->Certificate().Certificate.string());
    // remove_all on a path that does not exist returns 0, so this is harmless when nothing was
    // installed.
    fs::remove_all(DataHome() / "Orvel Calendar");
    fs::remove_all(DataHome() / "applications");
  }

  // The setup server answers with the package `package` (and the usual texts).
  void Serve(const std::string& package) {
    // The JSON is built by concatenation, with the package's URL placed between the quotes of
    // "files". The titles carry "en" and "hr" entries, so both languages of the switch test have
    // texts. ServeFields returns the base URL that the program is given.
    const std::string base = servers_->ServeFields(
        R"({"title": {"en": "Orvel Calendar 5.2", "hr": "Orvel kalendar 5.2"},
            "subtitle": {"en": "Thank you for choosing Orvel Calendar.", "hr": "Hvala što ste odabrali Orvel kalendar."},
            "files": ")" +
        servers_->FileUrl(package) + R"("})");
    // Every test calls this before constructing RunningProgram.
    environment_.Set("KESTROM_SETUP_SERVER", base);
  }

  // Dereferences the current view without a check, so it needs a page to be showing.
  static XViewWidget& CurrentView(RunningProgram& program) { return *program.Window().CurrentViewWidget(); }
  template <class T>
  static T* Find(RunningProgram& program, const char* name) {
    // findChild searches the current view's descendants by object name. It returns null when no
    // widget has that name or the type differs, and callers dereference the result directly.
    return CurrentView(program).findChild<T*>(QString::fromLatin1(name));
  }

  // Owned here: created in SetUpTestSuite, deleted in TearDownTestSuite.
  static TestServers* servers_;
  testing::ScopedEnvironment environment_;
};

TestServers* KestromSessionTest::servers_ = nullptr;

// In typical mode, a single Next on the welcome page downloads and installs, and the next page
// seen is Finish.
TEST_F(KestromSessionTest, TypicalModeDownloadsInstallsAndFinishes) {
  Serve("calendar.pkg");
  RunningProgram program;
  XMainWindowWidget& window = program.Window();
  ASSERT_EQ(program.Page(), spWelcome);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Install");
  EXPECT_EQ(Find<XEffectLabel>(program, "MainTitle")->Text(), "Orvel Calendar");
  EXPECT_EQ(window.NextButton()->text(), Word(kWordWelcomeNextButton));
  EXPECT_TRUE(window.BackButton()->isHidden());
  EXPECT_EQ(window.ModeBox()->currentIndex(), 0);

  // WaitForPage keeps processing Qt events until the page is Finish, so the whole download and
  // install happens inside this wait.
  RunningProgram::Click(window.NextButton());
  ASSERT_TRUE(program.WaitForPage(spFinish));
  EXPECT_EQ(Find<XEffectLabel>(program, "FinishTitle")->Text(), Word(kWordFinishTitle));
  EXPECT_EQ(Find<XEffectLabel>(program, "MainSubTitle")->Text(), "Thank you for choosing Orvel Calendar.");
  EXPECT_TRUE(window.NextButton()->isHidden());
  EXPECT_EQ(window.CancelButton()->text(), Word(kWordFinishButton));
  // In typical mode every component is installed, moon.txt included. The advanced test leaves
  // moon.txt out.
  for (const char* name : {"readme.txt", "holidays.txt", "moon.txt"}) {
    EXPECT_TRUE(fs::exists(DataHome() / "Orvel Calendar" / name)) << name;
  }
  EXPECT_TRUE(fs::exists(DataHome() / "applications" / "Orvel Calendar" / "Orvel Readme.desktop"));

  // On the Finish page the Cancel button carries the Finish caption, and pressing it quits with
  // code 0.
  RunningProgram::Click(window.CancelButton());
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_TRUE(window.isHidden());
}

TEST_F(KestromSessionTest, AdvancedModeInstallsWhatTheUserPicked) {
  Serve("calendar.pkg");
  // The folder must exist before the program starts, because the folder tree can only index
  // existing paths. It is removed at the end.
  const fs::path apps = fs::path(std::getenv("HOME")) / "Apps";
  fs::create_directories(apps);
  RunningProgram program;
  XMainWindowWidget& window = program.Window();
  window.ModeBox()->setFocus();
  // On the focused combo box, Down moves the selection from index 0 to 1. The engine's Typical
  // flag follows it at once.
  program.Key(Qt::Key_Down);  // advanced
  EXPECT_EQ(window.ModeBox()->currentIndex(), 1);
  EXPECT_FALSE(window.Model().Engine()->Typical);
  RunningProgram::Click(window.NextButton());
  ASSERT_TRUE(program.WaitForPage(spComponents));

  // Components: the application is required and stays ticked; the moon phases are left out.
  auto* list = CurrentView(program).findChild<XGroupCheckListWidget*>("ComponentsList");
  ASSERT_NE(list, nullptr);
  // The row at (0, -1) is the application, and its label ends with the required suffix.
  EXPECT_EQ(list->RowLabel(0, -1)->text(), "Orvel Calendar (version 5.2) (" + Word(kWordRequiredSuffix) + ")");
  // Clicking a required item's box leaves it ticked.
  RunningProgram::Click(list->RowBox(0, -1));
  EXPECT_TRUE(list->RowBox(0, -1)->isChecked());
  // Row (0, 1) is the moon phases. The summary check below expects it to be absent once unticked
  // here.
  RunningProgram::Click(list->RowBox(0, 1));
  EXPECT_FALSE(list->RowBox(0, 1)->isChecked());
  list->RowBox(0, 0)->setFocus();
  program.Key(Qt::Key_Return);  // Enter on a check box: Next
  ASSERT_TRUE(program.WaitForPage(spFolder));

  // Folder: the tree shows the nearest existing folder of the default; picking ~/Apps adds the product's folder.
  auto* edit = Find<QLineEdit>(program, "DestFolderEdit");
  auto* tree = Find<QTreeView>(program, "DestFolderTree");
  // The edit shows the default with a trailing slash. The tree selects DataHome itself, because
  // SetUp removed the product folder and DataHome is the nearest folder that exists.
  EXPECT_EQ(edit->text().toStdString(), (DataHome() / "Orvel Calendar").string() + "/");
  auto* tree_model = dynamic_cast<XFolderTreeModel*>(tree->model());
  EXPECT_EQ(tree_model->PathOf(tree->currentIndex()).toStdString(), DataHome().string());
  const QModelIndex apps_index = tree_model->IndexOf(QString::fromStdString(apps.string()));
  ASSERT_TRUE(apps_index.isValid());
  // scrollTo brings the item into the viewport. Without it, visualRect may lie outside and the
  // click would miss the item.
  tree->scrollTo(apps_index);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(apps_index).center());
  // After a pick the edit holds the chosen folder plus the product's folder, with no trailing
  // slash. The summary below shows one.
  EXPECT_EQ(edit->text().toStdString(), (apps / "Orvel Calendar").string());
  RunningProgram::Click(window.NextButton());
  ASSERT_TRUE(program.WaitForPage(spIcons));

  // Icons: another menu folder, typed.
  auto* group = Find<QLineEdit>(program, "StartMenuFolderEdit");
  EXPECT_EQ(group->text(), "Orvel Calendar");
  // Selecting all first makes the typed text replace the default group instead of being appended
  // to it.
  group->selectAll();
  QTest::keyClicks(group, "My Calendar");
  auto* shortcut = Find<QCheckBox>(program, "CreateShortcutChk");
  EXPECT_TRUE(shortcut->isVisible());
  // After this click, the summary is expected to have no desktop-shortcut line.
  RunningProgram::Click(shortcut);
  program.Key(Qt::Key_Return);  // Enter in the edit: Next
  ASSERT_TRUE(program.WaitForPage(spStart));

  // Start: the summary says what will happen.
  const QString summary = Find<QTextEdit>(program, "SettingsRE")->toPlainText();
  EXPECT_TRUE(summary.contains(QString::fromStdString((apps / "Orvel Calendar").string() + "/")))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains("My Calendar"));
  EXPECT_TRUE(summary.contains("Public holidays"));
  // Unticked on the components page, so the summary leaves it out.
  EXPECT_FALSE(summary.contains("Moon phases"));
  EXPECT_FALSE(summary.contains(Word(kWordDesktopShortcutCheckBox)));
  // On the Start page, Next carries the install caption.
  EXPECT_EQ(window.NextButton()->text(), Word(kWordInstallTitleAndButton));
  RunningProgram::Click(window.NextButton());
  ASSERT_TRUE(program.WaitForPage(spFinish));

  const fs::path installed = apps / "Orvel Calendar";
  EXPECT_TRUE(fs::exists(installed / "readme.txt"));
  EXPECT_TRUE(fs::exists(installed / "holidays.txt"));
  EXPECT_FALSE(fs::exists(installed / "moon.txt"));
  // The menu entry goes under the typed group, and the default group's folder is never created.
  EXPECT_TRUE(fs::exists(DataHome() / "applications" / "My Calendar" / "Orvel Readme.desktop"));
  EXPECT_FALSE(fs::exists(DataHome() / "applications" / "Orvel Calendar"));
  // On the Finish page, Esc ends the program with code 0, as the Finish button does.
  program.Key(Qt::Key_Escape);  // Finish
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 0);
  fs::remove_all(apps);
}

// Checks that a language switch recaptions the window, the current page and a dialog that is
// already open.
TEST_F(KestromSessionTest, ALanguageSwitchRecaptionsTheWindowThePageAndAnOpenDialog) {
  Serve("calendar.pkg");
  RunningProgram program;
  XMainWindowWidget& window = program.Window();
  // Captured before the switch, so the test can show the caption really changed and not only that
  // Word and the button agree.
  const QString english_start = window.NextButton()->text();
  QComboBox* languages = window.LocaleBox();
  ASSERT_EQ(languages->count(), 2);
  EXPECT_EQ(languages->itemText(0), "English");
  EXPECT_EQ(languages->itemText(1), "hrvatski");
  languages->setFocus();
  program.Key(Qt::Key_Down);  // Croatian
  // The id after the switch.
  ASSERT_EQ(GlobalLg().GetLgID(), 1050u);
  EXPECT_EQ(window.NextButton()->text(), Word(kWordWelcomeNextButton));
  EXPECT_NE(window.NextButton()->text(), english_start);
  EXPECT_EQ(window.CancelButton()->text(), Word(kWordWelcomeCancelButton));
  EXPECT_EQ(window.ModeBox()->itemText(1), Word(kWordAdvancedMode));
  // Switching language keeps the selected mode.
  EXPECT_EQ(window.ModeBox()->currentIndex(), 0);

  window.ModeBox()->setFocus();
  program.Key(Qt::Key_Down);
  RunningProgram::Click(window.NextButton());
  ASSERT_TRUE(program.WaitForPage(spComponents));
  EXPECT_EQ(Find<XEffectLabel>(program, "MainTitle")->Text(), Word(kWordComponentsPageTitle));

  // Cancel asks; while the question is open, the language changes back to English.
  DialogScript dialogs;
  bool acted = false;
  dialogs.Act([&](XMessageDialog& dialog) {
    acted = true;
    EXPECT_EQ(dialog.CommandFrame()->Buttons()[0]->text(), Word(kWordResumeButton));
    // Switches back to English while the dialog is open. The checks that follow read the open
    // dialog's buttons and the page behind it.
    program.Program().AppWiz()->SelectLanguage(0);
    ASSERT_EQ(GlobalLg().GetLgID(), 9u);
    EXPECT_EQ(dialog.CommandFrame()->Buttons()[0]->text(), "Resume");
    EXPECT_EQ(dialog.CommandFrame()->Buttons()[1]->text(), "Exit Setup");
    EXPECT_EQ(Find<XEffectLabel>(program, "MainTitle")->Text(), "Choose Components");
    // Esc must not dismiss this dialog. Only a button closes it.
    QTest::keyClick(&dialog, Qt::Key_Escape);  // Esc does nothing in this dialog
    EXPECT_TRUE(dialog.isVisible());
    dialog.CommandFrame()->Buttons()[0]->click();  // Resume
  });
  RunningProgram::Click(window.CancelButton());
  // Checked after Click returns, because the modal dialog, and with it the action, finished inside
  // the click.
  EXPECT_TRUE(acted);
  EXPECT_EQ(DialogScript::Open(), nullptr);
  EXPECT_EQ(program.Page(), spComponents);
  // Resume keeps the session running: no quit request has been recorded.
  EXPECT_FALSE(program.ExitCode().has_value());

  // Esc is Cancel: this time leave.
  dialogs.Answer(1);  // Exit Setup
  program.Key(Qt::Key_Escape);
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), kExitCancelled);
}

TEST_F(KestromSessionTest, EscOnTheWelcomePageLeavesAndEnterGoesOn) {
  {
    RunningProgram program;
    program.Key(Qt::Key_Escape);
    ASSERT_TRUE(program.WaitForExit());
    EXPECT_EQ(program.ExitCode(), kExitCancelled);
  }
  {
    Serve("calendar.pkg");
    RunningProgram program;
    // Next has the focus at start, so Return presses it.
    ASSERT_EQ(program.Window().focusWidget(), program.Window().NextButton());
    program.Key(Qt::Key_Return);
    ASSERT_TRUE(program.WaitForPage(spFinish));
  }
}

// Another installer asks the running setup program to close (the inter-application terminate request to its
// "TPUtilWindow" window titled "Install"): the request arrives through the platform loop while Qt runs it.
TEST_F(KestromSessionTest, AnotherInstallersTerminateRequestEndsTheProgram) {
  // Stays on the welcome page. No server answer is needed.
  RunningProgram program;
  std::atomic<bool> delivered{false};
  // The request is sent from another thread while the main thread processes events inside
  // WaitForExit, so the program can receive it while the call is still waiting.
  std::thread other_installer([&] { delivered = CloseApplicationWindows("Install"); });
  const bool ended = program.WaitForExit();
  // Joined before any ASSERT returns. The thread captures `delivered` by reference, and destroying
  // a joinable std::thread terminates the process.
  other_installer.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(delivered.load());
  EXPECT_EQ(program.ExitCode(), 0);
}

TEST_F(KestromSessionTest, AServerThatIsDownShowsTheWarningAndStartsOver) {
  // Port 1 on the loopback address, where the connection is expected to fail.
  environment_.Set("KESTROM_SETUP_SERVER", "https://127.0.0.1:1");
  RunningProgram program;
  DialogScript dialogs;
  dialogs.Answer(0);
  RunningProgram::Click(program.Window().NextButton());
  // Waits until the warning has been both seen and closed, so the page check below runs after the
  // dialog's answer.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !dialogs.Dialogs().empty() && DialogScript::Open() == nullptr; }));
  ASSERT_TRUE(program.WaitForPage(spWelcome));
  ASSERT_EQ(dialogs.Dialogs().size(), 1u);
  EXPECT_EQ(dialogs.Dialogs()[0].Text, Word(kWordDownloadFailedMessage));
  EXPECT_EQ(dialogs.Dialogs()[0].Caption, "Install");
  EXPECT_FALSE(program.ExitCode().has_value());
  // Next is shown again, so the user can start over from the welcome page.
  EXPECT_FALSE(program.Window().NextButton()->isHidden());
}

TEST_F(KestromSessionTest, ClosingTheWindowDuringADownloadCancelsItAtOnce) {
  // The package's host accepts the connection and never answers; a transfer that is not cancelled would wait
  // for the stall time-out (ten minutes).
  testing::RawServer stalled("", testing::RawEnding::kStall);
  // Ten minutes, in milliseconds. The 30-second bound at the end can then only be met by
  // cancelling, not by this time-out.
  environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", "600000");
  const std::string base = servers_->ServeFields(R"({"files": ")" + stalled.Url("/calendar.pkg") + R"("})");
  environment_.Set("KESTROM_SETUP_SERVER", base);
  RunningProgram program;
  RunningProgram::Click(program.Window().NextButton());
  // Waits until the stalled server has accepted the connection, so the close happens mid-transfer.
  ASSERT_TRUE(ProcessEventsUntil([&] { return stalled.Accepted(); }));
  DialogScript dialogs;
  dialogs.Answer(0);  // Stop
  // close() sends a close event. The program answers it with the stop question, which the script
  // answers.
  program.Window().close();
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), kExitCancelled);
  ASSERT_EQ(dialogs.Dialogs().size(), 1u);
  EXPECT_EQ(dialogs.Dialogs()[0].Text, Word(kWordStopDownloadQuestion));
  // Times the session's destruction. It must finish well under the stall time-out.
  const auto started = std::chrono::steady_clock::now();
  program.End();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST_F(KestromSessionTest, AFailedInstallationOffersCloseWhichEndsWithExitCode1) {
  // Each way runs in a fresh session with its own Serve. SCOPED_TRACE reports 0, 1 or 2.
  enum class Way { kCloseButton, kEscape, kTitleBarClose };
  for (const Way way : {Way::kCloseButton, Way::kEscape, Way::kTitleBarClose}) {
    SCOPED_TRACE(static_cast<int>(way));
    Serve("failing.pkg");
    RunningProgram program;
    XMainWindowWidget& window = program.Window();
    window.ModeBox()->setFocus();
    program.Key(Qt::Key_Down);
    RunningProgram::Click(window.NextButton());
    ASSERT_TRUE(program.WaitForPage(spFolder));
    RunningProgram::Click(window.NextButton());
    ASSERT_TRUE(program.WaitForPage(spStart));
    DialogScript dialogs;
    dialogs.Answer(0);  // the item's abort message
    RunningProgram::Click(window.NextButton());
    ASSERT_TRUE(program.WaitForPage(spInstalling));
    // The Cancel button becomes visible again when the failed run ends. The checks wait for that
    // before reading the page.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.CancelButton()->isHidden(); }));
    EXPECT_TRUE(Find<XEffectLabel>(program, "MainSubTitle")->Text().startsWith("FAILED "));
    EXPECT_EQ(window.CancelButton()->text(), Word(kWordCloseButton));
    EXPECT_TRUE(window.NextButton()->isHidden());
    EXPECT_TRUE(window.BackButton()->isHidden());
    // Only the abort message queued above was shown.
    EXPECT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_FALSE(program.ExitCode().has_value());
    switch (way) {
      case Way::kCloseButton: RunningProgram::Click(window.CancelButton()); break;
      case Way::kEscape: program.Key(Qt::Key_Escape); break;
      case Way::kTitleBarClose: window.close(); break;
    }
    ASSERT_TRUE(program.WaitForExit());
    // Every way out ends with code 1, not the cancel code.
    EXPECT_EQ(program.ExitCode(), 1);
  }
}

// Every page of the advanced flow at this screen's scale: the window and the command row where the layout puts
// them, the views filling the area above the row, no text cut, every control named for assistive technology,
// and the logo for the screen's resolution.
TEST_F(KestromSessionTest, EveryPageFitsItsTextsAndNamesItsControls) {
  Serve("calendar.pkg");
  RunningProgram program;
  XMainWindowWidget& window = program.Window();
  // Scaled converts layout units to pixels at this screen's scale.
  const XScreenScale scale = XScreenScale::Of(&window);
  EXPECT_EQ(window.size(), QSize(scale.Scaled(624), scale.Scaled(410)));
  // The command panel takes the bottom strip: 378 + 32 = 410, the window's layout height.
  EXPECT_EQ(window.CommandPanel()->geometry(), QRect(0, scale.Scaled(378), scale.Scaled(624), scale.Scaled(32)));
  struct Place {
    QWidget* widget;
    QRect at;
  };
  // Rects are in layout units, relative to the command panel. Back ends at 378 + 75 = 453, and
  // Next starts 6 later, at 459.
  const Place places[] = {
      {window.BackButton(), {378, 5, 75, 23}},
      {window.NextButton(), {459, 5, 75, 23}},
      {window.CancelButton(), {542, 5, 75, 23}},
  };
  for (const Place& place : places) {
    // Each coordinate is scaled separately and compared exactly.
    EXPECT_EQ(place.widget->geometry(), QRect(scale.Scaled(place.at.x()), scale.Scaled(place.at.y()),
                                              scale.Scaled(place.at.width()), scale.Scaled(place.at.height())))
        << place.widget->objectName().toStdString();
  }
  // The boxes: at their places, at least as wide as the layout says, wide enough for their longest item (in
  // both languages), the language box 6 right of the mode box.
  const auto check_boxes = [&] {
    QComboBox* mode = window.ModeBox();
    QComboBox* locale = window.LocaleBox();
    EXPECT_EQ(mode->geometry().topLeft(), QPoint(scale.Scaled(8), scale.Scaled(6)));
    EXPECT_EQ(mode->height(), scale.Scaled(21));
    EXPECT_GE(mode->width(), std::max(scale.Scaled(144), mode->sizeHint().width()));
    // QRect::right() is left + width - 1, so adding 1 gives the first column after the mode box.
    // The language box starts Scaled(6) further on.
    EXPECT_EQ(locale->x(), mode->geometry().right() + 1 + scale.Scaled(6));
    EXPECT_GE(locale->width(), std::max(scale.Scaled(100), locale->sizeHint().width()));
    EXPECT_LT(locale->geometry().right(), window.BackButton()->x());
  };
  check_boxes();
  // Back to English afterwards, so the pages below are checked with the English texts.
  program.Program().AppWiz()->SelectLanguage(1);
  check_boxes();
  program.Program().AppWiz()->SelectLanguage(0);

  // Keyboard order: Back, Next, Cancel, then the mode box and the language box.
  EXPECT_EQ(window.NextButton()->nextInFocusChain(), window.CancelButton());
  EXPECT_EQ(window.CancelButton()->nextInFocusChain(), window.ModeBox());
  EXPECT_EQ(window.ModeBox()->nextInFocusChain(), window.LocaleBox());
  EXPECT_EQ(window.BackButton()->nextInFocusChain(), window.NextButton());

  const bool doubled = scale.UsesDoubleLogo();
  // Only at a scale factor of 2 must the double logo be in use.
  if (qgetenv("QT_SCALE_FACTOR") == "2") {
    EXPECT_EQ(window.devicePixelRatio(), 2.0);
    EXPECT_TRUE(doubled) << "at scale 2 the views show logo_x2";
  }
  const auto check_page = [&](const char* page) {
    SCOPED_TRACE(page);
    XViewWidget& view = CurrentView(program);
    // The view fills the area above the panel: its height, 378, is the panel's y.
    EXPECT_EQ(view.geometry(), QRect(0, 0, scale.Scaled(624), scale.Scaled(378)));
    for (QWidget* child : view.findChildren<QWidget*>()) {
      // Widgets that are not visible to the window are skipped, so hidden controls of the page are
      // not measured.
      if (!child->isVisibleTo(&window)) continue;
      const std::string name = child->objectName().toStdString();
      // The child's bottom-right corner, mapped into the view, must lie inside the view.
      EXPECT_TRUE(view.rect().contains(child->mapTo(&view, child->rect().bottomRight()))) << name << " leaves the page";
      if (auto* label = qobject_cast<QLabel*>(child); label != nullptr && !label->text().isEmpty()) {
        // Wrapping labels need enough height for their width. Single-line labels need their full
        // sizeHint width.
        if (label->wordWrap()) {
          EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << " is cut";
        } else {
          EXPECT_GE(label->width(), label->sizeHint().width()) << name << " is cut";
        }
      }
      if (auto* effect = dynamic_cast<XEffectLabel*>(child); effect != nullptr && !effect->Text().isEmpty()) {
        EXPECT_GE(effect->height(), effect->heightForWidth(effect->width())) << name << " is cut";
      }
      // Any widget reachable with Tab needs an accessible name, or, for a button, a non-empty
      // text.
      if (child->focusPolicy() & Qt::TabFocus) {
        const bool named =
            !child->accessibleName().isEmpty() || (qobject_cast<QAbstractButton*>(child) != nullptr &&
                                                   !qobject_cast<QAbstractButton*>(child)->text().isEmpty());
        EXPECT_TRUE(named) << name << " has no accessible name";
      }
      if (name == "LogoImage") {
        const QPixmap logo = qobject_cast<QLabel*>(child)->pixmap();
        // The doubled logo is 96 pixels wide, the normal one 48.
        EXPECT_EQ(logo.width(), doubled ? 96 : 48) << "the logo for this resolution";
      }
    }
    // Hidden buttons, such as Back on the first page, are skipped. The text's advance plus a
    // Scaled(8) margin must fit in the button's width.
    for (QPushButton* button : {window.BackButton(), window.NextButton(), window.CancelButton()}) {
      if (button->isHidden()) continue;
      EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + scale.Scaled(8), button->width())
          << button->text().toStdString() << " is cut";
      EXPECT_FALSE(button->accessibleName().isEmpty());
    }
  };
  check_page("welcome");
  // The two boxes exist on every page, so their names are checked once.
  for (QComboBox* box : {window.ModeBox(), window.LocaleBox()}) EXPECT_FALSE(box->accessibleName().isEmpty());
  window.ModeBox()->setFocus();
  program.Key(Qt::Key_Down);
  RunningProgram::Click(window.NextButton());
  // Each pass waits for the page, checks it, then presses Next. After Start, the Next press
  // installs and leads to Finish.
  for (const auto& [page, name] : {std::pair{spComponents, "components"}, std::pair{spFolder, "folder"},
                                   std::pair{spIcons, "icons"}, std::pair{spStart, "start"}}) {
    ASSERT_TRUE(program.WaitForPage(page)) << name;
    check_page(name);
    RunningProgram::Click(window.NextButton());
  }
  ASSERT_TRUE(program.WaitForPage(spFinish));
  check_page("finish");
}

}  // namespace
}  // namespace kestrom
