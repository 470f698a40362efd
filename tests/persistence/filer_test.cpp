// Tests of the filer: round trips, header layouts, group options, item filters, identity, strictness, files,
// load modes, hooks and failures.
#include "persistence/filer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/progress.h"
#include "filer_test_objects.h"
#include "persistence/data_index.h"
#include "persistence/error_codes.h"
#include "persistence/object_document.h"
#include "persistence/qstream.h"
#include "persistence/stream_item.h"
#include "platform/file_stream.h"
#include "test_streams.h"

namespace kestrom {
namespace {

using testing::FilerTestComponent;
using testing::FilerTestFiler;
using testing::FilerTestGroup;
using testing::FilerTestPart;
using testing::FilerTestRoot;
using testing::FilerTestSub;

// Copies the stream's whole byte buffer into a std::string, whatever its position, so that
// EXPECT_EQ can compare two payloads and print both when they differ.
std::string Bytes(const XMemoryStream& stream) { return std::string(stream.Bytes().begin(), stream.Bytes().end()); }

// Each call gives a fresh empty root whose XOwned frees it at the end of the test or loop
// iteration, so no case sees another's loaded state.
XOwned<FilerTestRoot> NewRoot() { return XOwned<FilerTestRoot>(XCreate<FilerTestRoot>()); }

// The tests below rely on this content: three Parts labelled "part 0" to "part 2" with keys "A",
// "B" and "A", two Loose objects, a Blob, a Note reading "a note" and an Extra object with Value
// 99.
XOwned<FilerTestRoot> SampleRoot() {
  XOwned<FilerTestRoot> root = NewRoot();
  testing::FillSampleRoot(*root);
  return root;
}

// Prepare binds the filer to `root` and sets up its groups; the tests pass mode 1 where they also
// read the "Loose" group, and mode 0 otherwise.
XOwned<FilerTestFiler> MakeFiler(FilerTestRoot& root, std::int32_t mode = 0) {
  XOwned<FilerTestFiler> filer(XCreate<FilerTestFiler>());
  filer->Prepare(&root, mode, {});
  return filer;
}

// The group's options and filter as a test sets them on both the saving and the loading filer.
using Configure = std::function<void(FilerTestFiler&)>;

// The bytes of `root` saved by a FilerTestFiler.
std::vector<std::uint8_t> Save(FilerTestRoot& root, std::int32_t mode = 0, const Configure& configure = {}) {
  // A fresh stream for each save, so the returned bytes start with this container and hold nothing
  // else.
  XMemoryStream stream;
  XOwned<FilerTestFiler> filer = MakeFiler(root, mode);
  // Options must be set after Prepare has created the group and before the save, which is why the
  // callback runs between MakeFiler and SaveToStream.
  if (configure) configure(*filer);
  // EXPECT rather than ASSERT because this function returns a value; on failure the bytes are
  // still returned, and the message carries the thread's error code and text.
  EXPECT_TRUE(filer->SaveToStream(stream)) << ThreadErrorData().Code << " " << ThreadErrorData().Text;
  return stream.Bytes();
}

// Loads into `root` and answers whether the load succeeded.
bool Load(XStream& stream, FilerTestRoot& root, std::int32_t mode = 0, const Configure& configure = {}) {
  // A new filer for every load, so group options and filters set by one case never carry over to
  // the next.
  XOwned<FilerTestFiler> filer = MakeFiler(root, mode);
  // The loading filer takes the same kind of callback as the saving one; tests that change the
  // layout on save pass it here as well, so both sides agree on where each entry sits.
  if (configure) configure(*filer);
  return filer->LoadFromStream(stream);
}

// Opens the saved bytes read-only as a raw container, so tests can inspect groups, headers and
// entries without going through a filer.
XOwned<TXQStream> OpenContainer(XMemoryStream& stream) {
  XOwned<TXQStream> container(XCreate<TXQStream>());
  // A failed open is only reported here; the caller's following ASSERT on SelectGroup then stops
  // the test.
  EXPECT_TRUE(container->Open(ofReadable, &stream)) << ThreadErrorData().Code;
  return container;
}

// Header entries in stored order; the layout tests compare these id lists, where 0 marks an empty
// entry.
std::vector<std::int32_t> EntryIds(const TXRHeaderObject& header) {
  std::vector<std::int32_t> ids;
  for (const TXRResRec& entry : header.Entries) ids.push_back(entry.Id);
  return ids;
}

// Labels in list order, so comparisons also check that items come back in the order they were
// saved.
std::vector<std::string> Labels(const FilerTestRoot& root) {
  std::vector<std::string> labels;
  labels.reserve(root.Parts.Count());
  for (std::int32_t i = 0; i < root.Parts.Count(); ++i) labels.push_back(root.Parts[i]->Label);
  return labels;
}

class FilerTest : public ::testing::Test {
 protected:
  // Runs once before any test of the suite, so every load below can create the registered test
  // classes.
  static void SetUpTestSuite() { testing::RegisterFilerTestClasses(); }

  std::filesystem::path TempPath(const std::string& name) {
    // All temporary files share one folder, which is created on demand.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "filer_test";
    std::filesystem::create_directories(folder);
    std::filesystem::path path = folder / name;
    // Removes leftovers of earlier runs, so a "missing" file really is missing and an "existing"
    // one comes only from the current case; the returned path itself is not created.
    std::filesystem::remove_all(path);
    return path;
  }
};

// ---- Round trips ----

TEST_F(FilerTest, RoundTripsEveryPropertyKindItemsAndData) {
  XOwned<FilerTestRoot> source = SampleRoot();
  // Mode 1 so that the "Loose" group is saved and loaded along with "Data".
  XMemoryStream stream(Save(*source, 1));
  XOwned<FilerTestRoot> loaded = NewRoot();
  ASSERT_TRUE(Load(stream, *loaded, 1)) << ThreadErrorData().Code << " " << ThreadErrorData().Text;

  EXPECT_EQ(loaded->Name(), "sample");
  EXPECT_EQ(loaded->LgID(), 1050u);
  EXPECT_EQ(loaded->Count, -7);
  EXPECT_EQ(loaded->Big, 1LL << 40);
  EXPECT_TRUE(loaded->Flag);
  EXPECT_EQ(loaded->Color, 2);
  EXPECT_EQ(loaded->Colors, 5);
  EXPECT_EQ(loaded->Ratio, 0.125);
  EXPECT_EQ(loaded->When, 46368.5);
  // Punctuation such as the ampersand and angle brackets must come back byte for byte.
  EXPECT_EQ(loaded->Title, "Orvel & <Calendar>");
  // The empty middle line must survive as its own element rather than being dropped or merged.
  EXPECT_EQ(loaded->Lines, (std::vector<std::string>{"first", "", "third"}));
  EXPECT_EQ(loaded->Sub->Value, 42);
  EXPECT_EQ(loaded->Sub->Name(), "sub");
  ASSERT_EQ(loaded->Tags.Count(), 2);
  EXPECT_EQ(loaded->Tags[1]->S(), "tag 1");
  ASSERT_EQ(loaded->Children.Count(), 2);
  EXPECT_EQ(loaded->Children[1]->Value, 20);

  // Items: document, key and indexed datum; Idx is the header index each came from.
  ASSERT_EQ(loaded->Parts.Count(), 3);
  for (std::int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("part " + std::to_string(i));
    EXPECT_EQ(loaded->Parts[i]->Label, source->Parts[i]->Label);
    EXPECT_EQ(loaded->Parts[i]->Size, source->Parts[i]->Size);
    EXPECT_EQ(Bytes(loaded->Parts[i]->Bytes), Bytes(source->Parts[i]->Bytes));
    // Header 0 holds the main object, so the first item comes from header 1, the second from 2 and
    // so on.
    EXPECT_EQ(loaded->Parts[i]->Idx(), i + 1);
    EXPECT_EQ(loaded->Parts[i]->XFilter(), "");  // the key is the header's, not the document's
  }
  // The object list lives in the "Loose" group, which only mode 1 saves.
  ASSERT_EQ(loaded->Loose.Count(), 2);
  EXPECT_EQ(loaded->Loose[1]->Value, 1001);
  EXPECT_EQ(loaded->Loose[1]->Name(), "loose 1");

  // The data kept beside the properties: a stream, a string item's text and a persistent object.
  EXPECT_EQ(Bytes(loaded->Blob), Bytes(source->Blob));
  EXPECT_EQ(loaded->Note->S(), "a note");
  EXPECT_EQ(loaded->Extra->Value, 99);
  EXPECT_EQ(loaded->Extra->Name(), "extra");
}

TEST_F(FilerTest, StringsRoundTripTheContainerBytes) {
  XOwned<FilerTestRoot> source = SampleRoot();
  // SaveToString gives the whole container as raw bytes.
  const std::string bytes = MakeFiler(*source)->SaveToString();
  ASSERT_GT(bytes.size(), 107u);
  // The container starts with its four-byte magic; a later test finds the same magic at a base
  // offset.
  EXPECT_EQ(bytes.substr(0, 4), "XXFQ");
  XOwned<FilerTestRoot> loaded = NewRoot();
  // The raw bytes from SaveToString are loaded back as they are.
  ASSERT_TRUE(MakeFiler(*loaded)->LoadFromRawString(bytes));
  EXPECT_EQ(Labels(*loaded), Labels(*source));
  EXPECT_EQ(loaded->Title, source->Title);
}

TEST_F(FilerTest, ContainerAtABaseOffsetLoadsOnlyAtThatBase) {
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream;
  {
    XOwned<FilerTestFiler> filer = MakeFiler(*source);
    // With a base of 1000 the container is written from offset 1000 on, so its magic is at bytes
    // 1000 to 1003.
    filer->SetBase(1000);
    ASSERT_TRUE(filer->SaveToStream(stream));
  }
  EXPECT_EQ(std::string(stream.Bytes().begin() + 1000, stream.Bytes().begin() + 1004), "XXFQ");

  XOwned<FilerTestRoot> at_zero = NewRoot();
  // A filer with the default base finds no magic at offset 0 and fails.
  EXPECT_FALSE(Load(stream, *at_zero));
  XOwned<FilerTestRoot> at_base = NewRoot();
  XOwned<FilerTestFiler> filer = MakeFiler(*at_base);
  // Only a filer told the same base reads the container.
  filer->SetBase(1000);
  ASSERT_TRUE(filer->LoadFromStream(stream)) << ThreadErrorData().Code;
  EXPECT_EQ(Labels(*at_base), Labels(*source));
}

TEST_F(FilerTest, StreamsGroupRoundTripsEachItemsDataAsItsDatum) {
  TXStreamCollection<TXStreamItem> source;
  // An empty payload and one of 5003 bytes cover both the zero-length datum and a long one.
  const std::vector<std::string> payloads = {"first payload", "", std::string(5000, 'z') + "end"};
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    TXStreamItem* item = source.Add();
    item->SetName("item " + std::to_string(i));
    XMemoryStream data(std::vector<std::uint8_t>(payloads[i].begin(), payloads[i].end()));
    // ".bin" is the data class, which is checked again after loading.
    ASSERT_TRUE(item->Data()->LoadData(".bin", data));
  }
  XMemoryStream stream;
  {
    XOwned<testing::FilerTestStreamsFiler> filer(XCreate<testing::FilerTestStreamsFiler>());
    filer->Prepare(&source, 0, {});
    ASSERT_TRUE(filer->SaveToStream(stream)) << ThreadErrorData().Code;
  }
  // After the save each item's data must be back in its stored state, as it was before.
  for (std::int32_t i = 0; i < source.Count(); ++i) EXPECT_TRUE(source[i]->Data()->Stored()) << "restored after saving";

  // Item headers of kind 2: key, item document, data index, the datum "Data" at 3; the bytes are not also
  // inside the document.
  XOwned<TXQStream> container = OpenContainer(stream);
  // SelectGroup returns nullptr when the container has no group of that name, hence the ASSERT.
  TXRGroupObject* group = container->SelectGroup("Streams");
  ASSERT_NE(group, nullptr);
  // Three items take headers 1 to 3, after header 0.
  ASSERT_EQ(group->Headers.Count(), 4);
  // Header 3 is the last item, the one carrying the 5003-byte payload.
  const TXRHeaderObject& third = *group->Headers[3];
  EXPECT_EQ(third.Rec.Kind, 2u);
  // The datum sits at entry 3, after the key, the item document and the data index.
  EXPECT_EQ(EntryIds(third), (std::vector<std::int32_t>{-1, -4, -6, -2}));
  std::string document;
  // Entry 1 of the header is the item document, read as text.
  ASSERT_TRUE(container->ReadItemText("Streams", 3, document, 1));
  // The document of the large item must not carry a copy of its payload.
  EXPECT_EQ(document.find("7A7A7A7A"), std::string::npos) << "the data travels only as the datum";

  TXStreamCollection<TXStreamItem> loaded;
  {
    XOwned<testing::FilerTestStreamsFiler> filer(XCreate<testing::FilerTestStreamsFiler>());
    filer->Prepare(&loaded, 0, {});
    ASSERT_TRUE(filer->LoadFromStream(stream)) << ThreadErrorData().Code << " " << ThreadErrorData().Text;
  }
  ASSERT_EQ(loaded.Count(), source.Count());
  for (std::int32_t i = 0; i < loaded.Count(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(loaded[i]->Name(), source[i]->Name());
    EXPECT_EQ(loaded[i]->Data()->DataClass(), ".bin");
    // The payloads are indexed by item, so the empty one must come back empty, not missing.
    EXPECT_EQ(Bytes(loaded[i]->Data()->DataStream()), payloads[static_cast<std::size_t>(i)]);
  }
}

TEST_F(FilerTest, ComponentListItemsAreStoredAsComponentDocuments) {
  // A filer defined inside the test whose only group stores the components of `List`.
  class ComponentFiler : public TXRStreamFiler {
   public:
    // Must be set before Prepare, which reads it to build the group.
    TXComponentList<FilerTestComponent>* List = nullptr;
    void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override {
      TXRStreamFiler::Prepare(obj, mode, options);
      // nullptr as main object, so the group holds only items; FilerItemsOf gets the owner, which
      // the test later finds as the owner of the loaded components.
      AddGroup<TXRStreamFilerGroup>("Components", nullptr, FilerItemsOf(*List, dynamic_cast<TXComponent*>(obj)));
    }
  };
  XOwned<TXComponent> owner(XCreate<TXComponent>());
  TXComponentList<FilerTestComponent> list;
  for (const char* caption : {"one", "two"}) {
    // Each component is created with `owner` as its owner and added to the list the filer saves.
    auto* component = XCreate<FilerTestComponent>(owner.get());
    component->Caption = caption;
    list.Add(component);
  }
  XMemoryStream stream;
  {
    XOwned<ComponentFiler> filer(XCreate<ComponentFiler>());
    filer->List = &list;
    filer->Prepare(owner.get(), 0, {});
    ASSERT_TRUE(filer->SaveToStream(stream));
  }
  XOwned<TXQStream> container = OpenContainer(stream);
  TXRGroupObject* group = container->SelectGroup("Components");
  ASSERT_NE(group, nullptr);
  // Two components take headers 1 and 2, after header 0.
  ASSERT_EQ(group->Headers.Count(), 3);
  // Key, component document and data index; the component document has its own id, unlike the item
  // and object-list documents of the layout test.
  EXPECT_EQ(EntryIds(*group->Headers[1]), (std::vector<std::int32_t>{-1, -5, -6}));
  EXPECT_EQ(group->Headers[1]->Entries[0].Size, 0) << "a component's key text is empty";

  // A different owner for loading, to show that loaded components are attached to the owner passed
  // to Prepare, not the one they were saved with.
  XOwned<TXComponent> new_owner(XCreate<TXComponent>());
  TXComponentList<FilerTestComponent> loaded;
  XOwned<ComponentFiler> filer(XCreate<ComponentFiler>());
  filer->List = &loaded;
  filer->Prepare(new_owner.get(), 0, {});
  ASSERT_TRUE(filer->LoadFromStream(stream)) << ThreadErrorData().Code << " " << ThreadErrorData().Text;
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded[0]->Caption, "one");
  EXPECT_EQ(loaded[1]->Caption, "two");
  // Loaded components belong to the new owner, which also counts them.
  EXPECT_EQ(loaded[1]->Owner(), new_owner.get());
  EXPECT_EQ(new_owner->ComponentCount(), 2);
}

// ---- Header layouts ----

TEST_F(FilerTest, MainObjectWithTwoDataGetsFourItemsWithTheDataAtTheirIdx) {
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream(Save(*source, 0, [](FilerTestFiler& filer) {
    // The names of the data stored beside the main object; their order decides their Idx in the
    // data index.
    filer.DataGroup()->ObjectData = {"Blob", "Note"};
  }));
  XOwned<TXQStream> container = OpenContainer(stream);
  TXRGroupObject* group = container->SelectGroup("Data");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Headers.Count(), 4);
  const TXRHeaderObject& main = *group->Headers[0];
  EXPECT_EQ(main.Rec.Kind, 3u);
  // The record's count matches the four entries listed.
  EXPECT_EQ(main.Rec.Count, 4);
  // Entry 1 carries the data index, and entries 2 and 3 carry Blob and Note.
  EXPECT_EQ(EntryIds(main), (std::vector<std::int32_t>{-3, -6, -2, -1}));

  XMemoryStream index_document;
  // Entry 1 of header 0 is read as raw bytes and parsed as a data index document.
  ASSERT_TRUE(container->ReadItem("Data", 0, index_document, 1));
  XOwned<TXDataIndex> index(XCreate<TXDataIndex>());
  ASSERT_TRUE(TXObjectComponent::LoadObjectDocument(*index, index_document));
  ASSERT_EQ(index->DataIndex().Count(), 2);
  // The data index records each datum's entry: Blob at 2 and Note at 3, right after the index at
  // 1.
  EXPECT_EQ(index->DataIndex().IdxOf("Blob"), 2);
  EXPECT_EQ(index->DataIndex().IdxOf("Note"), 3);

  XMemoryStream blob;
  // Entry 2 holds Blob's raw bytes.
  ASSERT_TRUE(container->ReadItem("Data", 0, blob, 2));
  EXPECT_EQ(Bytes(blob), Bytes(source->Blob));
  std::string note;
  // Entry 3 holds Note's text.
  ASSERT_TRUE(container->ReadItemText("Data", 0, note, 3));
  EXPECT_EQ(note, "a note");
}

TEST_F(FilerTest, HeadersHaveTheLayoutOfTheirOptions) {
  // One case per header: the group and header to inspect, the record kind expected and the entry
  // ids in order.
  struct Case {
    const char* name;
    std::int32_t mode;
    Configure configure;
    const char* group;
    int header;
    std::uint32_t kind;
    std::vector<std::int32_t> ids;
  };
  // Save options reduced to option 1: the data index and the data are not written, and an empty
  // entry stands where the index would be.
  const Configure no_index = [](FilerTestFiler& filer) { filer.DataGroup()->SaveOptions() = {1}; };
  const std::vector<Case> cases = {
      {"main object with three data", 0, {}, "Data", 0, 3, {-3, -6, -2, -1, -3}},
      {"item with its datum", 0, {}, "Data", 1, 4, {-1, -4, -6, -2}},
      {"main object, index disabled", 0, no_index, "Data", 0, 3, {-3, 0}},
      {"item, index disabled", 0, no_index, "Data", 2, 4, {-1, -4, 0}},
      {"an entry without target leaves its item a zero entry",
       0,
       [](FilerTestFiler& filer) {
         // "Unknown" names no datum of the root, so its slot stays an empty entry and Blob keeps
         // its place after it.
         filer.DataGroup()->ObjectData = {"Unknown", "Blob"};
       },
       "Data",
       0,
       3,
       {-3, -6, 0, -2}},
      {"group without main object", 1, {}, "Loose", 0, 3, {0}},
      {"object-list item", 1, {}, "Loose", 1, 4, {-1, -3, -6}},
  };
  // Each case saves a fresh sample root, so no option set leaks into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XOwned<FilerTestRoot> source = SampleRoot();
    XMemoryStream stream(Save(*source, c.mode, c.configure));
    XOwned<TXQStream> container = OpenContainer(stream);
    TXRGroupObject* group = container->SelectGroup(c.group);
    ASSERT_NE(group, nullptr);
    ASSERT_LT(c.header, group->Headers.Count());
    const TXRHeaderObject& header = *group->Headers[c.header];
    EXPECT_EQ(header.Rec.Kind, c.kind);
    EXPECT_EQ(EntryIds(header), c.ids);
    // Any entry with id 0 must also be empty, whatever the case.
    for (std::size_t i = 0; i < header.Entries.size(); ++i) {
      if (header.Entries[i].Id == 0) {
        EXPECT_EQ(header.Entries[i].Size, 0) << "entry " << i;
      }
    }
  }
}

TEST_F(FilerTest, DatumAfterAnEntryWithoutTargetLoadsFromItsIdx) {
  // The same list is used to load; otherwise the loader would not know that Blob sits after an
  // empty slot.
  const Configure gap = [](FilerTestFiler& filer) { filer.DataGroup()->ObjectData = {"Unknown", "Blob"}; };
  XOwned<FilerTestRoot> source = SampleRoot();
  // With the slot for "Unknown" first, Blob is written at entry 3 rather than 2.
  XMemoryStream stream(Save(*source, 0, gap));
  XOwned<FilerTestRoot> loaded = NewRoot();
  ASSERT_TRUE(Load(stream, *loaded, 0, gap)) << ThreadErrorData().Code;
  // Blob must be read from its own entry, not from the empty one before it.
  EXPECT_EQ(Bytes(loaded->Blob), Bytes(source->Blob));
}

TEST_F(FilerTest, ItemKeysAreTheItemsXFilterAndSavedItemsLearnTheirHeaderIndex) {
  XOwned<FilerTestRoot> source = SampleRoot();
  // Saving alone sets the items' Idx; no load is involved.
  XMemoryStream stream(Save(*source));
  // Each saved item now knows the header it was written to: 1, 2 and 3.
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(source->Parts[i]->Idx(), i + 1);
  XOwned<TXQStream> container = OpenContainer(stream);
  for (int header = 1; header <= 3; ++header) {
    std::string key;
    // Entry 0 of an item header is the key, read as text.
    ASSERT_TRUE(container->ReadItemText("Data", header, key, 0));
    EXPECT_EQ(key, source->Parts[header - 1]->XFilter());
  }
}

// ---- Group options ----

TEST_F(FilerTest, GroupWithoutMainObjectHeaderStoresItemsFromHeaderZero) {
  // The save and the load both leave out the main object.
  const Configure items_only = [](FilerTestFiler& filer) {
    filer.DataGroup()->SaveOptions().Exclude(kSaveMainObject);
    filer.DataGroup()->LoadOptions().Exclude(kLoadMainObject);
  };
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream(Save(*source, 0, items_only));
  {
    XOwned<TXQStream> container = OpenContainer(stream);
    TXRGroupObject* group = container->SelectGroup("Data");
    ASSERT_NE(group, nullptr);
    // Without a main object only the three item headers remain.
    ASSERT_EQ(group->Headers.Count(), 3);
    // Every header is an item header; kind 4 is also the kind the layout cases give items.
    for (TXRHeaderObject* header : group->Headers) EXPECT_EQ(header->Rec.Kind, 4u);
  }
  XOwned<FilerTestRoot> loaded = NewRoot();
  ASSERT_TRUE(Load(stream, *loaded, 0, items_only)) << ThreadErrorData().Code;
  EXPECT_EQ(Labels(*loaded), Labels(*source));
  // Items now start at header 0, so the first part's Idx is 0.
  EXPECT_EQ(loaded->Parts[0]->Idx(), 0);
  EXPECT_EQ(Bytes(loaded->Parts[2]->Bytes), Bytes(source->Parts[2]->Bytes));
  // The empty Title shows that nothing filled the main object's properties.
  EXPECT_EQ(loaded->Title, "") << "no main object was stored";
}

TEST_F(FilerTest, LoadOptionsChooseWhatIsRead) {
  struct Case {
    const char* name;
    // From the cases: option 1 loads the main object, 2 its data, and 3 and 4 the item data; the
    // empty set still loads the items.
    XOptionSet options;
    bool object, object_data, item_data;
  };
  const std::vector<Case> cases = {
      {"everything", {1, 2, 3, 4}, true, true, true},
      {"no object data", {1, 3, 4}, true, false, true},
      {"no item data", {1, 2}, true, true, false},
      {"items only", {}, false, false, false},
  };
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream(Save(*source));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XOwned<FilerTestRoot> loaded = NewRoot();
    // Only the load options change; the stream is the same for every case.
    ASSERT_TRUE(Load(stream, *loaded, 0, [&](FilerTestFiler& filer) { filer.DataGroup()->LoadOptions() = c.options; }));
    EXPECT_EQ(loaded->Title == source->Title, c.object);
    EXPECT_EQ(Bytes(loaded->Blob) == Bytes(source->Blob), c.object_data);
    // Extra is checked along with Blob to show that all of the object's data follow option 2.
    EXPECT_EQ(loaded->Extra->Value == 99, c.object_data);
    ASSERT_EQ(loaded->Parts.Count(), 3) << "item headers start at 1 either way: the group has a main object";
    EXPECT_EQ(loaded->Parts[0]->Label, "part 0");
    EXPECT_EQ(Bytes(loaded->Parts[0]->Bytes) == Bytes(source->Parts[0]->Bytes), c.item_data);
  }
}

TEST_F(FilerTest, DataStorableObjectsLearnSaveOptionsThreeAndFive) {
  struct Case {
    const char* name;
    XOptionSet options;
    bool root, parts;
  };
  for (const Case& c : std::vector<Case>{{"neither", {1, 2, 4}, false, false},
                                         {"3 and 5", {1, 2, 3, 4, 5}, true, true},
                                         {"5 only", {1, 5}, false, true}}) {
    SCOPED_TRACE(c.name);
    XOwned<FilerTestRoot> source = SampleRoot();
    // Starting each flag opposite to what is expected shows that the save itself set it.
    source->LastStoreData = !c.root;
    Save(*source, 0, [&](FilerTestFiler& filer) { filer.DataGroup()->SaveOptions() = c.options; });
    // Exactly one call per save, for the root and for the item alike.
    EXPECT_EQ(source->StoreDataCalls, 1);
    // The root's flag is true only in the case with option 3; the parts' flag is true in both
    // cases with option 5.
    EXPECT_EQ(source->LastStoreData, c.root);
    EXPECT_EQ(source->Parts[1]->StoreDataCalls, 1);
    EXPECT_EQ(source->Parts[1]->LastStoreData, c.parts);
  }
}

// ---- Item filters ----

TEST_F(FilerTest, ItemFilterLoadsOnlyHeadersWithAListedKey) {
  struct Case {
    const char* name;
    std::vector<std::string> filter;
    std::vector<std::string> labels;
    std::vector<std::int32_t> idx;
  };
  // The keys are "A", "B", "A": filtering by "A" keeps the first and last part; the match ignores
  // letter case; a two-key filter in any order keeps everything; an unknown key keeps nothing.
  const std::vector<Case> cases = {
      {"no filter", {}, {"part 0", "part 1", "part 2"}, {1, 2, 3}},
      {"A", {"A"}, {"part 0", "part 2"}, {1, 3}},
      {"b, any letter case", {"b"}, {"part 1"}, {2}},
      {"A and B", {"B", "A"}, {"part 0", "part 1", "part 2"}, {1, 2, 3}},
      {"a key nobody has", {"C"}, {}, {}},
  };
  XOwned<FilerTestRoot> source = SampleRoot();  // keys "A", "B", "A"
  XMemoryStream stream(Save(*source));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XOwned<FilerTestRoot> loaded = NewRoot();
    ASSERT_TRUE(Load(stream, *loaded, 0, [&](FilerTestFiler& filer) { filer.DataGroup()->ItemFilter() = c.filter; }))
        << ThreadErrorData().Code;
    EXPECT_EQ(Labels(*loaded), c.labels);
    std::vector<std::int32_t> idx;
    idx.reserve(loaded->Parts.Count());
    // Idx keeps the header index, so filtered headers leave gaps such as 1, 3.
    for (std::int32_t i = 0; i < loaded->Parts.Count(); ++i) idx.push_back(loaded->Parts[i]->Idx());
    EXPECT_EQ(idx, c.idx);
    // Skipping a header must leave the thread's error code at 0, even when nothing loads.
    EXPECT_EQ(ThreadErrorData().Code, 0) << "a filtered header is not an error";
  }
}

TEST_F(FilerTest, LoadItemReportsAFilteredHeaderWithCodeMinusOne) {
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream(Save(*source));
  XOwned<FilerTestRoot> loaded = NewRoot();
  XOwned<FilerTestFiler> filer = MakeFiler(*loaded);
  filer->DataGroup()->ItemFilter() = {"A"};
  // The container is opened apart from the filer so that single headers can be loaded one at a
  // time through the group.
  XOwned<TXQStream> container = OpenContainer(stream);
  // Header 2 carries key "B", which the filter "A" rejects.
  EXPECT_FALSE(filer->DataGroup()->LoadItem(*container, 2, nullptr));
  // The refusal is reported through the thread's error code, not a raised error.
  EXPECT_EQ(ThreadErrorData().Code, kErrorItemFiltered);
  // A rejected header adds no item.
  EXPECT_EQ(loaded->Parts.Count(), 0);
  // Header 3 carries key "A" and loads.
  EXPECT_TRUE(filer->DataGroup()->LoadItem(*container, 3, nullptr));
  ASSERT_EQ(loaded->Parts.Count(), 1);
  EXPECT_EQ(loaded->Parts[0]->Label, "part 2");
}

// ---- Identity and strictness ----

TEST_F(FilerTest, IdentityDecidesWhichContainersOpen) {
  // The filer's identity: three numbers and a name; the two further numbers of SetIdentity are 0
  // in every case.
  struct Identity {
    std::uint32_t kind, app_id, app_ver;
    const char* name;
  };
  struct Case {
    const char* name;
    Identity saved;
    Identity wanted;
    std::int32_t code;  // 0: loads
  };
  // A wanted identity of all zeros accepts any container; otherwise the name must match byte for
  // byte and the numbers must match, and an empty wanted name leaves only the numbers to compare.
  const std::vector<Case> cases = {
      {"all-zero identity accepts anything", {7, 1, 2, "Other"}, {0, 0, 0, ""}, 0},
      {"same numbers and name", {100, 111, 510, "Language"}, {100, 111, 510, "Language"}, 0},
      {"another name", {100, 111, 510, "Other"}, {100, 111, 510, "Language"}, kErrorCrcMismatch},
      {"name compared byte for byte", {100, 111, 510, "language"}, {100, 111, 510, "Language"}, kErrorCrcMismatch},
      {"another application version", {100, 111, 511, "Language"}, {100, 111, 510, "Language"}, kErrorCrcMismatch},
      {"numbers only when no name is wanted", {100, 111, 510, "Other"}, {100, 111, 510, ""}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XOwned<FilerTestRoot> source = SampleRoot();
    XMemoryStream stream(Save(*source, 0, [&](FilerTestFiler& filer) {
      // The saving filer writes its identity into the container's file info.
      filer.SetIdentity(c.saved.kind, c.saved.app_id, c.saved.app_ver, 0, 0, c.saved.name);
    }));
    {
      XOwned<TXQStream> container = OpenContainer(stream);
      EXPECT_EQ(container->FileInfo().Kind, c.saved.kind);
      // The name is stored encoded; DecodeName turns it back into the string that was set.
      EXPECT_EQ(DecodeName(container->FileInfo().Name), c.saved.name);
    }
    XOwned<FilerTestRoot> loaded = NewRoot();
    const bool ok = Load(stream, *loaded, 0, [&](FilerTestFiler& filer) {
      filer.SetIdentity(c.wanted.kind, c.wanted.app_id, c.wanted.app_ver, 0, 0, c.wanted.name);
    });
    EXPECT_EQ(ok, c.code == 0);
    if (c.code != 0) {
      EXPECT_EQ(ThreadErrorData().Code, c.code);
      // A container refused for its identity adds no item.
      EXPECT_EQ(loaded->Parts.Count(), 0);
    }
  }
}

TEST_F(FilerTest, CheckAndWriteIdentityWorkOnAnOpenContainer) {
  XMemoryStream stream;
  XOwned<TXQStream> container(XCreate<TXQStream>());
  // Set before Open creates the container, so the container starts with this identity.
  container->SetFileInfo(1, 2, 3, 4, 5, "Before");
  ASSERT_TRUE(container->Open(ofCreate | ofReadable | ofWritable, &stream));
  XOwned<FilerTestRoot> root = NewRoot();
  XOwned<FilerTestFiler> filer = MakeFiler(*root);
  // A new filer has an empty identity.
  EXPECT_TRUE(filer->IdentityIsEmpty());
  // An empty identity accepts any container.
  EXPECT_TRUE(filer->CheckIdentity(*container));
  // Writing an empty identity succeeds and leaves the container's identity as it was.
  EXPECT_TRUE(filer->WriteIdentity(*container)) << "an empty identity writes nothing";
  EXPECT_EQ(DecodeName(container->FileInfo().Name), "Before");

  // Differs from the container only in its fifth number, and is refused with kErrorVersion, not
  // the code for a different name.
  filer->SetIdentity(1, 2, 3, 4, 6, "");
  EXPECT_FALSE(filer->CheckIdentity(*container));
  EXPECT_EQ(ThreadErrorData().Code, kErrorVersion);
  filer->SetIdentity(100, 111, 510, 0, 0, "Language");
  // After writing, the container holds the filer's identity, so the check passes.
  ASSERT_TRUE(filer->WriteIdentity(*container));
  EXPECT_TRUE(filer->CheckIdentity(*container));
  // After Close the identity is read back from a new container over the same stream, which shows
  // it was stored.
  container->Close();
  XOwned<TXQStream> reopened = OpenContainer(stream);
  EXPECT_EQ(reopened->FileInfo().Kind, 100u);
  EXPECT_EQ(DecodeName(reopened->FileInfo().Name), "Language");
}

TEST_F(FilerTest, StrictFilerRefusesAContainerWithoutEndRecord) {
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream(Save(*source));
  const std::int64_t size = stream.Size();
  // The container ends with a 16-byte end record that starts with its own tag.
  ASSERT_EQ(std::string(stream.Bytes().end() - 16, stream.Bytes().end() - 12), "XXEQ");
  // Cutting off the last 16 bytes removes exactly the end record.
  stream.SetSize(size - 16);  // the last header is complete; its link points at the missing end record

  for (const bool strict : {true, false}) {
    SCOPED_TRACE(strict ? "strict" : "lenient");
    XOwned<FilerTestRoot> loaded = NewRoot();
    const bool ok = Load(stream, *loaded, 0, [&](FilerTestFiler& filer) { filer.SetStrict(strict); });
    // Only the strict filer refuses; the lenient one loads everything before the cut.
    EXPECT_EQ(ok, !strict);
    if (strict) {
      EXPECT_EQ(ThreadErrorData().Code, kErrorNoEndRecord);
      // A refused container adds no item.
      EXPECT_EQ(loaded->Parts.Count(), 0);
    } else {
      EXPECT_EQ(Labels(*loaded), Labels(*source));
    }
  }
  XOwned<FilerTestRoot> loaded = NewRoot();
  XOwned<FilerTestFiler> filer = MakeFiler(*loaded);
  filer->SetStrict(true);
  try {
    // The third argument asks for failures to be raised as EXError instead of being returned as
    // false.
    filer->LoadFromStream(stream, nullptr, true);
    ADD_FAILURE() << "a strict load of a container without end record raises";
  } catch (const EXError& error) {
    EXPECT_EQ(error.Code(), kErrorNoEndRecord);
  }
}

// ---- Files ----

TEST_F(FilerTest, UpdateAndAppendAddToAnExistingFileOrCreateAMissingOne) {
  // A group of items only, so that the headers of several saves add up to one list.
  const Configure items_only = [](FilerTestFiler& filer) {
    filer.DataGroup()->SaveOptions().Exclude(kSaveMainObject);
    filer.DataGroup()->LoadOptions().Exclude(kLoadMainObject);
  };
  using Operation = bool (TXFiler::*)(const std::string&, TXProgress*, bool);
  struct Case {
    const char* name;
    Operation operation;
    bool existing;
    std::vector<std::string> labels;
  };
  // On an existing file the saved parts stay and "added" follows them; on a missing file only
  // "added" is found.
  const std::vector<Case> cases = {
      {"update an existing file", &TXFiler::UpdateFile, true, {"part 0", "part 1", "part 2", "added"}},
      {"append to an existing file", &TXFiler::AppendFile, true, {"part 0", "part 1", "part 2", "added"}},
      {"update a missing file", &TXFiler::UpdateFile, false, {"added"}},
      {"append to a missing file", &TXFiler::AppendFile, false, {"added"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TempPath removes any file of the earlier case, so "missing" cases start without a file.
    const std::filesystem::path path = TempPath("update.dat");
    if (c.existing) {
      XOwned<FilerTestRoot> first = SampleRoot();
      XOwned<FilerTestFiler> filer = MakeFiler(*first);
      items_only(*filer);
      // The first save writes the name "Log".
      filer->SetIdentity(5, 6, 7, 0, 0, "Log");
      ASSERT_TRUE(filer->SaveToFile(path.string())) << ThreadErrorData().Code;
    }
    XOwned<FilerTestRoot> more = NewRoot();
    more->Parts.Add()->Label = "added";
    XOwned<FilerTestFiler> filer = MakeFiler(*more);
    items_only(*filer);
    // On an existing file the second filer's name differs, and the check after the save shows it
    // was not written; on a missing file its own "Log" becomes the identity.
    filer->SetIdentity(5, 6, 7, 0, 0, c.existing ? "Ignored" : "Log");
    // Calls the member of this case through its pointer, without progress and without raising.
    ASSERT_TRUE(((*filer).*c.operation)(path.string(), nullptr, false))
        << ThreadErrorData().Code << " " << ThreadErrorData().Text;

    std::ifstream in(path, std::ios::binary);
    // Reads the whole file into memory so it can be inspected as a container and loaded.
    XMemoryStream stream(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    {
      XOwned<TXQStream> container = OpenContainer(stream);
      EXPECT_EQ(DecodeName(container->FileInfo().Name), "Log") << "the identity is not rewritten";
    }
    XOwned<FilerTestRoot> loaded = NewRoot();
    // The loader also leaves out the main object, matching how the file was saved.
    ASSERT_TRUE(Load(stream, *loaded, 0, items_only)) << ThreadErrorData().Code;
    EXPECT_EQ(Labels(*loaded), c.labels);
  }
}

TEST_F(FilerTest, ClassLevelOperationsRoundTripThroughAFile) {
  const std::filesystem::path path = TempPath("root.dat");
  XOwned<FilerTestRoot> source = SampleRoot();
  // Mode 1 as the last argument, so the "Loose" group is saved too.
  ASSERT_TRUE(SaveObjectToFile(path.string(), &NewFiler<FilerTestFiler>, source.get(), false, nullptr, {}, 1))
      << ThreadErrorData().Code << " " << ThreadErrorData().Text;
  XOwned<FilerTestRoot> loaded = NewRoot();
  ASSERT_TRUE(LoadObjectFromFile(path.string(), &NewFiler<FilerTestFiler>, loaded.get(), false, nullptr, {}, 1));
  EXPECT_EQ(Labels(*loaded), Labels(*source));
  // The "Loose" group came through the file too.
  EXPECT_EQ(loaded->Loose.Count(), 2);
  EXPECT_EQ(Bytes(loaded->Blob), Bytes(source->Blob));

  // Saving again replaces the file as a whole.
  source->Parts.ClearItems();
  // Saved with default arguments.
  ASSERT_TRUE(SaveObjectToFile(path.string(), &NewFiler<FilerTestFiler>, source.get()));
  XOwned<FilerTestRoot> again = NewRoot();
  ASSERT_TRUE(LoadObjectFromFile(path.string(), &NewFiler<FilerTestFiler>, again.get()));
  // No parts come back, so the second save replaced the earlier contents of the file.
  EXPECT_EQ(again->Parts.Count(), 0);
}

TEST_F(FilerTest, LoadingAMissingFileRecords31WithItsName) {
  // TempPath has removed any earlier file of this name.
  const std::string path = TempPath("missing.dat").string();
  XOwned<FilerTestRoot> root = NewRoot();
  EXPECT_FALSE(LoadObjectFromFile(path, &NewFiler<FilerTestFiler>, root.get()));
  EXPECT_EQ(ThreadErrorData().Code, kErrorFileMissing);
  // The error text is the path that was not found.
  EXPECT_EQ(ThreadErrorData().Text, path);
  try {
    // The fourth argument asks for the failure to be raised.
    LoadObjectFromFile(path, &NewFiler<FilerTestFiler>, root.get(), true);
    ADD_FAILURE() << "raise was asked";
  } catch (const EXError& error) {
    EXPECT_EQ(error.Code(), kErrorFileMissing);
  }
}

TEST_F(FilerTest, FilesThatCannotBeOpenedRecord4WithoutRaising) {
  // A folder exists where a file is expected.
  const std::filesystem::path folder = TempPath("a folder");
  std::filesystem::create_directories(folder);
  // The parent folder of this path does not exist, so nothing can be created there.
  const std::string in_missing_folder = (TempPath("no such folder") / "root.dat").string();
  XOwned<FilerTestRoot> root = SampleRoot();
  struct Case {
    const char* name;
    std::function<bool()> run;
  };
  // Each case returns whether its operation succeeded; some pass true to ask for raising, yet the
  // file-open failure is expected to be recorded without being thrown.
  const std::vector<Case> cases = {
      {"LoadFromFile of a folder", [&] { return MakeFiler(*root)->LoadFromFile(folder.string(), nullptr, true); }},
      {"LoadObjectFromFile of a folder",
       [&] { return LoadObjectFromFile(folder.string(), &NewFiler<FilerTestFiler>, root.get()); }},
      {"SaveToFile into a missing folder",
       [&] { return MakeFiler(*root)->SaveToFile(in_missing_folder, nullptr, true); }},
      {"SaveObjectToFile over a folder",
       [&] { return SaveObjectToFile(folder.string(), &NewFiler<FilerTestFiler>, root.get()); }},
      {"LoadFromFile of a file another opener holds exclusively",
       [&] {
         const std::string path = TempPath("held.dat").string();
         // If the setup fails, answering true makes the EXPECT_FALSE below fail, so a broken setup
         // shows up.
         if (!MakeFiler(*root)->SaveToFile(path)) return true;
         std::string reason;
         std::unique_ptr<XFileStream> held =
             XFileStream::Open(path, XFileMode::kOpenReadWrite, XFileShare::kExclusive, &reason);
         if (held == nullptr) return true;
         return MakeFiler(*root)->LoadFromFile(path, nullptr, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    // EXPECT_NO_THROW wraps the call, so a raised error is reported as a failure while `ok` stays
    // true.
    EXPECT_NO_THROW(ok = c.run());
    EXPECT_FALSE(ok);
    EXPECT_EQ(ThreadErrorData().Code, kErrorFileOpen);
    EXPECT_FALSE(ThreadErrorData().Text.empty());
  }
  // None of the save attempts replaced the folder with a file.
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "nothing replaced the folder";
}

// ---- Load modes and the class-level load ----

TEST_F(FilerTest, LoadModeDecidesWhetherItemsAreReplacedOrAdded) {
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream(Save(*source));
  struct Case {
    const char* name;
    std::uint8_t mode;
    bool ok;
    std::int32_t parts;
    std::int32_t code;
  };
  // One part is in the root before loading: mode 0 replaces it, giving 3; mode 1 adds to it,
  // giving 4; modes 2 and 3 fail and leave it alone, and only mode 3 sets an error code.
  for (const Case& c : std::vector<Case>{{"0 replaces", 0, true, 3, 0},
                                         {"1 adds", 1, true, 4, 0},
                                         {"2 has no load here", 2, false, 1, 0},
                                         {"3 is not a mode", 3, false, 1, kErrorRead}}) {
    SCOPED_TRACE(c.name);
    XOwned<FilerTestRoot> loaded = NewRoot();
    // This part shows whether a load replaced the existing items or added to them.
    loaded->Parts.Add()->Label = "kept?";
    XOwned<FilerTestFiler> filer = MakeFiler(*loaded);
    filer->SetLoadMode(c.mode);
    // Each case reads the same bytes from the start.
    stream.SetPosition(0);
    EXPECT_EQ(filer->LoadByMode(stream), c.ok);
    EXPECT_EQ(loaded->Parts.Count(), c.parts);
    if (c.code != 0) {
      EXPECT_EQ(ThreadErrorData().Code, c.code);
    }
  }
}

TEST_F(FilerTest, ClassLevelLoadRecordsItsCodeAndRaisesWhenAsked) {
  // 200 bytes of one repeated value, which is not a container.
  XMemoryStream not_a_container(std::vector<std::uint8_t>(200, 0x41));
  XOwned<FilerTestRoot> root = NewRoot();
  EXPECT_FALSE(LoadObjectFromStream(not_a_container, &NewFiler<FilerTestFiler>, root.get()));
  EXPECT_NE(ThreadErrorData().Code, 0);
  // Kept so that the raised error can be compared with the recorded one.
  const std::int32_t code = ThreadErrorData().Code;
  try {
    LoadObjectFromStream(not_a_container, &NewFiler<FilerTestFiler>, root.get(), true);
    ADD_FAILURE() << "raise was asked";
  } catch (const EXError& error) {
    EXPECT_EQ(error.Code(), code);
  }

  // A container without the group the filer wants.
  XMemoryStream other;
  {
    XOwned<TXQStream> container(XCreate<TXQStream>());
    ASSERT_TRUE(container->Open(ofCreate | ofWritable, &other));
    // The container holds only a group that the filer does not know.
    ASSERT_TRUE(container->AddGroupText("Other", ""));
  }
  EXPECT_FALSE(LoadObjectFromStream(other, &NewFiler<FilerTestFiler>, root.get()));
  EXPECT_EQ(ThreadErrorData().Code, kErrorRead);
  // The error text names the missing group in quotes.
  EXPECT_NE(ThreadErrorData().Text.find("\"Data\""), std::string::npos) << ThreadErrorData().Text;
}

// A filer whose hook named in `refuse` answers false.
class RefusingFiler : public FilerTestFiler {
 public:
  // Static, because NewFiler creates the instances, so the test cannot reach a filer before it
  // runs; it is cleared at the end of the test.
  static inline std::string refuse;
  bool BeforeLoad() override { return refuse != "BeforeLoad"; }
  bool AfterLoad() override { return refuse != "AfterLoad"; }
  bool BeforeSave() override { return refuse != "BeforeSave"; }
  bool AfterSave() override { return refuse != "AfterSave"; }
};

TEST_F(FilerTest, FilerHooksThatAnswerFalseFailTheClassLevelOperations) {
  const std::filesystem::path path = TempPath("hooks.dat");
  XOwned<FilerTestRoot> source = SampleRoot();
  // A good file that each load case reads.
  ASSERT_TRUE(SaveObjectToFile(path.string(), &NewFiler<FilerTestFiler>, source.get()));
  struct Case {
    const char* hook;
    bool saving;
    std::int32_t code;
  };
  // A refusing load hook fails with kErrorRead and a refusing save hook with kErrorWrite, whether
  // it runs before or after the work.
  for (const Case& c : std::vector<Case>{{"BeforeLoad", false, kErrorRead},
                                         {"AfterLoad", false, kErrorRead},
                                         {"BeforeSave", true, kErrorWrite},
                                         {"AfterSave", true, kErrorWrite}}) {
    SCOPED_TRACE(c.hook);
    RefusingFiler::refuse = c.hook;
    // Save cases save the sample; load cases read into an empty root.
    XOwned<FilerTestRoot> root = c.saving ? SampleRoot() : NewRoot();
    const bool ok = c.saving ? SaveObjectToFile(path.string(), &NewFiler<RefusingFiler>, root.get())
                             : LoadObjectFromFile(path.string(), &NewFiler<RefusingFiler>, root.get());
    EXPECT_FALSE(ok);
    EXPECT_EQ(ThreadErrorData().Code, c.code);
  }
  RefusingFiler::refuse.clear();
}

TEST_F(FilerTest, ProgressGivesTheGroupsEightyPercent) {
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream(Save(*source));
  TXProgressOwner owner;
  // Start gives the progress object that the load reports into.
  TXProgress& progress = owner.Start();
  XOwned<FilerTestRoot> loaded = NewRoot();
  ASSERT_TRUE(LoadObjectFromStream(stream, &NewFiler<FilerTestFiler>, loaded.get(), false, &progress));
  // The groups' share of the range ends at 800.
  EXPECT_EQ(owner.Value(), 800);
}

// ---- Hooks and failures ----

TEST_F(FilerTest, HooksRunInTheirOrder) {
  XOwned<FilerTestRoot> source = SampleRoot();
  // Two parts are left, so the item hooks appear twice in each list.
  source->Parts.Delete(2);
  XMemoryStream stream;
  XOwned<FilerTestFiler> saver = MakeFiler(*source);
  ASSERT_TRUE(saver->SaveToStream(stream));
  // The save calls the group hook and the object hook once, then BeforeWriteItem and
  // BeforeWriteStream1 once per item.
  EXPECT_EQ(saver->DataGroup()->Calls,
            (std::vector<std::string>{"BeforeSaveGroup1", "BeforeWriteObject", "BeforeWriteStream0", "BeforeWriteItem",
                                      "BeforeWriteStream1", "BeforeWriteItem", "BeforeWriteStream1"}));
  XOwned<FilerTestRoot> loaded = NewRoot();
  XOwned<FilerTestFiler> loader = MakeFiler(*loaded);
  ASSERT_TRUE(loader->LoadByMode(stream));
  // The load clears first, reads the main object with its streams, then reads each item's stream
  // before that item's hook, and calls the group hook last.
  EXPECT_EQ(loader->DataGroup()->Calls,
            (std::vector<std::string>{"BeforeClear", "BeforeReadObject", "AfterReadStream", "AfterReadObject",
                                      "AfterReadStream", "AfterReadItem", "AfterReadStream", "AfterReadItem",
                                      "AfterLoadGroup"}));
}

TEST_F(FilerTest, AHookThatAnswersFalseFailsTheOperation) {
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream saved(Save(*source));
  struct Case {
    const char* hook;
    bool saving;
    std::int32_t parts_after_load;  // a partly loaded item is removed again
  };
  // For each hook, whether it runs on save, and how many parts remain after a refused load; only
  // AfterLoadGroup runs after every item is in.
  const std::vector<Case> cases = {
      {"BeforeSaveGroup1", true, 0}, {"BeforeWriteObject", true, 0},  {"BeforeWriteStream0", true, 0},
      {"BeforeWriteItem", true, 0},  {"BeforeWriteStream1", true, 0}, {"BeforeReadObject", false, 0},
      {"AfterReadStream", false, 0}, {"AfterReadObject", false, 0},   {"AfterReadItem", false, 0},
      {"AfterLoadGroup", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    // Refuse names the hook that will answer false.
    const Configure refuse = [&](FilerTestFiler& filer) { filer.DataGroup()->Refuse = c.hook; };
    if (c.saving) {
      XMemoryStream stream;
      XOwned<FilerTestFiler> filer = MakeFiler(*source);
      refuse(*filer);
      EXPECT_FALSE(filer->SaveToStream(stream));
      // A refused save hook gives kErrorWrite.
      EXPECT_EQ(ThreadErrorData().Code, kErrorWrite);
    } else {
      XOwned<FilerTestRoot> loaded = NewRoot();
      EXPECT_FALSE(Load(saved, *loaded, 0, refuse));
      // A refused load hook gives kErrorRead.
      EXPECT_EQ(ThreadErrorData().Code, kErrorRead);
      EXPECT_EQ(loaded->Parts.Count(), c.parts_after_load);
    }
  }
}

TEST_F(FilerTest, ADamagedItemFailsTheLoadAndIsNotKept) {
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream(Save(*source));
  std::int64_t offset = 0;
  {
    XOwned<TXQStream> container = OpenContainer(stream);
    // Header 2 holds the second part.
    const TXRHeaderObject& second_item = *container->SelectGroup("Data")->Headers[2];
    // The datum must be longer than 2 bytes, so that the flipped byte lies inside it.
    ASSERT_GT(second_item.Entries[3].Size, 2);
    // ItemOffset gives the stream offset of entry 3; the flip lands 2 bytes into the datum.
    offset = TXQStream::ItemOffset(second_item, 3) + 2;
  }
  // Flip a byte inside the second part's datum: its CRC no longer matches.
  stream.Bytes()[static_cast<std::size_t>(offset)] ^= 0x01;
  XOwned<FilerTestRoot> loaded = NewRoot();
  // Loading the damaged datum fails.
  EXPECT_FALSE(Load(stream, *loaded));
  EXPECT_NE(ThreadErrorData().Code, 0);
  // Only the first part, loaded before the damaged one, stays in the list.
  EXPECT_EQ(Labels(*loaded), (std::vector<std::string>{"part 0"})) << "the failing item is removed again";
}

TEST_F(FilerTest, ObjectOfAClassTheListCannotHoldFailsTheLoad) {
  // A filer whose single group saves a list that can hold any named persistent object, and loads
  // into a list that can hold only FilerTestSub.
  class AnyListFiler : public TXRStreamFiler {
   public:
    TXObjectList<TXNamedPersistent> Saved{true};
    TXObjectList<FilerTestSub> Loaded{true};
    // Must be set before Prepare, which picks the list the group uses from it.
    bool Saving = true;
    void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override {
      TXRStreamFiler::Prepare(obj, mode, options);
      AddGroup<TXRStreamFilerGroup>("List", nullptr, Saving ? FilerItemsOf(Saved) : FilerItemsOf(Loaded));
    }
  };
  XMemoryStream stream;
  {
    XOwned<AnyListFiler> filer(XCreate<AnyListFiler>());
    // The first saved object fits the loading list and the second does not.
    filer->Saved.Add(XCreate<FilerTestSub>());
    filer->Saved.Add(XCreate<FilerTestRoot>());
    // No root object; the group only has the filer's own list.
    filer->Prepare(nullptr, 0, {});
    ASSERT_TRUE(filer->SaveToStream(stream));
  }
  XOwned<AnyListFiler> filer(XCreate<AnyListFiler>());
  filer->Saving = false;
  filer->Prepare(nullptr, 0, {});
  EXPECT_FALSE(filer->LoadFromStream(stream));
  EXPECT_EQ(ThreadErrorData().Code, kErrorRead);
  // The error text names the class that the list cannot hold.
  EXPECT_NE(ThreadErrorData().Text.find("FilerTestRoot"), std::string::npos) << ThreadErrorData().Text;
  // The object before the misfit stays in the list.
  EXPECT_EQ(filer->Loaded.Count(), 1);
}

TEST_F(FilerTest, AWriteFaultRecords45AndRaisesWhenAsked) {
  XOwned<FilerTestRoot> source = SampleRoot();
  // Each fail_at value makes the fault happen at a different point of the save.
  for (const std::int64_t fail_at : {50, 300, 2000}) {
    SCOPED_TRACE(fail_at);
    // Built with fail_at; the save below must fail on it.
    testing::FailingStream stream({}, fail_at);
    EXPECT_FALSE(MakeFiler(*source)->SaveToStream(stream));
    EXPECT_EQ(ThreadErrorData().Code, kErrorWrite);
    testing::FailingStream again({}, fail_at);
    // A new stream of the same kind, this time asking the save to raise.
    EXPECT_THROW(MakeFiler(*source)->SaveToStream(again, nullptr, true), EXError);
  }
}

TEST_F(FilerTest, DatumThatCannotSitAtItsIdxFailsTheSave) {
  // A group that, after the usual registration, moves the second registered datum to Idx 1.
  class CrowdedGroup : public FilerTestGroup {
   public:
    void RegisterObjectData() override {
      FilerTestGroup::RegisterObjectData();
      // Entry 1 is already taken by the data index, as the inline comment notes, so that datum has
      // no free place.
      DataIndex().DataIndex()[1]->SetIdx(1);  // where the data index sits
    }
  };
  class CrowdedFiler : public TXRStreamFiler {
   public:
    void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override {
      TXRStreamFiler::Prepare(obj, mode, options);
      // The crowded group replaces the usual "Data" group.
      AddGroup<CrowdedGroup>("Data", obj);
    }
  };
  XOwned<FilerTestRoot> source = SampleRoot();
  XMemoryStream stream;
  XOwned<CrowdedFiler> filer(XCreate<CrowdedFiler>());
  filer->Prepare(source.get(), 0, {});
  EXPECT_FALSE(filer->SaveToStream(stream));
  EXPECT_EQ(ThreadErrorData().Code, kErrorWrite);
  // The error text names the datum that could not be placed, "Note".
  EXPECT_NE(ThreadErrorData().Text.find("\"Note\""), std::string::npos) << ThreadErrorData().Text;
}

}  // namespace
}  // namespace kestrom
