// The setup wizard driven headless: the typical and advanced flows, Cancel and close on every page, the start
// over and the restarted copy, with a loaded package and the real install run.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/stream.h"
#include "install/model/app_item.h"
#include "install/model/content_items.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "install/run/install_run.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "persistence/filer.h"
#include "platform/expander.h"
#include "platform/message_loop.h"
#include "support/scripted_dialogs.h"
#include "wizard/install_engine_aspects.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/main_window.h"
#include "wizard/setup_pages.h"
#include "wizard/setup_startup.h"
#include "wizard/view_gear.h"
#include "wizard/views/install_views.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDialogs;

// What the package offers the wizard's choices.
struct PackageShape {
  // Each application adds one app item; index 0 is titled "Orvel Calendar" and every later one
  // "Orvel Reminders", with AppIdx taken from the loop counter.
  int applications = 1;
  // When true, the package also carries one component item, "Holidays" with Idx 5, so the advanced
  // flow reaches the components page.
  bool component = false;
  // When true, the package names a default folder under <pf> and the text file goes to <install>;
  // when false, the file names its own <pf> path and the advanced flow skips the folder page (the
  // "nothing to choose" case).
  bool default_folder = true;
  // When true, a default group name is set; in the advanced cases this goes with the icons page
  // appearing after the folder page.
  bool default_group = false;
};

// The bytes of a package of `shape` that writes one text file into the install folder.
std::vector<std::uint8_t> MakePackage(const PackageShape& shape) {
  XOwned<TXInstall> package(XCreate<TXInstall>());
  package->Title = "Orvel Calendar";
  if (shape.default_folder) package->DefaultFolderName = "<pf>Orvel Calendar/";
  if (shape.default_group) package->DefaultGroupName = "Orvel Calendar";
  for (int i = 0; i < shape.applications; ++i) {
    TXUIAppItem* app = package->AppItems().Add();
    app->Title = i == 0 ? "Orvel Calendar" : "Orvel Reminders";
    app->AppIdx = static_cast<std::uint8_t>(i);
  }
  if (shape.component) {
    auto* component = XCreate<TXUIComponentItem>();
    component->Title = "Holidays";
    component->Idx = 5;
    package->Items().Add(component);
  }
  auto* text = XCreate<TXUITextItem>();
  text->TextName = "readme";
  text->Text = "Orvel Calendar";
  package->Items().Add(text);
  auto* file = XCreate<TXUITextFileItem>();
  // Without a default folder there is no install folder: the item names its folder itself.
  file->FileName = shape.default_folder ? "<install>readme.txt" : "<pf>Orvel Calendar/readme.txt";
  file->TextName = "readme";
  package->Items().Add(file);
  // Every call writes to the same file under TMPDIR, so a later package replaces the earlier one;
  // the bytes are then read back whole from that file.
  const std::string path = std::string(std::getenv("TMPDIR")) + "/flow-package.pkg";
  // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
  // void, and this one returns the bytes.
  EXPECT_TRUE(SaveObjectToFile(path, &NewFiler<TXInstallFiler>, package.get()));
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How the stand-in for the download work ends (the real work talks to the setup server).
enum class DownloadOutcome {
  kComplete,  // loads the package; in typical mode installs it; posts the completion
  kHold,      // starts nothing further: the page stays
  kRetry,     // posts the start-over notification
};

// Drives a real XSetupProgram on this thread's message loop; dialogs answer from a queue and the
// download page's work is replaced by Download below, steered by outcome_ and shape_.
class SetupFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = ScriptedDialogs::Install();
    // The lambda captures this, so the fixture must outlive every program started; the work it
    // replaces is kept and put back in TearDown.
    previous_work_ = SetDownloadWork([this](TXInstallDownloadFrm& view) { Download(view); });
    InstallState().InstallLgID = 9;
  }
  void TearDown() override {
    // The program goes first so that no view of it is left to call the download hook once it is
    // restored; the drain that follows drops any quit request the teardown produced.
    program_.reset();
    SetDownloadWork(previous_work_);
    dialogs_.reset();
    TakeQuitRequest();
    ResetInstallState();
    // Puts back the language SetUp chose, since ResetInstallState may not leave 9.
    InstallState().InstallLgID = 9;
  }

  // Each call builds a new program, destroying any earlier one; the default command line has no
  // restart switches, so the welcome page waits for Next.
  void Start(const std::string& command_line = "/opt/orvel/setup") {
    program_ = std::make_unique<XSetupProgram>();
    XSetupOptions options;
    options.CommandLine = command_line;
    program_->Start(options);
  }

  TXInstallMainFrm& Window() { return *program_->MainWindow(); }
  TXInstallWizardEngine& Engine() { return *program_->Engine(); }
  TSetupPageID Page() { return program_->ViewGear()->PageGear()->Current->PageID; }

  // Dispatches the main thread's messages until `page` is current (or a minute has passed).
  bool WaitForPage(TSetupPageID page) {
    // The predicate is checked while messages are dispatched, and the return rechecks the page, so
    // a minute without reaching `page` gives false.
    platform::MessageLoop::ForCurrentThread().ProcessUntil([&] { return Page() == page; }, std::chrono::seconds(60));
    return Page() == page;
  }
  // Dispatches what is queued now; answers the exit code of a quit request met (the program would end).
  static std::optional<int> TakeQuitRequest() {
    platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
    loop.ProcessPendingMessages();
    return loop.TakeQuitCode();
  }

  // Counts every call, held or not. kHold leaves the page waiting; kRetry posts the start-over
  // notification; otherwise the package built from shape_ is loaded and, in typical mode,
  // installed right here before the completion is posted.
  void Download(TXInstallDownloadFrm& view) {
    ++downloads_;
    TXInstallWizardEngine& engine = *view.Engine();
    if (outcome_ == DownloadOutcome::kHold) return;
    if (outcome_ == DownloadOutcome::kRetry) {
      view.PostToViewGear(XMakeNotification<TXInstallRetryAspect>(&view));
      return;
    }
    engine.ServerTitle = "Orvel Calendar 5.1";
    const auto stream = std::make_shared<XMemoryStream>(MakePackage(shape_));
    // A failed ASSERT returns from Download early, so no completion is posted and the test's page
    // wait times out.
    ASSERT_TRUE(engine.LoadInstall(stream));
    if (engine.Typical) {
      // The install runs synchronously inside the download work, which is why typical mode needs
      // no installing page of its own in these tests.
      ASSERT_TRUE(RunInstall(engine.Install(), {}));
      view.PostToViewGear(XMakeNotification<TXInstallCompletedAspect>(&view));
    } else {
      // In advanced mode only the download completes; the choice pages follow and the install
      // starts from the start page.
      view.PostToViewGear(XMakeNotification<TXDownloadCompletedAspect>(&view));
    }
  }

  std::shared_ptr<ScriptedDialogs> dialogs_;
  XDownloadWork previous_work_;
  std::unique_ptr<XSetupProgram> program_;
  DownloadOutcome outcome_ = DownloadOutcome::kComplete;
  PackageShape shape_;
  // Counts Download calls, so tests can check the work started over only once.
  int downloads_ = 0;
};

TEST_F(SetupFlowTest, TypicalModeDownloadsInstallsAndFinishes) {
  Start();
  ASSERT_EQ(Page(), spWelcome);
  EXPECT_EQ(Window().NextBtn.Caption, LgText(kWordWelcomeNextButton));
  EXPECT_FALSE(Window().BackBtn.Visible);
  EXPECT_TRUE(Window().ModeBox.Visible);
  // A single Next is enough in typical mode: the download work installs and posts the completion,
  // and the wizard reaches the finish page on its own.
  Window().ClickNext();
  ASSERT_TRUE(WaitForPage(spFinish));
  const std::string installed = Expand("<pf>Orvel Calendar/readme.txt");
  EXPECT_TRUE(fs::exists(installed)) << installed;
  EXPECT_TRUE(Engine().Finished);
  EXPECT_FALSE(Window().BackBtn.Visible);
  EXPECT_FALSE(Window().NextBtn.Visible);
  EXPECT_EQ(Window().CancelBtn.Caption, LgText(kWordFinishButton));
  EXPECT_FALSE(Window().ModeBox.Visible);
  EXPECT_EQ(dialogs_->Count(), 0u);
  // On the finish page Cancel carries the Finish caption and closes the window without a dialog;
  // the quit code is 0.
  Window().ClickCancel();
  EXPECT_TRUE(Window().Closed);
  EXPECT_EQ(TakeQuitRequest(), 0);
  // The install really wrote under <pf>, so it is removed to keep later tests from finding it.
  fs::remove_all(Expand("<pf>Orvel Calendar/"));
}

TEST_F(SetupFlowTest, AdvancedModeVisitsThePagesThePackageOffers) {
  struct Case {
    const char* name;
    PackageShape shape;
    std::vector<TSetupPageID> pages;  // after the download page, up to the start page
    std::vector<bool> back_visible;
  };
  // PackageShape fields in order: applications, component, default_folder, default_group; so {2,
  // true, true, true} is two apps with a component, a folder and a group.
  const Case cases[] = {
      {"folder only", {1, false, true, false}, {spFolder, spStart}, {false, true}},
      {"nothing to choose", {1, false, false, false}, {spStart}, {false}},
      {"components, folder and icons",
       {2, true, true, true},
       {spComponents, spFolder, spIcons, spStart},
       {false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shape_ = c.shape;
    Start();
    // Entry 1 of the mode box is advanced mode, as the next line checks.
    Window().SelectMode(1);
    EXPECT_FALSE(Engine().Typical);
    Window().ClickNext();
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      ASSERT_TRUE(WaitForPage(c.pages[i])) << "step " << i;
      EXPECT_EQ(Window().BackBtn.Visible, c.back_visible[i]) << "step " << i;
      if (c.pages[i] == spStart) {
        EXPECT_EQ(Window().NextBtn.Caption, LgText(kWordInstallTitleAndButton));
      } else {
        EXPECT_EQ(Window().NextBtn.Caption, LgText(kWordNextButton) + " >");
      }
      Window().ClickNext();
    }
    ASSERT_TRUE(WaitForPage(spFinish));
    EXPECT_TRUE(fs::exists(Expand("<pf>Orvel Calendar/readme.txt")));
    // Every case starts a new program on the same fixture, so the old one is destroyed and its
    // quit request drained before the next Start.
    program_.reset();
    TakeQuitRequest();
    fs::remove_all(Expand("<pf>Orvel Calendar/"));
  }
}

TEST_F(SetupFlowTest, BackFromTheFolderPageReturnsToTheComponentsPageWhereBackStaysHidden) {
  shape_ = {2, true, true, true};
  Start();
  Window().SelectMode(1);
  Window().ClickNext();
  ASSERT_TRUE(WaitForPage(spComponents));
  Window().ClickNext();
  ASSERT_TRUE(WaitForPage(spFolder));
  EXPECT_TRUE(Window().BackBtn.Visible);
  EXPECT_EQ(Window().BackBtn.Caption, "< " + LgText(kWordBackButton));
  // Back takes effect at once: the page is checked without waiting for messages.
  Window().ClickBack();
  EXPECT_EQ(Page(), spComponents);
  EXPECT_FALSE(Window().BackBtn.Visible);
  Window().ClickNext();
  EXPECT_EQ(Page(), spFolder);
}

TEST_F(SetupFlowTest, CancelAndCloseOnEveryPageDoWhatThePageAllows) {
  enum class Action { kCancel, kClose };
  enum class Result { kStays, kWindowClosed, kTerminated };
  struct Case {
    const char* name;
    TSetupPageID page;
    Action action;
    std::optional<int> answer;  // the dialog's answer; nullopt: no dialog may be shown
    Result result;
  };
  const Case cases[] = {
      {"welcome cancel", spWelcome, Action::kCancel, std::nullopt, Result::kWindowClosed},
      {"welcome close", spWelcome, Action::kClose, std::nullopt, Result::kWindowClosed},
      {"download cancel, continue", spDownload, Action::kCancel, kMrNo, Result::kStays},
      {"download cancel, stop", spDownload, Action::kCancel, kMrYes, Result::kTerminated},
      {"download close, continue", spDownload, Action::kClose, kMrNo, Result::kStays},
      {"components cancel, resume", spComponents, Action::kCancel, kMrOk, Result::kStays},
      {"components cancel, exit", spComponents, Action::kCancel, kMrCancel, Result::kTerminated},
      {"folder close, resume", spFolder, Action::kClose, kMrOk, Result::kStays},
      {"start close, exit", spStart, Action::kClose, kMrCancel, Result::kWindowClosed},  // and terminated
      {"installing close", spInstalling, Action::kClose, std::nullopt, Result::kStays},
      {"finish cancel", spFinish, Action::kCancel, std::nullopt, Result::kWindowClosed},
      {"finish close", spFinish, Action::kClose, std::nullopt, Result::kWindowClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shape_ = {2, true, true, true};
    // The download page must be held for its own cases; on every other page the download completes
    // so the walk can pass it.
    outcome_ = c.page == spDownload ? DownloadOutcome::kHold : DownloadOutcome::kComplete;
    Start();
    Window().SelectMode(1);
    const std::vector<TSetupPageID> way = {spWelcome, spDownload, spComponents, spFolder,
                                           spIcons,   spStart,    spInstalling, spFinish};
    for (TSetupPageID page : way) {
      if (page == c.page) break;
      // Next is hidden on the working pages: they move on by themselves when their work completes.
      if (page == spDownload || page == spInstalling) {
        ASSERT_TRUE(WaitForPage(page == spDownload ? spComponents : spFinish));
        continue;
      }
      ASSERT_TRUE(Window().NextBtn.Visible && Window().NextBtn.Enabled);
      Window().ClickNext();
    }
    ASSERT_EQ(Page(), c.page);
    const std::size_t dialogs_before = dialogs_->Count();
    // The answer is queued before the click because the dialog is shown during the click itself.
    if (c.answer) dialogs_->QueueResult(*c.answer);
    if (c.action == Action::kCancel) {
      Window().ClickCancel();
    } else {
      Window().RequestClose();
    }
    // A case with no answer must show no dialog at all; one with an answer, exactly one.
    EXPECT_EQ(dialogs_->Count() - dialogs_before, c.answer ? 1u : 0u);
    EXPECT_EQ(Page(), c.page);
    // Quit requests are posted, so they are only seen after the pending messages run; kTerminated
    // means quitting without the window closing.
    const std::optional<int> quit = TakeQuitRequest();
    EXPECT_EQ(Window().Closed, c.result == Result::kWindowClosed);
    EXPECT_EQ(quit.has_value(), c.result != Result::kStays);
    if (c.page == spInstalling) {
      // The install still has to finish before the program is torn down.
      ASSERT_TRUE(WaitForPage(spFinish));
    }
    program_.reset();
    TakeQuitRequest();
    std::error_code error;
    // The error_code overload keeps cases that never installed anything from throwing when the
    // folder is missing.
    fs::remove_all(Expand("<pf>Orvel Calendar/"), error);
  }
}

TEST_F(SetupFlowTest, OnceInstallingHasBegunTheDownloadPageRefusesToCancelSilently) {
  outcome_ = DownloadOutcome::kHold;
  Start();
  Window().ClickNext();
  ASSERT_EQ(Page(), spDownload);
  Engine().CanCancel = false;  // what the typical-mode install does when it starts
  // Neither Cancel nor close asks anything once CanCancel is false; both are ignored and the page
  // stays.
  Window().ClickCancel();
  Window().RequestClose();
  EXPECT_EQ(dialogs_->Count(), 0u);
  EXPECT_FALSE(Window().Closed);
  EXPECT_EQ(TakeQuitRequest(), std::nullopt);
  EXPECT_EQ(Page(), spDownload);
}

TEST_F(SetupFlowTest, AStartOverReturnsToTheWelcomePageKeepingLanguageAndMode) {
  Start();
  Window().SelectMode(1);
  // Finds the locale box entry for LgID 1050; -1 when no entry has it, which the next line
  // rejects.
  const std::int32_t croatian = [&] {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(Window().LocaleBox.Entries().size()); ++i) {
      if (Window().LocaleBox.Entries()[i].LgID == 1050) return i;
    }
    return -1;
  }();
  ASSERT_GE(croatian, 0);
  Window().SelectLanguage(croatian);
  // A value the welcome page's reset must clear, proving the run was reset on the way back.
  InstallState().InstallFolder = "/somewhere/";
  // Set after Start and before Next, so only this download posts the start-over.
  outcome_ = DownloadOutcome::kRetry;
  Window().ClickNext();
  ASSERT_TRUE(WaitForPage(spWelcome));
  EXPECT_EQ(downloads_, 1);
  EXPECT_EQ(InstallState().InstallFolder, "") << "entering the welcome page reset the run";
  EXPECT_FALSE(Engine().Typical);
  EXPECT_EQ(InstallState().InstallLgID, 1050u);
  EXPECT_EQ(Window().NextBtn.Caption, LgText(kWordWelcomeNextButton));
  Window().SelectLanguage(0);
}

TEST_F(SetupFlowTest, TheRestartedCopyMovesOnToTheDownloadPageByItselfOnce) {
  outcome_ = DownloadOutcome::kRetry;
  // Mode and language switches with no -d, so the program starts as a restarted copy that moves on
  // by itself.
  Start("/opt/orvel/setup -mode:a -lg:9");
  EXPECT_EQ(Page(), spWelcome);
  EXPECT_FALSE(Engine().Typical);
  // The welcome page queued the Next action; the download work then starts over once.
  ASSERT_TRUE(WaitForPage(spDownload) || downloads_ > 0);
  ASSERT_TRUE(WaitForPage(spWelcome));
  // A second automatic Next would be queued by the page's entry: whatever is queued now (and whatever that
  // queues in turn) runs here.
  platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
  // Three rounds run what is queued now, then what those messages queue, then one level further.
  for (int round = 0; round < 3; ++round) loop.ProcessPendingMessages();
  EXPECT_EQ(Page(), spWelcome) << "the automatic Next happens once";
  EXPECT_FALSE(Engine().IsRestartedCopy()) << "the restart switches are gone, so the page cannot move on again";
  EXPECT_EQ(downloads_, 1);
  // The restart switches were consumed after the automatic Next, which is what stops a second one.
  EXPECT_TRUE(Engine().Params.Arguments().empty());
}

}  // namespace
}  // namespace kestrom
