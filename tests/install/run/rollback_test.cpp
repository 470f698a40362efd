// Tests of putting an install run back: a run that fails after any of its items, or whose process is killed there
// and is recovered by the next program, leaves the files, folders, menu, ini files and registry exactly as they
// were before it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/model/app_item.h"
#include "install/model/content_items.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "install/model/registry_items.h"
#include "install/model/shortcut_items.h"
#include "install/model/system_items.h"
#include "install/run/install_run.h"
#include "install/run/run_recovery.h"
#include "machine_snapshot.h"
#include "platform/file_ops.h"
#include "platform/registry.h"
#include "platform/special_folders.h"
#include "run_test_util.h"
#include "support/scripted_dialogs.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::JournalsLeft;
using testing::SnapshotFiles;
using testing::SnapshotRegistry;

class RollbackTest : public testing::InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    dialogs_ = testing::ScriptedDialogs::Install();
  }
  void TearDown() override {
    ::unsetenv("KESTROM_TEST_FAULT");
    dialogs_.reset();
    InstallRunTest::TearDown();
  }

  // What the machine holds before the run: an old file (mode 0640, an old time), a file the package deletes,
  // an ini file, and registry values and a key the package changes or deletes.
  void PrepareMachine() {
    WriteFile(Path("app/old.txt"), "the old file");
    ::chmod(Path("app/old.txt").c_str(), 0640);
    ASSERT_TRUE(SetFileModificationDate(Path("app/old.txt"), 40000.5));
    WriteFile(Path("app/obsolete.txt"), "to be deleted");
    WriteFile(Path("app/settings.ini"), "[Main]\nColour=red\n");
    TXRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("Software\\Orvel", true));
    registry.WriteString("Existing", "old");
    registry.WriteString("Gone", "deleted by the package");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Orvel\\OldKey\\Inner", true));
    registry.WriteInteger("Count", 7);
  }

  // A package with an item of every kind that changes the machine, its uninstaller registered and logged.
  XOwned<TXInstall> MakePackage() {
    XOwned<TXInstall> package(XCreate<TXInstall>());
    TXUIAppItem* app = package->MainAppItem();
    app->optSaveLog = true;
    app->Title = "Orvel";
    app->Folder = "<install>";
    app->UIExe = "/usr/bin/kestrom-uninstall";
    app->UILog = "<ui>orvel.log";
    package->UIExt = "Orvel";
    const auto add = [&package](TXUICustomItem* item) { package->Items().Add(item); };
    for (const char* name : {"<install>", "<install>sub/deeper/", "<ui>"}) {
      auto* folder = XCreate<TXUIFolderItem>();
      folder->FolderName = name;
      add(folder);
    }
    const auto file = [&add](const std::string& name, const std::string& bytes) {
      auto* item = XCreate<TXUIFileItem>();
      item->FileName = name;
      item->Data().DataStream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      add(item);
    };
    file("<install>sub/deeper/new.bin", std::string(5000, 'n'));
    file("<install>old.txt", "the new file");
    auto* text = XCreate<TXUITextItem>();
    text->TextName = "readme";
    text->Text = "read me";
    add(text);
    auto* text_file = XCreate<TXUITextFileItem>();
    text_file->FileName = "<install>readme.txt";
    text_file->TextName = "readme";
    add(text_file);
    auto* remove = XCreate<TXUIDelFileItem>();
    remove->FileName = "<install>obsolete.txt";
    add(remove);
    auto* ini = XCreate<TXUISysProfilesItem>();
    ini->FileName = "<install>settings.ini";
    ini->SectionName = "Main";
    ini->KeyName = "Colour";
    ini->Value = "blue";
    add(ini);
    auto* group = XCreate<TXUIGroupItem>();
    group->FolderID = kFolderPrograms;
    group->GroupName = "Orvel Rollback";
    add(group);
    auto* icon = XCreate<TXUIIconItem>();
    icon->FolderID = kFolderPrograms;
    icon->LinkName = "Orvel Rollback/Orvel.desktop";
    icon->FileName = "<install>old.txt";
    add(icon);
    const auto value = [&add](const char* name, const char* data) {
      auto* item = XCreate<TXUIRegValItem>();
      item->KeyName = "Software\\Orvel";
      item->ValueName = name;
      item->Value = data;
      add(item);
    };
    value("New", "made by the package");
    value("Existing", "new");
    auto* deeper = XCreate<TXUIRegKeyItem>();
    deeper->KeyName = "Software\\Orvel\\Made\\Deep";
    add(deeper);
    auto* gone = XCreate<TXUIDelRegValItem>();
    gone->KeyName = "Software\\Orvel";
    gone->ValueName = "Gone";
    add(gone);
    auto* old_key = XCreate<TXUIDelRegKeyItem>();
    old_key->KeyName = "Software\\Orvel\\OldKey";
    add(old_key);
    return package;
  }

  // Runs the package with `fault` in a child process; answers how the child ended (waitpid's status).
  int RunInChild(const std::string& fault) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("KESTROM_TEST_FAULT", fault.c_str(), 1);
      ResetInstallState();
      InstallState().InstallLgID = 9;
      InstallState().InstallFolder = Path("app/");
      XOwned<TXInstall> package = MakePackage();
      ::_exit(RunInstall(*package, {}) ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
  }

  std::shared_ptr<testing::ScriptedDialogs> dialogs_;
};

TEST_F(RollbackTest, AFailureAfterAnyItemLeavesTheMachineAsItWas) {
  PrepareMachine();
  const fs::path sandbox = fs::path(std::getenv("HOME")).parent_path();
  const std::string files_before = SnapshotFiles(sandbox);
  const std::string registry_before = SnapshotRegistry();

  // After each of the package's items, then of the uninstall registration the run adds, and after the logs are
  // saved; a fault beyond that is none, and the run installs.
  for (std::int32_t k = 1;; ++k) {
    SCOPED_TRACE("a failure after item " + std::to_string(k));
    ASSERT_LT(k, 100);
    ::setenv("KESTROM_TEST_FAULT", ("fail-after:" + std::to_string(k)).c_str(), 1);
    ResetInstallState();
    InstallState().InstallLgID = 9;
    InstallState().InstallFolder = Path("app/");
    XOwned<TXInstall> package = MakePackage();
    if (RunInstall(*package, {})) {
      EXPECT_GT(k, 20) << "every item ran";
      break;
    }
    EXPECT_EQ(SnapshotFiles(sandbox), files_before);
    EXPECT_EQ(SnapshotRegistry(), registry_before);
    EXPECT_EQ(JournalsLeft(), std::vector<std::string>{});
  }
  // The run that installed keeps nothing of what it replaced.
  EXPECT_EQ(ReadFile(Path("app/old.txt")), "the new file");
  EXPECT_FALSE(fs::exists(Path("app/obsolete.txt")));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox)) {
    EXPECT_EQ(entry.path().filename().string().find(".kept-"), std::string::npos) << entry.path();
  }
}

// A run killed after any item leaves its journal; the next program to start finds the run gone, removes what its
// writes left half-made and puts every change back.
TEST_F(RollbackTest, AKillAfterAnyItemIsPutBackByTheNextStart) {
  PrepareMachine();
  const fs::path sandbox = fs::path(std::getenv("HOME")).parent_path();
  const std::string files_before = SnapshotFiles(sandbox);
  const std::string registry_before = SnapshotRegistry();

  for (std::int32_t k = 1;; ++k) {
    SCOPED_TRACE("a kill after item " + std::to_string(k));
    ASSERT_LT(k, 100);
    const int status = RunInChild("kill-after:" + std::to_string(k));
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "no fault: the run installs";
      EXPECT_GT(k, 20) << "every item ran";
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(JournalsLeft().size(), 1u) << "the killed run's journal";

    const std::vector<XRecoveredRun> recovered = RecoverInterruptedRuns();
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].Title, "Orvel");
    EXPECT_FALSE(recovered[0].Committed);
    EXPECT_EQ(recovered[0].Left, 0);
    EXPECT_EQ(SnapshotFiles(sandbox), files_before);
    EXPECT_EQ(SnapshotRegistry(), registry_before);
    EXPECT_EQ(JournalsLeft(), std::vector<std::string>{});
    EXPECT_TRUE(RecoverInterruptedRuns().empty()) << "a run is put back once";
  }
  EXPECT_EQ(ReadFile(Path("app/old.txt")), "the new file");
  EXPECT_EQ(JournalsLeft(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrom
