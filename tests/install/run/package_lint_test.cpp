// Tests of kestrom-pack build's package checks: the findings for scripts with and without faults, the folder
// macros against the expanders, and the warnings and --strict of the build command.
#include "package_lint.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/object.h"
#include "install/model/install.h"
#include "install/model/install_state.h"
#include "install/run/install_macros.h"
#include "package_command.h"
#include "platform/vo_system.h"
#include "support/run_program.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using pack::XPackageFinding;

// A folder of this test's own under TMPDIR, empty at the start.
fs::path TestFolder() {
  // The folder is named after the running test, so tests do not share one. remove_all clears
  // anything a previous run left before the folder is made anew.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path folder = fs::path(std::getenv("TMPDIR")) / (std::string("lint-") + test->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The findings for the package script `script` (JSON text).
std::vector<XPackageFinding> Lint(const std::string& script) {
  // Each call goes through TestFolder, so every case starts in an emptied folder. The script is
  // parsed by the same reader the build uses, and the findings come back in the order LintPackage
  // reports them.
  const fs::path path = TestFolder() / "orvel.json";
  std::ofstream(path) << script;
  XOwned<TXInstall> package = pack::ReadPackageScript(path.string());
  return pack::LintPackage(*package);
}

// An expected finding: its key path and a part of its text.
struct Expected {
  // text_part is matched as a substring of the finding's text, not as the whole text.
  const char* key_path;
  const char* text_part;
};

// Each case pairs a script with its findings in report order. An empty list means the script must
// pass with no finding at all.
TEST(PackageLintTest, FindsWhatBreaksInstallingOrRemoving) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<Expected> expected;
  };
  // Rules shown by the cases. The log's folder must be made by an item that runs: a folder item at
  // or below it, or a file item inside it. Items marked IsUndo, items with an empty Condition, and
  // delete items do not count. System macros and fixed log paths need no item. Without optSaveLog,
  // UILog and UIExe go unchecked. A Launch URL is not checked, and Launch paths match targets
  // despite doubled or leading slashes. Deleting "orvel.bak" and targets under <tmp> raise
  // nothing.
  const Case cases[] = {
      {"a correct package",
       R"({
         "AppItems": [{"optSaveLog": true, "UILog": "<ui>orvel.log", "UIExe": "<install>kestrom-uninstall",
                       "Launch": "<install>bin/orvel"}],
         "Items": [{"class": "TXUIFolderItem", "FolderName": "<ui>"},
                   {"class": "TXUIFileItem", "FileName": "<install>kestrom-uninstall"},
                   {"class": "TXUIFileItem", "FileName": "<install>bin/orvel"},
                   {"class": "TXUIExecuteItem", "FileName": "/bin/true"}]})",
       {}},
      {"the log's folder is created by no item",
       R"({
         "AppItems": [{"optSaveLog": true, "UILog": "<ui>orvel.log", "UIExe": "kestrom-uninstall"}],
         "Items": [{"class": "TXUIFolderItem", "FolderName": "<install>"}]})",
       {{"AppItems[0].UILog", R"(no item creates the folder "<ui>")"}}},
      {"the log's folder is created by a folder item below it or a file item in it",
       R"({
         "AppItems": [{"optSaveLog": true, "UILog": "<ui>orvel.log", "UIExe": "kestrom-uninstall"},
                      {"optSaveLog": true, "UILog": "<install>logs/orvel.log", "UIExe": "kestrom-uninstall"}],
         "Items": [{"class": "TXUIFolderItem", "FolderName": "<ui>Orvel"},
                   {"class": "TXUITextFileItem", "FileName": "<install>logs/readme.txt"}]})",
       {}},
      {"the log's folder is created only by items that do not run",
       R"({
         "AppItems": [{"optSaveLog": true, "UILog": "<install>orvel.log", "UIExe": "kestrom-uninstall"}],
         "Items": [{"class": "TXUIFolderItem", "FolderName": "<install>", "IsUndo": true},
                   {"class": "TXUIFileItem", "FileName": "<install>orvel", "Condition": []},
                   {"class": "TXUIDelFolderItem", "FolderName": "<install>"}]})",
       {{"AppItems[0].UILog", R"(no item creates the folder "<install>")"}}},
      {"the log lies in a folder of the system or at a fixed path",
       R"({
         "AppItems": [{"optSaveLog": true, "UILog": "<appdata>orvel.log", "UIExe": "kestrom-uninstall"},
                      {"optSaveLog": true, "UILog": "/var/tmp/orvel.log", "UIExe": "kestrom-uninstall"}]})",
       {}},
      {"the log has no name or no folder",
       R"({
         "AppItems": [{"Title": "Orvel", "optSaveLog": true, "UIExe": "kestrom-uninstall"},
                      {"optSaveLog": true, "UILog": "orvel.log", "UIExe": "kestrom-uninstall"}]})",
       {{"AppItems[0].UILog", "UILog is empty, so the uninstall log cannot be saved and Orvel cannot be removed"},
        {"AppItems[1].UILog", R"("orvel.log" starts with no folder macro)"}}},
      {"the uninstaller is not installed or not named",
       R"({
         "AppItems": [{"optSaveLog": true, "UILog": "<ui>a.log", "UIExe": "<install>kestrom-uninstall"},
                      {"optSaveLog": true, "UILog": "<ui>b.log"}],
         "Items": [{"class": "TXUIFolderItem", "FolderName": "<ui>"},
                   {"class": "TXUIFileItem", "FileName": "<install>bin/kestrom-uninstall"}]})",
       {{"AppItems[0].UIExe", R"(no item installs "<install>kestrom-uninstall")"},
        {"AppItems[1].UIExe", "UIExe is empty"}}},
      {"without optSaveLog neither the log nor the uninstaller matters",
       R"({
         "AppItems": [{"UILog": "orvel.log", "UIExe": "<install>kestrom-uninstall"}]})",
       {}},
      {"the launched file is installed by no item",
       R"({
         "AppItems": [{"Launch": "<install>orvel"}, {"Launch": "https://orvel.example/welcome"}],
         "Items": [{"class": "TXUIFileItem", "FileName": "<install>bin/orvel"}]})",
       {{"AppItems[0].Launch", R"(no item installs "<install>orvel")"}}},
      {"the launched file is written by a text file, copy, rename or file-set item, spelled alike",
       R"({
         "AppItems": [{"Launch": "<install>/readme.txt"}, {"Launch": "<install>copy"},
                      {"Launch": "<install>renamed"}, {"Launch": "<install>docs//guide.txt"},
                      {"Launch": "<install>docs/en/faq.txt"}],
         "Items": [{"class": "TXUITextFileItem", "FileName": "<install>readme.txt"},
                   {"class": "TXUICopyFileItem", "FileName": "<install>copy", "SourceName": "<old>copy"},
                   {"class": "TXUIRenameFileItem", "FileName": "<install>renamed", "SourceName": "<old>old"},
                   {"class": "TXUICopyFilesItem", "FolderName": "<install>docs", "SourceFolder": "<old>docs",
                    "Filter": "*.txt", "IncludeSubFolders": true}]})",
       {}},
      {"an add-on relies on the installed product",
       R"({
         "optAppAddOn": true,
         "AppItems": [{"optSaveLog": true, "UILog": "<ui>holidays.log", "UIExe": "<install>kestrom-uninstall",
                       "Launch": "<install>orvel"}],
         "Items": [{"class": "TXUIFileItem", "FileName": "<install>holidays.txt"}]})",
       {}},
      {"a search script names the installed program",
       R"({
         "AppItems": [{"Launch": "<install>orvel"}],
         "Items": [{"class": "TXUIFolderSearchVersionItem", "Section": "isSearch", "FileName": "<pf>Orvel/orvel",
                    "FromVersion": "5.0.0.0", "ToVersion": "5.2.0.0", "Find": "optfReinstall"}]})",
       {}},
      {"file targets without a folder macro",
       R"({
         "Items": [{"class": "TXUIFileItem", "FileName": "orvel"},
                   {"class": "TXUITextFileItem", "FileName": "/usr/share/orvel/readme.txt"},
                   {"class": "TXUICopyFileItem", "FileName": ""},
                   {"class": "TXUIRenameFileItem", "FileName": "<tmp>orvel"},
                   {"class": "TXUIDelFileItem", "FileName": "orvel.bak"}]})",
       {{"Items[0].FileName", R"("orvel" starts with no folder macro)"},
        {"Items[1].FileName", R"("/usr/share/orvel/readme.txt" is a fixed path)"},
        {"Items[2].FileName", "FileName is empty"}}},
  };
  // SCOPED_TRACE tags every failure with the case's name. A count mismatch is an ASSERT, so it
  // ends the whole test and later cases go unchecked. The first finding is printed to show what
  // was unexpected.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::vector<XPackageFinding> findings = Lint(test.script);
    ASSERT_EQ(findings.size(), test.expected.size()) << (findings.empty() ? "" : findings[0].Text);
    // Findings are compared by position, so a case expects them in exactly the order they are
    // reported.
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].KeyPath, test.expected[i].key_path);
      EXPECT_NE(findings[i].Text.find(test.expected[i].text_part), std::string::npos) << findings[i].Text;
    }
  }
}

// A linear search of the list the checks use as folder macros.
bool IsFolderMacro(std::string_view macro) {
  const auto& macros = pack::FolderMacros();
  return std::find(macros.begin(), macros.end(), macro) != macros.end();
}

// The checks' folder macros are exactly the macros whose values are folders: those of the system service's table
// and of the install expander. ("<exe>" and "<data>" need the program's own service and are not checked here.)
TEST(PackageLintTest, TheFolderMacrosAreThoseOfTheExpanders) {
  // Every macro of the user-scope system table must be a folder macro exactly when its value ends
  // with '/'. This catches a folder missing from the checks' list as well as a non-folder wrongly
  // in it.
  XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kUser));
  for (const XSystemMacro& macro : system->Macros()) {
    SCOPED_TRACE(macro.Name);
    EXPECT_EQ(IsFolderMacro(macro.Name), macro.Value.ends_with('/')) << macro.Value;
  }
  // The state is reset before and after so no other test sees these values. All four install
  // folders are given trailing slashes, so each of the four macros expands to a folder path and
  // must be in the list.
  ResetInstallState();
  InstallState().InstallFolder = "/install/";
  InstallState().GroupName = "Orvel";
  InstallState().OldFolder = "/old/";
  InstallState().UninstallFolder = "/ui/";
  for (const char* macro : {"<install>", "<group>", "<old>", "<ui>"}) {
    SCOPED_TRACE(macro);
    EXPECT_EQ(IsFolderMacro(macro), ExpandInstallMacros(macro).ends_with('/'));
  }
  ResetInstallState();
}

// kestrom-pack build prints the findings as warnings and writes the package; with --strict it writes nothing.
TEST(PackageLintTest, BuildWarnsAndStrictRefuses) {
  const fs::path folder = TestFolder();
  std::ofstream(folder / "orvel.json") << R"({
    "AppItems": [{"optSaveLog": true, "UILog": "<ui>orvel.log", "UIExe": "kestrom-uninstall"}],
    "Items": [{"class": "TXUIFileItem", "FileName": "<install>orvel"}]})";
  // The tool's path is joined to the command as a string literal. Running from inside the folder
  // makes each message start with the relative "orvel.json".
  const auto build = [&](const std::string& options) {
    return testing::RunShell("cd '" + folder.string() + "' && '" KESTROM_PACK_TOOL "' build orvel.json " + options +
                             " 2>&1");
  };
  const std::string warning = "orvel.json: AppItems[0].UILog: warning: no item creates the folder \"<ui>\"";

  const testing::RunResult warned = build("-o warned.pkg");
  EXPECT_EQ(warned.status, 0) << warned.out;
  EXPECT_NE(warned.out.find(warning), std::string::npos) << warned.out;
  // Exactly one newline means the single warning line is all the build printed.
  EXPECT_EQ(std::count(warned.out.begin(), warned.out.end(), '\n'), 1) << warned.out;
  EXPECT_TRUE(fs::exists(folder / "warned.pkg"));

  // With --strict the same finding is reported as an error: the build exits with 1, says no
  // package was written, and leaves no file behind.
  const testing::RunResult refused = build("-o refused.pkg --strict");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("orvel.json: AppItems[0].UILog: error: no item creates"), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find("no package written"), std::string::npos) << refused.out;
  EXPECT_FALSE(fs::exists(folder / "refused.pkg"));
}

}  // namespace
}  // namespace kestrom
