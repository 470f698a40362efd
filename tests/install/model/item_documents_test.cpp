// Tests of the item classes as stored: published properties in stored order, reset values, object-document
// round trips with SameItem, and SameItem itself.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/model/items.h"
#include "model_test_util.h"
#include "persistence/object_document.h"
#include "platform/registry.h"

namespace kestrom {
namespace {

using testing::ItemClassNames;
using testing::ModelTest;
using testing::NewItem;
using testing::OrdinalOf;

// Fixture with nothing of its own; ModelTest registers the model classes and resets the install
// state before and after every test.
class ItemDocumentTest : public ModelTest {};

// Answers the published property names of a registered class in the order the registry's All()
// lists them. An unknown class gives a single marker entry that names it, so a comparison fails
// with a readable difference instead of dereferencing a null pointer.
std::vector<std::string> PropertyNames(const std::string& class_name) {
  std::vector<std::string> names;
  const XClassProperties* properties = XClassRegistry::PropertiesOf(XClassRegistry::FindClass(class_name));
  if (properties == nullptr) return {"<unregistered " + class_name + ">"};
  for (const XPropertyInfo* info : properties->All()) names.push_back(info->Name);
  return names;
}

// Each case names a class, its direct parent and the properties it adds, and the expected list is
// the parent's list followed by those. For example, TXUIDelFolderItem adds nothing, so its list
// must equal TXUIFolderItem's: Name, LgID, the nine TXUICustomItem names, then FolderName.
TEST_F(ItemDocumentTest, PublishedPropertiesComeInStoredOrder) {
  struct Case {
    const char* cls;
    const char* parent;
    std::vector<std::string> own;
  };
  const Case cases[] = {
      {"TXUICustomItem",
       "TXLocalizedPersistent",
       {"LogIdx", "ErrorOptions", "Section", "Component", "IsUndo", "SaveUndo", "Condition", "UpgFromVer", "UpgToVer"}},
      {"TXUITextItem", "TXUICustomItem", {"Text", "TextName"}},
      {"TXUIComponentItem", "TXUICustomItem", {"Title", "Description", "Required", "AppIdx", "Idx"}},
      {"TXUIFolderItem", "TXUICustomItem", {"FolderName"}},
      {"TXUIDelFolderItem", "TXUIFolderItem", {}},
      {"TXUICustomFileItem", "TXUICustomItem", {"FileName"}},
      {"TXUIFileItem", "TXUICustomFileItem", {"Options", "ProtectedRelease", "Data"}},
      {"TXUITextFileItem", "TXUICustomFileItem", {"TextName", "Options"}},
      {"TXUICopyFileItem", "TXUICustomFileItem", {"SourceName", "Options"}},
      {"TXUIDelFileItem", "TXUICustomFileItem", {}},
      {"TXUICustomFilesItem", "TXUICustomItem", {"IncludeSubFolders", "FolderName", "Filter"}},
      {"TXUICopyFilesItem", "TXUICustomFilesItem", {"SourceFolder", "Options"}},
      {"TXUIDelFilesItem", "TXUICustomFilesItem", {}},
      {"TXUIRenameFileItem", "TXUICustomFileItem", {"SourceName", "Options"}},
      {"TXUIRenameFilesItem", "TXUICustomFilesItem", {"SourceFilter", "Options"}},
      {"TXUICustomGroupItem", "TXUICustomItem", {"FolderID"}},
      {"TXUIGroupItem", "TXUICustomGroupItem", {"GroupName"}},
      {"TXUIDelGroupItem", "TXUIGroupItem", {}},
      {"TXUIIconItem",
       "TXUICustomGroupItem",
       {"IconIndex", "IsDesktop", "LinkName", "Description", "FileName", "Parameters", "WorkingFolder"}},
      {"TXUIDelIconItem", "TXUICustomGroupItem", {"LinkName"}},
      {"TXUICustomXIniItem", "TXUICustomItem", {"FileName", "ObjectName", "ObjectClass", "ValueName"}},
      {"TXUIXIniItem", "TXUICustomXIniItem", {"Value", "Options"}},
      {"TXUIDelXIniItem", "TXUICustomXIniItem", {}},
      {"TXUICustomRegItem", "TXUICustomItem", {"RootID", "Options", "KeyName"}},
      {"TXUIRegKeyItem", "TXUICustomRegItem", {}},
      {"TXUIDelRegKeyItem", "TXUICustomRegItem", {}},
      {"TXUICustomRegValItem", "TXUICustomRegItem", {"ValueName"}},
      {"TXUIRegValItem", "TXUICustomRegValItem", {"Value", "ValueType"}},
      {"TXUIDelRegValItem", "TXUICustomRegValItem", {}},
      {"TXUIExecuteItem", "TXUICustomFileItem", {"Parameters", "WorkingFolder", "RunMinimized"}},
      {"TXUISysParametersItem", "TXUICustomItem", {"Options", "Action", "uiParam"}},
      {"TXUISysProfilesItem", "TXUICustomItem", {"ProfileType", "SectionName", "KeyName", "Value", "FileName"}},
      {"TXUIMessageItem",
       "TXUICustomItem",
       {"WndClass", "WndTitle", "MsgName", "WndMsg", "Timeout", "wParam", "lParam", "Options", "Broadcast"}},
      {"TXUICustomSearchVersionItem", "TXUICustomItem", {"FileName", "FromVersion", "ToVersion", "Find", "Options"}},
      {"TXUIFolderSearchVersionItem", "TXUICustomSearchVersionItem", {}},
      {"TXUIRegSearchVersionItem", "TXUICustomSearchVersionItem", {"RootID", "KeyName", "ValueName"}},
  };
  // Ties the table to ItemClassNames, so a class added to one list but not the other stops the
  // test before the loop.
  ASSERT_EQ(std::size(cases), ItemClassNames().size());
  // The chain's root is not in the table, so its two inherited names are pinned here.
  EXPECT_EQ(PropertyNames("TXLocalizedPersistent"), (std::vector<std::string>{"Name", "LgID"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const XClassInfo* cls = XClassRegistry::FindClass(c.cls);
    ASSERT_NE(cls, nullptr);
    // The exact parent is checked, so a class moved under another ancestor fails even when its
    // property list still matches.
    EXPECT_STREQ(cls->Parent()->Name(), c.parent);
    std::vector<std::string> expected = PropertyNames(c.parent);
    expected.insert(expected.end(), c.own.begin(), c.own.end());
    // Because the parent's own list was already checked in its case, this compares the order
    // across the whole inheritance chain one step at a time.
    EXPECT_EQ(PropertyNames(c.cls), expected);
  }
}

// Only four classes reset Section to something other than isNone. The ordinals table holds the
// class-specific resets of other ordinal properties.
TEST_F(ItemDocumentTest, ResetValuesDependOnTheClass) {
  const std::map<std::string, TXUISection> sections = {
      {"TXUITextItem", isText},
      {"TXUIComponentItem", isComponent},
      {"TXUIFolderSearchVersionItem", isSearch},
      {"TXUIRegSearchVersionItem", isSearch},
  };
  struct Ordinal {
    const char* cls;
    const char* property;
    std::int64_t value;
  };
  const Ordinal ordinals[] = {
      {"TXUICustomGroupItem", "FolderID", 0},
      {"TXUIGroupItem", "FolderID", 2},
      {"TXUIDelGroupItem", "FolderID", 2},
      {"TXUIIconItem", "FolderID", 2},
      {"TXUIDelIconItem", "FolderID", 2},
      {"TXUICustomRegItem", "RootID", 0},
      {"TXUICustomRegValItem", "RootID", 0},
      {"TXUIRegKeyItem", "RootID", HKEY_CURRENT_USER},
      {"TXUIDelRegKeyItem", "RootID", HKEY_CURRENT_USER},
      {"TXUIRegValItem", "RootID", HKEY_CURRENT_USER},
      {"TXUIDelRegValItem", "RootID", HKEY_CURRENT_USER},
      {"TXUIRegSearchVersionItem", "RootID", HKEY_CURRENT_USER},
      {"TXUIRegValItem", "ValueType", optrBoolean},
      {"TXUISysProfilesItem", "ProfileType", optProfileString},
      {"TXUIMessageItem", "Options", optmPost},
      {"TXUICustomSearchVersionItem", "Find", optfOld},
      {"TXUICustomSearchVersionItem", "Options", optcVersion},
  };
  // These base fields hold for every item class.
  for (const std::string& name : ItemClassNames()) {
    SCOPED_TRACE(name);
    XOwned<TXUICustomItem> item = NewItem(name);
    ASSERT_NE(item, nullptr);
    const auto section = sections.find(name);
    // For example, TXUIFolderSearchVersionItem expects isSearch, while TXUIFolderItem is not in
    // the map and expects isNone.
    EXPECT_EQ(item->Section, section == sections.end() ? isNone : section->second);
    EXPECT_EQ(item->Condition, (TXUIConditions{cdAlways}));
    EXPECT_EQ(item->ErrorOptions, eoIgnore);
    EXPECT_EQ(item->LgID(), 0u);
    EXPECT_FALSE(item->IsUndo || item->SaveUndo);
  }
  // Descendants may reset a field differently from their parent. TXUICustomGroupItem resets
  // FolderID to 0 while each of its four descendants resets it to 2, and RootID is 0 in the two
  // custom registry classes but HKEY_CURRENT_USER in the concrete ones.
  for (const Ordinal& o : ordinals) {
    SCOPED_TRACE(std::string(o.cls) + "." + o.property);
    XOwned<TXUICustomItem> item = NewItem(o.cls);
    ASSERT_NE(item, nullptr);
    // OrdinalOf answers -1 when the property is missing or has no ordinal getter, so a renamed
    // property fails here as well as through Property's ADD_FAILURE.
    EXPECT_EQ(OrdinalOf(*item, o.property), o.value);
  }
}

// Gives every simple published property of `item` a value other than its reset value and its default; the
// k-th property gets a value that depends on k, so that no two properties agree by accident.
void FillProperties(TXUICustomItem& item) {
  // k counts every property, including those whose kind is left alone, so a value depends on the
  // property's position in the list.
  int k = 0;
  for (const XPropertyInfo* info : item.PublishedProperties().All()) {
    ++k;
    switch (info->Kind) {
      case XPropertyKind::kInteger:
      case XPropertyKind::kInt64: {
        // For example, the fifth property gets 21, or 22 when its current value or its declared
        // default is 21.
        std::int64_t value = 16 + k;
        if (info->GetOrdinal(item) == value || info->Default == value) ++value;
        info->SetOrdinal(item, value);
        break;
      }
      case XPropertyKind::kEnumeration: {
        const auto count = static_cast<std::int64_t>(info->Enum->Values.size());
        // Steps to the next enumeration value and wraps around. With three values, 2 becomes 0, so
        // the value differs from the current one whenever there is more than one value.
        info->SetOrdinal(item, (info->GetOrdinal(item) + 1) % count);
        break;
      }
      case XPropertyKind::kSet:
        info->SetOrdinal(item, 0b1010010100);  // [cdReinstall, cdOld, cdNotCardMode, cdSingleUser]
        break;
      case XPropertyKind::kString:
        // The name and k keep every string distinct. The markup characters, the quote and the
        // non-ASCII letter make the round trip exercise escaping and encoding.
        info->SetString(item, info->Name + " value " + std::to_string(k) + " <&> \"č\"");
        break;
      // Other kinds, such as the object-valued Data, keep their reset values.
      default: break;
    }
  }
}

// Saves the item into an in-memory document and rebuilds it from the class the document names. A
// created object that is not an item is freed and null is returned, so the caller's ASSERT_NE
// reports it. A failed save is only a non-fatal expectation, and the read is still tried.
XOwned<TXUICustomItem> RoundTrip(TXUICustomItem& item) {
  XMemoryStream document;
  EXPECT_TRUE(TXObjectComponent::SaveObjectDocument(item, document));
  // Saving leaves the position after the written bytes; without the rewind, the read would start
  // at the end and find nothing.
  document.SetPosition(0);
  RootObject* created = TXObjectComponent::CreateFromDocument(document);
  auto* copy = dynamic_cast<TXUICustomItem*>(created);
  if (copy == nullptr) XFree(created);
  return XOwned<TXUICustomItem>(copy);
}

TEST_F(ItemDocumentTest, EveryClassRoundTripsThroughAnObjectDocument) {
  for (const std::string& name : ItemClassNames()) {
    SCOPED_TRACE(name);
    XOwned<TXUICustomItem> item = NewItem(name);
    ASSERT_NE(item, nullptr);
    FillProperties(*item);
    XOwned<TXUICustomItem> copy = RoundTrip(*item);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->ClassName(), item->ClassName());
    // SameItem is asked both ways round, so an asymmetric comparison would fail here.
    EXPECT_TRUE(SameItem(item.get(), copy.get()));
    EXPECT_TRUE(SameItem(copy.get(), item.get()));

    // SameItem notices a change of any one simple property.
    for (const XPropertyInfo* info : copy->PublishedProperties().All()) {
      SCOPED_TRACE(info->Name);
      // The string gets an appended "x" and is then restored, so each property is tested alone
      // against an otherwise equal copy.
      if (info->Kind == XPropertyKind::kString) {
        const std::string kept = info->GetString(*copy);
        info->SetString(*copy, kept + "x");
        EXPECT_FALSE(SameItem(item.get(), copy.get()));
        info->SetString(*copy, kept);
      } else if (info->Kind == XPropertyKind::kInteger || info->Kind == XPropertyKind::kEnumeration ||
                 info->Kind == XPropertyKind::kSet) {
        // Flips between 0 and 1. For example, a set filled with 0b1010010100 becomes 0, and an
        // enumeration at 0 becomes 1.
        const std::int64_t kept = info->GetOrdinal(*copy);
        info->SetOrdinal(*copy, kept == 0 ? 1 : 0);
        EXPECT_FALSE(SameItem(item.get(), copy.get()));
        info->SetOrdinal(*copy, kept);
      }
    }
    // Confirms that every restore put the copy back exactly.
    EXPECT_TRUE(SameItem(item.get(), copy.get()));
  }
}

// After filling, every property with a declared default is set back to that default. Such values
// are left out of the document, so the reader must supply them itself.
TEST_F(ItemDocumentTest, ValuesEqualToTheirDeclaredDefaultsSurviveARoundTrip) {
  // A value left out of a document because it equals its declared default must read back as that value.
  for (const std::string& name : ItemClassNames()) {
    SCOPED_TRACE(name);
    XOwned<TXUICustomItem> item = NewItem(name);
    ASSERT_NE(item, nullptr);
    FillProperties(*item);
    for (const XPropertyInfo* info : item->PublishedProperties().All()) {
      if (info->Default.has_value()) info->SetOrdinal(*item, *info->Default);
    }
    XOwned<TXUICustomItem> copy = RoundTrip(*item);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(SameItem(item.get(), copy.get()));
  }
  // The section is written whatever its value, since its reset value differs by class.
  XOwned<TXUITextItem> text = XMakeOwned<TXUITextItem>();
  // isNone is not TXUITextItem's reset value (isText). If Section were omitted at isNone, the copy
  // would come back as isText.
  text->Section = isNone;
  XOwned<TXUICustomItem> copy = RoundTrip(*text);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Section, isNone);
  XOwned<TXUIGroupItem> group = XMakeOwned<TXUIGroupItem>();
  // TXUIGroupItem resets FolderID to 2, so 0 survives only if it is written.
  group->FolderID = 0;
  copy = RoundTrip(*group);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(OrdinalOf(*copy, "FolderID"), 0);
}

TEST_F(ItemDocumentTest, DocumentsUseTheStoredNames) {
  XOwned<TXUIRegValItem> item = XMakeOwned<TXUIRegValItem>();
  item->Condition = {cdAlways, cdOld};
  item->ErrorOptions = eoAbort;
  item->ValueType = optrDateTime;
  item->RootID = HKEY_LOCAL_MACHINE;
  const std::string text = WriteDocumentText(*item);
  // A set is written as a bracketed, comma-separated list of member names with no blanks. The
  // streamed text prints the whole document when this first check fails.
  EXPECT_NE(text.find("<p name=\"Condition\">[cdAlways,cdOld]</p>"), std::string::npos) << text;
  EXPECT_NE(text.find("<p name=\"ErrorOptions\">eoAbort</p>"), std::string::npos);
  EXPECT_NE(text.find("<p name=\"ValueType\">optrDateTime</p>"), std::string::npos);
  // Section appears even at isNone, as the round-trip test above requires.
  EXPECT_NE(text.find("<p name=\"Section\">isNone</p>"), std::string::npos);
  // RootID is written as a decimal number, not as a name.
  EXPECT_NE(text.find("<p name=\"RootID\">2147483650</p>"), std::string::npos);
  // SaveUndo is false after reset.
  EXPECT_EQ(text.find("\"SaveUndo\""), std::string::npos) << "a Boolean at its default is left out";
}

TEST_F(ItemDocumentTest, FileItemDataTravelsWithTheItemUnlessToldOtherwise) {
  XOwned<TXUIFileItem> item = XMakeOwned<TXUIFileItem>();
  item->FileName = "/opt/orvel/calendar";
  // The bytes include zeros, so the data must travel as binary rather than as text.
  const std::vector<std::uint8_t> bytes = {0x7F, 'E', 'L', 'F', 0, 1, 2};
  item->Data().DataStream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  item->Data().SetVersion("5.1.0.212");
  item->Data().SetTimeStamp(46368.5);

  XOwned<TXUICustomItem> copy = RoundTrip(*item);
  auto* file_copy = dynamic_cast<TXUIFileItem*>(copy.get());
  ASSERT_NE(file_copy, nullptr);
  EXPECT_EQ(file_copy->Data().DataStream().Bytes(), bytes);
  EXPECT_EQ(file_copy->Data().Version(), "5.1.0.212");
  EXPECT_EQ(file_copy->Data().TimeStamp(), 46368.5);

  // Turns off storing the bytes. As the checks below show, the version is still written.
  item->SetStoreData(false);
  copy = RoundTrip(*item);
  file_copy = dynamic_cast<TXUIFileItem*>(copy.get());
  ASSERT_NE(file_copy, nullptr);
  EXPECT_TRUE(file_copy->Data().IsEmpty());
  EXPECT_EQ(file_copy->Data().Version(), "5.1.0.212") << "only the bytes stay behind";
  // Data differs between the two items, yet SameItem still answers true.
  EXPECT_TRUE(SameItem(item.get(), file_copy)) << "Data is an object and is not compared";
}

// SameItem requires the exact same class: siblings, a parent and its descendant, and null
// arguments all compare unequal.
TEST_F(ItemDocumentTest, SameItemWantsExactlyTheSameClass) {
  XOwned<TXUIDelFileItem> file = XMakeOwned<TXUIDelFileItem>();
  XOwned<TXUIDelFilesItem> files = XMakeOwned<TXUIDelFilesItem>();
  EXPECT_FALSE(SameItem(file.get(), files.get())) << "the common properties agree, the classes do not";
  XOwned<TXUIFolderItem> folder = XMakeOwned<TXUIFolderItem>();
  XOwned<TXUIDelFolderItem> del_folder = XMakeOwned<TXUIDelFolderItem>();
  folder->FolderName = del_folder->FolderName = "/opt/orvel/";
  EXPECT_FALSE(SameItem(folder.get(), del_folder.get())) << "a descendant is another class";
  EXPECT_FALSE(SameItem(folder.get(), nullptr));
  // Even two nulls are not the same item.
  EXPECT_FALSE(SameItem(nullptr, nullptr));
  XOwned<TXUIFolderItem> other_folder = XMakeOwned<TXUIFolderItem>();
  other_folder->FolderName = "/opt/orvel/";
  EXPECT_TRUE(SameItem(folder.get(), other_folder.get()));
  // Name comes from TXLocalizedPersistent and takes part in the comparison.
  other_folder->SetName("renamed");
  EXPECT_FALSE(SameItem(folder.get(), other_folder.get())) << "the inherited Name is a stored string too";
}

}  // namespace
}  // namespace kestrom
