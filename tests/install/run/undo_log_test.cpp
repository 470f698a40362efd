// Tests of the uninstall logs: entry names, the registration items, saving with the merge, replay, log-on cleanup.
#include "install/run/undo_log.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "install/model/app_item.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/registry_items.h"
#include "persistence/filer.h"
#include "run_test_util.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::InstallRunTest;

// Each test starts from the InstallRunTest fixture; the helpers below build registry entries, a
// logged package and lists of class names for the tests to compare.
class UndoLogTest : public InstallRunTest {
 protected:
  // Creates an uninstall entry `name` whose command line names `log_path`.
  static void AddEntry(const std::string& name, const std::string& log_path) {
    // Writes under HKEY_CURRENT_USER, the root the name test reads back. The quoted /file:
    // argument carries the log path that ChooseUninstallEntryName compares against.
    TXRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(std::string(kUninstallKey) + "\\" + name, true));
    registry.WriteString("UninstallString", "\"/opt/x/kestrom-uninstall\" /file:\"" + log_path + "\"");
  }

  // A package with one logged application.
  XOwned<TXInstall> PackageWithApp() {
    XOwned<TXInstall> package(XCreate<TXInstall>());
    TXUIAppItem* app = package->MainAppItem();
    // optSaveLog must be on for RegisterUninstall to add anything, as the unlogged case shows. The
    // UIInfo entries supply URLInfoAbout and Comments; fields not added there are registered as
    // empty strings.
    app->optSaveLog = true;
    app->Title = "Orvel Writer";
    app->LogTitle = "Orvel";
    app->Icon = "/opt/orvel/orvel.png";
    app->Version = "5.1";
    app->Folder = "<install>";
    app->UIExe = "/usr/bin/kestrom-uninstall";
    app->UILog = Path("ui/orvel.log");
    app->UIInfo.Add("URLInfoAbout", "https://orvel.example/", 0);
    app->UIInfo.Add("Comments", "Word processing", 9);
    return package;
  }

  // The names of the log's items' classes, in order.
  static std::vector<std::string> ClassNames(const TXCustomUI& ui) {
    std::vector<std::string> names;
    // ClassName() gives the runtime class, so the vector shows which kinds of entry are still in a
    // log after a replay.
    for (const TXUICustomItem* item : ui.Items()) names.emplace_back(item->ClassName());
    return names;
  }
};

// The names come back as "Orvel", "Orvel Tools", "orvel_i1", in that order, and HKEY_LOCAL_MACHINE
// has none.
TEST_F(UndoLogTest, EntryNamesAreReusedByLogPathOrCountedOn) {
  AddEntry("Orvel", "/home/u/Other/orvel.log");
  AddEntry("orvel_i1", "/home/u/Second/orvel.log");
  AddEntry("Orvel Tools", "/home/u/Tools/tools.log");
  const std::vector<std::string> names = ReadUninstallEntryNames(HKEY_CURRENT_USER);
  EXPECT_EQ(names, (std::vector<std::string>{"Orvel", "Orvel Tools", "orvel_i1"}));

  struct Case {
    const char* log_path;
    const char* expected;
  };
  // For the new path, "Orvel" belongs to another log and "Orvel_i1" is treated as taken by
  // "orvel_i1", which differs only in letter case. The counter therefore moves on to _i2, keeping
  // the case of the requested name.
  const Case cases[] = {
      {"/home/u/Other/orvel.log", "Orvel"},      // the entry of this very log is reused
      {"/HOME/U/SECOND/ORVEL.LOG", "orvel_i1"},  // matched ignoring letter case
      {"/home/u/New/orvel.log", "Orvel_i2"},     // "Orvel" and "_i1" belong to other logs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_path);
    EXPECT_EQ(ChooseUninstallEntryName("Orvel", c.log_path, names, HKEY_CURRENT_USER), c.expected);
  }
  // A name that no entry holds is returned unchanged, whatever the log path.
  EXPECT_EQ(ChooseUninstallEntryName("Brand New", "/x.log", names, HKEY_CURRENT_USER), "Brand New");
  EXPECT_EQ(ReadUninstallEntryNames(HKEY_LOCAL_MACHINE), std::vector<std::string>{});
}

TEST_F(UndoLogTest, RegistrationAppendsTheEntryKeyTenValuesAndTheLogDeletion) {
  XOwned<TXInstall> package = PackageWithApp();
  TXUIAppItem* app = package->MainAppItem();
  // The registration copies LogIdx onto every value item it appends.
  app->LogIdx = 1;
  XOwned<TXUndo> log = CreateUndoLog(*package, *app, false);
  // Registration appends to the package's own item list: the key item, one string value per field
  // in the order checked below, then the deletion of the log file, 12 items in all.
  RegisterUninstall(*package, *app, *log, {}, HKEY_LOCAL_MACHINE);

  ASSERT_EQ(package->Items().Count(), 12);
  const std::string key = std::string(kUninstallKey) + "\\Orvel";
  auto* key_item = dynamic_cast<TXUIRegKeyItem*>(package->Items()[0]);
  ASSERT_NE(key_item, nullptr);
  EXPECT_EQ(key_item->KeyName, key);
  EXPECT_EQ(key_item->ErrorOptions, eoShow);
  EXPECT_TRUE(key_item->SaveUndo);
  EXPECT_EQ(key_item->RootID, HKEY_LOCAL_MACHINE);
  // Publisher, URLUpdateInfo, HelpLink and Contact have no UIInfo entry, yet each is still written
  // as an empty string. Comments gets the install-folder line and a CRLF ahead of the app's own
  // text, and UninstallString quotes both the UI program and the log path.
  const std::pair<const char*, std::string> expected[] = {
      {"DisplayName", "Orvel Writer"},
      {"DisplayIcon", "/opt/orvel/orvel.png"},
      {"DisplayVersion", "5.1"},
      {"Publisher", ""},
      {"URLInfoAbout", "https://orvel.example/"},
      {"URLUpdateInfo", ""},
      {"HelpLink", ""},
      {"Contact", ""},
      {"Comments", "Installed in: " + InstallState().InstallFolder + "\r\nWord processing"},
      {"UninstallString", "\"/usr/bin/kestrom-uninstall\" /file:\"" + Path("ui/orvel.log") + "\""},
  };
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(expected[i].first);
    auto* value = dynamic_cast<TXUIRegValItem*>(package->Items()[1 + i]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->KeyName, key);
    EXPECT_EQ(value->ValueName, expected[i].first);
    EXPECT_EQ(value->Value, expected[i].second);
    EXPECT_EQ(value->ValueType, optrString);
    EXPECT_EQ(value->ErrorOptions, eoIgnore);
    EXPECT_EQ(value->LogIdx, 1);
  }
  // The last item is an undo-side deletion of the log file itself.
  auto* delete_log = dynamic_cast<TXUIDelFileItem*>(package->Items()[11]);
  ASSERT_NE(delete_log, nullptr);
  EXPECT_TRUE(delete_log->IsUndo);
  EXPECT_EQ(delete_log->FileName, Path("ui/orvel.log"));

  // No log, no registration; nor in card mode.
  XOwned<TXInstall> unlogged = PackageWithApp();
  unlogged->MainAppItem()->optSaveLog = false;
  // With optSaveLog off nothing is appended, even though a log object is passed.
  RegisterUninstall(*unlogged, *unlogged->MainAppItem(), *log, {}, HKEY_CURRENT_USER);
  // Once cdCardMode is in the run conditions, registering the logged package again appends
  // nothing, so its count stays 12 rather than 24.
  InstallState().RunConditions.Include(cdCardMode);
  RegisterUninstall(*package, *app, *log, {}, HKEY_CURRENT_USER);
  EXPECT_EQ(unlogged->Items().Count(), 0);
  EXPECT_EQ(package->Items().Count(), 12);
}

TEST_F(UndoLogTest, SavingKeepsOldEntriesTheNewLogDoesNotRepeatAheadOfTheNewOnes) {
  XOwned<TXInstall> package = PackageWithApp();
  // SaveUndoLog does not create the log's folder, so without this the first save would fail, as
  // the missing-folder case at the end shows.
  fs::create_directories(Path("ui"));
  XOwned<TXUndo> first = CreateUndoLog(*package, *package->MainAppItem(), false);
  TXUIDelFileItem::CreateItem(first.get(), eoIgnore, "/opt/orvel/a");
  TXUIDelFileItem::CreateItem(first.get(), eoIgnore, "/opt/orvel/b");
  ASSERT_TRUE(SaveUndoLog(*first));

  XOwned<TXUndo> second = CreateUndoLog(*package, *package->MainAppItem(), false);
  TXUIDelFileItem::CreateItem(second.get(), eoIgnore, "/opt/orvel/a");
  TXUIDelFileItem::CreateItem(second.get(), eoIgnore, "/opt/orvel/c");
  // The second save merges with the file the first one left. Old entries that the new log does not
  // repeat ("/opt/orvel/b") go first, then all of the new log's entries, so "a" appears once, at
  // its new place.
  ASSERT_TRUE(SaveUndoLog(*second));

  XOwned<TXUndo> saved(XCreate<TXUndo>());
  // Loading through TXUninstallFiler reads the file back the way the uninstaller does.
  ASSERT_TRUE(LoadObjectFromFile(Path("ui/orvel.log"), &NewFiler<TXUninstallFiler>, saved.get()));
  std::vector<std::string> files;
  for (const TXUICustomItem* item : saved->Items())
    files.push_back(dynamic_cast<const TXUIDelFileItem&>(*item).FileName);
  EXPECT_EQ(files, (std::vector<std::string>{"/opt/orvel/b", "/opt/orvel/a", "/opt/orvel/c"}));

  // A damaged old log is replaced by the new one; a missing folder fails the save.
  WriteFile(Path("ui/orvel.log"), "not a log");
  // With unreadable old contents, the file ends up holding just the new log's two entries. Loading
  // into the same object replaced its three earlier items rather than adding to them.
  ASSERT_TRUE(SaveUndoLog(*first));
  ASSERT_TRUE(LoadObjectFromFile(Path("ui/orvel.log"), &NewFiler<TXUninstallFiler>, saved.get()));
  EXPECT_EQ(saved->Items().Count(), 2);
  // When UILog points into a folder that does not exist, the save returns false.
  first->MainAppItem()->UILog = Path("missing/orvel.log");
  EXPECT_FALSE(SaveUndoLog(*first));
}

TEST_F(UndoLogTest, ReplayRemovesWhatSucceededAndKeepsTheFailures) {
  WriteFile(Path("data/a.txt"), "a");
  WriteFile(Path("data/b.txt"), "b");
  WriteFile(Path("busy/keep.txt"), "keep");
  XOwned<TXUndo> log(XCreate<TXUndo>());
  // RunUndo works from the last entry back to the first. Both file deletions therefore run before
  // either folder removal, and "data" is empty by the time its turn comes.
  TXUIDelFolderItem::CreateItem(log.get(), eoIgnore, Path("data"));
  TXUIDelFolderItem::CreateItem(log.get(), eoIgnore, Path("busy"));  // not empty: fails and stays
  TXUIDelFileItem::CreateItem(log.get(), eoIgnore, Path("data/a.txt"));
  TXUIDelFileItem::CreateItem(log.get(), eoIgnore, Path("data/b.txt"));
  std::vector<int> percents;
  // The callback gets a section, a text and a whole percent, so integer division truncates 1/3 to
  // 33. The return value reflects only the last entry performed, which is why it is true although
  // the busy folder failed.
  const bool last =
      RunUndo(*log, false, [&](TXUISection, const std::string&, int percent) { percents.push_back(percent); });
  EXPECT_TRUE(last) << "the first entry, performed last, succeeded";
  EXPECT_FALSE(fs::exists(Path("data")));
  EXPECT_TRUE(fs::exists(Path("busy/keep.txt")));
  // Entries that succeed are taken out of the log object, leaving only the failed folder removal
  // to retry.
  EXPECT_EQ(ClassNames(*log), std::vector<std::string>{"TXUIDelFolderItem"});
  // (count − position) / count with the count shrinking as entries go: 1/4, 1/3, 1/2, then 2/2.
  EXPECT_EQ(percents, (std::vector<int>{25, 33, 50, 100}));

  XOwned<TXUndo> empty(XCreate<TXUndo>());
  // An empty log run with no callback performs nothing and reports true.
  EXPECT_TRUE(RunUndo(*empty, false, {}));
}

TEST_F(UndoLogTest, FullUninstallDropsLogOnProgramsThatStartRemovedFiles) {
  TXRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(kRunKey, true));
  // This Run value names the file in another letter case than the deleted path and adds an
  // argument after the quoted program. Removing it therefore shows that the match ignores case and
  // looks at the program part alone.
  registry.WriteString("Orvel", "\"" + Path("APP/ORVEL") + "\" --tray");
  registry.WriteString("Other", "/usr/bin/other --tray");
  registry.WriteString("Empty", "");
  registry.CloseKey();

  XOwned<TXUndo> log(XCreate<TXUndo>());
  TXUIDelFileItem::CreateItem(log.get(), eoIgnore, Path("app/orvel"));
  std::vector<TXUISection> sections;
  // With the second argument true, the Run-key cleanup is reported before the file deletion, so
  // the first section is isReg.
  RunUndo(*log, true, [&](TXUISection section, const std::string&, int) { sections.push_back(section); });
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(sections.front(), isReg);

  ASSERT_TRUE(registry.OpenKey(kRunKey, false));
  std::vector<std::string> names = registry.GetValueNames();
  std::sort(names.begin(), names.end());
  // Only the value whose program is being removed goes; the unrelated program's value and the
  // empty value stay.
  EXPECT_EQ(names, (std::vector<std::string>{"Empty", "Other"}));
}

}  // namespace
}  // namespace kestrom
