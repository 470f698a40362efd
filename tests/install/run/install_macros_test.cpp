// Tests of the install path macros and the uninstall log folder.
#include "install/run/install_macros.h"

#include <gtest/gtest.h>

#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"
#include "platform/expander.h"
#include "platform/vo_system.h"

namespace kestrom {
namespace {

// The fixture registers the model classes and resets the install state before the macros are
// initialized. It finalizes them before resetting again, so each test starts from an empty state.
class InstallMacrosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInstallModelClasses();
    ResetInstallState();
    InitializeInstallMacros();
  }
  void TearDown() override {
    FinalizeInstallMacros();
    ResetInstallState();
  }
};

TEST_F(InstallMacrosTest, MacrosTakeTheInstallStateAndItemsExpandInPlace) {
  TXInstallState& state = InstallState();
  // The state is set after the macros are initialized, and Expand still picks up these values, so
  // the macros read the state when text is expanded.
  state.InstallFolder = "/opt/Orvel Calendar/";
  state.GroupName = "Orvel";
  state.UninstallFolder = "/opt/Uninstall Information/orvel/";
  struct Case {
    const char* text;
    const char* expanded;
  };
  const Case cases[] = {
      {"<install>orvel.bin", "/opt/Orvel Calendar/orvel.bin"},
      {"<group>/<group>", "Orvel/Orvel"},
      {"<old>readme.txt", "readme.txt"},  // no older version: the bare file name
      {"<ui>orvel.log", "/opt/Uninstall Information/orvel/orvel.log"},
      {"<INSTALL>x", "<INSTALL>x"},  // exact, case-sensitive
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(Expand(test.text), test.expanded);
  }

  XOwned<TXUIFileItem> item(XCreate<TXUIFileItem>());
  item->FileName = "<install>orvel.bin";
  // ExpandMacros rewrites FileName in place. A second call finds no macro left, so nothing
  // changes.
  item->ExpandMacros();
  EXPECT_EQ(item->FileName, "/opt/Orvel Calendar/orvel.bin");
  item->ExpandMacros();
  EXPECT_EQ(item->FileName, "/opt/Orvel Calendar/orvel.bin") << "expanding again changes nothing";
}

TEST_F(InstallMacrosTest, UninstallLogsGoUnderTheProgramsFolderOfTheRun) {
  XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kUser));
  XOwned<TXInstall> package(XCreate<TXInstall>());
  package->UIExt = "orvel";
  // The flag chooses between the user's programs folder (false) and the program files folder
  // (true). optAdminRequired forces program files even when the flag is false.
  const std::string per_user = UninstallFolderFor(*package, false);
  EXPECT_EQ(per_user, system->UserProgramsFolder() + "Uninstall Information/orvel/");
  EXPECT_EQ(UninstallFolderFor(*package, true), system->ProgramFilesFolder() + "Uninstall Information/orvel/");
  package->optAdminRequired = true;
  EXPECT_EQ(UninstallFolderFor(*package, false), system->ProgramFilesFolder() + "Uninstall Information/orvel/");
}

}  // namespace
}  // namespace kestrom
