// Tests of the item family's protocol: which fields ExpandMacros changes, the display texts, the undo entries,
// the program-side constructors and the base Execute.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "install/model/custom_ui.h"
#include "install/model/items.h"
#include "model_test_util.h"
#include "platform/expander.h"
#include "platform/special_folders.h"

namespace kestrom {
namespace {

using testing::ItemClassNames;
using testing::ModelTest;
using testing::NewItem;
using testing::OrdinalOf;
using testing::StringOf;

// Expands "<t>" to "T".
std::string ExpandTestMacro(void*, const std::string& text) { return ReplaceMacro(text, "<t>", "T"); }

// SetUp registers ExpandTestMacro after the base setup, and TearDown unregisters it before the
// base teardown, so the expander is present for the whole body of each test.
class ItemBehaviourTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    RegisterExpander(&ExpandTestMacro, this);
  }
  void TearDown() override {
    UnregisterExpander(&ExpandTestMacro, this);
    ModelTest::TearDown();
  }
};

// Sets every string property of `item` to its own name, with `prefix` in front.
void NameStrings(TXUICustomItem& item, const std::string& prefix = {}) {
  // Walks the published property metadata, so every string property is covered without naming it.
  // With prefix "<t>", FileName becomes "<t>FileName", and each field's value then reveals which
  // field it came from.
  for (const XPropertyInfo* info : item.PublishedProperties().All()) {
    if (info->Kind == XPropertyKind::kString) info->SetString(item, prefix + info->Name);
  }
}

// Every item class gets all its strings set to "<t>Name" and then calls ExpandMacros. A field
// counts as expanded when it became "TName"; any other field must still read "<t>Name". Classes
// missing from the map must change nothing.
TEST_F(ItemBehaviourTest, ExpandMacrosChangesTheListedFieldsOnly) {
  // Derived classes list their base's fields plus their own. For example, TXUIXIniItem adds Value
  // to the FileName and ValueName of TXUICustomXIniItem.
  const std::map<std::string, std::set<std::string>> expanded = {
      {"TXUIFolderItem", {"FolderName"}},
      {"TXUIDelFolderItem", {"FolderName"}},
      {"TXUICustomFileItem", {"FileName"}},
      {"TXUIFileItem", {"FileName"}},
      {"TXUITextFileItem", {"FileName"}},
      {"TXUICopyFileItem", {"FileName", "SourceName"}},
      {"TXUIDelFileItem", {"FileName"}},
      {"TXUICustomFilesItem", {"FolderName"}},
      {"TXUICopyFilesItem", {"FolderName", "SourceFolder"}},
      {"TXUIDelFilesItem", {"FolderName"}},
      {"TXUIRenameFileItem", {"FileName", "SourceName"}},
      {"TXUIRenameFilesItem", {"FolderName"}},
      {"TXUIGroupItem", {"GroupName"}},
      {"TXUIDelGroupItem", {"GroupName"}},
      {"TXUIIconItem", {"LinkName", "FileName", "Parameters", "WorkingFolder"}},
      {"TXUIDelIconItem", {"LinkName"}},
      {"TXUICustomXIniItem", {"FileName", "ValueName"}},
      {"TXUIXIniItem", {"FileName", "ValueName", "Value"}},
      {"TXUIDelXIniItem", {"FileName", "ValueName"}},
      {"TXUICustomRegItem", {"KeyName"}},
      {"TXUIRegKeyItem", {"KeyName"}},
      {"TXUIDelRegKeyItem", {"KeyName"}},
      {"TXUICustomRegValItem", {"KeyName", "ValueName"}},
      {"TXUIRegValItem", {"KeyName", "ValueName", "Value"}},
      {"TXUIDelRegValItem", {"KeyName", "ValueName"}},
      {"TXUIExecuteItem", {"FileName", "Parameters", "WorkingFolder"}},
      {"TXUISysProfilesItem", {"SectionName", "KeyName", "Value", "FileName"}},
      {"TXUICustomSearchVersionItem", {"FileName"}},
      {"TXUIFolderSearchVersionItem", {"FileName"}},
      {"TXUIRegSearchVersionItem", {"FileName", "KeyName", "ValueName"}},
  };
  for (const std::string& name : ItemClassNames()) {
    SCOPED_TRACE(name);
    XOwned<TXUICustomItem> item = NewItem(name);
    ASSERT_NE(item, nullptr);
    NameStrings(*item, "<t>");
    item->ExpandMacros();
    std::set<std::string> changed;
    for (const XPropertyInfo* info : item->PublishedProperties().All()) {
      if (info->Kind != XPropertyKind::kString) continue;
      const std::string value = info->GetString(*item);
      // For example, "<t>KeyName" expanded to "TKeyName".
      if (value == "T" + info->Name) {
        changed.insert(info->Name);
      } else {
        EXPECT_EQ(value, "<t>" + info->Name);
      }
    }
    const auto found = expanded.find(name);
    EXPECT_EQ(changed, found == expanded.end() ? std::set<std::string>{} : found->second);
  }
}

// With each string equal to its own name, the display text shows which field it is built from.
// "FolderNameFilter" is FolderName followed directly by Filter. Classes missing from the map must
// show an empty text.
TEST_F(ItemBehaviourTest, DisplayTextsNameWhatTheItemWorksOn) {
  const std::map<std::string, std::string> texts = {
      {"TXUIFolderItem", "FolderName"},
      {"TXUIDelFolderItem", "FolderName"},
      {"TXUICustomFileItem", "FileName"},
      {"TXUIFileItem", "FileName"},
      {"TXUITextFileItem", "FileName"},
      {"TXUICopyFileItem", "FileName"},
      {"TXUIDelFileItem", "FileName"},
      {"TXUICopyFilesItem", "FolderNameFilter"},
      {"TXUIDelFilesItem", "FolderNameFilter"},
      {"TXUIRenameFileItem", "FileName"},
      {"TXUIRenameFilesItem", "FolderNameFilter"},
      {"TXUIGroupItem", "GroupName"},
      {"TXUIDelGroupItem", "GroupName"},
      {"TXUIIconItem", "LinkName"},
      {"TXUIDelIconItem", "LinkName"},
      {"TXUICustomXIniItem", "FileName"},
      {"TXUIXIniItem", "FileName"},
      {"TXUIDelXIniItem", "FileName"},
      {"TXUICustomRegItem", "KeyName"},
      {"TXUIRegKeyItem", "KeyName"},
      {"TXUIDelRegKeyItem", "KeyName"},
      {"TXUICustomRegValItem", "KeyName"},
      {"TXUIRegValItem", "KeyName"},
      {"TXUIDelRegValItem", "KeyName"},
      {"TXUIExecuteItem", "FileName"},
  };
  for (const std::string& name : ItemClassNames()) {
    SCOPED_TRACE(name);
    XOwned<TXUICustomItem> item = NewItem(name);
    ASSERT_NE(item, nullptr);
    NameStrings(*item);
    const auto found = texts.find(name);
    EXPECT_EQ(item->GetDisplayText(), found == texts.end() ? std::string() : found->second);
  }
}

TEST_F(ItemBehaviourTest, UndoEntriesReverseWhatTheItemDid) {
  // Group and icon undo entries put the programs folder in front of the name, for example programs
  // + "GroupName", so that folder must not be empty for the prefix to show.
  const std::string programs = SpecialFolder(kFolderPrograms);
  ASSERT_FALSE(programs.empty());
  struct Expected {
    const char* undo_class;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::int64_t> ordinals;
  };
  const std::map<std::string, Expected> entries = {
      {"TXUIFolderItem", {"TXUIDelFolderItem", {{"FolderName", "FolderName"}}, {}}},
      {"TXUIFileItem", {"TXUIDelFileItem", {{"FileName", "FileName"}}, {}}},
      {"TXUITextFileItem", {"TXUIDelFileItem", {{"FileName", "FileName"}}, {}}},
      {"TXUICopyFileItem", {"TXUIDelFileItem", {{"FileName", "FileName"}}, {}}},
      {"TXUICopyFilesItem",
       {"TXUIDelFilesItem", {{"FolderName", "FolderName"}, {"Filter", "Filter"}}, {{"IncludeSubFolders", 1}}}},
      {"TXUIGroupItem", {"TXUIDelFolderItem", {{"FolderName", programs + "GroupName"}}, {}}},
      {"TXUIIconItem", {"TXUIDelFileItem", {{"FileName", programs + "LinkName"}}, {}}},
      {"TXUIRegKeyItem",
       {"TXUIDelRegKeyItem", {{"KeyName", "KeyName"}}, {{"RootID", HKEY_USERS}, {"Options", optrFailIfExists}}}},
      {"TXUIRegValItem",
       {"TXUIDelRegValItem",
        {{"KeyName", "KeyName"}, {"ValueName", "ValueName"}},
        {{"RootID", HKEY_USERS}, {"Options", optrNone}}}},
  };
  for (const std::string& name : ItemClassNames()) {
    SCOPED_TRACE(name);
    XOwned<TXUICustomItem> item = NewItem(name);
    ASSERT_NE(item, nullptr);
    NameStrings(*item);
    // Every common field is given a non-default value, so the checks below tell which fields the
    // entry copies (Section, Component, language) and which it resets (ErrorOptions to eoIgnore,
    // Condition to cdAlways, SaveUndo false, LogIdx 0, IsUndo true).
    item->SetLgID(1050);
    item->LogIdx = 4;
    item->ErrorOptions = eoAbort;
    item->Section = isTemp;
    item->Component = 3;
    item->SaveUndo = true;
    item->Condition = {cdOld, cdNotReinstall};
    // These properties are set by name only on classes that have them, and Options only when its
    // enum is TXUIRegOptions, since another class could have an Options property of a different
    // type.
    if (const XPropertyInfo* info = item->PublishedProperties().Find("IncludeSubFolders")) info->SetOrdinal(*item, 1);
    if (const XPropertyInfo* info = item->PublishedProperties().Find("RootID")) info->SetOrdinal(*item, HKEY_USERS);
    if (const XPropertyInfo* info = item->PublishedProperties().Find("Options")) {
      if (info->Enum == &XEnumTypeOf<TXUIRegOptions>()) info->SetOrdinal(*item, optrFailIfExists);
    }

    XOwned<TXUICustomItem> entry = item->CreateUndoEntry();
    const auto found = entries.find(name);
    // A class without a map entry must produce no undo entry at all.
    if (found == entries.end()) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->ClassName(), found->second.undo_class);
    EXPECT_EQ(entry->ErrorOptions, eoIgnore);
    EXPECT_EQ(entry->Section, isTemp);
    EXPECT_EQ(entry->Component, 3);
    EXPECT_EQ(entry->LgID(), 1050u);
    EXPECT_TRUE(entry->IsUndo);
    EXPECT_EQ(entry->Condition, (TXUIConditions{cdAlways}));
    EXPECT_FALSE(entry->SaveUndo);
    EXPECT_EQ(entry->LogIdx, 0);
    for (const auto& [property, value] : found->second.strings) {
      EXPECT_EQ(StringOf(*entry, property), value) << property;
    }
    for (const auto& [property, value] : found->second.ordinals) {
      EXPECT_EQ(OrdinalOf(*entry, property), value) << property;
    }
  }
}

// CreateUndoEntryFor deletes the path it is given, here "readme1.txt", rather than the item's own
// FileName.
TEST_F(ItemBehaviourTest, FileItemUndoEntryCanNameThePathActuallyWritten) {
  XOwned<TXUIFileItem> item = XMakeOwned<TXUIFileItem>();
  item->FileName = "/opt/orvel/readme.txt";
  XOwned<TXUICustomItem> entry = item->CreateUndoEntryFor("/opt/orvel/readme1.txt");
  ASSERT_NE(dynamic_cast<TXUIDelFileItem*>(entry.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TXUIDelFileItem&>(*entry).FileName, "/opt/orvel/readme1.txt");
}

// Each CreateItem appends the new item to the owner's Items after what is already there, sets the
// Section by item kind, and leaves Condition at cdAlways.
TEST_F(ItemBehaviourTest, ProgramSideConstructorsFileTheirItemsWithTheOwner) {
  XOwned<TXUndo> log = XMakeOwned<TXUndo>();
  log->Items().Add(XCreate<TXUIFolderItem>());

  TXUIRegKeyItem* key =
      TXUIRegKeyItem::CreateItem(log.get(), eoShow, true, HKEY_CURRENT_USER, "Software\\Orvel", optrNone);
  TXUIRegValItem* value = TXUIRegValItem::CreateItem(log.get(), eoIgnore, true, HKEY_LOCAL_MACHINE, "Software\\Orvel",
                                                     "Publisher", "", optrString, optrNone);
  TXUIDelFileItem* log_file = TXUIDelFileItem::CreateItem(log.get(), eoIgnore, "/home/u/ui/calendar.log");
  TXUIDelFolderItem* folder = TXUIDelFolderItem::CreateItem(log.get(), eoShow, "/opt/orvel/");
  TXUIDelFilesItem* files = TXUIDelFilesItem::CreateItem(log.get(), eoIgnore, "/opt/orvel/", "*.tmp;*.bak", true);
  TXUIDelXIniItem* xini = TXUIDelXIniItem::CreateItem(log.get(), eoIgnore, "store", "object", "class", "value");
  TXUIDelRegKeyItem* del_key =
      TXUIDelRegKeyItem::CreateItem(log.get(), eoIgnore, HKEY_CURRENT_USER, "Software\\Orvel", optrFailIfExists);
  TXUIDelRegValItem* del_value =
      TXUIDelRegValItem::CreateItem(log.get(), eoIgnore, HKEY_CURRENT_USER, "Software\\Orvel", "Contact");

  const std::vector<TXUICustomItem*> made = {key, value, log_file, folder, files, xini, del_key, del_value};
  // One folder item was there before, plus the eight created: nine in all.
  ASSERT_EQ(log->Items().Count(), 1 + static_cast<int>(made.size()));
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(log->Items()[static_cast<int>(i) + 1], made[i]);

  EXPECT_EQ(key->Section, isReg);
  EXPECT_EQ(key->ErrorOptions, eoShow);
  EXPECT_TRUE(key->SaveUndo);
  EXPECT_EQ(key->KeyName, "Software\\Orvel");
  EXPECT_EQ(value->Section, isReg);
  EXPECT_EQ(value->RootID, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(value->ValueName, "Publisher");
  EXPECT_EQ(value->ValueType, optrString);
  EXPECT_EQ(log_file->Section, isFile);
  // This form leaves IsUndo false, whereas the fields form below sets it from TXUIItemFields.
  EXPECT_FALSE(log_file->IsUndo);
  EXPECT_EQ(folder->Section, isFolder);
  EXPECT_EQ(folder->FolderName, "/opt/orvel/");
  EXPECT_EQ(files->Section, isFile);
  EXPECT_EQ(files->Filter, "*.tmp;*.bak");
  EXPECT_TRUE(files->IncludeSubFolders);
  EXPECT_EQ(xini->Section, isIni);
  EXPECT_EQ(xini->ObjectClass, "class");
  EXPECT_EQ(del_key->Section, isReg);
  EXPECT_EQ(del_key->Options, optrFailIfExists);
  EXPECT_EQ(del_value->Section, isReg);
  EXPECT_EQ(del_value->ValueName, "Contact");
  for (TXUICustomItem* item : made) EXPECT_EQ(item->Condition, (TXUIConditions{cdAlways})) << item->ClassName();

  // Without an owner the caller owns the item; the second form sets the common fields in one call.
  const TXUIItemFields fields{isTemp, 1050, 7, true, {cdAlways}};
  // With a null owner, no list takes the item, so the XOwned holds it and the log's count stays
  // unchanged.
  XOwned<TXUIDelFileItem> alone(TXUIDelFileItem::CreateItem(nullptr, eoAbort, fields, "/tmp/x"));
  EXPECT_EQ(log->Items().Count(), 1 + static_cast<int>(made.size()));
  EXPECT_EQ(alone->Section, isTemp);
  EXPECT_EQ(alone->LgID(), 1050u);
  EXPECT_EQ(alone->Component, 7);
  EXPECT_TRUE(alone->IsUndo);
  EXPECT_EQ(alone->ErrorOptions, eoAbort);
  EXPECT_EQ(alone->FileName, "/tmp/x");
}

// An item whose work is given by the test, to show the shared end of Execute.
class ScriptedItem : public TXUIFolderItem {
 public:
  KX_UI_ITEM(ScriptedItem, TXUIFolderItem)
  bool succeeds = true;
  // Clears the thread's error the way the base Execute does, then lets CompleteExecute decide the
  // undo entry from `succeeds`.
  bool Execute(XOwned<TXUICustomItem>& undo_item) override {
    ThreadErrorData().Clear();
    return CompleteExecute(succeeds, undo_item);
  }
};

TEST_F(ItemBehaviourTest, ExecuteHandsBackAnUndoEntryOnlyOnSuccessWithSaveUndo) {
  // A leftover error 30 is set first, so the base Execute can be seen clearing it.
  ThreadErrorData().SetError(30, 0, false, "/opt/orvel/old");
  // `undo` starts non-null, so the base Execute visibly resets it to null.
  XOwned<TXUICustomItem> undo = XOwned<TXUICustomItem>(XCreate<TXUIDelFileItem>());
  XOwned<TXUICustomItem> base = NewItem("TXUICustomItem");
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(base->Execute(undo));
  EXPECT_EQ(ThreadErrorData().Code, 0) << "Execute starts by clearing the thread's error";
  EXPECT_EQ(undo, nullptr);

  XOwned<ScriptedItem> item = XMakeOwned<ScriptedItem>();
  item->FolderName = "/opt/orvel/";
  struct Case {
    bool succeeds;
    bool save_undo;
    bool entry;
  };
  // Only a success with SaveUndo yields an entry; a failure, or SaveUndo false, yields none.
  // `undo` carries over between cases, so the later cases show that an entry left from before is
  // cleared.
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    // The trace label reads "11", "10" and "01" for succeeds followed by save_undo.
    SCOPED_TRACE(std::to_string(c.succeeds) + std::to_string(c.save_undo));
    item->succeeds = c.succeeds;
    item->SaveUndo = c.save_undo;
    EXPECT_EQ(item->Execute(undo), c.succeeds);
    EXPECT_EQ(undo != nullptr, c.entry);
  }
}

}  // namespace
}  // namespace kestrom
