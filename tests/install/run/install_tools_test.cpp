// End to end: a package built by kestrom-pack build, installed by kestrom-pack install, removed by
// kestrom-uninstall, with every effect checked on disk and in the registry store.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "install/model/custom_ui.h"
#include "install/model/install_filer.h"
#include "machine_snapshot.h"
#include "persistence/filer.h"
#include "platform/profile.h"
#include "platform/special_folders.h"
#include "run_test_util.h"
#include "support/run_program.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

RunResult RunTool(const std::string& tool, const std::string& arguments) {
  return testing::RunShell(Quote(tool) + " " + arguments + " 2>&1 </dev/null");
}

class InstallToolsTest : public testing::InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    package_ = Path("orvel.pkg");
    const RunResult built =
        RunTool(KESTROM_PACK_TOOL,
                "build " + Quote(std::string(KESTROM_FIXTURES) + "/orvel/package.json") + " -o " + Quote(package_));
    ASSERT_EQ(built.status, 0) << built.out;
    install_ = Expand("<pf>Orvel Writer/");
    group_ = SpecialFolder(kFolderPrograms) + "Orvel Writer/";
    desktop_link_ = SpecialFolder(kFolderDesktop) + "Orvel Writer.desktop";
    log_ = Expand("<wpf>Uninstall Information/Orvel Writer/orvel.log");
    fs::remove_all(install_);
    fs::remove_all(group_);
    fs::remove(desktop_link_);
  }

  RunResult Install() { return RunTool(KESTROM_PACK_TOOL, "install " + Quote(package_) + " --yes --desktop-shortcut"); }

  static std::string UninstallValue(const std::string& name) {
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvel Writer")) {
      return "(no entry)";
    }
    return registry.ValueExists(name) ? registry.ReadString(name) : "(no value)";
  }
  static bool KeyExists(const std::string& key) {
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    return registry.KeyExists(key);
  }
  std::int32_t LogEntries() {
    XOwned<TXUndo> log(XCreate<TXUndo>());
    if (!LoadObjectFromFile(log_, &NewFiler<TXUninstallFiler>, log.get())) return -1;
    return log->Items().Count();
  }
  // The uninstall command line of the entry, with the uninstaller that this build made.
  std::string UninstallCommand() {
    std::string command = UninstallValue("UninstallString");
    const std::string program = "\"kestrom-uninstall\"";
    EXPECT_EQ(command.rfind(program, 0), 0u) << command;
    return Quote(KESTROM_UNINSTALL_TOOL) + command.substr(program.size()) + " --yes 2>&1 </dev/null";
  }

  std::string package_, install_, group_, desktop_link_, log_;
};

TEST_F(InstallToolsTest, APackageInstallsRegistersItsUninstallerAndIsRemovedAgain) {
  const RunResult installed = Install();
  ASSERT_EQ(installed.status, 0) << installed.out;

  // Files: embedded (an executable script keeps its execute permission), the text file, the file-set copy.
  EXPECT_EQ(ReadFile(install_ + "bin/orvel"), ReadFile(std::string(KESTROM_FIXTURES) + "/orvel/payload/orvel"));
  struct stat info {};
  ASSERT_EQ(::stat((install_ + "bin/orvel").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(ReadFile(install_ + "orvel.conf"), "language=en\n");
  for (const char* name : {"guide.txt", "faq.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(install_ + "backup/" + name), ReadFile(install_ + "docs/" + name));
    EXPECT_FALSE(ReadFile(install_ + "docs/" + name).empty());
  }

  // Registry values of several types, written under the current user.
  TXRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Orvel\\Writer"));
  EXPECT_EQ(registry.ReadString("Folder"), install_);
  EXPECT_EQ(registry.ReadInteger("Runs"), 3);
  EXPECT_TRUE(registry.ReadBool("Tips"));
  EXPECT_DOUBLE_EQ(registry.ReadFloat("Zoom"), 1.25);
  registry.CloseKey();

  // The menu group with its shortcuts, the desktop shortcut, the profile entry.
  const std::string entry = ReadFile(group_ + "Orvel Writer.desktop");
  EXPECT_NE(entry.find("Type=Application"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Comment=Write with Orvel"), std::string::npos) << entry;
  EXPECT_NE(entry.find("bin/orvel"), std::string::npos) << entry;
  EXPECT_TRUE(fs::exists(group_ + "Orvel Guide.desktop"));
  EXPECT_TRUE(fs::exists(desktop_link_));
  EXPECT_EQ(GetPrivateProfileString("Orvel", "Folder", "", "win.ini"), install_);

  // The uninstall entry and the log.
  EXPECT_EQ(UninstallValue("DisplayName"), "Orvel Writer");
  EXPECT_EQ(UninstallValue("DisplayVersion"), "5.1.2.0");
  EXPECT_EQ(UninstallValue("Publisher"), "Orvel Software");
  EXPECT_EQ(UninstallValue("URLInfoAbout"), "");
  EXPECT_EQ(UninstallValue("UninstallString"), "\"kestrom-uninstall\" /file:\"" + log_ + "\"");
  const std::int32_t entries = LogEntries();
  EXPECT_GT(entries, 20);

  // A second install of the same package reuses the entry, and the merged log repeats nothing.
  const RunResult again = Install();
  ASSERT_EQ(again.status, 0) << again.out;
  TXRegistry uninstall_key(KEY_READ);
  uninstall_key.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(uninstall_key.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  EXPECT_EQ(uninstall_key.GetKeyNames(), std::vector<std::string>{"Orvel Writer"});
  EXPECT_EQ(LogEntries(), entries);

  // Something the install did not make keeps its folder: the uninstall reports it, keeps the rest of the log
  // and can be run again once the file is gone.
  WriteFile(install_ + "docs/notes.txt", "the user's own");
  const std::string command = UninstallCommand();
  const RunResult partial = testing::RunShell(command);
  EXPECT_EQ(partial.status, 1) << partial.out;
  EXPECT_FALSE(fs::exists(install_ + "docs/guide.txt"));
  EXPECT_TRUE(fs::exists(install_ + "docs/notes.txt"));
  EXPECT_EQ(LogEntries(), 2) << "the docs folder and the install folder remain to be removed";
  fs::remove(install_ + "docs/notes.txt");
  const RunResult removed = testing::RunShell(command);
  ASSERT_EQ(removed.status, 0) << removed.out;

  EXPECT_FALSE(fs::exists(install_));
  EXPECT_FALSE(fs::exists(group_));
  EXPECT_FALSE(fs::exists(desktop_link_));
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_FALSE(fs::exists(fs::path(log_).parent_path()));
  EXPECT_FALSE(KeyExists("Software\\Orvel"));
  EXPECT_FALSE(KeyExists("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvel Writer"));
}

TEST_F(InstallToolsTest, TheUninstallerRefusesWhatIsNotALog) {
  struct Case {
    const char* arguments;
    int status;
  };
  WriteFile(Path("junk.log"), "not a log");
  const Case cases[] = {
      {"", 2},
      {"--frobnicate", 2},
      {"/file:\"/nonexistent/orvel.log\" --yes", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(RunTool(KESTROM_UNINSTALL_TOOL, c.arguments).status, c.status);
  }
  const RunResult junk = RunTool(KESTROM_UNINSTALL_TOOL, "/file:" + Quote(Path("junk.log")) + " --yes");
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.out.find("not an uninstall log"), std::string::npos) << junk.out;
  EXPECT_EQ(ReadFile(Path("junk.log")), "not a log") << "a file that is not a log is left alone";
}

// A run killed midway is put back by the next start of either tool, which says so; the machine is then as before.
TEST_F(InstallToolsTest, AKilledRunIsPutBackByTheNextStartOfEitherTool) {
  const fs::path sandbox = fs::path(std::getenv("HOME")).parent_path();
  const std::string files_before = testing::SnapshotFiles(sandbox);
  const std::string registry_before = testing::SnapshotRegistry();
  const auto kill_install = [this](int after) {
    return testing::RunShell("KESTROM_TEST_FAULT=kill-after:" + std::to_string(after) + " " + Quote(KESTROM_PACK_TOOL) +
                             " install " + Quote(package_) + " --yes --desktop-shortcut >/dev/null 2>&1 </dev/null");
  };
  ASSERT_EQ(kill_install(12).status, 128 + 9) << "the shell reports the SIGKILL";
  EXPECT_NE(testing::SnapshotFiles(sandbox), files_before) << "the run had begun";
  ASSERT_EQ(testing::JournalsLeft().size(), 1u);

  // The uninstaller puts it back before it looks at its log (which does not exist here).
  const RunResult uninstall = RunTool(KESTROM_UNINSTALL_TOOL, "/file:" + Quote(Path("none.log")) + " --yes");
  EXPECT_EQ(uninstall.status, 1) << uninstall.out;
  EXPECT_NE(uninstall.out.find("kestrom-uninstall: An interrupted install of \"Orvel Writer"), std::string::npos)
      << uninstall.out;
  EXPECT_EQ(testing::SnapshotFiles(sandbox), files_before);
  EXPECT_EQ(testing::SnapshotRegistry(), registry_before);
  EXPECT_TRUE(testing::JournalsLeft().empty());

  // kestrom-pack install puts it back, then installs.
  ASSERT_EQ(kill_install(20).status, 128 + 9);
  const RunResult installed = Install();
  ASSERT_EQ(installed.status, 0) << installed.out;
  EXPECT_NE(installed.out.find("kestrom-pack: An interrupted install of"), std::string::npos) << installed.out;
  EXPECT_EQ(LogEntries() > 0, true);
  const RunResult removed = testing::RunShell(UninstallCommand());
  ASSERT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(removed.out.find("interrupted"), std::string::npos) << "a run is put back once";
}

TEST_F(InstallToolsTest, DecliningTheConfirmationRemovesNothing) {
  ASSERT_EQ(Install().status, 0);
  const RunResult declined =
      testing::RunShell("echo no | " + Quote(KESTROM_UNINSTALL_TOOL) + " /file:" + Quote(log_) + " 2>&1");
  EXPECT_EQ(declined.status, 1) << declined.out;
  EXPECT_TRUE(fs::exists(install_ + "bin/orvel"));
  EXPECT_TRUE(fs::exists(log_));
}

// A full file system under the install folder, or under the registry store, stops the run with the abort message
// although every item passes over its errors (eoIgnore, the default). The file systems are small tmpfs mounts in
// a private mount namespace, which needs root.
TEST_F(InstallToolsTest, AFullFileSystemStopsTheRunWhateverTheErrorOption) {
  if (testing::RunShell("unshare -m true 2>&1").status != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
  }
  fs::create_directories(Path("full/src"));
  std::string items = R"({"class": "TXUIFolderItem", "FolderName": "<install>"})";
  for (int i = 0; i < 3; ++i) {
    std::string noise(200000, '\0');
    std::uint32_t state = static_cast<std::uint32_t>(i) + 1;
    for (char& byte : noise) {
      state = state * 1664525U + 1013904223U;
      byte = static_cast<char>(state >> 24);
    }
    WriteFile(Path("full/src/f" + std::to_string(i) + ".bin"), noise);
    items += R"(, {"class": "TXUIFileItem", "FileName": "<install>f)" + std::to_string(i) +
             R"(.bin", "Source": "src/f)" + std::to_string(i) + R"(.bin"})";
  }
  items += R"(, {"class": "TXUIRegValItem", "KeyName": "Software\\Orvel Full", "ValueName": "Folder",
                 "Value": "<install>"})";
  WriteFile(Path("full/package.json"), R"({"Title": "Full", "Items": [)" + items + "]}");
  const RunResult built =
      RunTool(KESTROM_PACK_TOOL, "build " + Quote(Path("full/package.json")) + " -o " + Quote(Path("full/full.pkg")));
  ASSERT_EQ(built.status, 0) << built.out;
  fs::create_directories(Path("full/mount"));
  struct Case {
    const char* what;
    const char* mount_size;
    std::string folder;    // the install folder
    std::string registry;  // KESTROM_REGISTRY
    const char* says;      // a part of the message
  };
  const std::string install = Path("full/mount/app/");
  const std::string store = Path("full/mount/registry.db");
  const Case cases[] = {
      {"files", "300k", install, Path("full/registry.db"), "could not be written"},
      {"registry store", "48k", Path("full/app/"), store, "installing Software\\Orvel Full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The registry store's case fills its file system before the run: the store cannot grow.
    const std::string fill = c.registry == store
                                 ? "dd if=/dev/zero of=" + Quote(Path("full/mount/filler")) + " bs=4k 2>/dev/null; "
                                 : std::string();
    const RunResult run =
        testing::RunShell("unshare -m sh -c " +
                          Quote("mount -t tmpfs -o size=" + std::string(c.mount_size) + " tmpfs " + Path("full/mount") +
                                " && " + fill + "KESTROM_REGISTRY=" + c.registry + " " + KESTROM_PACK_TOOL +
                                " install " + Path("full/full.pkg") + " --yes --folder " + c.folder +
                                "; status=$?; echo left: $(ls -A " + Path("full/mount") + ") end; exit $status") +
                          " 2>&1 </dev/null");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Setup cannot continue and will stop now."), std::string::npos) << run.out;
    // Nothing of the run is left: on the full file system (where the filler is the test's own), nor beside it.
    EXPECT_NE(run.out.find(c.registry == store ? "left: filler end" : "left: end"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(Path("full/app")));
  }
}

}  // namespace
}  // namespace kestrom
