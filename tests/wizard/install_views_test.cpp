// Tests of the setup's page views, driven headless: what each view shows after page init, what the user's
// actions change, what page update stores, and the work of the installing and welcome views.
#include "wizard/views/install_views.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/aspects.h"
#include "core/engine.h"
#include "install/model/content_items.h"
#include "install/model/file_items.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"
#include "install/run/install_macros.h"
#include "install/run/item_work.h"
#include "lang/lg.h"
#include "lang/packs/builtin_packs.h"
#include "lang/word_ids.h"
#include "platform/expander.h"
#include "platform/message_loop.h"
#include "platform/special_folders.h"
#include "platform/vo_system.h"
#include "support/scripted_dialogs.h"
#include "wizard/install_engine_aspects.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/wizard_aspects.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// A summary line as (text, bulleted).
using Lines = std::vector<std::pair<std::string, bool>>;

// Turns summary lines into (text, bulleted) pairs so a whole summary compares in one expectation.
Lines LinesOf(const std::vector<XSummaryLine>& summary) {
  Lines lines;
  for (const XSummaryLine& line : summary) lines.emplace_back(line.Text, line.Bullet);
  return lines;
}

// An engine with its view gear and main view on this (the main) thread, English words, the system and install
// macros, and a private folder that "<t>" in package texts expands to.
class InstallViewsTest : public ::testing::Test {
 public:
  void OnNext(IXNotification&) { ++next_actions_; }
  void OnCompleted(IXNotification&) { ++completions_; }
  void OnViewChanged(IXNotification&) { ++view_changes_; }

 protected:
  // Sets up what the views need: model classes, the item work the installing page runs, English
  // words, a system object for the user's folders, the install macros and the "<t>" expander, then
  // a reset state in language 9 and the private folder.
  void SetUp() override {
    RegisterInstallModelClasses();
    RegisterInstallItemWork();
    ASSERT_TRUE(UseBuiltInLanguage(9));
    system_.reset(XCreate<TXVoSystem>(XFolderScope::kUser));
    InitializeInstallMacros();
    RegisterExpander(&ExpandRoot, this);
    ResetInstallState();
    InstallState().InstallLgID = 9;
    root_ = fs::temp_directory_path() /
            ("install_views_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);

    // The command line holds only the program path, so the engine does not count as a restarted
    // copy unless a test parses the switches.
    engine_->Params.Parse("/opt/orvel/setup");
    engine_->MainView = main_view_.get();
    // Next actions sent to the main view are counted; the welcome page posts one for a restarted
    // copy.
    main_view_->Observe<TXActionNextAspect>(XHandler::Of<&InstallViewsTest::OnNext>(this));
    // The view gear is built on the engine, and its completion aspects, posted when an
    // installation succeeds, are counted.
    engine_->ViewGear.reset(XCreate<TXGear>(static_cast<IXEngine*>(engine_.get())));
    engine_->ViewGear->Observe<TXInstallCompletedAspect>(XHandler::Of<&InstallViewsTest::OnCompleted>(this));
  }
  // Threads are waited for and queued messages handled first, so no worker or queued call runs
  // after the expander, macros, system object and folder are gone; the rest undoes SetUp and
  // returns to English.
  void TearDown() override {
    platform::WaitForStartedThreads();
    platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
    UnregisterExpander(&ExpandRoot, this);
    FinalizeInstallMacros();
    system_.reset();
    ResetInstallState();
    InstallState().InstallLgID = 9;
    UseBuiltInLanguage(9);
    fs::remove_all(root_);
  }

  // Replaces every "<t>" with the test folder's path; owner is the fixture passed at registration.
  static std::string ExpandRoot(void* owner, const std::string& text) {
    return ReplaceMacro(text, "<t>", static_cast<InstallViewsTest*>(owner)->root_.string());
  }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  // Creates a view bound to the engine and counts the view-changed notifications it sends, which
  // the caption and click tests check.
  template <class V>
  XOwned<V> MakeView() {
    XOwned<V> view = XMakeOwned<V>(engine_.get());
    view->GetObservable().template Observe<TXViewChangedAspect>(XHandler::Of<&InstallViewsTest::OnViewChanged>(this));
    return view;
  }

  // Delivers a page init notification with no sender straight to the view, as the wizard does on
  // entering a page.
  static void InitPage(TXCustomInstallFrame& view) {
    view.ProcessInitPageDataNotification(*XMakeNotification<TXDialogInitPageDataAspect>(nullptr));
  }
  // Delivers a page update notification, on which a view stores its page's choices in the install
  // state or the engine.
  static void UpdatePage(TXCustomInstallFrame& view) {
    view.ProcessUpdatePageDataNotification(*XMakeNotification<TXDialogUpdatePageDataAspect>(nullptr));
  }
  // Enters a page the way the wizard does: page init on the hidden view, then the view is shown (Shown).
  static void EnterPage(TXCustomInstallFrame& view) {
    // The view is hidden first so that showing it afterwards runs its handling for becoming
    // visible.
    view.Hide();
    InitPage(view);
    view.ShowIn(nullptr, XControlAlignment::kClient);
  }

  // The application is added to the package's application list; AppIdx is also the bit it takes in
  // the selected set.
  TXUIAppItem* AddApplication(std::uint8_t app_idx, const std::string& title, bool required = false) {
    TXUIAppItem* application = engine_->Install().AppItems().Add();
    application->AppIdx = app_idx;
    application->Title = title;
    application->optRequired = required;
    return application;
  }
  // The section lists are rebuilt after each component, so views always see every component added
  // so far.
  void AddComponent(std::uint8_t app_idx, std::uint8_t idx, const std::string& title, std::uint32_t lg_id = 0,
                    bool required = false) {
    auto* component = XCreate<TXUIComponentItem>();
    component->AppIdx = app_idx;
    component->Idx = idx;
    component->Title = title;
    component->SetLgID(lg_id);
    component->Required = required;
    engine_->Install().Items().Add(component);
    engine_->Install().BuildSectionLists();
  }
  // A text file item writing `text` to "<install>" + `name`.
  void AddTextFile(const std::string& name, const std::string& text, TXUIErrorOptions error_options) {
    auto* source = XCreate<TXUITextItem>();
    source->TextName = name;
    source->Text = text;
    engine_->Install().Items().Add(source);
    auto* file = XCreate<TXUITextFileItem>();
    // "<install>" expands to the install folder, so with "app/" as that folder the file lands in
    // the test's app folder.
    file->FileName = "<install>" + name;
    file->TextName = name;
    file->ErrorOptions = error_options;
    engine_->Install().Items().Add(file);
  }

  // Captions of the group rows and, indented by two blanks, their item rows.
  static std::vector<std::string> Captions(const TXInstallComponentsFrm& view) {
    std::vector<std::string> captions;
    for (const XCheckListGroup& group : view.ComponentsList.Groups()) {
      captions.push_back(group.Row.Caption);
      for (const XCheckListRow& item : group.Items) captions.push_back("  " + item.Caption);
    }
    return captions;
  }
  // Gives the set bits of the selection in ascending order.
  static std::vector<int> Selected() {
    std::vector<int> indices;
    const TXComponentSet& set = InstallState().SelectedComponents;
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (set.test(i)) indices.push_back(static_cast<int>(i));
    }
    return indices;
  }
  // Dispatches this thread's messages until `condition` holds (false when it never did).
  static bool ProcessUntil(const std::function<bool()>& condition) {
    // Gives up after 60 seconds so that a run that never finishes fails the test instead of
    // hanging it.
    return platform::MessageLoop::ForCurrentThread().ProcessUntil(condition, std::chrono::seconds(60));
  }

  fs::path root_;
  XOwned<TXVoSystem> system_;
  XOwned<TXInstallWizardEngine> engine_{XCreate<TXInstallWizardEngine>()};
  XOwned<TXObservable> main_view_{XCreate<TXObservable>()};
  int next_actions_ = 0;
  int completions_ = 0;
  int view_changes_ = 0;
};

TEST_F(InstallViewsTest, EachViewPublishesExactlyItsHandlers) {
  // Every view is checked against all names, so a handler a view should not publish fails as well
  // as a missing one.
  const std::vector<std::string_view> kAll = {kProcessInitDataNotification,   kProcessInitPageDataNotification,
                                              kProcessUpdateDataNotification, kProcessUpdatePageDataNotification,
                                              "DestFolderTreeChange",         "ExistingFoldersListClick"};
  struct Case {
    const char* what;
    XOwned<TXCustomInstallFrame> view;
    std::vector<std::string_view> published;
  };
  Case cases[] = {
      {"welcome", MakeView<TXInstallWelcomeFrm>(), {kProcessInitPageDataNotification}},
      {"working", MakeView<TXInstallWorkingFrm>(), {}},
      {"download", MakeView<TXInstallDownloadFrm>(), {kProcessInitPageDataNotification}},
      {"components",
       MakeView<TXInstallComponentsFrm>(),
       {kProcessInitPageDataNotification, kProcessUpdatePageDataNotification}},
      {"folder",
       MakeView<TXInstallFolderFrm>(),
       {kProcessInitPageDataNotification, kProcessUpdatePageDataNotification, "DestFolderTreeChange"}},
      {"icons",
       MakeView<TXInstallIconsFrm>(),
       {kProcessInitPageDataNotification, kProcessUpdatePageDataNotification, "ExistingFoldersListClick"}},
      {"start", MakeView<TXInstallStartFrm>(), {kProcessInitPageDataNotification}},
      {"installing", MakeView<TXInstallInstallingFrm>(), {kProcessInitPageDataNotification}},
      {"finish", MakeView<TXInstallFinishFrm>(), {kProcessInitPageDataNotification}},
  };
  for (Case& c : cases) {
    for (std::string_view name : kAll) {
      SCOPED_TRACE(std::string(c.what) + " " + std::string(name));
      const bool expected = std::find(c.published.begin(), c.published.end(), name) != c.published.end();
      EXPECT_EQ(c.view->FindPublishedHandler(name).has_value(), expected);
    }
  }
}

// Titles taken from the engine exist from construction; the component, start and finish texts are
// filled once a view is shown in a window, and they change with the language.
TEST_F(InstallViewsTest, CaptionsFollowTheEngineAndTheLanguage) {
  engine_->ProductTitle = "Orvel Calendar";
  auto welcome = MakeView<TXInstallWelcomeFrm>();
  auto installing = MakeView<TXInstallInstallingFrm>();
  auto finish = MakeView<TXInstallFinishFrm>();
  auto components = MakeView<TXInstallComponentsFrm>();
  auto start = MakeView<TXInstallStartFrm>();
  EXPECT_EQ(welcome->MainTitle, "Orvel Calendar");
  EXPECT_EQ(installing->MainTitle, "Orvel Calendar");
  EXPECT_EQ(installing->WorkingTitle, "");
  EXPECT_EQ(finish->MainTitle, "Orvel Calendar");
  EXPECT_EQ(welcome->LogoImageName, "logo");

  XOwned<TXWinControl> window(XCreate<TXWinControl>());
  for (TXCustomInstallFrame* view :
       {static_cast<TXCustomInstallFrame*>(finish.get()), static_cast<TXCustomInstallFrame*>(components.get()),
        static_cast<TXCustomInstallFrame*>(start.get())}) {
    // Showing the views in a window makes them fill their language texts.
    view->ShowIn(window.get(), XControlAlignment::kClient);
  }
  EXPECT_EQ(finish->FinishTitle, LgText(kWordFinishTitle));
  EXPECT_EQ(components->MainTitle, "Choose Components");
  EXPECT_EQ(start->Label10, LgText(kWordSummaryLabel) + ":");
  view_changes_ = 0;
  ASSERT_TRUE(UseBuiltInLanguage(1050));
  EXPECT_EQ(components->MainTitle, "Odabir komponenti");
  // Each of the three shown views sends at least one change when the language switches.
  EXPECT_GE(view_changes_, 3) << "each view announces its new captions";
}

// A row shows the title, a blank and the title extension, with " (required)" added for required
// applications; components in language 1050 are left out in language 9. All rows start ticked.
TEST_F(InstallViewsTest, ComponentRowsShowTitlesExtensionsAndRequiredRowsStayTicked) {
  AddApplication(1, "Orvel Calendar")->TitleExtension.Add("", "Pro", 9);
  TXUIAppItem* reminders = AddApplication(2, "Orvel Reminders", true);
  reminders->TitleExtension.Add("", "(Free)", 9);
  AddComponent(1, 3, "Templates");
  AddComponent(1, 4, "Croatian holidays", 1050);
  AddComponent(1, 5, "Help", 9, true);
  AddComponent(2, 6, "Sounds");
  auto view = MakeView<TXInstallComponentsFrm>();
  InitPage(*view);

  EXPECT_EQ(Captions(*view), (std::vector<std::string>{"Orvel Calendar Pro", "  Templates", "  Help",
                                                       "Orvel Reminders (Free) (required)", "  Sounds"}));
  for (const XCheckListGroup& group : view->ComponentsList.Groups()) {
    EXPECT_TRUE(group.Row.Checked);
    for (const XCheckListRow& item : group.Items) EXPECT_TRUE(item.Checked);
  }
  view_changes_ = 0;
  // Application 1 is required, so unticking it is refused.
  EXPECT_FALSE(view->SetApplicationChecked(1, false)) << "a required application";
  EXPECT_FALSE(view->SetComponentChecked(0, 1, false)) << "a required component";
  EXPECT_FALSE(view->SetComponentChecked(0, 7, false)) << "no such row";
  EXPECT_TRUE(view->ComponentsList.Groups()[1].Row.Checked);
  EXPECT_TRUE(view->ComponentsList.Groups()[0].Items[1].Checked);
  EXPECT_TRUE(view->SetComponentChecked(0, 0, false));
  EXPECT_FALSE(view->ComponentsList.Groups()[0].Items[0].Checked);
  // The three refused calls and the accepted one each send a change, so the list redraws the ticks
  // it kept.
  EXPECT_EQ(view_changes_, 4) << "every click is announced, so a refused one shows ticked again";
}

// Order tried: the exact install language, its primary language (1050 gives 26), the application's
// own language, language 0, then 9; without any of them the extension is empty, so 1033 alone
// gives "".
TEST_F(InstallViewsTest, TitleExtensionIsLookedUpByLanguagePreference) {
  // Install language 1050 (Croatian; primary language 26), the application itself in language 7.
  struct Case {
    const char* what;
    std::vector<std::uint32_t> languages;  // one entry per language, its text "x<id>"
    const char* expected;
  };
  const Case cases[] = {
      {"the exact language first", {9, 0, 7, 26, 1050}, "x1050"},
      {"then the primary language", {9, 0, 7, 26}, "x26"},
      {"then the application's language", {9, 0, 7}, "x7"},
      {"then every language", {9, 0}, "x0"},
      {"then English", {9, 1033}, "x9"},
      {"else nothing", {1033}, ""},
  };
  InstallState().InstallLgID = 1050;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset gives an empty package, so each case looks only at its own application.
    engine_->Reset();
    TXUIAppItem* application = AddApplication(1, "Orvel");
    application->SetLgID(7);
    for (std::uint32_t lg_id : c.languages) application->TitleExtension.Add("", "x" + std::to_string(lg_id), lg_id);
    EXPECT_EQ(TXInstallComponentsFrm::TitleExtensionText(*application, 1050), c.expected);
  }
}

// On update only ticked applications and the ticked rows under them are stored, with bit 0 always
// set, and the engine records the titles in row order.
TEST_F(InstallViewsTest, UpdateStoresOnlyTickedRowsOfTickedApplications) {
  AddApplication(1, "Calendar");
  AddApplication(2, "Reminders");
  AddComponent(1, 3, "Templates");
  AddComponent(1, 4, "Help");
  AddComponent(2, 5, "Sounds");
  auto view = MakeView<TXInstallComponentsFrm>();
  InitPage(*view);
  // Bit 200 must disappear, showing the update replaces the set.
  InstallState().SelectedComponents.set(200);  // whatever was selected before is replaced

  // With Calendar unticked, its rows 3 and 4 are not stored though they stay ticked: the result is
  // bit 0, Reminders' bit 2 and Sounds' bit 5.
  ASSERT_TRUE(view->SetApplicationChecked(0, false));
  ASSERT_TRUE(view->SetComponentChecked(1, 0, true));
  UpdatePage(*view);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 2, 5}));
  EXPECT_EQ(engine_->SelectedTitles, (std::vector<std::string>{"Reminders", "Sounds"}));
  EXPECT_TRUE(view->ComponentsList.Groups()[0].Items[0].Checked) << "the rows themselves keep their ticks";

  // With Calendar ticked again and Help unticked, bit 1 and Templates' bit 3 come back: 0, 1, 2,
  // 3, 5.
  ASSERT_TRUE(view->SetApplicationChecked(0, true));
  ASSERT_TRUE(view->SetComponentChecked(0, 1, false));
  UpdatePage(*view);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3, 5}));
  EXPECT_EQ(engine_->SelectedTitles, (std::vector<std::string>{"Calendar", "Templates", "Reminders", "Sounds"}));
}

// Entering the page again keeps the user's ticks, while a package loaded after a Reset brings new
// rows, all ticked.
TEST_F(InstallViewsTest, ComponentsKeepTicksOnBackAndRefillAfterAStartOver) {
  AddApplication(1, "Calendar");
  AddComponent(1, 3, "Templates");
  auto view = MakeView<TXInstallComponentsFrm>();
  InitPage(*view);
  ASSERT_TRUE(view->SetComponentChecked(0, 0, false));

  InitPage(*view);  // back from the folder page
  EXPECT_FALSE(view->ComponentsList.Groups()[0].Items[0].Checked);

  engine_->Reset();
  AddApplication(1, "Calendar 2");
  AddComponent(1, 3, "Templates");
  InitPage(*view);
  // The caption keeps the blank before an empty title extension.
  EXPECT_EQ(Captions(*view), (std::vector<std::string>{"Calendar 2 ", "  Templates"}));
  EXPECT_TRUE(view->ComponentsList.Groups()[0].Items[0].Checked);
}

// The edit shows the found installation's folder when there is one, else the expanded default
// without a trailing delimiter; an add-on without a found installation proposes the root. The
// label names the server title for ordinary packages and the update title otherwise.
TEST_F(InstallViewsTest, FolderPageProposesAFolderAndItsText) {
  struct Case {
    const char* what;
    bool update;
    bool add_on;
    const char* reinstall_folder;
    std::string folder;
    std::string label;
  };
  const Case cases[] = {
      {"ordinary package", false, false, "", Path("Orvel"),
       "Setup will install Orvel Calendar in the following folder. To install it in a different folder, select "
       "that folder below."},
      {"ordinary package installed before", false, false, "/found/", "/found/",
       "Setup will install Orvel Calendar in the following folder. To install it in a different folder, select "
       "that folder below."},
      {"update of a found installation", true, false, "/found/", "/found/",
       "Setup found an existing installation. Orvel Update will be installed in its folder."},
      {"add-on without an installation: the root is proposed", false, true, "", "/",
       "Setup could not find an existing installation. Select the folder of the installation to which Orvel "
       "Update should be added."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_->Reset();
    engine_->ServerTitle = "Orvel Calendar";
    TXInstall& package = engine_->Install();
    package.DefaultFolderName = "<t>/Orvel";
    package.UpdateTitle = "Orvel Update";
    package.optAppUpdate = c.update;
    package.optAppAddOn = c.add_on;
    InstallState().ReinstallFolder = c.reinstall_folder;
    auto view = MakeView<TXInstallFolderFrm>();
    InitPage(*view);
    EXPECT_EQ(view->DestFolderEdit, c.folder);
    EXPECT_EQ(view->FolderAppLabel, c.label);
  }
}

// An empty default folder leaves the edit empty.
TEST_F(InstallViewsTest, FolderPageWithoutADefaultFolderFillsNothing) {
  auto view = MakeView<TXInstallFolderFrm>();
  InitPage(*view);
  EXPECT_EQ(view->DestFolderEdit, "");
  EXPECT_TRUE(view->TreeChangeAttached());
}

// Page init on the hidden view fills the edit but does not attach the tree handler, so tree moves
// then leave the edit alone. Once shown, the tree selects the nearest existing folder, "Apps/",
// while the edit keeps the full path.
TEST_F(InstallViewsTest, ShownSelectsTheNearestExistingFolderInTheTree) {
  fs::create_directories(root_ / "Apps");
  engine_->Install().DefaultFolderName = "<t>/Apps/Orvel/Calendar";
  auto view = MakeView<TXInstallFolderFrm>();
  view->Hide();
  InitPage(*view);
  EXPECT_FALSE(view->TreeChangeAttached());
  view->DestFolderTreeChange("/elsewhere");  // the tree moved while detached: the edit stays
  EXPECT_EQ(view->DestFolderEdit, Path("Apps/Orvel/Calendar"));

  view->ShowIn(nullptr, XControlAlignment::kClient);
  EXPECT_TRUE(view->TreeChangeAttached());
  EXPECT_EQ(view->TreeSelectedPath, Path("Apps/"));
  EXPECT_EQ(view->DestFolderEdit, Path("Apps/Orvel/Calendar"));
}

// For ordinary packages the package's folder extension is appended to the picked folder with one
// delimiter, even when the picked path already ends in one; update and add-on packages take the
// picked folder as it is.
TEST_F(InstallViewsTest, PickingATreeFolderAppendsTheExtensionOnlyForOrdinaryPackages) {
  struct Case {
    const char* what;
    bool update;
    bool add_on;
    const char* picked;
    const char* expected;
  };
  const Case cases[] = {
      {"ordinary package", false, false, "/d/Apps", "/d/Apps/MyApp"},
      {"ordinary package, picked with a trailing delimiter", false, false, "/d/Apps/", "/d/Apps/MyApp"},
      {"update package", true, false, "/d/Apps", "/d/Apps"},
      {"add-on package", false, true, "/d/Apps", "/d/Apps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_->Reset();
    TXInstall& package = engine_->Install();
    package.DefaultFolderName = "<t>/MyApp";
    package.DefaultFolderExt = "MyApp";
    package.optAppUpdate = c.update;
    package.optAppAddOn = c.add_on;
    auto view = MakeView<TXInstallFolderFrm>();
    EnterPage(*view);
    // Through the published handler, as the window's tree reaches it.
    std::optional<XHandler> handler = view->FindPublishedHandler("DestFolderTreeChange");
    ASSERT_TRUE(handler.has_value());
    (*handler)(*XMakeNotification<TXShellTreeChangeAspect>(nullptr, std::string(c.picked)));
    EXPECT_EQ(view->DestFolderEdit, c.expected);
    EXPECT_EQ(view->TreeSelectedPath, c.picked);
  }
}

// On update the typed folder is stored with one trailing delimiter; an empty one stays empty and a
// relative one stays relative.
TEST_F(InstallViewsTest, TheTypedFolderIsStoredWithATrailingDelimiter) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"/d/Target", "/d/Target/"}, {"/d/Target/", "/d/Target/"}, {"", ""}, {"relative", "relative/"}};
  engine_->Install().DefaultFolderName = "<t>/Orvel";
  auto view = MakeView<TXInstallFolderFrm>();
  EnterPage(*view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    view->SetDestFolderEdit(c.typed);
    UpdatePage(*view);
    EXPECT_EQ(InstallState().InstallFolder, c.stored);
  }
}

TEST_F(InstallViewsTest, IconsPageListsMenuFoldersAndStoresTheGroupAndShortcutChoice) {
  // The user's programs menu folder; it is emptied so the list holds only the folders made here.
  const fs::path programs = SpecialFolder(kFolderPrograms);
  ASSERT_FALSE(programs.empty());
  fs::remove_all(programs);
  for (const char* folder : {"zeta", "Alpha", "beta"}) fs::create_directories(programs / folder);
  // A file in the folder must not appear in the list, which holds folders only.
  std::ofstream(programs / "orvel.desktop") << "[Desktop Entry]\n";
  TXInstall& package = engine_->Install();
  package.DefaultGroupName = "Orvel <t>";
  package.optShowCreateDesktopShortcut = false;
  auto view = MakeView<TXInstallIconsFrm>();
  InitPage(*view);

  // Listed in order regardless of case.
  EXPECT_EQ(view->ExistingFoldersList, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(view->StartMenuFolderEdit, "Orvel " + root_.string());
  // The shortcut box is hidden when the package does not offer a shortcut, but it stays ticked.
  EXPECT_FALSE(view->CreateShortcutVisible);
  EXPECT_TRUE(view->CreateShortcutChecked);

  view->ExistingFoldersListClick(1);
  EXPECT_EQ(view->StartMenuFolderEdit, "beta");
  std::optional<XHandler> click = view->FindPublishedHandler("ExistingFoldersListClick");
  ASSERT_TRUE(click.has_value());
  (*click)(*XMakeNotification<TXListClickAspect>(nullptr, 3));  // beyond the list: nothing selected
  EXPECT_EQ(view->StartMenuFolderEdit, "beta");
  EXPECT_EQ(view->ExistingFoldersIndex, -1);

  UpdatePage(*view);
  EXPECT_EQ(InstallState().GroupName, "beta");
  EXPECT_TRUE(InstallState().CreateDesktopShortcut) << "the hidden box's tick is stored";
  view->SetStartMenuFolderEdit("Orvel\\Tools ");
  view->SetCreateShortcutChecked(false);
  UpdatePage(*view);
  EXPECT_EQ(InstallState().GroupName, "Orvel\\Tools ") << "stored as typed";
  EXPECT_FALSE(InstallState().CreateDesktopShortcut);
  fs::remove_all(programs);
}

// Each section is a label line, its values and a blank " " line: the folder and menu sections are
// left out when empty, component titles are bulleted, and the desktop line appears only when the
// shortcut is both offered and chosen. Without selected titles the server's title stands in once.
TEST_F(InstallViewsTest, StartPageSummarisesTheSettings) {
  const std::string folder_label = LgText(kWordSummaryFolderLabel) + ":";
  const std::string menu_label = LgText(kWordMenuFolderLabel) + ":";
  const std::string components_label = LgText(kWordSummaryComponentsLabel) + ":";
  const std::string desktop = LgText(kWordDesktopShortcutCheckBox);
  struct Case {
    const char* what;
    const char* folder;
    const char* group;
    std::vector<std::string> titles;
    bool shortcut_offered;
    Lines expected;
  };
  const Case cases[] = {
      {"every setting",
       "/opt/orvel/",
       "Orvel",
       {"Calendar", "Templates"},
       true,
       {{folder_label, false},
        {"/opt/orvel/", false},
        {" ", false},
        {menu_label, false},
        {"Orvel", false},
        {" ", false},
        {components_label, false},
        {"Calendar", true},
        {"Templates", true},
        {" ", false},
        {desktop, false}}},
      {"shortcut chosen but not offered: no desktop line",
       "/opt/orvel/",
       "",
       {"Calendar"},
       false,
       {{folder_label, false},
        {"/opt/orvel/", false},
        {" ", false},
        {components_label, false},
        {"Calendar", true},
        {" ", false}}},
      {"no component page: the server's title once",
       "",
       "",
       {},
       true,
       {{components_label, false}, {"Orvel Calendar 5", true}, {" ", false}, {desktop, false}}},
  };
  auto view = MakeView<TXInstallStartFrm>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_->ServerTitle = "Orvel Calendar 5";
    engine_->SelectedTitles = c.titles;
    engine_->Install().optShowCreateDesktopShortcut = c.shortcut_offered;
    InstallState().InstallFolder = c.folder;
    InstallState().GroupName = c.group;
    InstallState().CreateDesktopShortcut = true;
    // The summary is rebuilt on every page init, so each case sees only its own settings.
    InitPage(*view);  // rebuilt on every entry
    EXPECT_EQ(LinesOf(view->SettingsRE), c.expected);
  }
}

// The finish page takes its subtitle from the engine on page init and sets RunApplication, which
// the finish actions need before they launch.
TEST_F(InstallViewsTest, FinishPageShowsTheServerSubtitleAndAllowsTheLaunch) {
  auto view = MakeView<TXInstallFinishFrm>();
  EXPECT_EQ(view->MainSubTitle, "");
  engine_->ServerSubtitle = "Thank you";
  InitPage(*view);
  EXPECT_EQ(view->MainSubTitle, "Thank you");
  EXPECT_TRUE(engine_->RunApplication);
}

TEST_F(InstallViewsTest, InstallingPageInstallsOnAWorkerAndPostsTheCompletion) {
  // Message boxes are replaced by scripted ones, so the run shows nothing and the shown dialogs
  // can be counted.
  auto dialogs = testing::ScriptedDialogs::Install();
  InstallState().InstallFolder = Path("app/");
  AddTextFile("readme.txt", "hello", eoShow);
  AddTextFile("notes.txt", "notes", eoShow);
  auto view = MakeView<TXInstallInstallingFrm>();
  InitPage(*view);
  EXPECT_FALSE(view->Installing()) << "the plain page init starts nothing";
  EXPECT_TRUE(engine_->CanCancel);

  // Only an install action notification starts the run, which forbids cancelling.
  view->ProcessInitPageDataNotification(*XMakeNotification<TXInstallAction>(nullptr));
  EXPECT_FALSE(engine_->CanCancel);
  EXPECT_EQ(view->WorkingTitle, LgText(kWordInstallingProgress) + "...");
  // The bar counts in tenths of a percent, so 20 stands for 2 %.
  EXPECT_EQ(view->Position, 20) << "the bar stands at 2 % when the run begins";
  // The run posts its completion to the gear through the main thread's queue, so messages are
  // handled until it arrives.
  ASSERT_TRUE(ProcessUntil([this] { return completions_ > 0; }));
  // The worker is waited for and the remaining queue handled so that the counts below are final.
  platform::WaitForStartedThreads();
  platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();

  EXPECT_EQ(completions_, 1);
  EXPECT_FALSE(view->Installing());
  EXPECT_FALSE(view->Progress().Running());
  EXPECT_EQ(view->MainSubTitle, LgText(kWordInstallSucceededSubtitle));
  EXPECT_GT(view->Position, 20) << "the run's progress reached the bar";
  std::ifstream readme(Path("app/readme.txt"));
  std::string text;
  std::getline(readme, text);
  EXPECT_EQ(text, "hello");
}

// A file stands where the folder "blocked" is needed, and that item aborts on error: the run stops
// before "after.txt", shows one message, posts no completion and marks the subtitle as failed.
TEST_F(InstallViewsTest, AFailedInstallationShowsFailedAndPostsNothing) {
  auto dialogs = testing::ScriptedDialogs::Install();
  InstallState().InstallFolder = Path("app/");
  fs::create_directories(root_ / "app");
  std::ofstream(Path("app/blocked")) << "a file where a folder is needed";
  AddTextFile("blocked/a.txt", "x", eoAbort);
  AddTextFile("after.txt", "x", eoShow);
  auto view = MakeView<TXInstallInstallingFrm>();
  view->ProcessInitPageDataNotification(*XMakeNotification<TXInstallAction>(nullptr));
  ASSERT_TRUE(ProcessUntil([&view] { return !view->Installing(); }));
  platform::WaitForStartedThreads();
  platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();

  EXPECT_EQ(view->MainSubTitle, "FAILED " + LgText(kWordInstallErrorCaption));
  EXPECT_EQ(completions_, 0);
  EXPECT_FALSE(view->Progress().Running());
  EXPECT_EQ(dialogs->Count(), 1u) << "the run showed its own abort message";
  EXPECT_FALSE(fs::exists(Path("app/after.txt")));
}

TEST_F(InstallViewsTest, WorkingViewDrivesItsBarFromTheProgressManagerAndQueuedSteps) {
  auto view = MakeView<TXInstallDownloadFrm>();
  // Mode true makes the bar a marquee once a run starts.
  view->Progress().SetMode(true);
  TNxProgress& run = view->Progress().Start("Connecting...");
  EXPECT_EQ(view->WorkingTitle, "Connecting...");
  EXPECT_TRUE(view->Marquee);
  // The child step covers 40 % of the bar, so 50 % of it moves the bar to 20 %, which is 200 in
  // tenths.
  run.StartChild(40);

  const auto forward_percent = view->PercentForwarder();
  forward_percent(50);
  // Forwarded values are queued for the main thread, so a worker thread can call them.
  EXPECT_EQ(view->Position, 0) << "applied on the main thread's queue, not at once";
  platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
  EXPECT_EQ(view->Position, 200);

  const auto forward_per_mille = view->PerMilleForwarder();
  view->Progress().Stop();
  // With no step running, the queued value is dropped and the bar keeps 200.
  forward_per_mille(900);  // no step runs: ignored
  platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
  EXPECT_EQ(view->Position, 200);

  view->Progress().Start("again");
  forward_per_mille(900);
  // The view is destroyed while a value for it waits in the queue; handling the queue afterwards
  // has to complete.
  view.reset();  // the view goes before the queued call runs
  platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
}

TEST_F(InstallViewsTest, DownloadPageStartsTheInstalledWorkOnlyOnItsStartNotification) {
  int started = 0;
  TXInstallDownloadFrm* started_with = nullptr;
  // The work hook is replaced for this test and the previous one kept, so it can be put back
  // afterwards.
  const XDownloadWork previous = SetDownloadWork([&](TXInstallDownloadFrm& view) {
    ++started;
    started_with = &view;
  });
  auto view = MakeView<TXInstallDownloadFrm>();
  view->SetMainSubTitle("from the last visit");
  // A plain page init clears the old subtitle but starts no work.
  InitPage(*view);
  EXPECT_EQ(view->MainSubTitle, "");
  EXPECT_EQ(started, 0);
  view->ProcessInitPageDataNotification(*XMakeNotification<TXInstallActionDownload>(nullptr));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(started_with, view.get());

  // With the previous hook back in place, the counting hook is no longer called.
  SetDownloadWork(previous);
  view->ProcessInitPageDataNotification(*XMakeNotification<TXInstallActionDownload>(nullptr));
  EXPECT_EQ(started, 1);
}

// Each page init resets the engine. A restarted copy posts one next action, once even when entered
// twice before the queue runs, and stops counting as restarted, so a later visit to the page posts
// nothing.
TEST_F(InstallViewsTest, WelcomePageStartsARunAndMovesARestartedCopyOnOnce) {
  struct Case {
    const char* what;
    const char* command_line;
    int next_actions;
  };
  const Case cases[] = {
      {"an ordinary start waits for the user", "/opt/orvel/setup", 0},
      {"a restarted copy moves on by itself", "/opt/orvel/setup -mode:t -lg:9", 1},
  };
  auto view = MakeView<TXInstallWelcomeFrm>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_actions_ = 0;
    engine_->Params.Parse(c.command_line);
    engine_->ServerTitle = "from the last run";
    InitPage(*view);
    InitPage(*view);  // entered twice before the queue runs
    EXPECT_EQ(engine_->ServerTitle, "") << "the engine was reset";
    EXPECT_EQ(next_actions_, 0) << "queued, not at once";
    platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
    EXPECT_EQ(next_actions_, c.next_actions);
    EXPECT_FALSE(engine_->IsRestartedCopy());

    InitPage(*view);  // back at the welcome page later
    platform::MessageLoop::ForCurrentThread().ProcessPendingMessages();
    EXPECT_EQ(next_actions_, c.next_actions);
  }
}

}  // namespace
}  // namespace kestrom
