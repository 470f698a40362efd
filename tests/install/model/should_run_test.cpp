// Tests of item selection (ShouldRun, as one table of cases) and the default component selection.
#include "install/model/should_run.h"

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "install/model/content_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "model_test_util.h"

namespace kestrom {
namespace {

using testing::ModelTest;

class ShouldRunTest : public ModelTest {};

TEST_F(ShouldRunTest, RulesDecideInTheirOrder) {
  // Every row below sets all eight fields, so the defaults here never take effect.
  struct Case {
    const char* what;
    TXUIConditions condition;
    TXUIConditions run = {};
    std::uint32_t item_lg_id = 0;
    std::uint32_t install_lg_id = 9;
    std::uint8_t component = 0;
    bool component_selected = true;
    bool runs;
  };
  // Fields in order: name, item conditions, run conditions, item language, install language,
  // component index, whether that component is selected, expected answer; an item language of 0
  // matches any install language.
  const Case cases[] = {
      {"empty condition never runs", {}, {}, 0, 9, 0, true, false},
      {"empty condition, demo run", {}, {cdDemo}, 0, 9, 0, true, false},
      {"always runs", {cdAlways}, {}, 0, 9, 0, true, true},
      {"always and old, no old version", {cdAlways, cdOld}, {}, 0, 9, 0, true, true},
      {"always and old, old version", {cdAlways, cdOld}, {cdOld}, 0, 9, 0, true, true},
      {"other language", {cdAlways}, {}, 1050, 9, 0, true, false},
      {"its language", {cdAlways}, {}, 1050, 1050, 0, true, true},
      {"every language, English", {cdAlways}, {}, 0, 9, 0, true, true},
      {"every language, Croatian", {cdAlways}, {}, 0, 1050, 0, true, true},
      {"component not selected", {cdAlways}, {}, 0, 9, 3, false, false},
      {"component selected", {cdAlways}, {}, 0, 9, 3, true, true},
      {"demo run: always does not run", {cdAlways}, {cdDemo}, 0, 9, 0, true, false},
      {"demo run: demo runs", {cdDemo}, {cdDemo}, 0, 9, 0, true, true},
      {"demo run: demo and old runs without old", {cdDemo, cdOld}, {cdDemo}, 0, 9, 0, true, true},
      {"demo run: language still decides first", {cdDemo}, {cdDemo}, 1050, 9, 0, true, false},
      {"demo run: component still decides first", {cdDemo}, {cdDemo}, 0, 9, 4, false, false},
      {"only demo, ordinary run", {cdDemo}, {}, 0, 9, 0, true, false},
      {"demo and old, ordinary run with old", {cdDemo, cdOld}, {cdOld}, 0, 9, 0, true, true},
      {"reinstall without reinstall", {cdReinstall}, {}, 0, 9, 0, true, false},
      {"reinstall with reinstall", {cdReinstall}, {cdReinstall}, 0, 9, 0, true, true},
      {"not reinstall without reinstall", {cdNotReinstall}, {}, 0, 9, 0, true, true},
      {"not reinstall with reinstall", {cdNotReinstall}, {cdReinstall}, 0, 9, 0, true, false},
      {"both reinstall flags act as reinstall, with",
       {cdReinstall, cdNotReinstall},
       {cdReinstall},
       0,
       9,
       0,
       true,
       true},
      {"both reinstall flags act as reinstall, without", {cdReinstall, cdNotReinstall}, {}, 0, 9, 0, true, false},
      {"old without old", {cdOld}, {}, 0, 9, 0, true, false},
      {"old with old", {cdOld}, {cdOld}, 0, 9, 0, true, true},
      {"not old with old", {cdNotOld}, {cdOld}, 0, 9, 0, true, false},
      {"card mode outside card mode", {cdCardMode}, {}, 0, 9, 0, true, false},
      {"not card mode outside card mode", {cdNotCardMode}, {}, 0, 9, 0, true, true},
      {"all users in a single-user run", {cdAllUsers}, {}, 0, 9, 0, true, false},
      {"single user in a single-user run", {cdSingleUser}, {}, 0, 9, 0, true, true},
      {"single user in an all-users run", {cdSingleUser}, {cdAllUsers}, 0, 9, 0, true, false},
      {"every pair must hold: old and not reinstall", {cdOld, cdNotReinstall}, {cdOld}, 0, 9, 0, true, true},
      {"every pair must hold: one fails", {cdOld, cdNotReinstall}, {cdOld, cdReinstall}, 0, 9, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets between cases so no selection or run condition carries over; the install language
    // survives a reset, which is why it is set for every case.
    ResetInstallState();
    InstallState().InstallLgID = c.install_lg_id;
    InstallState().RunConditions = c.run;
    // Reset leaves component 0 selected, and this line overrides that bit with the case's own
    // choice, so a row can also deselect component 0.
    InstallState().SelectedComponents.set(c.component, c.component_selected);
    XOwned<TXUIFolderItem> item = XMakeOwned<TXUIFolderItem>();
    item->Condition = c.condition;
    // Item language, component and conditions are set on a fresh folder item, so only the case's
    // values decide.
    item->SetLgID(c.item_lg_id);
    item->Component = c.component;
    EXPECT_EQ(ShouldRun(*item), c.runs);
  }
}

TEST_F(ShouldRunTest, DefaultComponentsFollowTheLanguage) {
  XOwned<TXInstall> package = XMakeOwned<TXInstall>();
  const auto add_component = [&](std::uint32_t lg_id, std::uint8_t idx) {
    auto* component = XCreate<TXUIComponentItem>();
    component->SetLgID(lg_id);
    component->Idx = idx;
    package->Items().Add(component);
  };
  // Components of language 0, 9 and 1050 get indexes 3, 5 and 7, so the expected sets show which
  // languages were picked.
  add_component(0, 3);
  add_component(9, 5);
  add_component(1050, 7);
  auto* text = XCreate<TXUITextItem>();  // in the component section, but not a component
  // A text item in the component section must not add a bit, since it is not a component item.
  text->Section = isComponent;
  package->Items().Add(text);
  package->BuildSectionLists();

  // Bit 9 is set before the call, and the expected set lacks it, so the selection is replaced
  // rather than added to, except that bit 0 stays.
  InstallState().SelectedComponents.set(9);
  SelectDefaultComponents(*package);
  TXComponentSet expected;
  for (int bit : {0, 3, 5}) expected.set(static_cast<std::size_t>(bit));
  EXPECT_EQ(InstallState().SelectedComponents, expected);

  InstallState().InstallLgID = 1050;
  // After the switch to language 1050, 5 makes way for 7, while 3 stays because its language 0
  // matches every language.
  SelectDefaultComponents(*package);
  expected.reset(5);
  expected.set(7);
  EXPECT_EQ(InstallState().SelectedComponents, expected);
}

TEST_F(ShouldRunTest, ResetKeepsTheLanguageAndSelectsComponentZero) {
  TXInstallState& state = InstallState();
  state.InstallLgID = 1050;
  state.InstallFolder = "/opt/orvel/";
  state.OldVersion = "4.0.0.1";
  state.CreateDesktopShortcut = true;
  state.SelectedComponents.reset();
  // Bit 200 is set so that the check after reset shows the old selection is dropped, not merged.
  state.SelectedComponents.set(200);
  state.RunConditions = {cdOld};
  state.Elevated = true;
  ResetInstallState();
  EXPECT_EQ(state.InstallLgID, 1050u);
  EXPECT_TRUE(state.InstallFolder.empty());
  EXPECT_TRUE(state.OldVersion.empty());
  EXPECT_FALSE(state.CreateDesktopShortcut);
  // The set built from the value 1 holds bit 0 only, so after reset just component 0 is selected.
  EXPECT_EQ(state.SelectedComponents, TXComponentSet(1));
  EXPECT_TRUE(state.RunConditions.Empty());
  EXPECT_FALSE(state.Elevated);
}

TEST_F(ShouldRunTest, LocalMachineIsWorkedUnderTheCurrentUserUnlessElevated) {
  // While not elevated, local-machine work is moved to the current user; other roots pass through
  // unchanged.
  EXPECT_EQ(EffectiveRootID(HKEY_LOCAL_MACHINE), HKEY_CURRENT_USER);
  EXPECT_EQ(EffectiveRootID(HKEY_CLASSES_ROOT), HKEY_CLASSES_ROOT);
  InstallState().Elevated = true;
  // Once Elevated is set, the same call keeps the local-machine root.
  EXPECT_EQ(EffectiveRootID(HKEY_LOCAL_MACHINE), HKEY_LOCAL_MACHINE);
}

}  // namespace
}  // namespace kestrom
