// Tests of the filer's building blocks: the data index, the filerable classes, string items, option sets and
// the item-list adapters.
#include "persistence/data_index.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "filer_test_objects.h"
#include "persistence/error_codes.h"
#include "persistence/filer_group.h"
#include "persistence/filer_items.h"
#include "persistence/object_document.h"
#include "persistence/string_item.h"

namespace kestrom {
namespace {

using testing::FilerTestComponent;
using testing::FilerTestPart;
using testing::FilerTestRoot;
using testing::FilerTestSub;

class DataIndexTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests, so the test classes are registered before any document is
  // loaded that names them.
  static void SetUpTestSuite() { testing::RegisterFilerTestClasses(); }
};

// With base 3, the first entry added gets Idx 3 and the second gets 4, because Idx is the entry's
// position plus BaseIdx.
TEST_F(DataIndexTest, AddedEntriesGetTheirPositionPlusBaseIdx) {
  XOwned<TXDataIndex> index(XCreate<TXDataIndex>());
  TXDataIndexCollection& entries = index->DataIndex();
  entries.SetBaseIdx(3);
  XMemoryStream stream;
  TXDataIndexItem* data = entries.Add("Data", "f1", static_cast<XStream*>(&stream));
  TXDataIndexItem* more = entries.Add("More", "");
  EXPECT_EQ(data->Idx(), 3);
  EXPECT_EQ(more->Idx(), 4);
  EXPECT_EQ(data->XFilter(), "f1");
  EXPECT_EQ(std::get<XStream*>(data->Target()), &stream);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(more->Target()));
  // A new entry starts inactive even when it is given a target stream.
  EXPECT_FALSE(data->Active());

  EXPECT_EQ(entries.Find("data"), data) << "names compare without regard to letter case";
  EXPECT_EQ(entries.IdxOf("MORE"), 4);
  EXPECT_EQ(entries.Find("Absent"), nullptr);
  // An absent name gives Idx 0, not -1, while Find gives null.
  EXPECT_EQ(entries.IdxOf("Absent"), 0);
}

// The index's LgID is copied into each entry when that entry is added. Changing it later affects
// only entries added afterwards.
TEST_F(DataIndexTest, TheIndexLanguageIsPassedToNewEntries) {
  XOwned<TXDataIndex> index(XCreate<TXDataIndex>());
  index->SetLgID(1050);
  EXPECT_EQ(index->DataIndex().LgID(), 1050u);
  EXPECT_EQ(index->DataIndex().Add("TopImage", "")->LgID(), 1050u);
  index->SetLgID(9);
  EXPECT_EQ(index->DataIndex().Add("Other", "")->LgID(), 9u);
  EXPECT_EQ(index->DataIndex()[0]->LgID(), 1050u) << "entries keep the language they were added with";
}

// A saved and reloaded index keeps its name, Idx, XFilter and LgID. Active and Target come back at
// their defaults: false and monostate. Base 2 gives the two loaded entries Idx 2 and 3.
TEST_F(DataIndexTest, DocumentKeepsEntriesButNotTheirRunTimeFields) {
  XOwned<TXDataIndex> index(XCreate<TXDataIndex>());
  index->SetLgID(7);
  index->DataIndex().SetBaseIdx(2);
  XMemoryStream target;
  TXDataIndexItem* words = index->DataIndex().Add("Words", "en", static_cast<XStream*>(&target));
  words->SetActive(true);
  index->DataIndex().Add("Data", "")->SetLgID(1050);

  XMemoryStream document;
  ASSERT_TRUE(TXObjectComponent::SaveObjectDocument(*index, document));
  XOwned<TXDataIndex> loaded(XCreate<TXDataIndex>());
  ASSERT_TRUE(TXObjectComponent::LoadObjectDocument(*loaded, document));
  EXPECT_EQ(loaded->LgID(), 7u);
  ASSERT_EQ(loaded->DataIndex().Count(), 2);
  const TXDataIndexItem& first = *loaded->DataIndex()[0];
  EXPECT_EQ(first.Name(), "Words");
  EXPECT_EQ(first.Idx(), 2);
  EXPECT_EQ(first.XFilter(), "en");
  EXPECT_FALSE(first.Active());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(first.Target()));
  EXPECT_EQ(loaded->DataIndex()[1]->Idx(), 3);
  EXPECT_EQ(loaded->DataIndex()[1]->LgID(), 1050u);
}

// Assign copies Enabled, Idx, XFilter and the entries with their Idx. Clear sets Enabled to false,
// the entry count and BaseIdx to 0, Idx to -1 and XFilter to empty.
TEST_F(DataIndexTest, AssignCopiesEntriesAndEnabledAndClearResets) {
  XOwned<TXDataIndex> index(XCreate<TXDataIndex>());
  index->SetEnabled(true);
  index->SetXFilter("x");
  index->SetIdx(5);
  index->DataIndex().SetBaseIdx(3);
  index->DataIndex().Add("Data", "");
  XOwned<TXDataIndex> copy(XCreate<TXDataIndex>());
  copy->Assign(index.get());
  EXPECT_TRUE(copy->Enabled());
  EXPECT_EQ(copy->Idx(), 5);
  EXPECT_EQ(copy->XFilter(), "x");
  ASSERT_EQ(copy->DataIndex().Count(), 1);
  EXPECT_EQ(copy->DataIndex()[0]->Idx(), 3);

  copy->Clear();
  EXPECT_FALSE(copy->Enabled());
  EXPECT_EQ(copy->DataIndex().Count(), 0);
  EXPECT_EQ(copy->DataIndex().BaseIdx(), 0);
  EXPECT_EQ(copy->Idx(), -1);
  EXPECT_EQ(copy->XFilter(), "");
}

// Idx starts at -1 and XFilter starts empty. Assign carries both from a collection item to a
// persistent and back again. Setting Idx through the IXFilerable interface changes the item
// itself.
TEST_F(DataIndexTest, FilerableObjectsResetAndCopyIdxAndXFilter) {
  TXCollection<FilerTestPart> parts;
  FilerTestPart* part = parts.Add();
  EXPECT_EQ(part->Idx(), -1);
  EXPECT_EQ(part->XFilter(), "");
  part->SetIdx(4);
  part->SetXFilter("A");

  XOwned<TXDataIndex> from_item(XCreate<TXDataIndex>());  // a filerable persistent takes them from an item
  from_item->Assign(part);
  EXPECT_EQ(from_item->Idx(), 4);
  EXPECT_EQ(from_item->XFilter(), "A");

  FilerTestPart* other = parts.Add();
  other->Assign(from_item.get());
  EXPECT_EQ(other->Idx(), 4);
  EXPECT_EQ(other->XFilter(), "A");
  other->Clear();
  EXPECT_EQ(other->Idx(), -1);
  EXPECT_EQ(other->XFilter(), "");

  IXFilerable* filerable = part;
  filerable->SetIdx(9);
  EXPECT_EQ(part->Idx(), 9);
}

// The text is written inside `<p name="s">`, with `<`, `>` and `&` escaped as entities, and it
// reads back unchanged.
TEST_F(DataIndexTest, StringItemsStoreAndCopyTheirText) {
  TXStringCollection strings;
  TXStringItem* item = strings.Add();
  item->SetS("text with <markup> & more");
  const std::string document = WriteDocumentText(*item);
  EXPECT_NE(document.find("<p name=\"s\">text with &lt;markup&gt; &amp; more</p>"), std::string::npos) << document;
  TXStringItem* loaded = strings.Add();
  ASSERT_TRUE(ReadDocumentText(*loaded, document));
  EXPECT_EQ(loaded->S(), item->S());
  TXStringItem* copy = strings.Add();
  copy->Assign(item);
  EXPECT_EQ(copy->S(), item->S());
  copy->Clear();
  EXPECT_EQ(copy->S(), "");
}

// Has is true only for the listed members, so -1, 0, 2, 4, 6, 7 and 8 are false. After the
// changes, 7 can be included but 8 is ignored.
TEST_F(DataIndexTest, OptionSetsHoldSmallNumbers) {
  XOptionSet set{1, 3, 5};
  for (int member = -1; member < 9; ++member) {
    SCOPED_TRACE(member);
    EXPECT_EQ(set.Has(member), member == 1 || member == 3 || member == 5);
  }
  set.Exclude(3);
  set.Include(7);
  set.Include(8);  // outside the set's range: ignored
  EXPECT_EQ(set, (XOptionSet{1, 5, 7}));
}

// Records the default load and save option sets, kinds and data bases each group class starts
// with.
TEST_F(DataIndexTest, GroupsStartWithTheirDocumentedOptions) {
  XOwned<TXFilerGroup> plain(XCreate<TXFilerGroup>());
  EXPECT_EQ(plain->LoadOptions(), (XOptionSet{1, 2, 3, 4}));
  EXPECT_EQ(plain->SaveOptions(), (XOptionSet{1, 3, 5}));
  XOwned<TXRStreamFilerGroup> stream_group(XCreate<TXRStreamFilerGroup>());
  EXPECT_EQ(stream_group->SaveOptions(), (XOptionSet{1, 2, 4}));
  EXPECT_EQ(stream_group->ObjectKind(), 3u);
  EXPECT_EQ(stream_group->ItemKind(), 4u);
  EXPECT_EQ(stream_group->ObjectDataBase(), 2);
  EXPECT_EQ(stream_group->ItemDataBase(), 3);
  XOwned<TXRStreamItemsFilerGroup> items_group(XCreate<TXRStreamItemsFilerGroup>());
  EXPECT_EQ(items_group->Name(), "Streams");
  EXPECT_EQ(items_group->ItemKind(), 2u);
}

// ---- Item lists ----

std::string SubDocument(std::int32_t value) {
  // Returns the document text of a FilerTestSub holding `value`, for tests that load an item from
  // text.
  XOwned<FilerTestSub> sub(XCreate<FilerTestSub>());
  sub->Value = value;
  XStringStream document;
  EXPECT_TRUE(TXObjectComponent::SaveObjectDocument(*sub, document));
  return document.DataString();
}

// LoadItem adds a collection item filled from the document. Text that is not a document returns
// null, sets kErrorRead and leaves the count at 1. Remove and Clear take items out of the
// collection.
TEST_F(DataIndexTest, CollectionItemsAreAddedFromDocumentsAndRemoved) {
  TXCollection<FilerTestPart> parts;
  std::unique_ptr<XFilerItemList> items = FilerItemsOf(parts);
  XOwned<FilerTestPart> model(XCreate<FilerTestPart>(nullptr));
  model->Label = "from a document";
  XMemoryStream document;
  ASSERT_TRUE(TXObjectComponent::SaveObjectDocument(*model, document));
  RootObject* loaded = items->LoadItem(document);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(items->Count(), 1);
  EXPECT_EQ(items->Item(0), loaded);
  EXPECT_EQ(parts[0]->Label, "from a document");

  XStringStream not_xml("not a document");
  EXPECT_EQ(items->LoadItem(not_xml), nullptr);
  EXPECT_EQ(ThreadErrorData().Code, kErrorRead);
  EXPECT_EQ(items->Count(), 1) << "a failed load leaves the collection as it was";

  items->Remove(loaded);
  EXPECT_EQ(parts.Count(), 0);
  parts.Add();
  parts.Add();
  items->Clear();
  EXPECT_EQ(parts.Count(), 0);
}

// The created item is of the class the document names. A document naming another class, an unknown
// class or no class returns null with kErrorRead and some error text, and the list keeps its one
// item.
TEST_F(DataIndexTest, ObjectListItemsAreCreatedByTheClassTheirDocumentNames) {
  TXObjectList<FilerTestSub> list(true);
  std::unique_ptr<XFilerItemList> items = FilerItemsOf(list);
  XStringStream document(SubDocument(12));
  RootObject* loaded = items->LoadItem(document);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->Value, 12);

  struct Case {
    const char* name;
    std::string document;
  };
  XOwned<FilerTestRoot> root(XCreate<FilerTestRoot>());
  XStringStream root_document;
  ASSERT_TRUE(TXObjectComponent::SaveObjectDocument(*root, root_document));
  for (const Case& c :
       std::vector<Case>{{"another class", root_document.DataString()},
                         {"an unknown class", "<objects><o><p name=\"ObjClassName\">TNoSuch</p></o></objects>"},
                         {"no class at all", "<objects><o/></objects>"}}) {
    SCOPED_TRACE(c.name);
    XStringStream bad(c.document);
    // Cleared before each case, so the code and text checked afterwards come from this load alone.
    ThreadErrorData().Clear();
    EXPECT_EQ(items->LoadItem(bad), nullptr);
    EXPECT_EQ(ThreadErrorData().Code, kErrorRead);
    EXPECT_FALSE(ThreadErrorData().Text.empty());
    EXPECT_EQ(list.Count(), 1);
  }
  items->Remove(loaded);
  EXPECT_EQ(list.Count(), 0);
}

// Each loaded component is owned by `owner`, which is why ComponentCount follows the list. The
// `object ... end` text form is refused with "not supported" and creates nothing.
TEST_F(DataIndexTest, ComponentListItemsBelongToTheGivenOwnerAndAreFreedByTheList) {
  XOwned<TXComponent> owner(XCreate<TXComponent>());
  TXComponentList<FilerTestComponent> list;
  std::unique_ptr<XFilerItemList> items = FilerItemsOf(list, owner.get());
  XOwned<FilerTestComponent> model(XCreate<FilerTestComponent>());
  model->Caption = "caption";
  XMemoryStream document;
  ASSERT_TRUE(WriteDocument(*model, document));
  RootObject* loaded = items->LoadItem(document);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->Caption, "caption");
  EXPECT_EQ(owner->ComponentCount(), 1);

  XStringStream text_form("object Component1: TFilerTestComponent\r\nend\r\n");
  EXPECT_EQ(items->LoadItem(text_form), nullptr);
  EXPECT_EQ(ThreadErrorData().Code, kErrorRead);
  EXPECT_NE(ThreadErrorData().Text.find("not supported"), std::string::npos);
  EXPECT_EQ(owner->ComponentCount(), 1);

  items->Remove(loaded);
  EXPECT_EQ(list.Count(), 0);
  // Removing a component frees it, and the owner's count drops to 0.
  EXPECT_EQ(owner->ComponentCount(), 0) << "removed components are freed";
  ASSERT_NE(items->LoadItem(document), nullptr);
  ASSERT_NE(items->LoadItem(document), nullptr);
  // Clear frees both components loaded just before, leaving the list and the owner empty.
  items->Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(owner->ComponentCount(), 0);
}

}  // namespace
}  // namespace kestrom
