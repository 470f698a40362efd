// The example package script of docs/package-script.md, exactly as written: built with --strict, installed with
// kestrom-pack install and removed by the uninstaller it delivers, as its uninstall entry says.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "install/model/app_item.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/registry_items.h"
#include "install/model/shortcut_items.h"
#include "install/run/undo_log.h"
#include "persistence/filer.h"
#include "platform/files.h"
#include "run_test_util.h"
#include "support/run_program.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;

// Single quotes make the shell take a path holding spaces as one word. The tool paths and package
// paths below are all passed through it.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The first JSON block after the heading "## Example" of the package script documentation.
std::string DocumentedExample() {
  // The whole document is read into one string. The three finds are chained: a missing heading
  // gives npos, and a find from npos also gives npos. So a single check after all three covers
  // every missing piece, and the empty result makes the caller's ASSERT fail.
  std::ifstream doc(KESTROM_PACKAGE_SCRIPT_DOC);
  const std::string text((std::istreambuf_iterator<char>(doc)), {});
  const std::size_t heading = text.find("\n## Example\n");
  const std::size_t start = text.find("```json\n", heading);
  const std::size_t end = text.find("\n```", start);
  if (heading == std::string::npos || start == std::string::npos || end == std::string::npos) return {};
  // Adding 8 skips the opening fence "```json\n". The length stops just before "\n```", so the
  // block's last newline is dropped. Example: fence at 100 and close at 150 give the characters
  // 108 to 149, 42 in all.
  return text.substr(start + 8, end - start - 8);
}

// A 1×1 transparent PNG image.
const char kTinyPng[] =
    "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\x0aIDATx\x9c"
    "c\0\x01\0\0\x05\0\x01\x0d\x0a-\xb4\0\0\0\0IEND\xae\x42\x60\x82";

class PackageExampleTest : public testing::InstallRunTest {
 protected:
  // The files the example's "Source" keys name, by their path relative to the script. The uninstaller is a
  // small launcher of the one this build made (a copy of the sanitizer build's binary would be some 80 MB).
  std::map<std::string, std::string> Sources() const {
    // Keys are paths relative to the test folder, where orvel.json is also written, so the
    // script's Source keys resolve beside it. sizeof minus one drops the array's terminating NUL.
    // The (pointer, length) constructor keeps the image's embedded zero bytes, which a C-string
    // constructor would cut at. The uninstaller script passes every argument on with "$@", so the
    // registered command's /file: argument reaches the real tool.
    return {
        {"art/top.png", std::string(kTinyPng, sizeof kTinyPng - 1)},
        {"build/orvel", "#!/bin/sh\necho 'Orvel Calendar'\n"},
        {"build/kestrom-uninstall", "#!/bin/sh\nexec " + Quote(KESTROM_UNINSTALL_TOOL) + " \"$@\"\n"},
        {"README.txt", "Orvel Calendar: a calendar for the whole family.\n"},
    };
  }

  // The two sentinels, "(no entry)" for a key that will not open and "(no value)" for a missing
  // value, tell apart a removed key from a removed value. The final check expects "(no entry)"
  // once the uninstaller has run.
  static std::string UninstallValue(const std::string& entry, const std::string& name) {
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(std::string(kUninstallKey) + "\\" + entry)) return "(no entry)";
    return registry.ValueExists(name) ? registry.ReadString(name) : "(no value)";
  }
  // Answers false both when the key cannot be opened and when the value is absent. After removal
  // the key itself may be gone.
  static bool ValueExists(const std::string& key, const std::string& name) {
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    return registry.OpenKeyReadOnly(key) && registry.ValueExists(name);
  }
};

// Order matters: build the documented script, load the built package to learn what to expect,
// install it in a separate process, check, then run the registered uninstall command and check
// that everything is gone.
TEST_F(PackageExampleTest, TheDocumentedExampleBuildsInstallsAndUninstalls) {
  const std::string script = DocumentedExample();
  ASSERT_FALSE(script.empty()) << "no JSON block under \"## Example\" in " << KESTROM_PACKAGE_SCRIPT_DOC;
  WriteFile(Path("orvel.json"), script);
  for (const auto& [source, content] : Sources()) WriteFile(Path(source), content);

  const std::string package_path = Path("orvel.pkg");
  // Output goes into out through 2>&1. With --strict, a finding would make the build fail rather
  // than just print a warning.
  const RunResult built = testing::RunShell(Quote(KESTROM_PACK_TOOL) + " build " + Quote(Path("orvel.json")) + " -o " +
                                            Quote(package_path) + " --strict 2>&1");
  ASSERT_EQ(built.status, 0) << built.out;
  EXPECT_EQ(built.out, "") << "the example builds without a warning";

  // What to expect, from the package as built.
  XOwned<TXInstall> package(XCreate<TXInstall>());
  // Loaded without leaving data in the package file, so each file item's bytes are at hand in
  // DataStream. The non-empty check after install catches an item whose bytes did not come along.
  ASSERT_TRUE(LoadObjectFromFile(package_path, &NewFiler<TXInstallFiler>, package.get()));
  ASSERT_EQ(package->AppItems().Count(), 1);
  const TXUIAppItem& app = *package->AppItems()[0];
  ASSERT_TRUE(app.optSaveLog);
  // The install state is set from the package's own defaults so that Expand resolves macros to the
  // paths the install process will use. The later check that Expand("<install>") equals
  // install_folder depends on this.
  InstallState().InstallFolder = WithTrailingDelimiter(Expand(package->DefaultFolderName));
  InstallState().GroupName = package->DefaultGroupName;
  InstallState().UninstallFolder = UninstallFolderFor(*package, false);
  const std::string install_folder = InstallState().InstallFolder;
  const std::string log = Expand(app.UILog);
  std::map<std::string, std::string> files;  // installed path: the bytes the package carries for it
  std::set<std::string> group_folders;
  // The key is KeyName, a bar and ValueName. The checks split it again at the first bar.
  std::map<std::string, std::string> values;  // key and value name: value
  for (TXUICustomItem* item : package->Items()) {
    if (const auto* file = dynamic_cast<TXUIFileItem*>(item)) {
      const auto& bytes = file->Data().DataStream().Bytes();
      files[Expand(file->FileName)] = std::string(bytes.begin(), bytes.end());
    } else if (const auto* group = dynamic_cast<TXUIGroupItem*>(item)) {
      group_folders.insert(SpecialFolder(group->FolderID) + Expand(group->GroupName));
    } else if (const auto* value = dynamic_cast<TXUIRegValItem*>(item)) {
      values[value->KeyName + "|" + value->ValueName] = Expand(value->Value);
    }
  }
  ASSERT_FALSE(files.empty());
  ASSERT_FALSE(values.empty());

  // Standard input from /dev/null with --yes --quiet keeps any prompt from waiting. Empty output
  // means the install printed nothing.
  const RunResult installed = testing::RunShell(Quote(KESTROM_PACK_TOOL) + " install " + Quote(package_path) +
                                                " --yes --quiet 2>&1 </dev/null");
  ASSERT_EQ(installed.status, 0) << installed.out;
  EXPECT_EQ(installed.out, "");

  for (const auto& [path, bytes] : files) {
    EXPECT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(ReadFile(path), bytes) << path;
  }
  struct stat info {};
  ASSERT_EQ(::stat(Expand(app.UIExe).c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u) << "the uninstaller can be started";
  EXPECT_TRUE(fs::exists(Expand(app.Launch)));
  for (const std::string& folder : group_folders) EXPECT_TRUE(fs::is_directory(folder)) << folder;
  for (const auto& [key_and_name, expected] : values) {
    const std::size_t bar = key_and_name.find('|');
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly(key_and_name.substr(0, bar))) << key_and_name;
    EXPECT_EQ(registry.ReadString(key_and_name.substr(bar + 1)), expected) << key_and_name;
  }
  EXPECT_EQ(Expand("<install>"), install_folder);
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(UninstallValue(app.LogTitle, "DisplayName"), app.Title);
  const std::string command = UninstallValue(app.LogTitle, "UninstallString");
  // Both the uninstaller and the log path are quoted, with the log passed as /file:. The exact
  // shape matters because the next step runs this string unchanged through the shell.
  EXPECT_EQ(command, "\"" + Expand(app.UIExe) + "\" /file:\"" + log + "\"");

  // The uninstall entry's command line, as the shell runs it.
  const RunResult removed = testing::RunShell(command + " --yes --quiet 2>&1 </dev/null");
  ASSERT_EQ(removed.status, 0) << removed.out;

  for (const auto& [path, bytes] : files) EXPECT_FALSE(fs::exists(path)) << path;
  // The install folder and the log's folder must be removed too, not only their files.
  EXPECT_FALSE(fs::exists(install_folder));
  for (const std::string& folder : group_folders) EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(fs::path(log).parent_path()));
  for (const auto& [key_and_name, expected] : values) {
    const std::size_t bar = key_and_name.find('|');
    EXPECT_FALSE(ValueExists(key_and_name.substr(0, bar), key_and_name.substr(bar + 1))) << key_and_name;
  }
  // "(no entry)" here means the whole uninstall key is gone, not only its DisplayName value.
  EXPECT_EQ(UninstallValue(app.LogTitle, "DisplayName"), "(no entry)");
}

}  // namespace
}  // namespace kestrom
