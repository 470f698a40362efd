// Tests of the package roots: section lists and FindText, copying with cloned items, resetting, the main
// application item, the item list's Reverse and the published part of a package as an object document.
#include "install/model/install.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/model/custom_ui.h"
#include "install/model/items.h"
#include "model_test_util.h"
#include "persistence/object_document.h"
#include "platform/expander.h"

namespace kestrom {
namespace {

using testing::ModelTest;

// Add creates an item of type T with the given language and appends it to package_'s Items,
// returning a pointer to it. AddText does the same for a named text.
class InstallTest : public ModelTest {
 protected:
  template <class T>
  T* Add(std::uint32_t lg_id = 0) {
    T* item = XCreate<T>();
    item->SetLgID(lg_id);
    package_->Items().Add(item);
    return item;
  }
  TXUITextItem* AddText(std::uint32_t lg_id, const std::string& name, const std::string& text) {
    TXUITextItem* item = Add<TXUITextItem>(lg_id);
    item->TextName = name;
    item->Text = text;
    return item;
  }

  // gtest builds a new fixture for each test, so each test starts with an empty package.
  XOwned<TXInstall> package_ = XMakeOwned<TXInstall>();
};

// BuildSectionLists sorts Items into text, component, search, upgrade and action lists. An item's
// Section overrides its type: a folder item marked isText lands among the texts, and a registry
// value marked isTemp lands among the actions.
TEST_F(InstallTest, SectionListsFollowTheItemsInOrder) {
  auto* text = Add<TXUITextItem>();
  auto* folder = Add<TXUIFolderItem>();
  auto* component = Add<TXUIComponentItem>();
  auto* search = Add<TXUIFolderSearchVersionItem>();
  auto* upgrade = Add<TXUIFolderItem>();
  // With Section set to isUpgrade, this folder item goes to UpgradeItems instead of the action
  // list.
  upgrade->Section = isUpgrade;
  auto* temp = Add<TXUIRegValItem>();
  temp->Section = isTemp;
  auto* moved_text = Add<TXUIFolderItem>();
  moved_text->Section = isText;

  package_->BuildSectionLists();
  const auto items_of = [](const TXUIObjectList& list) {
    return std::vector<TXUICustomItem*>(list.begin(), list.end());
  };
  EXPECT_EQ(items_of(package_->TextItems()), (std::vector<TXUICustomItem*>{text, moved_text}));
  EXPECT_EQ(items_of(package_->ComponentItems()), (std::vector<TXUICustomItem*>{component}));
  EXPECT_EQ(items_of(package_->SearchItems()), (std::vector<TXUICustomItem*>{search}));
  EXPECT_EQ(items_of(package_->UpgradeItems()), (std::vector<TXUICustomItem*>{upgrade}));
  // The action list keeps the plain folder item and the isTemp registry value in Items order.
  EXPECT_EQ(items_of(package_->ActionItems()), (std::vector<TXUICustomItem*>{folder, temp}));

  // Rebuilding starts again from Items, and the lists never own their items.
  package_->Items().Delete(0);
  package_->BuildSectionLists();
  // Delete(0) removed the first text item, and the rebuild reads Items afresh, so only the moved
  // folder item remains among the texts.
  EXPECT_EQ(items_of(package_->TextItems()), (std::vector<TXUICustomItem*>{moved_text}));
}

// A text matches when its language is 0 or equals the language asked for, and the first match in
// Items order wins. For "greeting" asked in 1050, the neutral "Hello, everyone" comes before
// "Bok". Language 0 stands for InstallState().InstallLgID, and names compare case-sensitively.
TEST_F(InstallTest, FindTextTakesTheFirstMatchingLanguage) {
  AddText(0, "greeting", "Hello, everyone");
  AddText(1050, "greeting", "Bok");
  AddText(9, "farewell", "Goodbye");
  AddText(1050, "only_hr", "Samo hrvatski");
  AddText(0, "Case", "upper");
  package_->BuildSectionLists();

  struct Case {
    const char* what;
    std::uint32_t install_lg_id;
    std::uint32_t lg_id;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"a language-neutral text listed first wins", 9, 1050, "greeting", "Hello, everyone"},
      {"an exact language", 9, 9, "farewell", "Goodbye"},
      {"another language's only text", 9, 9, "only_hr", ""},
      {"language 0 asks for the install language", 1050, 0, "only_hr", "Samo hrvatski"},
      {"language 0 outside the install language", 9, 0, "only_hr", ""},
      {"names match exactly", 9, 9, "case", ""},
      {"unknown name", 9, 9, "nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // InstallLgID is global state, so every case sets it before calling FindText, and the cases do
    // not depend on their order.
    InstallState().InstallLgID = c.install_lg_id;
    EXPECT_EQ(package_->FindText(c.lg_id, c.name), c.text);
  }
}

// Building the lists fills each text file item's Content by looking up its TextName in its own
// language. Both license files receive the neutral text, because it is listed before the 1050 one.
// "readme" finds no text, so the stale Content is cleared to empty.
TEST_F(InstallTest, BuildingTheListsFillsTextFilesFromTheTexts) {
  AddText(0, "license", "neutral licence");
  AddText(1050, "license", "licenca");
  auto* english = Add<TXUITextFileItem>(9);
  english->TextName = "license";
  auto* croatian = Add<TXUITextFileItem>(1050);
  croatian->TextName = "license";
  auto* missing = Add<TXUITextFileItem>();
  missing->TextName = "readme";
  missing->Content = "stale";
  package_->BuildSectionLists();
  EXPECT_EQ(english->Content, "neutral licence");
  EXPECT_EQ(croatian->Content, "neutral licence") << "the neutral text comes first";
  EXPECT_EQ(missing->Content, "");
}

// Assign copies the title, language list, options, design with top image and app items, clones
// every item, and rebuilds the section lists over the clones.
TEST_F(InstallTest, AssignClonesTheItemsAndRebuildsTheLists) {
  package_->Title = "Orvel Calendar";
  package_->LgIDs.Add("9");
  package_->LgIDs.Add("1050");
  package_->optShowCreateDesktopShortcut = false;
  package_->optAdminRequired = true;
  package_->Design().SetTopColor1(0x00FF8000);
  const std::vector<std::uint8_t> image = {0x89, 'P', 'N', 'G'};
  package_->Design().TopImage().DataStream().WriteBuffer(image.data(), 4);
  package_->MainAppItem()->Title = "Calendar";
  AddText(0, "license", "text");
  auto* file = Add<TXUIFileItem>();
  file->FileName = "<install>calendar";
  const std::uint8_t byte = 42;
  file->Data().DataStream().WriteBuffer(&byte, 1);
  auto* search = Add<TXUIRegSearchVersionItem>();
  search->KeyName = "Software\\Orvel";

  XOwned<TXInstall> copy = XMakeOwned<TXInstall>();
  // The copy starts empty, so every value checked below can only come from package_.
  copy->Assign(package_.get());
  EXPECT_EQ(copy->Title, "Orvel Calendar");
  EXPECT_EQ(copy->LgIDs.Lines(), (std::vector<std::string>{"9", "1050"}));
  EXPECT_FALSE(copy->optShowCreateDesktopShortcut);
  EXPECT_TRUE(copy->optAdminRequired);
  EXPECT_EQ(copy->Design().TopColor1(), 0x00FF8000);
  EXPECT_EQ(copy->Design().TopImage().DataStream().Bytes(), image);
  ASSERT_EQ(copy->AppItems().Count(), 1);
  EXPECT_EQ(copy->AppItems()[0]->Title, "Calendar");
  ASSERT_EQ(copy->Items().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(copy->Items()[i], package_->Items()[i]) << "items are cloned, not shared";
    EXPECT_TRUE(SameItem(copy->Items()[i], package_->Items()[i]));
  }
  EXPECT_EQ(dynamic_cast<TXUIFileItem&>(*copy->Items()[1]).Data().DataStream().Bytes(), std::vector<std::uint8_t>{42});
  ASSERT_EQ(copy->SearchItems().Count(), 1);
  EXPECT_EQ(copy->SearchItems()[0], copy->Items()[2]) << "the copy's lists point into its own items";

  // Assigning again replaces everything; the old clones go.
  package_->Items().Delete(0);
  copy->Assign(package_.get());
  EXPECT_EQ(copy->Items().Count(), 2);
  EXPECT_EQ(copy->TextItems().Count(), 0);

  // A log takes the common part from a package.
  XOwned<TXUndo> log = XMakeOwned<TXUndo>();
  // TXUndo's Assign takes the admin option, the items and the app items from the package.
  log->Assign(package_.get());
  EXPECT_TRUE(log->optAdminRequired);
  EXPECT_EQ(log->Items().Count(), 2);
  EXPECT_EQ(log->MainAppItem()->Title, "Calendar");
}

// Clear restores defaults. optShowCreateDesktopShortcut returns to true, so a reset package shows
// the desktop shortcut option while the other options shown return to false.
TEST_F(InstallTest, ClearResetsThePackage) {
  package_->Title = "Orvel Calendar";
  package_->UIExt = "Orvel";
  package_->LgIDs.Add("9");
  package_->optAppUpdate = true;
  package_->optShowCreateDesktopShortcut = false;
  package_->optRestart = true;
  package_->MainAppItem();
  Add<TXUITextItem>();
  package_->BuildSectionLists();
  package_->Clear();
  EXPECT_TRUE(package_->Title.empty());
  EXPECT_TRUE(package_->UIExt.empty());
  EXPECT_EQ(package_->LgIDs.Count(), 0);
  EXPECT_FALSE(package_->optAppUpdate);
  EXPECT_TRUE(package_->optShowCreateDesktopShortcut);
  EXPECT_FALSE(package_->optRestart);
  EXPECT_EQ(package_->AppItems().Count(), 0);
  EXPECT_EQ(package_->Items().Count(), 0);
  EXPECT_EQ(package_->TextItems().Count(), 0);
}

// MainAppItem creates the first app item when there is none, with LaunchOperation "open". Later
// calls return that same first item and add nothing.
TEST_F(InstallTest, MainAppItemIsTheFirstApplication) {
  TXUIAppItem* main = package_->MainAppItem();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(package_->AppItems().Count(), 1);
  EXPECT_EQ(main->LaunchOperation, "open");
  // Add() on the app item list returns the new item, so its title can be set in the same line.
  package_->AppItems().Add()->Title = "second";
  EXPECT_EQ(package_->MainAppItem(), main);
  EXPECT_EQ(package_->AppItems().Count(), 2);
}

// Reverse changes only the order: the same item objects are found at reversed indexes.
TEST_F(InstallTest, ReverseKeepsTheItems) {
  auto* first = Add<TXUIFolderItem>();
  auto* second = Add<TXUIFolderItem>();
  auto* third = Add<TXUIFolderItem>();
  package_->Items().Reverse();
  EXPECT_EQ(package_->Items()[0], third);
  EXPECT_EQ(package_->Items()[1], second);
  EXPECT_EQ(package_->Items()[2], first);
}

// Replaces "<t>" with "T", which makes the fields that expanded easy to spot.
std::string ExpandTestMacro(void*, const std::string& text) { return ReplaceMacro(text, "<t>", "T"); }

// Only Mutex, Folder, Launch, LaunchParams, UIExe, UILog and each CleanFolders entry expand. The
// titles, Icon, Version, MutexTitle, WndTitle and LaunchOperation keep "<t>".
TEST_F(InstallTest, ApplicationItemExpandsItsPathsOnly) {
  RegisterExpander(&ExpandTestMacro, this);
  TXUIAppItem* app = package_->MainAppItem();
  for (std::string* field :
       {&app->Title, &app->LogTitle, &app->Icon, &app->Version, &app->Mutex, &app->MutexTitle, &app->WndTitle,
        &app->Folder, &app->LaunchOperation, &app->Launch, &app->LaunchParams, &app->UIExe, &app->UILog}) {
    *field = "<t>";
  }
  app->CleanFolders = {"<t>/a", "<t>/b"};
  app->ExpandMacros();
  // The expander is removed straight after ExpandMacros, so it is not left registered beyond this
  // expansion.
  UnregisterExpander(&ExpandTestMacro, this);
  for (std::string* field : {&app->Mutex, &app->Folder, &app->Launch, &app->LaunchParams, &app->UIExe, &app->UILog}) {
    EXPECT_EQ(*field, "T");
  }
  for (std::string* field : {&app->Title, &app->LogTitle, &app->Icon, &app->Version, &app->MutexTitle, &app->WndTitle,
                             &app->LaunchOperation}) {
    EXPECT_EQ(*field, "<t>");
  }
  EXPECT_EQ(app->CleanFolders, (std::vector<std::string>{"T/a", "T/b"}));
}

// SaveObjectDocument writes the package's published properties, and CreateFromDocument builds a
// new object of the stored class. The checks show what comes back: language, texts, options,
// design colour, top image bytes and width, and both app items with their per-language texts.
TEST_F(InstallTest, PublishedPartOfAPackageRoundTripsThroughAnObjectDocument) {
  package_->SetLgID(1050);
  package_->Title = "Orvel Calendar";
  package_->DefaultFolderName = "<pf>Orvel\\Calendar";
  package_->LgIDs.SetLines({"9", "1050"});
  package_->optShowCreateDesktopShortcut = false;
  package_->optSilent = true;
  // A negative colour value has to come back unchanged.
  package_->Design().SetShadowColor(-16777201);
  const std::vector<std::uint8_t> image = {1, 2, 3};
  package_->Design().TopImage().DataStream().WriteBuffer(image.data(), 3);
  package_->Design().TopImage().SetWidth(624);
  TXUIAppItem* app = package_->MainAppItem();
  app->optSaveLog = true;
  app->AppIdx = 2;
  app->LaunchOperation = "open";
  app->Launch = "<install>calendar";
  app->CleanFolders = {"<install>cache", "<install>logs"};
  app->UIInfo.Add("Publisher", "Orvel d.o.o.", 0);
  app->UIInfo.Add("Comments", "Kalendar", 1050);
  app->TitleExtension.Add("", "(Free)", 9);
  package_->AppItems().Add()->Title = "Calendar Sync";

  XMemoryStream document;
  ASSERT_TRUE(TXObjectComponent::SaveObjectDocument(*package_, document));
  document.SetPosition(0);
  XOwned<RootObject> created(TXObjectComponent::CreateFromDocument(document));
  // The dynamic_cast confirms that the document recreated a TXInstall, not some other root object.
  auto* copy = dynamic_cast<TXInstall*>(created.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->LgID(), 1050u);
  EXPECT_EQ(copy->Title, "Orvel Calendar");
  EXPECT_EQ(copy->DefaultFolderName, "<pf>Orvel\\Calendar");
  EXPECT_EQ(copy->LgIDs.Lines(), (std::vector<std::string>{"9", "1050"}));
  EXPECT_FALSE(copy->optShowCreateDesktopShortcut);
  EXPECT_TRUE(copy->optSilent);
  EXPECT_EQ(copy->Design().ShadowColor(), -16777201);
  EXPECT_EQ(copy->Design().TopImage().DataStream().Bytes(), image);
  EXPECT_EQ(copy->Design().TopImage().Width(), 624);
  ASSERT_EQ(copy->AppItems().Count(), 2);
  const TXUIAppItem* app_copy = copy->AppItems()[0];
  EXPECT_TRUE(app_copy->optSaveLog);
  EXPECT_EQ(app_copy->AppIdx, 2);
  EXPECT_EQ(app_copy->Launch, "<install>calendar");
  EXPECT_EQ(app_copy->CleanFolders, app->CleanFolders);
  EXPECT_EQ(app_copy->UIInfo.Text("Publisher", 1050), "Orvel d.o.o.") << "falls back to the neutral text";
  EXPECT_EQ(app_copy->UIInfo.Text("Comments", 1050), "Kalendar");
  // "Comments" exists only for 1050, so asking in language 9 gives an empty text rather than
  // borrowing another language's text.
  EXPECT_EQ(app_copy->UIInfo.Text("Comments", 9), "");
  // The title extension is stored under an empty name and still found by that name.
  EXPECT_EQ(app_copy->TitleExtension.Text("", 9), "(Free)");
  EXPECT_EQ(copy->AppItems()[1]->Title, "Calendar Sync");
}

}  // namespace
}  // namespace kestrom
