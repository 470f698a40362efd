// Tests of the searches for installed versions: the uninstaller command-line rules, the registry and folder
// searches of SearchOldVersions, and FindVersionInFolder.
#include "install/model/old_versions.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "install/model/search_items.h"
#include "model_test_util.h"
#include "platform/expander.h"
#include "platform/file_image_builder.h"
#include "platform/registry.h"

namespace kestrom {
namespace {

using testing::ModelTest;

// PathFromUninstallCommand tries its markers in a fixed precedence: -f, then /file:, then
// /UNINST=, then a blank followed by a quote, then the first quoted text, and finally the whole
// text. The path ends at the closing quote or at the end of the text. For example, in "/opt/u"
// /file:"/b/log" -f"/a/log" the -f path wins even though /file: comes earlier.
TEST(UninstallCommandTest, TheFirstMarkerFoundGivesThePath) {
  struct Case {
    const char* what;
    const char* command_line;
    const char* path;
  };
  const Case cases[] = {
      {"/file: comes before the quoted program path", R"("/opt/orvel/uninstall" /file:"/home/u/logs/calendar.log")",
       "/home/u/logs/calendar.log"},
      {"-f comes before /file:", R"("/opt/u" /file:"/b/log" -f"/a/log")", "/a/log"},
      {"/UNINST= comes before a blank and a quote", R"("/opt/unins" "/UNINST=/var/opt/x.dat")", "/var/opt/x.dat"},
      {"a blank and a quote", R"(/opt/orvel/uninstall "/data/orvel/log.dat")", "/data/orvel/log.dat"},
      {"the first quoted text", R"("/opt/orvel dir/uninstall")", "/opt/orvel dir/uninstall"},
      {"no quotes: the whole text", "/opt/orvel/uninstall", "/opt/orvel/uninstall"},
      {"no closing quote: the rest", R"(/opt/u /file:"/home/u/log)", "/home/u/log"},
      {"markers keep their letter case", R"(/opt/u /FILE:"/x/log")", "/x/log"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PathFromUninstallCommand(c.command_line), c.path);
  }
  // FolderOfPath keeps the trailing delimiter, and a name with no delimiter gives an empty folder.
  EXPECT_EQ(FolderOfPath("/home/u/logs/calendar.log"), "/home/u/logs/");
  EXPECT_EQ(FolderOfPath("calendar.log"), "");
}

// Replaces <t> with T, so a name containing <t> shows whether an item was expanded. For example,
// the registry search's "Kestrom<t>est" becomes the kKey spelling "KestromTest".
std::string ExpandTestMacro(void*, const std::string& text) { return ReplaceMacro(text, "<t>", "T"); }

// A package with search items over program files with known versions in a private folder.
class OldVersionsTest : public ModelTest {
 protected:
  // Each test gets its own folder, named after the test, under the temp directory. Leftovers from
  // an earlier run are removed first.
  void SetUp() override {
    ModelTest::SetUp();
    RegisterExpander(&ExpandTestMacro, this);
    root_ = std::filesystem::temp_directory_path() /
            ("old_versions_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  // Undoes SetUp in reverse: the expander, the test registry key and the folder go first, and the
  // base reset runs last.
  void TearDown() override {
    UnregisterExpander(&ExpandTestMacro, this);
    XOwned<TXRegistry> registry = XMakeOwned<TXRegistry>();
    registry->DeleteKey(kKey);
    std::filesystem::remove_all(root_);
    ModelTest::TearDown();
  }

  // Writes a program file with version major.0.0.build at `relative` under the test folder; answers its path.
  std::string WriteProgram(const std::string& relative, std::uint16_t major, std::uint16_t build) {
    // The version is major.0.0.build, so WriteProgram("x", 4, 100) writes a file whose version is
    // 4.0.0.100.
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    kestrom::testing::PeOptions options;
    options.major = major;
    options.minor = 0;
    options.release = 0;
    options.build = build;
    const kestrom::testing::PeImage image = kestrom::testing::BuildPeImage(options);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    return path.string();
  }
  // The trailing "/" matches the form the search stores in OldFolder and ReinstallFolder.
  std::string Folder(const std::string& relative) const { return (root_ / relative).string() + "/"; }

  void WriteUninstallString(const std::string& command_line) {
    XOwned<TXRegistry> registry = XMakeOwned<TXRegistry>();
    // The true argument lets OpenKey create the key when it is absent.
    ASSERT_TRUE(registry->OpenKey(kUninstallKey, true));
    registry->WriteString("UninstallString", command_line);
  }

  TXUIRegSearchVersionItem* AddRegistrySearch(TXUISearchOptions find, const std::string& file_name) {
    auto* item = XCreate<TXUIRegSearchVersionItem>();
    item->RootID = HKEY_LOCAL_MACHINE;  // worked under HKEY_CURRENT_USER: not elevated
    item->KeyName = "Software\\Kestrom<t>est\\Uninstall\\Calendar";
    item->ValueName = "UninstallString";
    item->FileName = file_name;
    item->Find = find;
    item->FromVersion = "4.0.0.0";
    item->ToVersion = "5.0.0.200";
    package_->Items().Add(item);
    return item;
  }
  TXUIFolderSearchVersionItem* AddFolderSearch(TXUISearchOptions find, const std::string& file_name) {
    auto* item = XCreate<TXUIFolderSearchVersionItem>();
    item->FileName = file_name;
    item->Find = find;
    item->FromVersion = "4.0.0.0";
    item->ToVersion = "5.0.0.200";
    package_->Items().Add(item);
    return item;
  }

  static constexpr const char* kKey = "Software\\KestromTest";
  static constexpr const char* kUninstallKey = "Software\\KestromTest\\Uninstall\\Calendar";
  std::filesystem::path root_;
  XOwned<TXInstall> package_ = XMakeOwned<TXInstall>();
};

TEST_F(OldVersionsTest, RegistrySearchTakesTheLogFolderFromTheUninstallCommand) {
  // The uninstaller lives elsewhere; the program sits beside the log that /file: names.
  WriteProgram("bin/uninstall", 4, 100);
  WriteProgram("installed/calendar", 4, 100);
  WriteUninstallString("\"" + (root_ / "bin/uninstall").string() + "\" /file:\"" + Folder("installed") +
                       "calendar.log\"");
  AddRegistrySearch(optfOld, "calendar");
  package_->SearchOldVersions();
  EXPECT_EQ(InstallState().OldFolder, Folder("installed"));
  EXPECT_EQ(InstallState().OldVersion, "4.0.0.100");
  // Only an optfOld search was added, so the reinstall result stays empty.
  EXPECT_TRUE(InstallState().ReinstallFolder.empty());
}

TEST_F(OldVersionsTest, FirstMatchPerKindWinsAndLaterItemsAreNotExamined) {
  WriteProgram("old/calendar", 4, 100);
  WriteProgram("newer/calendar", 5, 100);
  WriteProgram("same/calendar", 5, 150);
  WriteProgram("too_new/calendar", 5, 201);
  AddFolderSearch(optfOld, Folder("too_new") + "calendar");  // out of range: the next one is tried
  AddFolderSearch(optfOld, Folder("old") + "calendar");
  TXUIFolderSearchVersionItem* skipped = AddFolderSearch(optfOld, Folder("newer") + "<t>calendar");
  AddFolderSearch(optfReinstall, Folder("missing") + "calendar");
  AddFolderSearch(optfReinstall, Folder("same") + "calendar");
  package_->Items().Add(XCreate<TXUIFolderItem>());  // not a search item

  // The stale value must be replaced by the search result.
  InstallState().OldFolder = "/stale/";
  package_->SearchOldVersions();
  EXPECT_EQ(InstallState().OldFolder, Folder("old"));
  EXPECT_EQ(InstallState().OldVersion, "4.0.0.100");
  EXPECT_EQ(InstallState().ReinstallFolder, Folder("same"));
  // FileName still holds <t>, which proves the search stopped before this item.
  EXPECT_EQ(skipped->FileName, Folder("newer") + "<t>calendar") << "a skipped item is not expanded";
}

TEST_F(OldVersionsTest, RegistryFailuresLeaveNoCandidate) {
  WriteProgram("installed/calendar", 4, 100);
  AddRegistrySearch(optfOld, "calendar");
  package_->SearchOldVersions();  // no key
  EXPECT_TRUE(InstallState().OldFolder.empty());

  {
    // The scope closes this registry object before the search reads the key.
    XOwned<TXRegistry> registry = XMakeOwned<TXRegistry>();
    ASSERT_TRUE(registry->OpenKey(kUninstallKey, true));
    registry->WriteInteger("UninstallString", 7);  // not a string
  }
  package_->SearchOldVersions();
  EXPECT_TRUE(InstallState().OldFolder.empty());
}

TEST_F(OldVersionsTest, RegistrySearchExpandsItsNames) {
  WriteProgram("installed/calendar", 4, 100);
  // The -f marker gives the log path here.
  WriteUninstallString("/opt/u -f\"" + Folder("installed") + "calendar.log\"");
  TXUIRegSearchVersionItem* item = AddRegistrySearch(optfReinstall, "calendar");
  package_->SearchOldVersions();
  EXPECT_EQ(InstallState().ReinstallFolder, Folder("installed"));
  // Expansion rewrites the item's stored KeyName in place.
  EXPECT_EQ(item->KeyName, "Software\\KestromTest\\Uninstall\\Calendar");
}

TEST_F(OldVersionsTest, FindVersionInFolderLooksInTheGivenFolder) {
  WriteProgram("target/bin/calendar", 4, 100);
  WriteProgram("target/calendar", 5, 100);
  // A registry search looks at the given folder followed by the whole FileName,
  // target/bin/calendar at 4.0.0.100.
  AddRegistrySearch(optfReinstall, "bin/calendar");  // the folder followed by FileName
  EXPECT_TRUE(package_->FindVersionInFolder(Folder("target"), optfReinstall));
  // A folder given without its trailing delimiter still matches.
  EXPECT_TRUE(package_->IsReinstallFolder((root_ / "target").string())) << "a delimiter is added";
  EXPECT_FALSE(package_->FindVersionInFolder(Folder("target"), optfOld)) << "other searches are not asked";
  EXPECT_FALSE(package_->FindVersionInFolder(Folder("elsewhere"), optfReinstall));

  package_->Items().Clear();
  // A folder search uses only FileName's name part, target/calendar at 5.0.0.100.
  AddFolderSearch(optfOld, "/somewhere/else/calendar");  // the folder followed by FileName's name part
  EXPECT_TRUE(package_->FindVersionInFolder(Folder("target"), optfOld));
  // Lowers ToVersion below 5.0.0.100.
  dynamic_cast<TXUIFolderSearchVersionItem&>(*package_->Items()[0]).ToVersion = "4.9";
  EXPECT_FALSE(package_->FindVersionInFolder(Folder("target"), optfOld)) << "5.0.0.100 is out of range";
}

}  // namespace
}  // namespace kestrom
