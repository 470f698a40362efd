// Tests of the group, shortcut, registry and object-store items' work, and of the registry value conversions.
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/error.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"
#include "install/model/registry_items.h"
#include "install/model/shortcut_items.h"
#include "install/model/xini_items.h"
#include "install/run/item_work.h"
#include "install/run/system_work_internal.h"
#include "platform/registry.h"
#include "platform/special_folders.h"
#include "support/files.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// Fixture that registers the model classes and the item work, and resets the install state around
// each test.
class SystemWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInstallModelClasses();
    RegisterInstallItemWork();
    ResetInstallState();
  }
  void TearDown() override { ResetInstallState(); }
};

// A new item of class T that leaves an undo entry when it succeeds.
template <class T>
XOwned<T> NewItem() {
  // With SaveUndo set, a successful Execute hands back the item that would reverse it. The tests
  // check that item's class and fields.
  XOwned<T> item = XMakeOwned<T>();
  item->SaveUndo = true;
  return item;
}

// The "Key=Value" lines of a desktop entry.
std::map<std::string, std::string> DesktopEntryValues(const fs::path& path) {
  // Each line is split at its first '=', so a value may itself contain '='. Lines without '=',
  // such as a group header, are skipped, and a repeated key keeps its last value.
  std::map<std::string, std::string> values;
  for (const std::string& line : testing::ReadLines(path)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// A registry on `root` with `key` open for reading; null when the key does not exist.
XOwned<TXRegistry> OpenForReading(HKEY root, const std::string& key) {
  XOwned<TXRegistry> registry = XMakeOwned<TXRegistry>(KEY_READ);
  registry->SetRootKey(root);
  // Null stands for "no such key", which lets the tests assert that a key is absent by comparing
  // with nullptr.
  if (!registry->OpenKeyReadOnly(key)) return nullptr;
  return registry;
}

// The special folder of the group and shortcut tests: the documents folder, which is the sandbox's home also in
// an all-users run (where the Start Menu folder is a system folder and there is no desktop folder).
constexpr int kTestFolder = kFolderPersonal;
// A folder number without a folder.
constexpr int kNoFolder = 999;

TEST_F(SystemWorkTest, GroupIsCreatedWithItsParentsAndItsUndoEntryRemovesIt) {
  XOwned<TXUIGroupItem> group = NewItem<TXUIGroupItem>();
  group->FolderID = kTestFolder;
  // A "/" in the group name makes nested folders, and the missing parent is created as well.
  group->GroupName = "Orvel Calendar/Tools";
  XOwned<TXUICustomItem> undo;
  ASSERT_TRUE(group->Execute(undo));
  // The special folder's path is joined to the group name directly, so it must already end in a
  // separator.
  const std::string group_folder = SpecialFolder(kTestFolder) + "Orvel Calendar/Tools";
  EXPECT_TRUE(fs::is_directory(group_folder));
  EXPECT_EQ(ThreadErrorData().Code, 0);
  // The undo entry deletes the deepest folder the group made, and it is marked IsUndo.
  auto* undo_folder = dynamic_cast<TXUIDelFolderItem*>(undo.get());
  ASSERT_NE(undo_folder, nullptr);
  EXPECT_EQ(undo_folder->FolderName, group_folder);
  EXPECT_TRUE(undo_folder->IsUndo);

  // Removing the group: a folder with something in it stays; an empty one goes; a missing one is no failure.
  XOwned<TXUIDelGroupItem> remove = NewItem<TXUIDelGroupItem>();
  remove->FolderID = kTestFolder;
  remove->GroupName = "Orvel Calendar";
  // "Orvel Calendar" still holds "Tools", so removing it fails and the folder stays.
  EXPECT_FALSE(remove->Execute(undo));
  EXPECT_TRUE(fs::is_directory(group_folder));
  remove->GroupName = "Orvel Calendar/Tools";
  EXPECT_TRUE(remove->Execute(undo));
  EXPECT_FALSE(fs::exists(group_folder));
  // Removing a group that is already gone succeeds, and removal never fills the undo holder.
  EXPECT_TRUE(remove->Execute(undo));
  EXPECT_EQ(undo, nullptr);
  // An empty group name points at the special folder itself. The removal reports success but must
  // leave that folder in place.
  remove->GroupName = "";
  EXPECT_TRUE(remove->Execute(undo));
  EXPECT_TRUE(fs::is_directory(SpecialFolder(kTestFolder))) << "the special folder itself is never removed";
  // The parent folder made by the group item is left behind and is removed here by hand.
  fs::remove(SpecialFolder(kTestFolder) + "Orvel Calendar");
}

TEST_F(SystemWorkTest, GroupThatCannotBeCreatedFailsWithError20AndItsPath) {
  // A file named "Blocked" stands where a folder is needed, so "Blocked/Orvel" cannot be created.
  std::ofstream(SpecialFolder(kTestFolder) + "Blocked") << "not a folder";
  struct Case {
    const char* name;
    int folder_id;
    const char* group_name;
    std::string path;
  };
  // Folder 999 has no special folder, so the reported path is the bare group name. The check after
  // the loop makes sure nothing was made relative to the current folder.
  const Case cases[] = {
      {"a file in the way", kTestFolder, "Blocked/Orvel", SpecialFolder(kTestFolder) + "Blocked/Orvel"},
      {"no special folder", kNoFolder, "Orvel", "Orvel"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    XOwned<TXUIGroupItem> group = NewItem<TXUIGroupItem>();
    group->FolderID = test.folder_id;
    group->GroupName = test.group_name;
    XOwned<TXUICustomItem> undo;
    EXPECT_FALSE(group->Execute(undo));
    EXPECT_EQ(undo, nullptr);
    EXPECT_EQ(ThreadErrorData().Code, 20);
    EXPECT_EQ(ThreadErrorData().Text, test.path);
  }
  EXPECT_FALSE(fs::exists("Orvel")) << "nothing is made in the current folder";
  fs::remove(SpecialFolder(kTestFolder) + "Blocked");
}

TEST_F(SystemWorkTest, ShortcutsAreWrittenAndDesktopOnesOnlyWhenWanted) {
  struct Case {
    const char* name;
    bool is_desktop;
    bool desktop_wanted;
    bool created;
  };
  const Case cases[] = {
      {"not a desktop shortcut, desktop shortcuts not wanted", false, false, true},
      {"desktop shortcut, not wanted", true, false, false},
      {"desktop shortcut, wanted", true, true, true},
  };
  const fs::path link_path = SpecialFolder(kTestFolder) + "Orvel Calendar.desktop";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Whether desktop shortcuts are wanted is read from the install state when the item runs.
    InstallState().CreateDesktopShortcut = test.desktop_wanted;
    XOwned<TXUIIconItem> icon = NewItem<TXUIIconItem>();
    icon->IsDesktop = test.is_desktop;
    icon->FolderID = kTestFolder;
    icon->LinkName = "Orvel Calendar.desktop";
    icon->Description = "Plans your days";
    icon->FileName = "/opt/orvel/orvel calendar";
    icon->Parameters = "-mode:1";
    icon->WorkingFolder = "/opt/orvel";
    XOwned<TXUICustomItem> undo;
    // A desktop shortcut that is not wanted still counts as success. It simply writes no file and
    // leaves no undo entry.
    ASSERT_TRUE(icon->Execute(undo));
    EXPECT_EQ(fs::exists(link_path), test.created);
    if (!test.created) {
      EXPECT_EQ(undo, nullptr);
      continue;
    }
    // Name is the link name without ".desktop". Exec quotes the program path, which contains a
    // space, and then appends the parameters. Without an icon file there is no Icon line.
    std::map<std::string, std::string> entry = DesktopEntryValues(link_path);
    EXPECT_EQ(entry["Name"], "Orvel Calendar");
    EXPECT_EQ(entry["Comment"], "Plans your days");
    EXPECT_EQ(entry["Exec"], "\"/opt/orvel/orvel calendar\" -mode:1");
    EXPECT_EQ(entry["Path"], "/opt/orvel");
    EXPECT_EQ(entry.count("Icon"), 0u) << "no icon file is given";
    auto* undo_file = dynamic_cast<TXUIDelFileItem*>(undo.get());
    ASSERT_NE(undo_file, nullptr);
    EXPECT_EQ(undo_file->FileName, link_path.string());

    // The shortcut is removed at the end of each case, so the next case starts without the file.
    XOwned<TXUIDelIconItem> remove = NewItem<TXUIDelIconItem>();
    remove->FolderID = kTestFolder;
    remove->LinkName = "Orvel Calendar.desktop";
    EXPECT_TRUE(remove->Execute(undo));
    EXPECT_FALSE(fs::exists(link_path));
    EXPECT_TRUE(remove->Execute(undo)) << "a missing shortcut is no failure";
  }
}

TEST_F(SystemWorkTest, ShortcutThatCannotBeWrittenFailsWithError30AndTheLinkPath) {
  struct Case {
    const char* name;
    int folder_id;
    const char* link_name;
    std::string path;
  };
  // A link inside a group folder that does not exist fails with code 30 and the full link path,
  // since no parent folder is created for shortcuts.
  const Case cases[] = {
      {"group folder missing", kTestFolder, "No Such Group/Orvel.desktop",
       SpecialFolder(kTestFolder) + "No Such Group/Orvel.desktop"},
      {"no special folder", kNoFolder, "Orvel.desktop", "Orvel.desktop"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    XOwned<TXUIIconItem> icon = NewItem<TXUIIconItem>();
    icon->FolderID = test.folder_id;
    icon->LinkName = test.link_name;
    icon->FileName = "/opt/orvel/orvel";
    XOwned<TXUICustomItem> undo;
    EXPECT_FALSE(icon->Execute(undo));
    EXPECT_EQ(undo, nullptr);
    EXPECT_EQ(ThreadErrorData().Code, 30);
    EXPECT_EQ(ThreadErrorData().Text, test.path);
  }
  EXPECT_FALSE(fs::exists("Orvel.desktop")) << "nothing is written in the current folder";
}

TEST_F(SystemWorkTest, MachineRegistryKeyIsWorkedUnderTheUserAndItsUndoEntryDeletesItThere) {
  XOwned<TXUIRegKeyItem> key = NewItem<TXUIRegKeyItem>();
  key->RootID = HKEY_LOCAL_MACHINE;
  key->KeyName = "Software\\Orvel\\Key Test";
  XOwned<TXUICustomItem> undo;
  // The item's RootID is rewritten from machine to user during Execute, and nothing is made under
  // HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(key->Execute(undo));
  EXPECT_EQ(key->RootID, HKEY_CURRENT_USER);
  EXPECT_NE(OpenForReading(HKEY_CURRENT_USER, "Software\\Orvel\\Key Test"), nullptr);
  EXPECT_EQ(OpenForReading(HKEY_LOCAL_MACHINE, "Software\\Orvel"), nullptr);
  auto* undo_key = dynamic_cast<TXUIDelRegKeyItem*>(undo.get());
  ASSERT_NE(undo_key, nullptr);
  EXPECT_EQ(undo_key->RootID, HKEY_CURRENT_USER);
  EXPECT_EQ(undo_key->KeyName, "Software\\Orvel\\Key Test");

  XOwned<TXUICustomItem> no_undo;
  // The undo entry deletes the key. Running it again fails, because the key is now missing.
  EXPECT_TRUE(undo_key->Execute(no_undo));
  EXPECT_EQ(OpenForReading(HKEY_CURRENT_USER, "Software\\Orvel\\Key Test"), nullptr);
  EXPECT_FALSE(undo_key->Execute(no_undo)) << "deleting a missing key fails";

  // A key name made only of a space and a tab counts as blank. The item fails without setting an
  // error code.
  key->KeyName = " \t";
  EXPECT_FALSE(key->Execute(undo)) << "a blank key name";
  EXPECT_EQ(ThreadErrorData().Code, 0);
}

TEST_F(SystemWorkTest, MachineRegistryValueIsWrittenUnderTheUserAndItsUndoEntryDeletesItThere) {
  XOwned<TXUIRegValItem> value = NewItem<TXUIRegValItem>();
  value->RootID = HKEY_LOCAL_MACHINE;
  value->KeyName = "Software\\Orvel\\Value Test";
  value->ValueName = "Folder";
  value->Value = "/opt/orvel/";
  value->ValueType = optrString;
  XOwned<TXUICustomItem> undo;
  ASSERT_TRUE(value->Execute(undo));
  XOwned<TXRegistry> reader = OpenForReading(HKEY_CURRENT_USER, "Software\\Orvel\\Value Test");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ReadString("Folder"), "/opt/orvel/");
  EXPECT_EQ(OpenForReading(HKEY_LOCAL_MACHINE, "Software\\Orvel"), nullptr);
  auto* undo_value = dynamic_cast<TXUIDelRegValItem*>(undo.get());
  ASSERT_NE(undo_value, nullptr);
  EXPECT_EQ(undo_value->RootID, HKEY_CURRENT_USER);
  EXPECT_EQ(undo_value->KeyName, "Software\\Orvel\\Value Test");
  EXPECT_EQ(undo_value->ValueName, "Folder");

  XOwned<TXUICustomItem> no_undo;
  EXPECT_TRUE(undo_value->Execute(no_undo));
  EXPECT_FALSE(reader->ValueExists("Folder"));
  // A value under a key that does not exist is already gone.
  undo_value->KeyName = "Software\\Orvel\\No Such Key";
  EXPECT_TRUE(undo_value->Execute(no_undo));
  EXPECT_EQ(OpenForReading(HKEY_CURRENT_USER, "Software\\Orvel\\No Such Key"), nullptr);
}

TEST_F(SystemWorkTest, FailIfExistsLeavesAnExistingValueAlone) {
  XOwned<TXUIRegValItem> value = NewItem<TXUIRegValItem>();
  // RootID is left at its default, and the value is then read back under HKEY_CURRENT_USER.
  value->KeyName = "Software\\Orvel\\Fail If Exists";
  value->ValueName = "Count";
  value->ValueType = optrInteger;
  value->Options = optrFailIfExists;
  value->Value = "1";
  XOwned<TXUICustomItem> undo;
  EXPECT_TRUE(value->Execute(undo)) << "no value yet";
  value->Value = "2";
  // With FailIfExists, the second write fails, leaves no undo entry and keeps Count at 1. After
  // the option is cleared, the same write overwrites it with 2.
  EXPECT_FALSE(value->Execute(undo));
  EXPECT_EQ(undo, nullptr);
  EXPECT_EQ(OpenForReading(HKEY_CURRENT_USER, "Software\\Orvel\\Fail If Exists")->ReadInteger("Count"), 1);
  value->Options = optrNone;
  EXPECT_TRUE(value->Execute(undo));
  EXPECT_EQ(OpenForReading(HKEY_CURRENT_USER, "Software\\Orvel\\Fail If Exists")->ReadInteger("Count"), 2);
}

TEST(RegItemValueTest, TextsConvertAsTheirValueTypeSays) {
  struct Case {
    TXUIRegValues type;
    const char* text;
    internal::XRegItemValue expected;
  };
  // Worked cases. "yes" is neither T nor F and not a number, so it gives false. "2147483648"
  // exceeds the 32-bit range and "7 " has a trailing space, so both give 0, yet a leading space is
  // accepted. A time made only of digits is read as the digits after "0.", so "25" gives 0.25. A
  // date must be a whole day count, so "45000.5" gives 0.
  const Case cases[] = {
      {optrBoolean, "", false},
      {optrBoolean, "T", true},
      {optrBoolean, "true", true},
      {optrBoolean, "False", false},
      {optrBoolean, "yes", false},  // neither T nor F, and not a number
      {optrBoolean, "2", true},
      {optrBoolean, "-1", true},
      {optrBoolean, "0", false},
      {optrString, " as it is ", std::string(" as it is ")},
      {optrFloat, "3.05", 3.05},
      {optrFloat, "-3.25", -3.25},
      {optrFloat, "abc", 0.0},
      {optrFloat, "7", 7.0},
      {optrFloat, "7.", 7.0},
      {optrFloat, ".5", 0.5},
      {optrFloat, "-.5", -0.5},
      {optrFloat, "3.x", 3.0},  // a malformed part counts as 0
      {optrFloat, "x.5", 0.5},
      {optrFloat, "3,05", 0.0},  // only "." separates
      {optrInteger, "42", 42},
      {optrInteger, " -7", -7},
      {optrInteger, "-2147483648", INT_MIN},
      {optrInteger, "2147483648", 0},  // does not fit
      {optrInteger, "7 ", 0},
      {optrInteger, "abc", 0},
      {optrDate, "45000", 45000.0},
      {optrDate, "45000.5", 0.0},  // a day count is an integer
      {optrTime, "5", 0.5},        // noon
      {optrTime, "25", 0.25},      // 06:00
      {optrTime, "75", 0.75},
      {optrTime, "0.125", 0.125},  // not the digit form: read as a decimal number
      {optrTime, "", 0.0},
      {optrDateTime, "45000.5", 45000.5},
      {optrDateTime, "noon", 0.0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string("type ") + std::to_string(test.type) + ", text \"" + test.text + "\"");
    EXPECT_EQ(internal::ConvertRegItemValue(test.text, test.type), test.expected);
  }
}

// Each case writes a value named after its own text, so the seven values sit side by side under
// one key and are read back once the loop is done.
TEST_F(SystemWorkTest, ValueTypesAreStoredInTheirRegistryForm) {
  struct Case {
    TXUIRegValues type;
    const char* text;
    std::uint32_t stored_type;
  };
  const Case cases[] = {
      {optrBoolean, "yes", REG_DWORD},       {optrString, "Orvel", REG_SZ},   {optrFloat, "3.05", REG_BINARY},
      {optrInteger, "42", REG_DWORD},        {optrDate, "45000", REG_BINARY}, {optrTime, "25", REG_BINARY},
      {optrDateTime, "45000.5", REG_BINARY},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    XOwned<TXUIRegValItem> value = NewItem<TXUIRegValItem>();
    value->KeyName = "Software\\Orvel\\Types";
    value->ValueName = test.text;
    value->Value = test.text;
    value->ValueType = test.type;
    XOwned<TXUICustomItem> undo;
    ASSERT_TRUE(value->Execute(undo));
    XOwned<TXRegistry> reader = OpenForReading(HKEY_CURRENT_USER, "Software\\Orvel\\Types");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ReadValue(test.text)->Type, test.stored_type);
  }
  XOwned<TXRegistry> reader = OpenForReading(HKEY_CURRENT_USER, "Software\\Orvel\\Types");
  // "yes" was stored as a DWORD holding false. Time "25", a quarter of a day, decodes to hour 6.
  EXPECT_FALSE(reader->ReadBool("yes"));
  EXPECT_EQ(reader->ReadFloat("3.05"), 3.05);
  EXPECT_EQ(DecodeDateTime(reader->ReadTime("25")).Hour, 6);
  EXPECT_EQ(reader->ReadDateTime("45000.5"), 45000.5);
}

TEST_F(SystemWorkTest, ObjectStoreWritesFailWithoutAnErrorAndDeletesSucceed) {
  XOwned<TXUIXIniItem> write = NewItem<TXUIXIniItem>();
  write->FileName = "orvel.xini";
  write->ValueName = "Colour";
  write->Value = "blue";
  XOwned<TXUICustomItem> undo;
  // A write to the object store fails without setting an error code and leaves no undo entry.
  // Deleting from it succeeds, also without an undo entry.
  EXPECT_FALSE(write->Execute(undo));
  EXPECT_EQ(undo, nullptr);
  EXPECT_EQ(ThreadErrorData().Code, 0);
  XOwned<TXUIDelXIniItem> remove = NewItem<TXUIDelXIniItem>();
  remove->FileName = "orvel.xini";
  EXPECT_TRUE(remove->Execute(undo));
  EXPECT_EQ(undo, nullptr);
}

}  // namespace
}  // namespace kestrom
