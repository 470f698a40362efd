// Tests of TXRegistry in one process: names and paths, typed values, access rights, key deletion, limits and
// the store file's location.
#include "platform/registry.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/object.h"

namespace kestrom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets its own store file in the sandbox's temporary folder.
class RegistryTest : public ::testing::Test {
 protected:
  // The folder is named after the suite and the test and is removed but not created. The
  // store-creation test relies on that folder not existing at the start.
  RegistryTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() / "registry-test" /
              (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder_);
    store_ = (folder_ / "registry.sqlite3").string();
  }
  ~RegistryTest() override { std::filesystem::remove_all(folder_); }

  // The access mask is fixed when the object is built. KEY_READ readers are made here, and
  // KEY_ALL_ACCESS is the default.
  XOwned<TXRegistry> Open(std::uint32_t access = KEY_ALL_ACCESS) {
    XRegistryOptions options;
    options.StorePath = store_;
    return XMakeOwned<TXRegistry>(access, options);
  }

  std::filesystem::path folder_;
  std::string store_;
};

// Runs `operation`, expecting ERegistryException of `kind`; answers its message.
template <class Operation>
std::string ExpectRegistryError(XRegistryError kind, Operation&& operation) {
  // If the operation throws something other than ERegistryException, that exception passes
  // through. If it throws nothing, a failure is recorded and an empty message is returned, so any
  // HasSubstr check on the result fails too.
  try {
    operation();
  } catch (const ERegistryException& error) {
    EXPECT_EQ(error.Kind(), kind) << error.Message();
    return error.Message();
  }
  ADD_FAILURE() << "no ERegistryException";
  return {};
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  // The cases pair names that should fold to the same key with names that should stay distinct.
  const Case cases[] = {
      {"ČAROLIJA", "čarolija", true},
      {"STRASSE", "straße", true},  // full case folding: ß is "ss"
      {"Straße", "STRASSE", true},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", true},  // final sigma
      {"ПРИВЕТ", "привет", true},
      {"\xE2\x84\xAA"
       "elvin",
       "KELVIN", true},  // Kelvin sign
      {"Ǆemal", "ǆemal", true},
      {"ı", "I", false},  // dotless i is its own letter
      {"Cafe", "Café", false},
      {"e\xCC\x81", "é", false},  // no normalisation: decomposed and precomposed differ
  };
  auto registry = Open();
  int index = 0;
  for (const Case& item : cases) {
    SCOPED_TRACE(std::string(item.first) + " / " + item.second);
    // Each case gets its own parent key, "\\Case\\0", "\\Case\\1" and so on, so names from earlier
    // cases cannot collide.
    const std::string parent = "\\Case\\" + std::to_string(index++);
    ASSERT_TRUE(registry->OpenKey(parent, true)) << registry->LastError();

    // A relative name is created under the current key. KeyExists on the other spelling then shows
    // whether the two fold together.
    ASSERT_TRUE(registry->CreateKey(item.first));
    EXPECT_EQ(registry->KeyExists(item.second), item.same);
    // When the names fold together, creating the second spelling finds the existing key and
    // succeeds. The listing keeps the first spelling.
    ASSERT_TRUE(registry->CreateKey(item.second));
    if (item.same) {
      EXPECT_THAT(registry->GetKeyNames(), ElementsAre(item.first));
    } else {
      EXPECT_EQ(registry->GetKeyNames().size(), 2u);
    }

    // Values follow the same rule. When the names match, the second write replaces the first
    // value's data, but the name keeps its first spelling.
    registry->WriteString(item.first, "first");
    registry->WriteString(item.second, "second");
    EXPECT_EQ(registry->ReadString(item.first), item.same ? "second" : "first");
    if (item.same) {
      EXPECT_THAT(registry->GetValueNames(), ElementsAre(item.first));
    } else {
      EXPECT_THAT(registry->GetValueNames(), ElementsAre(item.first, item.second));
    }
  }
}

TEST_F(RegistryTest, TypedValuesRoundTripThroughAnotherConnection) {
  // 29 February 2024 is a leap day, so the date must survive exactly.
  const TDateTime date = EncodeDate(2024, 2, 29);
  const TDateTime time = EncodeTime(6, 30, 15, 250);
  const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0xFE, 0xFF, 0x00};
  {
    // The writer is destroyed at the end of this block, so the reader sees only what reached the
    // store, through a separate connection.
    auto writer = Open();
    // With no key open, a path without a leading backslash is taken from the root.
    ASSERT_TRUE(writer->OpenKey("Software\\Orvel", true));
    writer->WriteString("Text", "Orvel Calendar — ČĆŽ");
    writer->WriteExpandString("Expand", "%HOME%/x");
    // The empty name is the key's default value, and it is stored and read like any other name.
    writer->WriteString("", "the default value");
    writer->WriteInteger("Min", std::numeric_limits<std::int32_t>::min());
    writer->WriteInteger("Minus", -1);
    writer->WriteInt64("Big", std::numeric_limits<std::int64_t>::max());
    writer->WriteBool("Yes", true);
    writer->WriteBool("No", false);
    // 3.05 has no exact binary form, so equality after the round trip shows the double is stored
    // bit for bit.
    writer->WriteFloat("Float", 3.05);
    writer->WriteFloat("Negative", -3.25);
    writer->WriteDate("Date", date);
    writer->WriteTime("Time", time);
    writer->WriteDateTime("When", date + time);
    writer->WriteBinaryData("Bytes", bytes);
    writer->WriteBinaryData("Empty", {});
  }
  auto reader = Open(KEY_READ);
  ASSERT_TRUE(reader->OpenKey("Software\\Orvel", false));
  EXPECT_EQ(reader->ReadString("Text"), "Orvel Calendar — ČĆŽ");
  EXPECT_EQ(reader->ReadString("Expand"), "%HOME%/x");
  EXPECT_EQ(reader->ReadString(""), "the default value");
  EXPECT_EQ(reader->ReadInteger("Min"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(reader->ReadInteger("Minus"), -1);
  EXPECT_EQ(reader->ReadInt64("Big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(reader->ReadBool("Yes"));
  EXPECT_FALSE(reader->ReadBool("No"));
  EXPECT_EQ(reader->ReadFloat("Float"), 3.05);
  EXPECT_EQ(reader->ReadFloat("Negative"), -3.25);
  EXPECT_EQ(reader->ReadDate("Date"), date);
  EXPECT_EQ(reader->ReadTime("Time"), time);
  EXPECT_EQ(reader->ReadDateTime("When"), date + time);
  const XDateTimeParts when = DecodeDateTime(reader->ReadDateTime("When"));
  EXPECT_EQ(when.Year, 2024);
  EXPECT_EQ(when.Day, 29);
  EXPECT_EQ(when.Hour, 6);
  EXPECT_EQ(when.Minute, 30);
  EXPECT_EQ(reader->ReadBinaryData("Bytes"), bytes);
  EXPECT_TRUE(reader->ReadBinaryData("Empty").empty());
  // GetDataSize reports the stored byte count, here 5, and -1 for a value that does not exist.
  EXPECT_EQ(reader->GetDataSize("Bytes"), 5);
  EXPECT_EQ(reader->GetDataSize("Missing"), -1);
}

TEST_F(RegistryTest, ValuesAreStoredInTheSystemLayout) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
  };
  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("Layout", true));
  // 0x01020304 is stored least significant byte first, as 04 03 02 01.
  registry->WriteInteger("Int", 0x01020304);
  registry->WriteBool("Bool", true);
  registry->WriteInt64("Qword", 0x0102030405060708);
  // A float is kept as 8 bytes of REG_BINARY, not as a numeric registry type.
  registry->WriteFloat("Float", 1.0);
  // The text is stored as its two bytes, with no terminating zero.
  registry->WriteString("Text", "ab");
  const Case cases[] = {
      {"Int", REG_DWORD, {0x04, 0x03, 0x02, 0x01}},
      {"Bool", REG_DWORD, {0x01, 0x00, 0x00, 0x00}},
      {"Qword", REG_QWORD, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"Float", REG_BINARY, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},  // 1.0 as a little-endian double
      {"Text", REG_SZ, {'a', 'b'}},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const std::optional<XRegValue> value = registry->ReadValue(item.name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->Type, item.type);
    EXPECT_EQ(value->Data, item.data);
  }
}

TEST_F(RegistryTest, TypedReadsOfAnotherTypeOrSizeRaise) {
  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("Types", true));
  registry->WriteString("Text", "12");
  registry->WriteInteger("Int", 12);
  registry->WriteInt64("Qword", 12);
  registry->WriteFloat("Float", 1.5);
  // Seven bytes is a size a date-time read refuses, and the message names that size.
  const std::uint8_t seven[7] = {};
  registry->WriteBinaryData("Seven", seven);
  // These bytes look like a REG_DWORD 1, but the value's type is REG_BINARY, so ReadBool refuses
  // it: the type is checked, not only the size.
  const std::uint8_t four[4] = {1, 0, 0, 0};
  registry->WriteBinaryData("FourBytes", four);

  struct Case {
    const char* what;
    std::function<void()> read;
    XRegistryError kind;
    const char* message;
  };
  const Case cases[] = {
      {"string as integer", [&] { registry->ReadInteger("Text"); }, XRegistryError::kWrongType,
       "Invalid data type for 'Text': REG_SZ value read as an integer"},
      {"integer as string", [&] { registry->ReadString("Int"); }, XRegistryError::kWrongType, "REG_DWORD"},
      {"integer as float", [&] { registry->ReadFloat("Int"); }, XRegistryError::kWrongType, "as a float"},
      {"qword as integer", [&] { registry->ReadInteger("Qword"); }, XRegistryError::kWrongType, "REG_QWORD"},
      {"integer as qword", [&] { registry->ReadInt64("Int"); }, XRegistryError::kWrongType, "REG_DWORD"},
      {"float as date", [&] { registry->ReadDate("Text"); }, XRegistryError::kWrongType, "as a date"},
      {"seven bytes as date-time", [&] { registry->ReadDateTime("Seven"); }, XRegistryError::kWrongType, "of 7 bytes"},
      {"binary as Boolean", [&] { registry->ReadBool("FourBytes"); }, XRegistryError::kWrongType, "REG_BINARY"},
      {"integer as binary data", [&] { registry->ReadBinaryData("Int"); }, XRegistryError::kWrongType, "binary"},
      {"missing integer", [&] { registry->ReadInteger("Missing"); }, XRegistryError::kNotFound, "does not exist"},
      {"missing float", [&] { registry->ReadFloat("Missing"); }, XRegistryError::kNotFound, "'Missing'"},
  };
  // Each refused read both throws and leaves its kind in LastErrorKind.
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    EXPECT_THAT(ExpectRegistryError(item.kind, item.read), HasSubstr(item.message));
    EXPECT_EQ(registry->LastErrorKind(), item.kind);
  }
  // The wrapper's rule: a missing string reads as empty.
  EXPECT_EQ(registry->ReadString("Missing"), "");
  // The empty answer still records that the value was not found.
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kNotFound);
}

TEST_F(RegistryTest, DefaultReadsAnswerTheDefaultForMissingOrUnreadableValues) {
  auto registry = Open();
  // With no key open, a default-taking read answers the default instead of throwing.
  EXPECT_EQ(registry->ReadIntegerDef("LgID", 9), 9);  // no key open
  ASSERT_TRUE(registry->OpenKey("Software\\Orvel", true));
  registry->WriteInteger("LgID", 1050);
  registry->WriteString("DataFolder", "/data/");
  EXPECT_EQ(registry->ReadIntegerDef("LgID", 9), 1050);
  EXPECT_EQ(registry->ReadIntegerDef("Missing", 9), 9);
  // A REG_SZ "/data/" read as an integer gives the default; no conversion is tried.
  EXPECT_EQ(registry->ReadIntegerDef("DataFolder", 9), 9);
  EXPECT_EQ(registry->ReadStringDef("DataFolder", "none"), "/data/");
  EXPECT_EQ(registry->ReadStringDef("Missing", "none"), "none");
  EXPECT_EQ(registry->ReadStringDef("LgID", "none"), "none");
  EXPECT_EQ(registry->ReadStringDef(std::string(1, '\0'), "none"), "none");  // a name that is never valid
}

TEST_F(RegistryTest, ReadAccessRefusesEveryChangeAndLeavesTheStoreAsItWas) {
  {
    auto writer = Open();
    ASSERT_TRUE(writer->OpenKey("Software\\Orvel\\Sub", true));
    writer->WriteString("Name", "kept");
  }
  auto reader = Open(KEY_READ);
  // Access reports the mask the object was built with.
  EXPECT_EQ(reader->Access(), KEY_READ);
  ASSERT_TRUE(reader->OpenKey("Software\\Orvel", false));
  EXPECT_EQ(ExpectRegistryError(XRegistryError::kAccessDenied, [&] { reader->WriteString("Name", "changed"); }),
            "Failed to set data for 'Name': the key was opened without the right to change values");
  // DeleteValue, DeleteKey and a creating OpenKey return false under read access. WriteString and
  // CreateKey throw. All of them leave kAccessDenied.
  EXPECT_FALSE(reader->DeleteValue("Name"));
  EXPECT_EQ(reader->LastErrorKind(), XRegistryError::kAccessDenied);
  EXPECT_FALSE(reader->DeleteKey("Sub"));
  EXPECT_EQ(reader->LastErrorKind(), XRegistryError::kAccessDenied);
  EXPECT_FALSE(reader->OpenKey("\\Software\\New", true));
  EXPECT_EQ(reader->LastErrorKind(), XRegistryError::kAccessDenied);
  ExpectRegistryError(XRegistryError::kAccessDenied, [&] { reader->CreateKey("\\Software\\New"); });

  // A full-access connection confirms that no key was created and no value was changed.
  auto check = Open();
  EXPECT_FALSE(check->KeyExists("Software\\New"));
  ASSERT_TRUE(check->OpenKey("Software\\Orvel\\Sub", false));
  EXPECT_EQ(check->ReadString("Name"), "kept");
}

TEST_F(RegistryTest, OpenKeyReadOnlyGivesAReadOnlyKeyAndKeepsReadAccess) {
  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("Software\\Orvel", true));
  registry->WriteInteger("LgID", 9);
  // A failed read-only open leaves both the current key and the access mask as they were.
  EXPECT_FALSE(registry->OpenKeyReadOnly("\\Software\\Missing"));
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kNotFound);
  EXPECT_EQ(registry->Access(), KEY_ALL_ACCESS);  // a failed open changes nothing
  // A successful read-only open lowers the object's access to KEY_READ.
  ASSERT_TRUE(registry->OpenKeyReadOnly("\\Software\\Orvel"));
  EXPECT_EQ(registry->ReadInteger("LgID"), 9);
  ExpectRegistryError(XRegistryError::kAccessDenied, [&] { registry->WriteInteger("LgID", 1050); });
  EXPECT_EQ(registry->Access(), KEY_READ);
  // A later ordinary OpenKey does not restore write access: the object stays at KEY_READ.
  ASSERT_TRUE(registry->OpenKey("\\Software\\Orvel", false));
  ExpectRegistryError(XRegistryError::kAccessDenied, [&] { registry->WriteInteger("LgID", 1050); });
  EXPECT_EQ(registry->ReadInteger("LgID"), 9);
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingElse) {
  auto registry = Open();
  // "A2" and "Ab" share the letter A with the deleted key, so they check that only A and the keys
  // below A go.
  for (const char* path : {"\\App\\A\\B\\C", "\\App\\A\\B2", "\\App\\A2", "\\App\\Ab"}) {
    ASSERT_TRUE(registry->OpenKey(path, true));
    registry->WriteString("Name", path);
  }
  ASSERT_TRUE(registry->OpenKey("\\App\\A", false));
  registry->WriteInteger("Count", 3);

  ASSERT_TRUE(registry->OpenKey("\\App", false));
  // "a" names the key A, because key names are compared without case.
  EXPECT_TRUE(registry->DeleteKey("a"));  // any letter case
  EXPECT_THAT(registry->GetKeyNames(), ElementsAre("A2", "Ab"));
  EXPECT_FALSE(registry->KeyExists("\\App\\A\\B\\C"));
  ASSERT_TRUE(registry->OpenKey("\\App\\A2", false));
  EXPECT_EQ(registry->ReadString("Name"), "\\App\\A2");

  // Creating the key again finds none of the old values or sub-keys.
  ASSERT_TRUE(registry->OpenKey("\\App\\A\\B\\C", true));
  EXPECT_TRUE(registry->GetValueNames().empty());
  ASSERT_TRUE(registry->OpenKey("\\App\\A", false));
  EXPECT_TRUE(registry->GetValueNames().empty());
  // B is there only because the path A\B\C was just created; B2 from before is gone.
  EXPECT_THAT(registry->GetKeyNames(), ElementsAre("B"));
}

TEST_F(RegistryTest, DeleteKeyFailsCleanlyForMissingKeysAndRoots) {
  auto registry = Open();
  EXPECT_FALSE(registry->DeleteKey("\\Nothing\\Here"));
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kNotFound);
  // The error message gives the full path, with the root's name in front.
  EXPECT_THAT(registry->LastError(), HasSubstr("HKEY_CURRENT_USER\\Nothing\\Here"));
  // "" and "\\" both name the root, which cannot be deleted. That is an invalid name, not a
  // missing key.
  for (const char* root : {"", "\\"}) {
    SCOPED_TRACE(root);
    EXPECT_FALSE(registry->DeleteKey(root));
    EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kInvalidName);
  }
}

// The second connection deletes the key while the first still has \Gone as its current key.
TEST_F(RegistryTest, AnOpenKeyDeletedMeanwhileRefusesWrites) {
  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("\\Gone", true));
  auto other = Open();
  ASSERT_TRUE(other->DeleteKey("\\Gone"));
  EXPECT_EQ(ExpectRegistryError(XRegistryError::kNotFound, [&] { registry->WriteString("x", "y"); }),
            "Failed to set data for 'x': the key was deleted by another program");
  // The failed write did not bring the key back; reads find nothing in it.
  EXPECT_FALSE(registry->ValueExists("x"));
  EXPECT_TRUE(registry->GetValueNames().empty());
}

TEST_F(RegistryTest, PathsAreRelativeToTheCurrentKeyUnlessTheyStartWithABackslash) {
  auto registry = Open();
  EXPECT_FALSE(registry->HasCurrentKey());
  ASSERT_TRUE(registry->OpenKey("Software", true));  // no key open: from the root
  EXPECT_EQ(registry->CurrentPath(), "Software");
  // The trailing backslash is dropped, so the new current path is "Software\\Orvel\\Calendar".
  ASSERT_TRUE(registry->OpenKey("Orvel\\Calendar\\", true));
  EXPECT_EQ(registry->CurrentPath(), "Software\\Orvel\\Calendar");
  ASSERT_TRUE(registry->CreateKey("Settings"));
  EXPECT_EQ(registry->CurrentPath(), "Software\\Orvel\\Calendar");  // CreateKey leaves the current key
  EXPECT_TRUE(registry->KeyExists("\\Software\\Orvel\\Calendar\\Settings"));
  // Without a leading backslash, "Software" means Calendar\Software, which does not exist.
  EXPECT_FALSE(registry->KeyExists("Software"));  // relative: below Calendar
  ASSERT_TRUE(registry->OpenKey("\\Other", true));
  EXPECT_EQ(registry->CurrentPath(), "Other");
  // Opening "\\" makes the root the current key. CurrentPath is then "" while HasCurrentKey is
  // true, unlike the state after CloseKey.
  ASSERT_TRUE(registry->OpenKey("\\", false));
  EXPECT_TRUE(registry->HasCurrentKey());
  EXPECT_EQ(registry->CurrentPath(), "");
  EXPECT_THAT(registry->GetKeyNames(), ElementsAre("Other", "Software"));

  registry->CloseKey();
  EXPECT_FALSE(registry->HasCurrentKey());
  // With no key open, reads follow the missing-string rule and answer "", while writes throw
  // kNotFound.
  EXPECT_EQ(registry->ReadString("x"), "");
  ExpectRegistryError(XRegistryError::kNotFound, [&] { registry->WriteString("x", "y"); });
}

TEST_F(RegistryTest, RootsAreKeptApart) {
  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("\\Software\\Orvel", true));
  registry->WriteString("Where", "current user");
  // Each root keeps its own keys, so \Software\Orvel under HKEY_LOCAL_MACHINE is a separate key
  // from the one under HKEY_CURRENT_USER.
  registry->SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(registry->HasCurrentKey());  // changing the root closes the key
  EXPECT_FALSE(registry->KeyExists("\\Software\\Orvel"));
  ASSERT_TRUE(registry->OpenKey("\\Software\\Orvel", true));
  registry->WriteString("Where", "local machine");
  registry->SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry->OpenKey("\\Software\\Orvel", false));
  EXPECT_EQ(registry->ReadString("Where"), "current user");

  registry->SetRootKey(0x80000004);  // HKEY_PERFORMANCE_DATA: not kept here
  EXPECT_FALSE(registry->OpenKey("\\Software", true));
  // A root that is not kept is refused as an invalid name, and the message shows the root's number
  // in hex.
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kInvalidName);
  EXPECT_THAT(registry->LastError(), HasSubstr("0x80000004"));
}

TEST_F(RegistryTest, NamesAndPathsOutsideTheLimitsAreRefusedWithoutChangingTheStore) {
  std::string deep;
  // deep starts with a backslash, so it is absolute: kMaxKeyDepth nested keys named k below the
  // root. Adding one more "\\k" passes the limit.
  for (std::size_t i = 0; i < kMaxKeyDepth; ++i) deep += "\\k";
  struct Case {
    const char* what;
    std::string path;
    bool valid;
  };
  // Name length is counted in UTF-16 units, not bytes. 255 "č" take 510 UTF-8 bytes but only 255
  // units, so they are accepted. Each four-byte UTF-8 character lies outside the BMP and counts as
  // two units, so 128 of them make 256, one over the limit.
  const Case key_cases[] = {
      {"255 characters", std::string(255, 'a'), true},
      {"256 characters", std::string(256, 'a'), false},
      {"255 two-byte letters",
       [] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += "č";
         return s;
       }(),
       true},
      {"128 characters outside the BMP (256 UTF-16 units)",
       [] {
         std::string s;
         for (int i = 0; i < 128; ++i) s += "\xF0\x9F\x98\x80";
         return s;
       }(),
       false},
      {"empty name between two separators", "a\\\\b", false},
      {"not UTF-8", "bad\xFF", false},
      {"NUL inside", std::string("a\0b", 3), false},
      {"512 levels", deep, true},
      {"513 levels", deep + "\\k", false},
  };
  for (const Case& item : key_cases) {
    SCOPED_TRACE(item.what);
    // Each case starts from a fresh object with \Limits open, so a relative path goes below it.
    auto registry = Open();
    ASSERT_TRUE(registry->OpenKey("\\Limits", true));
    EXPECT_EQ(registry->OpenKey(item.path, true), item.valid) << registry->LastError();
    if (!item.valid) {
      EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kInvalidName);
      // A refused path leaves the current key unchanged and creates nothing, not even the first
      // levels of a path.
      EXPECT_EQ(registry->CurrentPath(), "Limits");  // the current key is unchanged
      EXPECT_TRUE(registry->GetKeyNames().empty());
      // The deep paths would start by creating \k at the root; its absence shows nothing was
      // created partway.
      EXPECT_FALSE(registry->KeyExists("\\k"));
    }
    // Both trees are removed so the next case starts empty. The results are ignored because either
    // tree may not exist.
    registry->DeleteKey("\\Limits");
    registry->DeleteKey("\\k");
  }

  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("\\Values", true));
  // A name of exactly kMaxValueNameLength characters is accepted. One more is refused, and the
  // message quotes both counts.
  registry->WriteString(std::string(kMaxValueNameLength, 'v'), "longest");
  // In a value name a backslash is an ordinary character, not a path separator.
  registry->WriteString("a\\b", "backslash is allowed in value names");
  EXPECT_THAT(ExpectRegistryError(XRegistryError::kInvalidName,
                                  [&] { registry->WriteString(std::string(kMaxValueNameLength + 1, 'v'), "x"); }),
              HasSubstr("has 16384 characters; the limit is 16383"));
  const std::vector<std::uint8_t> too_big(kMaxValueDataSize + 1);
  ExpectRegistryError(XRegistryError::kInvalidData, [&] { registry->WriteBinaryData("big", too_big); });
  const std::uint8_t three[3] = {};
  // REG_DWORD data must be exactly 4 bytes, so 3 bytes is refused as invalid data.
  ExpectRegistryError(XRegistryError::kInvalidData, [&] { registry->WriteValue("odd", REG_DWORD, three); });
  // Only the two valid writes were stored; each refused write left nothing behind.
  EXPECT_EQ(registry->GetValueNames().size(), 2u);
  EXPECT_EQ(registry->ReadString("a\\b"), "backslash is allowed in value names");
}

TEST_F(RegistryTest, ListsAreDeterministic) {
  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("\\Order", true));
  for (const char* name : {"b", "Č", "A", "c", "a1"}) ASSERT_TRUE(registry->CreateKey(name));
  for (const char* name : {"zeta", "Alpha", "mid"}) registry->WriteString(name, "1");
  registry->WriteString("ALPHA", "2");  // replaced: keeps its place and its first spelling
  // Key names are sorted without regard to case, and "Č" comes after the plain Latin letters.
  EXPECT_THAT(registry->GetKeyNames(), ElementsAre("A", "a1", "b", "c", "Č"));
  // Value names keep the order in which they were first written, not sorted order.
  EXPECT_THAT(registry->GetValueNames(), ElementsAre("zeta", "Alpha", "mid"));
  EXPECT_EQ(registry->ReadString("alpha"), "2");
  // Deletion matches without case. Deleting the same value again fails with kNotFound.
  EXPECT_TRUE(registry->DeleteValue("ZETA"));
  EXPECT_FALSE(registry->DeleteValue("zeta"));
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kNotFound);
  EXPECT_THAT(registry->GetValueNames(), ElementsAre("Alpha", "mid"));
}

TEST_F(RegistryTest, ReadingCreatesNoStoreAndTheFirstChangeCreatesIt) {
  const std::filesystem::path path(store_);
  {
    auto registry = Open();
    // Without a store, opening a key to read fails as not found.
    EXPECT_FALSE(registry->OpenKey("\\Software", false));
    EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kNotFound);
    EXPECT_FALSE(registry->KeyExists("\\Software"));
    // The root can be opened and listed without a store; it is simply empty.
    ASSERT_TRUE(registry->OpenKey("\\", false));
    EXPECT_TRUE(registry->GetKeyNames().empty());
    EXPECT_EQ(registry->ReadStringDef("x", "d"), "d");
    EXPECT_FALSE(registry->DeleteKey("\\Software"));
    // None of these reads or failed deletes created the folder, let alone the file.
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  }
  auto registry = Open();
  // The first change creates both the store's folder and the file.
  ASSERT_TRUE(registry->OpenKey("\\Software", true));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(RegistryTest, AFailingChangeRollsBackAsAWhole) {
  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("\\Base", true));
  int rows = 0;
  // The hook counts the rows the change writes and throws on the third. Opening One\Two\Three\Four
  // needs four new keys, so the change stops partway through.
  registry->SetChangeHookForTesting([&rows] {
    if (++rows == 3) throw std::runtime_error("stopped inside the change");
  });
  // The hook's exception comes out of OpenKey unchanged. All rows of the change are rolled back,
  // including the first two, and the current key stays Base.
  EXPECT_THROW(registry->OpenKey("One\\Two\\Three\\Four", true), std::runtime_error);
  // An empty function removes the hook.
  registry->SetChangeHookForTesting({});
  EXPECT_EQ(registry->CurrentPath(), "Base");
  EXPECT_FALSE(registry->KeyExists("One"));
  EXPECT_TRUE(registry->GetKeyNames().empty());
  // The connection is usable afterwards.
  ASSERT_TRUE(registry->OpenKey("One\\Two", true));
}

TEST_F(RegistryTest, AWriterWaitsForAnotherWriterAndGivesUpCleanlyAfterItsTimeOut) {
  XRegistryOptions impatient_options;
  impatient_options.StorePath = store_;
  impatient_options.BusyTimeout = std::chrono::milliseconds(20);
  // A 20 ms BusyTimeout makes this connection give up quickly while the other holds the write
  // lock.
  auto impatient = XMakeOwned<TXRegistry>(KEY_ALL_ACCESS, impatient_options);
  ASSERT_TRUE(impatient->OpenKey("\\Shared", true));
  impatient->WriteString("Value", "before");

  auto writer = Open();
  ASSERT_TRUE(writer->OpenKey("\\Shared", false));
  std::string inside_message;
  std::string inside_read;
  // The hook runs while the writer's change is still open, so it sees the store while the write
  // lock is held.
  writer->SetChangeHookForTesting([&] {
    // The writer holds the store's write lock here: the other connection may read but not write.
    inside_read = impatient->ReadString("Value");
    inside_message =
        ExpectRegistryError(XRegistryError::kLocked, [&] { impatient->WriteString("Value", "impatient"); });
  });
  writer->WriteString("Value", "writer");
  EXPECT_EQ(inside_read, "before");
  EXPECT_THAT(inside_message, HasSubstr("is in use by another program"));
  EXPECT_THAT(inside_message, HasSubstr(store_));
  // Once the writer commits, the other connection reads the new data.
  EXPECT_EQ(impatient->ReadString("Value"), "writer");
  impatient->WriteString("Value", "after");  // the lock is free again
  EXPECT_EQ(writer->ReadString("Value"), "after");
}

TEST_F(RegistryTest, RootNamesAndTypeNames) {
  EXPECT_EQ(RootKeyFromName("HKCU"), HKEY_CURRENT_USER);
  EXPECT_EQ(RootKeyFromName("hkey_local_machine"), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RootKeyFromName("HKCR"), HKEY_CLASSES_ROOT);
  EXPECT_EQ(RootKeyFromName("HKU"), HKEY_USERS);
  EXPECT_EQ(RootKeyFromName("HKCC"), HKEY_CURRENT_CONFIG);
  EXPECT_EQ(RootKeyFromName("HKXX"), std::nullopt);
  EXPECT_EQ(RootKeyName(HKEY_USERS), "HKEY_USERS");
  // A root with no name gives "" rather than a number.
  EXPECT_EQ(RootKeyName(0x80000004), "");
  EXPECT_EQ(RegTypeFromName("reg_qword"), REG_QWORD);
  EXPECT_EQ(RegTypeName(REG_EXPAND_SZ), "REG_EXPAND_SZ");
  // A type with no name is named by its number.
  EXPECT_EQ(RegTypeName(9), "REG_TYPE_9");
}

// Sets an environment variable for the scope (the test main runs tests on one thread).
class ScopedVariable {
 public:
  // The old value is saved before anything changes. A null value unsets the variable, while an
  // empty string sets it to empty, which is a different state.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // The variable is restored, or unset again if it had no value before. Nested objects are
  // destroyed in reverse order, so each one restores what the previous one saw.
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals are used here.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(RegistryStorePathTest, FollowsTheVariableThenTheUserOrAllUsersLocation) {
  {
    ScopedVariable explicit_store("KESTROM_REGISTRY", "/tmp/elsewhere.sqlite3");
    EXPECT_EQ(DefaultRegistryStorePath(), "/tmp/elsewhere.sqlite3");
  }
  // An empty KESTROM_REGISTRY counts as not set, so the lookup falls through to the folder rules.
  ScopedVariable no_explicit_store("KESTROM_REGISTRY", "");
  // Only a root run with an empty run scope gets the all-users store.
  if (geteuid() == 0) {
    ScopedVariable all_users("KESTROM_RUN_SCOPE", "");
    EXPECT_EQ(DefaultRegistryStorePath(), "/var/opt/kestrom/registry.sqlite3");
  }
  ScopedVariable user_run("KESTROM_RUN_SCOPE", "user");  // root's per-user run uses root's own store
  {
    ScopedVariable config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DefaultRegistryStorePath(), "/cfg/kestrom/registry.sqlite3");
  }
  {
    ScopedVariable home("HOME", "/home/someone");
    for (const char* config_value : {"", "relative/cfg"}) {
      SCOPED_TRACE(config_value);
      ScopedVariable config("XDG_CONFIG_HOME", config_value);
      EXPECT_EQ(DefaultRegistryStorePath(), "/home/someone/.config/kestrom/registry.sqlite3");
    }
  }
  // The user's folders follow one rule: without an absolute home there is no per-user store (it is not guessed
  // from the password database, as no other folder of the user is).
  ScopedVariable config("XDG_CONFIG_HOME", "");
  // An empty or relative HOME gives an empty path: there is no per-user store.
  for (const char* home_value : {"", "relative/home"}) {
    SCOPED_TRACE(home_value);
    ScopedVariable home("HOME", home_value);
    EXPECT_EQ(DefaultRegistryStorePath(), "");
  }
}

}  // namespace
}  // namespace kestrom
