// Shared fixture of the install execution tests: classes, English words, path macros and a clean install state.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "core/object.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"
#include "install/run/install_macros.h"
#include "install/run/item_work.h"
#include "lang/packs/builtin_packs.h"
#include "platform/expander.h"
#include "platform/registry.h"
#include "platform/special_folders.h"
#include "platform/vo_system.h"

namespace kestrom::testing {

// Every test starts with English words, the system and install macros registered, the item work registered, a
// reset install state (language 9) whose install folder is an empty folder of its own under TMPDIR, and a
// fresh registry store.
class InstallRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInstallModelClasses();
    RegisterInstallItemWork();
    ASSERT_TRUE(UseBuiltInLanguage(9));
    system_.reset(XCreate<TXVoSystem>(XFolderScope::kUser));
    InitializeInstallMacros();
    ResetInstallState();
    InstallState().InstallLgID = 9;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(std::getenv("TMPDIR")) / (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    InstallState().InstallFolder = Path("app/");
    std::filesystem::remove(DefaultRegistryStorePath());
    std::filesystem::remove_all(Expand("<wpf>Uninstall Information/"));  // logs of earlier tests
    std::filesystem::remove_all(KestromStateFolder());                   // and journals of their runs
  }
  void TearDown() override {
    ResetInstallState();
    FinalizeInstallMacros();
    system_.reset();
  }

  // A path under this test's own folder.
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  static void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path root_;
  XOwned<TXVoSystem> system_;
};

}  // namespace kestrom::testing
