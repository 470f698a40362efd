// Tests of the wizard engine: the restarted copy's switches, runs, loading and appending packages, the
// installed-version check, the localized server texts, the finish actions and the fixed settings.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/stream.h"
#include "install/model/content_items.h"
#include "install/model/folder_items.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"
#include "install/model/search_items.h"
#include "lang/language_handlers.h"
#include "lang/packs/builtin_packs.h"
#include "persistence/filer.h"
#include "platform/expander.h"
#include "platform/file_image_builder.h"
#include "support/files.h"
#include "support/scoped_environment.h"
#include "support/wait.h"
#include "wizard/install_engine_aspects.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/setup_data.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// An engine in a private folder; "<t>" in package paths expands to that folder.
class InstallEngineTest : public ::testing::Test {
 public:
  // Counts the engine's init notifications; the reset test expects exactly one for each Reset
  // call.
  void OnInit(IXNotification&) { ++init_notifications_; }

 protected:
  // Each test starts from registered model classes, a reset install state in language 9 and its
  // own folder named after the running test, so tests share no files; the folder is removed first
  // in case an earlier run left it behind.
  void SetUp() override {
    RegisterInstallModelClasses();
    ResetInstallState();
    // Set after the reset so every test starts in language 9; the switch cases that expect 9 for
    // an unreadable -lg value can only tell it apart from 1033 because the loop sets 1033 first.
    InstallState().InstallLgID = 9;
    root_ = fs::temp_directory_path() /
            ("wizard_engine_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // From here on "<t>" in package paths resolves to root_; TearDown must unregister with the
    // same function and owner.
    RegisterExpander(&ExpandRoot, this);
  }
  // Undoes SetUp: the expander goes before the folder is deleted, and the state is reset again so
  // the next test inherits no folder, group or selection from this one.
  void TearDown() override {
    UnregisterExpander(&ExpandRoot, this);
    ResetInstallState();
    InstallState().InstallLgID = 9;
    fs::remove_all(root_);
  }

  // Expander callback: owner is the fixture given at registration, and every "<t>" becomes the
  // root path, e.g. "<t>/Orvel" becomes root_ followed by "/Orvel".
  static std::string ExpandRoot(void* owner, const std::string& text) {
    return ReplaceMacro(text, "<t>", static_cast<InstallEngineTest*>(owner)->root_.string());
  }

  // Absolute path inside the test folder, in the form the engine is expected to produce for
  // expanded package paths.
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  // A package's bytes, written by the install filer.
  static std::vector<std::uint8_t> Saved(TXInstall& package) {
    // The package is written to memory with default filer options, giving the bytes that
    // LoadInstall, AppendInstall and IsVersionInstalled read back; a failed save fails the test,
    // but the bytes are still returned.
    XMemoryStream stream;
    XOwned<TXInstallFiler> filer(XCreate<TXInstallFiler>());
    filer->Prepare(&package, 0, TXFilerOptions{});
    EXPECT_TRUE(filer->SaveToStream(stream, nullptr, false));
    return stream.Bytes();
  }

  // The new component is added to the package's items only; callers rebuild the section lists
  // before any check that counts components.
  static TXUIComponentItem* AddComponent(TXInstall& package, std::uint8_t idx, std::uint32_t lg_id) {
    auto* component = XCreate<TXUIComponentItem>();
    component->Idx = idx;
    component->SetLgID(lg_id);
    component->Title = "component " + std::to_string(idx);
    package.Items().Add(component);
    return component;
  }

  // Gives the set bits in ascending order so selections compare as plain vectors; bit 0 is set in
  // every default selection the tests expect.
  static std::vector<int> Selected() {
    std::vector<int> indices;
    const TXComponentSet& set = InstallState().SelectedComponents;
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (set.test(i)) indices.push_back(static_cast<int>(i));
    }
    return indices;
  }

  // Runs ReadCommandLine on the switches `switches` after the program path.
  void ReadSwitches(const std::string& switches) {
    // Parse takes a whole command line whose first token is the program, so a fixed program path
    // is put in front; ReadCommandLine then acts on the switches alone.
    engine_->Params.Parse("/opt/orvel/setup " + switches);
    engine_->ReadCommandLine();
  }

  fs::path root_;
  // Created fresh for each test and owned by the fixture, so it is destroyed after TearDown has
  // run.
  XOwned<TXInstallWizardEngine> engine_{XCreate<TXInstallWizardEngine>()};
  int init_notifications_ = 0;
};

// A new engine's fixed settings; Params is already filled from the process's own command line
// before any Parse call.
TEST_F(InstallEngineTest, CreatedWithItsFixedValues) {
  EXPECT_TRUE(engine_->Typical);
  EXPECT_TRUE(engine_->CanCancel);
  EXPECT_FALSE(engine_->Finished);
  EXPECT_FALSE(engine_->RunApplication);
  EXPECT_EQ(engine_->WindowColor, static_cast<TColor>(0xFF00000Fu));
  EXPECT_EQ(engine_->AppID, "orvel");
  EXPECT_EQ(engine_->SetupVersion, "5.1");
  EXPECT_EQ(engine_->Install().Items().Count(), 0);
  EXPECT_FALSE(engine_->Params.Arguments().empty()) << "the process's own command line is parsed";
  EXPECT_EQ(engine_->ViewGear, nullptr);
}

// The engine takes -mode and -lg only when both are present. -mode:t (lower case only) keeps
// Typical, any other mode clears it, and -lg sets the language when its value is an unsigned
// number that fits in 32 bits; otherwise the language becomes 9, as in "-mode:t -lg:hr", which
// gives Typical true and language 9.
TEST_F(InstallEngineTest, OnlyTheRestartedCopyReadsModeAndLanguage) {
  struct Case {
    const char* what;
    const char* switches;
    bool typical;
    std::uint32_t lg_id;
  };
  // 1033 stands for "not touched": it is set before each case.
  const Case cases[] = {
      {"no switches", "", true, 1033},
      {"mode without lg is no restart", "-mode:a", true, 1033},
      {"lg without mode is no restart", "-lg:1050", true, 1033},
      {"typical in Croatian", "-mode:t -lg:1050", true, 1050},
      {"only a lower-case t selects typical", "-mode:T -lg:1050", false, 1050},
      {"another mode", "-mode:a -lg:9", false, 9},
      {"empty values", "-mode: -lg:", false, 9},
      {"lg not a number", "-mode:t -lg:hr", true, 9},
      {"lg with a sign", "-mode:t -lg:-1050", true, 9},
      {"lg beyond 32 bits", "-mode:t -lg:4294967296", true, 9},
      {"switch names in any case, with a slash", "/MODE:t /LG:1050", true, 1050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both values are set before each case, so a case never depends on what the previous one left
    // behind.
    engine_->Typical = true;
    InstallState().InstallLgID = 1033;
    ReadSwitches(c.switches);
    EXPECT_EQ(engine_->Typical, c.typical);
    EXPECT_EQ(InstallState().InstallLgID, c.lg_id);
  }
}

// With the restart switches present, -d names a file the restarted copy deletes; the path may be
// quoted once, quoted twice or point to a read-only file.
TEST_F(InstallEngineTest, TheRestartedCopyDeletesTheOldExecutable) {
  fs::create_directories(root_ / "old setup");
  struct Case {
    const char* what;
    const char* quote;  // around the path on the command line
    bool read_only;
  };
  const Case cases[] = {
      {"quoted path with a blank", "\"", false},
      {"a read-only file", "\"", true},
      {"quoted twice: the value itself is quoted", "\"\"\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("old setup/setup_bkp1");
    std::ofstream(path) << "old";
    // Only the file's own write permission is removed; the engine must still delete it.
    if (c.read_only) fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    ReadSwitches(std::string("-mode:t -lg:9 -d:") + c.quote + path + c.quote);
    EXPECT_FALSE(fs::exists(path));
  }

  // A missing file is not an error: the mode switch is still applied.
  ReadSwitches("-mode:t -lg:9 -d:\"" + Path("old setup/missing") + "\"");  // nothing to delete: no failure
  EXPECT_TRUE(engine_->Typical);

  const std::string kept = Path("old setup/kept");
  std::ofstream(kept) << "old";
  // -d alone, without -mode and -lg, must leave the file in place.
  ReadSwitches("-d:\"" + kept + "\"");
  EXPECT_TRUE(fs::exists(kept)) << "without the restart's switches nothing is deleted";
}

TEST_F(InstallEngineTest, ResetStartsAFreshRunAndNotifiesEachTime) {
  // OnInit is called for each init aspect the engine sends, which the test counts.
  engine_->AddObserver(TXInstallInitAspect::StaticClass(), XHandler::Of<&InstallEngineTest::OnInit>(this));
  engine_->Install().Title = "previous run";
  engine_->SelectedTitles = {"Orvel Calendar"};
  engine_->ServerSubtitle = "subtitle";
  engine_->ServerTitle = "title";
  engine_->Link = "https://orvel.example/thanks";
  engine_->RunApplication = true;
  engine_->Finished = true;
  engine_->CanCancel = false;
  engine_->Typical = false;
  TXInstallState& state = InstallState();
  state.InstallLgID = 1050;
  state.InstallFolder = state.GroupName = state.OldFolder = state.ReinstallFolder = "/x/";
  state.UninstallFolder = state.OldVersion = "/x/";
  state.CreateDesktopShortcut = true;
  state.SelectedComponents.set(5);
  // The fields above are all set to non-default values so that the snapshot shows which ones Reset
  // clears and which it keeps.
  state.RunConditions.Include(cdOld);

  // Collects every field Reset may touch into one tuple, so one comparison checks them all and
  // shows the differing member on failure.
  const auto snapshot = [this, &state] {
    return std::make_tuple(engine_->Install().Title, engine_->SelectedTitles, engine_->ServerSubtitle,
                           engine_->ServerTitle, engine_->Link, engine_->RunApplication, engine_->Finished,
                           engine_->CanCancel, engine_->Typical, state.InstallFolder, state.GroupName, state.OldFolder,
                           state.ReinstallFolder, state.UninstallFolder, state.OldVersion, state.CreateDesktopShortcut,
                           state.SelectedComponents, state.RunConditions.Bits(), state.InstallLgID);
  };
  engine_->Reset();
  const auto once = snapshot();
  // Expected after Reset: texts and titles empty, RunApplication and Finished false, CanCancel
  // true again, the folders empty, only bit 0 selected, no run conditions, while Typical stays
  // false and the language stays 1050.
  EXPECT_EQ(once, std::make_tuple(std::string(), std::vector<std::string>(), std::string(), std::string(),
                                  std::string(), false, false, true, false, std::string(), std::string(), std::string(),
                                  std::string(), std::string(), std::string(), false, TXComponentSet{1},
                                  std::uint16_t{0}, std::uint32_t{1050}))
      << "Typical and the language stay";
  // A second Reset gives the same result and sends a second notification.
  engine_->Reset();
  EXPECT_EQ(snapshot(), once);
  EXPECT_EQ(init_notifications_, 2);
}

// A choice exists with two or more applications, or with one application that has at least one
// component; components without any application give no choice.
TEST_F(InstallEngineTest, ComponentChoiceNeedsTwoApplicationsOrOneWithComponents) {
  struct Case {
    const char* what;
    int applications;
    int components;
    bool choice;
  };
  const Case cases[] = {
      {"nothing", 0, 0, false},
      {"components without an application", 0, 2, false},
      {"one application alone", 1, 0, false},
      {"one application with a component", 1, 1, true},
      {"two applications", 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset gives an empty package, so each case counts only its own items.
    engine_->Reset();
    TXInstall& package = engine_->Install();
    for (int i = 0; i < c.applications; ++i) package.AppItems().Add();
    // Component indices start at 1 here.
    for (int i = 0; i < c.components; ++i) AddComponent(package, static_cast<std::uint8_t>(i + 1), 0);
    package.BuildSectionLists();
    // The section lists were rebuilt above after the items changed, as LoadInstall also does.
    EXPECT_EQ(engine_->HasComponentChoice(), c.choice);
  }
}

// A component is selected by default when its language is 0 or the install language: language 9
// selects 4 and 5, 1050 selects 3 and 4, and 7 only 4, with bit 0 set each time.
TEST_F(InstallEngineTest, DefaultComponentsFollowTheInstallLanguage) {
  TXInstall& package = engine_->Install();
  AddComponent(package, 3, 1050);
  AddComponent(package, 4, 0);
  AddComponent(package, 5, 9);
  package.BuildSectionLists();
  struct Case {
    std::uint32_t lg_id;
    std::vector<int> selected;
  };
  for (const Case& c : {Case{9, {0, 4, 5}}, Case{1050, {0, 3, 4}}, Case{7, {0, 4}}}) {
    SCOPED_TRACE(c.lg_id);
    InstallState().InstallLgID = c.lg_id;
    // Bit 200 must be gone afterwards, which shows the default selection replaces the set rather
    // than adding to it.
    InstallState().SelectedComponents.set(200);  // an earlier choice is replaced
    engine_->SelectDefaultComponents();
    EXPECT_EQ(Selected(), c.selected);
  }
}

// The value is taken between the first <name> tag and the next </name> after it. Inside it the
// <hr> part is used for 1050 and the <en> part otherwise or when the <hr> part is missing or
// empty; with no parts the whole content is used. "#13#10" becomes a line break, and a missing
// opening or closing tag gives an empty value.
TEST(ExtractLocalizedValueTest, PicksTheLanguagePartOfATaggedValue) {
  struct Case {
    const char* what;
    const char* name;
    const char* text;
    std::uint32_t lg_id;
    const char* value;
  };
  const Case cases[] = {
      {"Croatian part in Croatian", "msg", "<msg><en>Hello</en><hr>Bok</hr></msg>", 1050, "Bok"},
      {"English part in English", "msg", "<msg><hr>Bok</hr><en>Hello</en></msg>", 9, "Hello"},
      {"English part when there is no Croatian one", "msg", "<msg><en>Hello</en></msg>", 1050, "Hello"},
      {"an empty Croatian part falls back to English", "msg", "<msg><hr></hr><en>Hello</en></msg>", 1050, "Hello"},
      {"the whole value without parts", "msg", "<msg>Plain#13#10text</msg>", 1050, "Plain\ntext"},
      {"line breaks inside a part", "msg", "<msg><hr>a#13#10b</hr></msg>", 1050, "a\nb"},
      {"first opening tag, next closing tag", "title", "x<title>A</title><title>B</title>", 9, "A"},
      {"no opening tag", "msg", "msg>x</msg>", 9, ""},
      {"no closing tag", "msg", "<msg>x</mgs>", 9, ""},
      {"closing tag only before the opening one", "msg", "</msg><msg>x", 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "stale" shows the output is overwritten in every case, with an empty string when the tags
    // are missing.
    std::string value = "stale";
    TXInstallWizardEngine::ExtractLocalizedValue(c.name, c.text, value, c.lg_id);
    EXPECT_EQ(value, c.value);
  }
}

// The folder is the expanded default with a trailing delimiter unless an earlier installation's
// folder is known, and an empty default gives no folder. The group and shortcut choice are taken
// only when the package names a group: in the second case the group stays "before" and the
// shortcut stays true.
TEST_F(InstallEngineTest, LoadInstallSetsFolderGroupAndShortcutFromThePackage) {
  struct Case {
    const char* what;
    const char* folder_name;
    const char* group_name;
    bool show_desktop_shortcut;
    const char* reinstall_folder;
    std::string install_folder;
    const char* group;
    bool desktop_shortcut;
  };
  // Before each case: GroupName "before", CreateDesktopShortcut true.
  const Case cases[] = {
      {"the default folder, expanded, with a slash", "<t>/Orvel", "Orvel Calendar", false, "", Path("Orvel/"),
       "Orvel Calendar", false},
      {"no group: group and shortcut stay", "<t>/Orvel/", "", false, "", Path("Orvel/"), "before", true},
      {"an earlier installation's folder wins", "<t>/Orvel", "Orvel", true, "/opt/orvel/", "/opt/orvel/", "Orvel",
       true},
      {"no default folder: no folder (never the root)", "", "", true, "", "", "before", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XOwned<TXInstall> package(XCreate<TXInstall>());
    package->DefaultFolderName = c.folder_name;
    package->DefaultGroupName = c.group_name;
    package->optShowCreateDesktopShortcut = c.show_desktop_shortcut;
    package->AppItems().Add()->Title = "Orvel Calendar";
    AddComponent(*package, 2, 0);
    // The package goes through a full save and load, so the test covers the filer as well as the
    // engine.
    const auto stream = std::make_shared<XMemoryStream>(Saved(*package));

    // The state is reset for each case so one case's folder cannot satisfy the next case's
    // expectation.
    ResetInstallState();
    InstallState().ReinstallFolder = c.reinstall_folder;
    InstallState().GroupName = "before";
    InstallState().CreateDesktopShortcut = true;
    ASSERT_TRUE(engine_->LoadInstall(stream));
    EXPECT_EQ(InstallState().InstallFolder, c.install_folder);
    EXPECT_EQ(InstallState().GroupName, c.group);
    EXPECT_EQ(InstallState().CreateDesktopShortcut, c.desktop_shortcut);
    EXPECT_EQ(engine_->HasDefaultGroup(), *c.group_name != '\0');
    EXPECT_EQ(engine_->HasDefaultFolder(), *c.folder_name != '\0');
    EXPECT_EQ(engine_->Install().ComponentItems().Count(), 1) << "the section lists are built";
    // Language 9 and the component's language 0 make LoadInstall select the component by default,
    // together with bit 0.
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(engine_->HasComponentChoice());
  }
}

TEST_F(InstallEngineTest, LoadInstallRefusesJunkAndKeepsTheState) {
  const auto junk =
      std::make_shared<XMemoryStream>(std::vector<std::uint8_t>{'X', 'X', 'F', 'Q', 1, 2, 3, 0xFF, 0, 0, 0, 0, 9});
  engine_->Install().Title = "previous";
  InstallState().InstallFolder = "/kept/";
  EXPECT_FALSE(engine_->LoadInstall(junk));
  EXPECT_EQ(InstallState().InstallFolder, "/kept/");
  // The failed load still replaced the engine's package with a new empty one, while the install
  // state kept its folder.
  EXPECT_EQ(engine_->Install().Title, "") << "a new package replaced the previous one";
  const auto empty = std::make_shared<XMemoryStream>();
  // An empty stream is refused as well.
  EXPECT_FALSE(engine_->LoadInstall(empty));
}

TEST_F(InstallEngineTest, AppendInstallMovesTheItemsToTheEnd) {
  // Language 1050 lets the appended component 3, which is in language 1050, be selected by default
  // after the append.
  InstallState().InstallLgID = 1050;
  XOwned<TXInstall> first(XCreate<TXInstall>());
  first->DefaultFolderName = "<t>/first";
  AddComponent(*first, 2, 0);
  auto* folder = XCreate<TXUIFolderItem>();
  folder->FolderName = "first";
  first->Items().Add(folder);
  XOwned<TXInstall> further(XCreate<TXInstall>());
  further->DefaultFolderName = "<t>/further";
  AddComponent(*further, 3, 1050);
  folder = XCreate<TXUIFolderItem>();
  folder->FolderName = "further";
  further->Items().Add(folder);
  const auto first_stream = std::make_shared<XMemoryStream>(Saved(*first));
  const auto further_stream = std::make_shared<XMemoryStream>(Saved(*further));

  ASSERT_TRUE(engine_->LoadInstall(first_stream));
  ASSERT_TRUE(engine_->AppendInstall(further_stream));
  const TXInstall& package = engine_->Install();
  std::vector<std::string> names;
  for (const TXUICustomItem* item : package.Items()) {
    if (const auto* component = dynamic_cast<const TXUIComponentItem*>(item)) names.push_back(component->Title);
    if (const auto* made = dynamic_cast<const TXUIFolderItem*>(item)) names.push_back(made->FolderName);
  }
  // The further package's items follow the first one's, in their own order.
  EXPECT_EQ(names, (std::vector<std::string>{"component 2", "first", "component 3", "further"}));
  EXPECT_EQ(package.DefaultFolderName, "<t>/first") << "only the items are taken from a further package";
  EXPECT_EQ(package.ComponentItems().Count(), 2);
  // The default selection is computed again over the combined items: bit 0, component 2 in
  // language 0 and component 3 in language 1050.
  EXPECT_EQ(Selected(), (std::vector<int>{0, 2, 3}));

  const auto junk = std::make_shared<XMemoryStream>(std::vector<std::uint8_t>(64, 0x5A));
  // A failed append leaves the four items of the combined package untouched.
  EXPECT_FALSE(engine_->AppendInstall(junk));
  EXPECT_EQ(engine_->Install().Items().Count(), 4);
}

// A package whose folder search finds the program "calendar" in "<t>/installed" with a version from 4.0.0.0 to
// 5.0.0.200, and whose application launches "<t>/elsewhere/<launched>".
class VersionInstalledTest : public InstallEngineTest {
 protected:
  std::vector<std::uint8_t> Package(const std::string& launched) {
    XOwned<TXInstall> package(XCreate<TXInstall>());
    package->DefaultFolderName = "<t>/target";
    package->DefaultGroupName = "Orvel";
    package->AppItems().Add()->Launch = "<t>/elsewhere/" + launched;
    auto* search = XCreate<TXUIFolderSearchVersionItem>();
    search->FileName = "<t>/installed/calendar";
    search->Find = optfReinstall;
    search->FromVersion = "4.0.0.0";
    search->ToVersion = "5.0.0.200";
    package->Items().Add(search);
    return Saved(*package);
  }

  // Writes an executable image built by the test support code, with version major.0.0.build,
  // creating its folder first.
  void WriteProgram(const std::string& relative, std::uint16_t major, std::uint16_t build) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    testing::PeOptions options;
    options.major = major;
    options.minor = 0;
    options.release = 0;
    options.build = build;
    const testing::PeImage image = testing::BuildPeImage(options);
    std::ofstream(Path(relative), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  }
};

TEST_F(VersionInstalledTest, TrueOnlyForTheExactVersionOfAnEarlierInstallation) {
  struct Case {
    const char* what;
    std::uint16_t major;  // of the installed program
    std::uint16_t build;
    const char* launched;
    const char* offered;
    bool installed;
  };
  const Case cases[] = {
      {"the same version", 5, 150, "calendar", "5.0.0.150", true},
      {"another build", 5, 150, "calendar", "5.0.0.151", false},
      {"no earlier installation found, although the versions match", 5, 201, "calendar", "5.0.0.201", false},
      {"the launched file is not in the installation", 5, 150, "other", "5.0.0.150", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteProgram("installed/calendar", c.major, c.build);
    XMemoryStream stream(Package(c.launched));
    // The position is moved to the end so that the check has to read from the start by itself.
    stream.SetPosition(stream.Size());  // the check reads from the start
    // Bit 9 must be gone afterwards: the check leaves only the default selection, here bit 0 alone
    // since the package has no components.
    InstallState().SelectedComponents.set(9);
    EXPECT_EQ(engine_->IsVersionInstalled(&stream, c.offered), c.installed);
    // Whatever the result, the state ends up with the package's default folder, with a trailing
    // delimiter, and its group.
    EXPECT_EQ(InstallState().InstallFolder, Path("target/"));
    EXPECT_EQ(InstallState().GroupName, "Orvel");
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
  }
  // A null stream and bytes that are no package both give false.
  EXPECT_FALSE(engine_->IsVersionInstalled(nullptr, "5.0.0.150"));
  XMemoryStream junk(std::vector<std::uint8_t>(100, 0x21));
  EXPECT_FALSE(engine_->IsVersionInstalled(&junk, "5.0.0.150"));
}

TEST_F(VersionInstalledTest, RunsOnAWorkerThread) {
  WriteProgram("installed/calendar", 5, 150);
  XMemoryStream stream(Package("calendar"));
  bool installed = false;
  // The check runs on a thread of its own and must not depend on the main thread's message loop.
  std::thread worker([&] { installed = engine_->IsVersionInstalled(&stream, "5.0.0.150"); });
  worker.join();
  EXPECT_TRUE(installed);
  // The search stores the folder where it found the program, with a trailing delimiter.
  EXPECT_EQ(InstallState().ReinstallFolder, Path("installed/"));
}

TEST_F(InstallEngineTest, FinishActionsLaunchOnlyAfterTheFinishPage) {
  // The "application" appends its first argument to the log named by its second.
  const std::string program = Path("Orvel Calendar/orvel");
  fs::create_directories(root_ / "Orvel Calendar");
  // A shell script stands in for the application; each launch adds one line naming its step to the
  // log.
  std::ofstream(program) << "#!/bin/sh\necho \"$1\" >> \"$2\"\n";
  // The owner needs execute permission for the launch to succeed.
  fs::permissions(program, fs::perms::owner_all);
  const std::string log = Path("launches.log");
  TXUIAppItem* application = engine_->Install().AppItems().Add();
  application->Launch = program;

  struct Step {
    bool finished;
    bool run_application;
    const char* label;
  };
  // Only the last step, with Finished and RunApplication both true, may launch; the label in the
  // parameters shows which step launched.
  for (const Step& step :
       {Step{false, true, "before-finish"}, Step{true, false, "not-wanted"}, Step{true, true, "finished"}}) {
    engine_->Finished = step.finished;
    engine_->RunApplication = step.run_application;
    application->LaunchParams = std::string(step.label) + " " + log;
    engine_->RunFinishActions();
  }
  // The launch runs in a separate process, so the log is polled until a line appears instead of
  // being read at once.
  ASSERT_TRUE(testing::WaitUntil([&] { return !testing::ReadLines(log).empty(); }));
  EXPECT_EQ(testing::ReadLines(log), (std::vector<std::string>{"finished"}))
      << "the launches refused earlier would have written first";
}

TEST_F(InstallEngineTest, SetupDataGivesTheFixedSettingsAndTheTitlePerLanguage) {
  testing::ScopedEnvironment environment;
  // With the variable removed, the default server address is expected.
  environment.Set("KESTROM_SETUP_SERVER", std::nullopt);
  engine_->ProductTitle.clear();
  engine_->SetupVersion.clear();
  engine_->AppID.clear();
  // The handler count is taken before InitializeEngine so it can be checked that FinalizeEngine
  // removes the handler it registered.
  const int handlers = LanguageHandlerCount();
  InitializeEngine(*engine_);
  EXPECT_EQ(engine_->SetupVersion, "5.1");
  EXPECT_EQ(engine_->AppID, "orvel");
  EXPECT_EQ(engine_->PanelColor, kColorButtonFace);
  EXPECT_EQ(engine_->ProductTitle, "Orvel Calendar") << "registering the handler runs it";
  EXPECT_EQ(engine_->ServerURL.rfind("https://", 0), 0u);
  EXPECT_TRUE(engine_->ServerURL.ends_with("/cgi/kestrom/kestrom.php"));

  // Switching the built-in language runs the registered handler again, which sets the title back
  // for both languages.
  for (std::uint32_t lg_id : {1050u, 9u}) {
    SCOPED_TRACE(lg_id);
    engine_->ProductTitle.clear();
    ASSERT_TRUE(UseBuiltInLanguage(lg_id));
    EXPECT_EQ(engine_->ProductTitle, "Orvel Calendar");
  }
  FinalizeEngine(*engine_);
  EXPECT_EQ(LanguageHandlerCount(), handlers);

  // With the variable set, the server address is its value followed by the fixed script path, with
  // no doubled delimiter.
  environment.Set("KESTROM_SETUP_SERVER", "http://127.0.0.1:8080/");
  EXPECT_EQ(SetupServerURL(), "http://127.0.0.1:8080/cgi/kestrom/kestrom.php");
}

}  // namespace
}  // namespace kestrom
