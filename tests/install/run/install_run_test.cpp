// Tests of RunInstall: item order and progress, error options, logs and registration, running applications.
#include "install/run/install_run.h"

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/window_system.h"
#include "install/model/app_item.h"
#include "install/model/content_items.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/registry_items.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "persistence/filer.h"
#include "platform/app_windows.h"
#include "platform/expander.h"
#include "platform/message_loop.h"
#include "platform/named_mutex.h"
#include "run_test_util.h"
#include "support/app_window_helper.h"
#include "support/scripted_dialogs.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::InstallRunTest;
using testing::ScriptedDialogs;

// The fixture adds scripted dialogs and a fresh, empty package for each test. TearDown releases
// both before the base class tears down.
class RunInstallTest : public InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    dialogs_ = ScriptedDialogs::Install();
    package_.reset(XCreate<TXInstall>());
  }
  void TearDown() override {
    dialogs_.reset();
    package_.reset();
    InstallRunTest::TearDown();
  }

  // Gives the package one logged application whose log goes to "<ui>orvel.log", and a folder item that makes
  // the log's folder.
  TXUIAppItem* AddLoggedApp() {
    TXUIAppItem* app = package_->MainAppItem();
    app->optSaveLog = true;
    app->Title = "Orvel";
    app->LogTitle = "Orvel";
    app->Folder = "<install>";
    app->UIExe = "/usr/bin/kestrom-uninstall";
    app->UILog = "<ui>orvel.log";
    package_->UIExt = "Orvel";
    // This folder item makes the log's folder. With SaveUndo off it adds no undo entry, which the
    // log item counts below depend on.
    Folder("<ui>")->SaveUndo = false;
    return app;
  }
  TXUIFolderItem* Folder(const std::string& name) {
    auto* item = XCreate<TXUIFolderItem>();
    item->FolderName = name;
    item->SaveUndo = true;
    package_->Items().Add(item);
    return item;
  }
  // A text file item whose content comes, as in a package, from a text item of its own.
  TXUITextFileItem* TextFile(const std::string& name, const std::string& content) {
    // The text item holds the content under TextName, and the file item refers to it by the same
    // name. The text item is added first, so it comes before the file item.
    auto* text = XCreate<TXUITextItem>();
    text->TextName = name;
    text->Text = content;
    package_->Items().Add(text);
    auto* item = XCreate<TXUITextFileItem>();
    item->FileName = name;
    item->TextName = name;
    item->SaveUndo = true;
    package_->Items().Add(item);
    return item;
  }
  XOwned<TXUndo> LoadLog(const std::string& path) {
    XOwned<TXUndo> log(XCreate<TXUndo>());
    // A failed load is reported but does not stop the test; the log object is returned either way.
    EXPECT_TRUE(LoadObjectFromFile(path, &NewFiler<TXUninstallFiler>, log.get())) << path;
    return log;
  }
  static bool UninstallEntryExists(const std::string& name) {
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    // Looks for the name as a key under the current user's uninstall registry path.
    return registry.KeyExists(std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + name);
  }

  std::shared_ptr<ScriptedDialogs> dialogs_;
  XOwned<TXInstall> package_;
};

TEST_F(RunInstallTest, ProgressCountsItemPositionsRoundingHalvesToEven) {
  for (int i = 0; i < 8; ++i) {
    auto* text = XCreate<TXUITextItem>();
    package_->Items().Add(text);
  }
  std::vector<int> percents;
  ASSERT_TRUE(
      RunInstall(*package_, [&](TXUISection, const std::string&, int percent) { percents.push_back(percent); }));
  // Each item reports its position out of eight, rounded half to even: 12.5 gives 12, 37.5 gives
  // 38, 62.5 gives 62 and 87.5 gives 88. The first item reports 1 rather than 0.
  EXPECT_EQ(percents, (std::vector<int>{1, 12, 25, 38, 50, 62, 75, 88}));
  // By default the run selects component 0 and puts the uninstall folder under "<wpf>".
  EXPECT_TRUE(InstallState().SelectedComponents.test(0));
  EXPECT_EQ(InstallState().UninstallFolder, Expand("<wpf>Uninstall Information/"));
}

TEST_F(RunInstallTest, InstallsLogsAndRegistersAndASecondRunMergesTheLog) {
  AddLoggedApp();
  Folder("<install>");
  TextFile("<install>readme.txt", "first");
  ASSERT_TRUE(RunInstall(*package_, {}));
  const std::string log_path = InstallState().UninstallFolder + "orvel.log";
  EXPECT_EQ(ReadFile(Path("app/readme.txt")), "first");
  EXPECT_TRUE(UninstallEntryExists("Orvel"));
  XOwned<TXUndo> log = LoadLog(log_path);
  EXPECT_EQ(log->MainAppItem()->UILog, log_path) << "the log keeps its application with macros expanded";
  // Folder and file undo entries, then the entry key and its ten values, then the log's own deletion.
  ASSERT_EQ(log->Items().Count(), 2 + 1 + 10 + 1);
  EXPECT_STREQ(log->Items()[0]->ClassName(), "TXUIDelFolderItem");
  EXPECT_STREQ(log->Items()[1]->ClassName(), "TXUIDelFileItem");
  EXPECT_STREQ(log->Items()[2]->ClassName(), "TXUIDelRegKeyItem");
  EXPECT_STREQ(log->Items()[13]->ClassName(), "TXUIDelFileItem");
  // A clean run shows no dialogs.
  EXPECT_EQ(dialogs_->Count(), 0u);

  // The same product again, with one more file: the entry is reused and the log gains only the new file.
  package_.reset(XCreate<TXInstall>());
  InstallState().RunConditions = {};
  AddLoggedApp();
  Folder("<install>");
  TextFile("<install>readme.txt", "second");
  TextFile("<install>news.txt", "news");
  ASSERT_TRUE(RunInstall(*package_, {}));
  // After the second run there is still just one uninstall entry, under the same name.
  EXPECT_EQ(ReadUninstallEntryNames(HKEY_CURRENT_USER), std::vector<std::string>{"Orvel"});
  XOwned<TXUndo> merged = LoadLog(log_path);
  // 15 is the first run's 14 entries plus one for "news.txt"; "readme.txt" is not logged twice.
  // The new entry sits at index 2, right after the earlier folder and file entries.
  ASSERT_EQ(merged->Items().Count(), 15);
  EXPECT_EQ(dynamic_cast<TXUIDelFileItem&>(*merged->Items()[2]).FileName, Path("app/news.txt"));
}

TEST_F(RunInstallTest, AnAbortStopsTheRunAndSavesNoLog) {
  AddLoggedApp();
  Folder("<install>");
  // A file named "blocked" stands where the failing item needs a folder.
  WriteFile(Path("app/blocked"), "a file where a folder is needed");
  TXUITextFileItem* failing = TextFile("<install>blocked/readme.txt", "x");
  // eoAbort makes this item's failure stop the run, so the later "after.txt" item never runs.
  failing->ErrorOptions = eoAbort;
  TextFile("<install>after.txt", "never");
  EXPECT_FALSE(RunInstall(*package_, {}));
  EXPECT_TRUE(fs::is_directory(Path("app")));
  EXPECT_FALSE(fs::exists(Path("app/after.txt")));
  EXPECT_FALSE(fs::exists(InstallState().UninstallFolder + "orvel.log"));
  EXPECT_FALSE(UninstallEntryExists("Orvel")) << "the registration items run last and were not reached";
  ASSERT_EQ(dialogs_->Count(), 1u);
  // The single dialog is the error message. It has an error icon, only an OK button and the error
  // caption, and its text names the failed path and has the aborted suffix on a line of its own.
  const XMessageDialogRequest shown = dialogs_->Dialogs()[0].Request;
  EXPECT_EQ(shown.Icon, kIconError);
  EXPECT_EQ(shown.Frame, XCommandFrame::kCmdOK);
  EXPECT_EQ(shown.Caption, LgText(kWordInstallErrorCaption));
  EXPECT_NE(shown.Text.find(Path("app/blocked/readme.txt")), std::string::npos) << shown.Text;
  EXPECT_NE(shown.Text.find("\n" + LgText(kWordInstallAbortedSuffix)), std::string::npos) << shown.Text;
}

// The test hook for failed and interrupted runs: a fault after item K stops the run there, as failed (and what the
// items before it wrote is put back); a hook it does not understand changes nothing.
TEST_F(RunInstallTest, ATestFaultAfterAnItemFailsTheRunThere) {
  // Items: the folder, then a text item and a text file item for each file.
  struct Case {
    const char* fault;
    bool result;
    std::vector<bool> written;  // a, b, c
  };
  // Whether items count from zero or one, both numeric faults come after a.txt's item, so no file
  // left at all shows that what was written has been put back. A non-numeric count or another hook
  // kind lets the run finish.
  const Case cases[] = {
      {"fail-after:3", false, {false, false, false}},
      {"fail-after:5", false, {false, false, false}},
      {"fail-after:x", true, {true, true, true}},
      {"kill-after:", true, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    fs::remove_all(Path("app"));
    package_.reset(XCreate<TXInstall>());
    Folder("<install>");
    for (const char* name : {"a", "b", "c"}) TextFile("<install>" + std::string(name) + ".txt", name);
    ::setenv("KESTROM_TEST_FAULT", c.fault, 1);
    EXPECT_EQ(RunInstall(*package_, {}), c.result);
    ::unsetenv("KESTROM_TEST_FAULT");
    for (std::size_t i = 0; i < 3; ++i) {
      // "abc"[i] picks the letter of the i-th file.
      EXPECT_EQ(fs::exists(Path(std::string("app/") + "abc"[i] + ".txt")), c.written[i]) << i;
    }
  }
}

TEST_F(RunInstallTest, ErrorOptionsDecideWhatIsShownAndSilentFailuresShowNothing) {
  WriteFile(Path("app/kept.txt"), "old");
  WriteFile(Path("app/blocked"), "a file where a folder is needed");
  TXUITextFileItem* kept = TextFile("<install>kept.txt", "new");
  // The existing "kept.txt" makes this item fail without an error code, so even with eoShow it
  // shows nothing.
  kept->Options = optfFailIfExists;
  kept->ErrorOptions = eoShow;
  TXUITextFileItem* shown = TextFile("<install>blocked/a.txt", "x");
  shown->ErrorOptions = eoShow;
  TXUITextFileItem* ignored = TextFile("<install>blocked/b.txt", "x");
  // eoIgnore lets this failure pass silently, and the run goes on to "after.txt".
  ignored->ErrorOptions = eoIgnore;
  TextFile("<install>after.txt", "after");
  EXPECT_TRUE(RunInstall(*package_, {}));
  EXPECT_EQ(ReadFile(Path("app/kept.txt")), "old");
  EXPECT_EQ(ReadFile(Path("app/after.txt")), "after");
  ASSERT_EQ(dialogs_->Count(), 1u) << "only the eoShow item with an error code shows a message";
  EXPECT_NE(dialogs_->Dialogs()[0].Request.Text.find("blocked/a.txt"), std::string::npos);
}

TEST_F(RunInstallTest, UndoItemsAreLoggedUnperformedAndItemsWithoutALogLeaveNoEntry) {
  AddLoggedApp();
  auto* undo_only = XCreate<TXUIDelFileItem>();
  // An item flagged IsUndo is only copied into the log with its macros expanded; the file it names
  // is left alone.
  undo_only->FileName = "<install>created-by-the-product.cfg";
  undo_only->IsUndo = true;
  package_->Items().Add(undo_only);
  WriteFile(Path("app/created-by-the-product.cfg"), "kept");
  TXUITextFileItem* elsewhere = TextFile("<install>elsewhere.txt", "x");
  // LogIdx names no log, so the file is written but no log gets an undo entry for it.
  elsewhere->LogIdx = 3;  // no such log
  ASSERT_TRUE(RunInstall(*package_, {}));
  EXPECT_TRUE(fs::exists(Path("app/created-by-the-product.cfg"))) << "an undo item is not performed";
  EXPECT_TRUE(fs::exists(Path("app/elsewhere.txt")));
  XOwned<TXUndo> log = LoadLog(InstallState().UninstallFolder + "orvel.log");
  ASSERT_GE(log->Items().Count(), 1);
  auto* copied = dynamic_cast<TXUIDelFileItem*>(log->Items()[0]);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->FileName, Path("app/created-by-the-product.cfg"));
  for (const TXUICustomItem* item : log->Items()) {
    if (auto* file = dynamic_cast<const TXUIDelFileItem*>(item)) {
      EXPECT_NE(file->FileName, Path("app/elsewhere.txt"));
    }
  }
}

TEST_F(RunInstallTest, AnItemForAnOlderVersionOnlyStillRegistersTheUninstaller) {
  AddLoggedApp();
  TXUITextFileItem* upgrade = TextFile("<install>upgrade.txt", "x");
  // cdOld limits the item to installs over an older version. There is none here, so the item is
  // skipped, yet registration and the log still happen.
  upgrade->Condition = TXUIConditions{cdOld};
  ASSERT_TRUE(RunInstall(*package_, {}));
  EXPECT_FALSE(fs::exists(Path("app/upgrade.txt")));
  EXPECT_TRUE(UninstallEntryExists("Orvel"));
  EXPECT_TRUE(fs::exists(InstallState().UninstallFolder + "orvel.log"));
}

TEST_F(RunInstallTest, TemporaryItemsAreUndoneAtTheEndOfTheRun) {
  TXUITextFileItem* temporary = TextFile("<install>setup.tmp", "scratch");
  // An item in the isTemp section is undone when the run ends, while ordinary items stay.
  temporary->Section = isTemp;
  TextFile("<install>kept.txt", "kept");
  ASSERT_TRUE(RunInstall(*package_, {}));
  EXPECT_FALSE(fs::exists(Path("app/setup.tmp")));
  EXPECT_TRUE(fs::exists(Path("app/kept.txt")));
}

// The running-application check, against a real process that holds the application's mutex.
class RunningApplicationTest : public RunInstallTest {
 protected:
  TXUIAppItem* AddRunningApp(const std::string& mutex, const std::string& window_title) {
    TXUIAppItem* app = package_->MainAppItem();
    // The helper process holds this mutex. MutexTitle is the name shown in the progress text and
    // the question, and WndTitle names the window asked to close.
    app->Mutex = mutex;
    app->MutexTitle = "Orvel Writer";
    app->WndTitle = window_title;
    TextFile("<install>installed.txt", "x");
    return app;
  }
  // Each check waits 200 ms for the application to close before the user is asked.
  XInstallRunOptions options_{std::chrono::milliseconds(200)};
};

TEST_F(RunningApplicationTest, AnApplicationThatClosesOnRequestLetsTheRunGoOn) {
  testing::AppWindowHelper helper(KESTROM_APP_WINDOW_HELPER, "KestromRunMutexA", "Orvel Run Window A");
  ASSERT_TRUE(helper.Ready());
  AddRunningApp("KestromRunMutexA", "Orvel Run Window A");
  std::vector<std::string> texts;
  // The helper may need more than the short wait to end: the question then comes, and OK checks again.
  for (int i = 0; i < 100; ++i) dialogs_->QueueResult(kMrOk);
  EXPECT_TRUE(RunInstall(
      *package_, [&](TXUISection, const std::string& text, int) { texts.push_back(text); }, options_));
  EXPECT_TRUE(helper.Terminated());
  EXPECT_EQ(helper.Wait(), 0);
  ASSERT_FALSE(texts.empty());
  // The first progress text names the application being closed by its MutexTitle.
  EXPECT_EQ(texts[0], LgText(kWordClosingApplicationProgress) + " Orvel Writer");
  EXPECT_TRUE(fs::exists(Path("app/installed.txt")));
}

TEST_F(RunningApplicationTest, AnApplicationLeftOpenStopsTheRunBeforeAnythingIsDone) {
  testing::AppWindowHelper helper(KESTROM_APP_WINDOW_HELPER, "KestromRunMutexB", "Orvel Run Window B");
  ASSERT_TRUE(helper.Ready());
  AddRunningApp("KestromRunMutexB", "");  // no window to ask: the user is asked at once
  dialogs_->QueueResult(kMrOk);           // checks again: still running
  dialogs_->QueueResult(kMrCancel);
  EXPECT_FALSE(RunInstall(*package_, {}, options_));
  EXPECT_FALSE(fs::exists(Path("app/installed.txt")));
  // The first question, answered OK, leads to a second check; the application is still running, so
  // the question comes again and Cancel stops the run.
  ASSERT_EQ(dialogs_->Count(), 2u);
  const XMessageDialogRequest question = dialogs_->Dialogs()[0].Request;
  EXPECT_EQ(question.Icon, kIconWarning);
  EXPECT_EQ(question.Frame, XCommandFrame::kCmdOKCancel);
  EXPECT_EQ(question.Caption, LgText(kWordRunningApplicationCaption));
  EXPECT_NE(question.Text.find("Orvel Writer"), std::string::npos);
  // Closing the helper's window ends it, and it must exit with status 0.
  EXPECT_TRUE(CloseApplicationWindows("Orvel Run Window B"));
  EXPECT_EQ(helper.Wait(), 0);
}

}  // namespace
}  // namespace kestrom
