// Tests of stream objects, their binary properties, stream items and collections, stream boxes and components.
#include "persistence/stream_object.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/component.h"
#include "core/exceptions.h"
#include "persistence/stream_box.h"
#include "persistence/stream_item.h"
#include "persistence/test_streams.h"
#include "persistence/zstream.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// A stream object with every field set, bytes included.
XOwned<TXStreamObject> FilledObject(std::vector<std::uint8_t> bytes) {
  // Size is set apart from the bytes, so a test can make the two disagree.
  XOwned<TXStreamObject> object = XMakeOwned<TXStreamObject>();
  object->SetName("English");
  object->SetLgID(9);
  object->SetDataClass(".xlg");
  object->SetFileName("english.xlg");
  object->SetVersion("0.0.0.0");
  object->SetTimeStamp(45000.5);
  object->DataStream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  object->SetSize(static_cast<std::int64_t>(bytes.size()));
  return object;
}

// What the streaming layer would store for the object's binary property: its name and bytes.
struct Property {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// A property name comes back only when there is something to write, and the return value of
// WriteDataProperty must agree with it.
Property WriteProperty(const TXStreamObject& object) {
  XMemoryStream out;
  const std::string name = object.DataPropertyName();
  EXPECT_EQ(object.WriteDataProperty(out), !name.empty());
  return {name, out.Bytes()};
}

TEST(StreamObjectTest, ConstructionAndClear) {
  XOwned<TXStreamObject> object = FilledObject(testing::TextBytes(100));
  XOwned<TXStreamObject> fresh = XMakeOwned<TXStreamObject>();
  // A new object is uncompressed, stored, empty and has size 0.
  EXPECT_FALSE(fresh->Compressed());
  EXPECT_TRUE(fresh->Stored());
  EXPECT_TRUE(fresh->IsEmpty());
  EXPECT_EQ(fresh->Size(), 0);

  // Both flags are flipped from their defaults before Clear, so the checks below show that Clear
  // keeps them.
  object->SetCompressed(true);
  object->SetStored(false);
  object->Clear();
  EXPECT_TRUE(object->IsEmpty());
  EXPECT_EQ(object->DataClass(), "");
  EXPECT_EQ(object->FileName(), "");
  EXPECT_EQ(object->Version(), "");
  EXPECT_EQ(object->Size(), 0);
  EXPECT_EQ(object->TimeStamp(), 0);
  EXPECT_EQ(object->Name(), "English") << "Clear resets the blob's description, not its identity";
  EXPECT_TRUE(object->Compressed());
  EXPECT_FALSE(object->Stored());
}

TEST(StreamObjectTest, AnEmptyObjectWritesNoProperty) {
  XOwned<TXStreamObject> object = FilledObject({});
  // Whatever the compression, an object without bytes writes neither a name nor any bytes.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    object->SetCompressed(compressed);
    const Property property = WriteProperty(*object);
    EXPECT_EQ(property.name, "");
    EXPECT_TRUE(property.bytes.empty());
  }
  // A document that had no property leaves the stream empty; an empty "Data" property reads as empty too.
  XOwned<TXStreamObject> reader = XMakeOwned<TXStreamObject>();
  XMemoryStream nothing;
  // Reading "Data" from an empty stream succeeds and leaves the object empty.
  EXPECT_TRUE(reader->ReadDataProperty("Data", nothing));
  EXPECT_TRUE(reader->IsEmpty());
}

TEST(StreamObjectTest, PropertiesRoundTripExactly) {
  struct Case {
    const char* name;
    bool compressed;
    std::vector<std::uint8_t> bytes;
  };
  // Two plain and two compressed cases, small and large: 0x100000 * 2 + 5 is 2,097,157 bytes and
  // 0x10000 * 3 + 1 is 196,609.
  const Case cases[] = {
      {"Data", false, testing::RandomBytes(1943, 1)},
      {"Data", false, testing::RandomBytes(0x100000 * 2 + 5, 2)},
      {"CData", true, testing::TextBytes(1943)},
      {"CData", true, testing::RandomBytes(0x10000 * 3 + 1, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
    XOwned<TXStreamObject> object = FilledObject(c.bytes);
    object->SetCompressed(c.compressed);
    const Property property = WriteProperty(*object);
    ASSERT_EQ(property.name, c.name);
    if (c.compressed) {
      ASSERT_GE(property.bytes.size(), 2u);
      // A compressed property begins with the zlib header bytes 0x78 0x9C.
      EXPECT_EQ(property.bytes[0], 0x78);
      EXPECT_EQ(property.bytes[1], 0x9C);
    } else {
      // An uncompressed "Data" property is the raw bytes themselves.
      EXPECT_EQ(property.bytes, c.bytes);
    }
    XOwned<TXStreamObject> reader = XMakeOwned<TXStreamObject>();
    testing::PiecewiseStream source(property.bytes);
    ASSERT_TRUE(reader->ReadDataProperty(property.name, source));
    // The read must give the same bytes and leave the data stream rewound to position 0.
    EXPECT_EQ(reader->DataStream().Bytes(), c.bytes);
    EXPECT_EQ(reader->DataStream().Position(), 0);
  }
}

TEST(StreamObjectTest, NotStoredSuppressesOnlyTheBytes) {
  XOwned<TXStreamObject> object = FilledObject(testing::TextBytes(500));
  object->SetStored(false);
  // With Stored off no property is written, while the description and the bytes in memory stay as
  // they were.
  EXPECT_EQ(WriteProperty(*object).name, "");
  EXPECT_EQ(object->DataClass(), ".xlg");
  EXPECT_EQ(object->Version(), "0.0.0.0");
  EXPECT_EQ(object->Size(), 500);
  EXPECT_EQ(object->DataStream().Size(), 500) << "the bytes stay in memory";
  object->SetStored(true);
  EXPECT_EQ(WriteProperty(*object).name, "Data");
}

TEST(StreamObjectTest, BadPropertyBytesRaiseAndKeepTheStream) {
  const std::vector<std::uint8_t> kept = testing::TextBytes(300);
  XOwned<TXStreamObject> object = FilledObject(kept);
  XOwned<TXStreamObject> source_object = FilledObject(testing::TextBytes(5000));
  source_object->SetCompressed(true);
  std::vector<std::uint8_t> compressed = WriteProperty(*source_object).bytes;
  {
    SCOPED_TRACE("damaged CData");
    std::vector<std::uint8_t> damaged = compressed;
    // Cutting the compressed property in half must make inflation fail with EZlibError and leave
    // the earlier 300 bytes in place.
    damaged.resize(damaged.size() / 2);
    XMemoryStream source(damaged);
    EXPECT_THROW(object->ReadDataProperty("CData", source), EZlibError);
    EXPECT_EQ(object->DataStream().Bytes(), kept);
  }
  {
    SCOPED_TRACE("CData beyond the size limit");
    XMemoryStream source(compressed);
    // The third argument is a size limit: 5000 inflated bytes against a limit of 4999 raises
    // EStreamError.
    EXPECT_THROW(object->ReadDataProperty("CData", source, 4999), EStreamError);
    EXPECT_EQ(object->DataStream().Bytes(), kept);
  }
  {
    SCOPED_TRACE("Data beyond the size limit");
    XMemoryStream source(testing::TextBytes(100));
    // The same limit applies to plain data: 100 bytes against 99.
    EXPECT_THROW(object->ReadDataProperty("Data", source, 99), EStreamError);
    EXPECT_EQ(object->DataStream().Bytes(), kept);
  }
  {
    SCOPED_TRACE("another property");
    XMemoryStream source(compressed);
    // Only the exact names are taken: "data" in lower case and any other name return false without
    // changing the stream.
    EXPECT_FALSE(object->ReadDataProperty("data", source));
    EXPECT_FALSE(object->ReadDataProperty("Size", source));
    EXPECT_EQ(object->DataStream().Bytes(), kept);
  }
}

TEST(StreamObjectTest, AssignCopiesTheBlobAndItsDescription) {
  XOwned<TXStreamObject> source = FilledObject(testing::TextBytes(700));
  source->SetCompressed(true);
  source->SetSize(12345);  // a stale size: the copy's size comes from the bytes
  source->SetStored(false);
  XOwned<TXStreamObject> copy = FilledObject(testing::TextBytes(3));
  copy->SetDataClass(".old");
  // Assign copies the bytes, the description, Compressed, Name and LgID; Size comes out as 700
  // from the bytes, not the stale 12345, and Stored stays true.
  copy->Assign(source.get());
  EXPECT_EQ(copy->DataStream().Bytes(), source->DataStream().Bytes());
  EXPECT_EQ(copy->DataStream().Position(), 0);
  EXPECT_EQ(copy->Size(), 700);
  EXPECT_EQ(copy->DataClass(), ".xlg");
  EXPECT_EQ(copy->FileName(), "english.xlg");
  EXPECT_EQ(copy->Version(), "0.0.0.0");
  EXPECT_EQ(copy->TimeStamp(), 45000.5);
  EXPECT_TRUE(copy->Compressed());
  EXPECT_TRUE(copy->Stored()) << "Stored is not copied";
  EXPECT_EQ(copy->Name(), "English");
  EXPECT_EQ(copy->LgID(), 9u);

  // Assigning an object to itself must not clear its bytes before copying them.
  copy->Assign(copy.get());
  EXPECT_EQ(copy->DataStream().Size(), 700) << "assigning an object to itself keeps its bytes";

  // Only the copied size is checked here, so the one-byte data replaced the 700.
  copy->AssignExceptName(FilledObject({1}).get());
  EXPECT_EQ(copy->Size(), 1);

  // Anything else is refused: AssignFrom answers false after clearing, and Assign raises.
  XOwned<TXComponent> component = XMakeOwned<TXComponent>();
  // AssignFrom clears the target first and then returns false for a component that is not a stream
  // object, so the object is left empty.
  EXPECT_FALSE(copy->AssignFrom(component.get()));
  EXPECT_TRUE(copy->IsEmpty());
  EXPECT_THROW(copy->Assign(component.get()), EConvertError);
}

TEST(StreamObjectTest, LoadDataCopiesTheWholeStream) {
  const std::vector<std::uint8_t> bytes = testing::RandomBytes(0x100000 + 77, 5);
  XOwned<TXStreamObject> object = FilledObject({1, 2, 3});
  testing::PiecewiseStream source(bytes);
  source.SetPosition(500);  // loading starts at the stream's start whatever its position
  ASSERT_TRUE(object->LoadData("TPngImage", source));
  EXPECT_EQ(object->DataClass(), "TPngImage");
  EXPECT_EQ(object->DataStream().Bytes(), bytes);
  EXPECT_EQ(object->Size(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(object->FileName(), "") << "loading clears the object first";
  EXPECT_EQ(object->Version(), "");

  // Loading from the object's own data stream keeps its bytes.
  ASSERT_TRUE(object->LoadData(".bin", object->DataStream()));
  EXPECT_EQ(object->DataStream().Bytes(), bytes) << "loading from its own stream";

  // When a read fails, LoadData returns false and the object stays cleared: empty, with no data
  // class and size 0.
  testing::FailingStream failing(bytes, 1000);
  EXPECT_FALSE(object->LoadData("TIcon", failing));
  EXPECT_TRUE(object->IsEmpty());
  EXPECT_EQ(object->DataClass(), "");
  EXPECT_EQ(object->Size(), 0);
}

TEST(StreamObjectTest, LoadDataFromFileTakesTheLowerCaseExtension) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path folder = fs::path(tmp != nullptr ? tmp : "/tmp") / "stream-object-files";
  fs::create_directories(folder / "dir.d");
  const std::vector<std::uint8_t> bytes = testing::TextBytes(4321);
  struct Case {
    const char* file;
    const char* data_class;
  };
  // The class is the last extension in lower case, dot included: "archive.tar.GZ" gives ".gz",
  // while a name that only begins with a dot, or a dot in a folder name, gives none.
  const Case cases[] = {
      {"English.XLG", ".xlg"}, {"logo.Png", ".png"}, {"archive.tar.GZ", ".gz"},
      {"no_extension", ""},    {".profile", ""},     {"dir.d/inside", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = folder / c.file;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    XOwned<TXStreamObject> object = XMakeOwned<TXStreamObject>();
    ASSERT_TRUE(object->LoadDataFromFile(path.string()));
    EXPECT_EQ(object->DataClass(), c.data_class);
    EXPECT_EQ(object->Size(), 4321);
    EXPECT_EQ(object->DataStream().Bytes(), bytes);
  }
  XOwned<TXStreamObject> object = FilledObject({1, 2});
  // A missing file fails and still clears what the object held.
  EXPECT_FALSE(object->LoadDataFromFile((folder / "missing.xlg").string()));
  EXPECT_TRUE(object->IsEmpty());
  EXPECT_EQ(object->DataClass(), "");
  EXPECT_FALSE(object->LoadDataFromFile(folder.string())) << "a folder is not a file";
  fs::remove_all(folder);
}

TEST(SizeStreamObjectTest, WidthAndHeightFollowResetAndAssignment) {
  XOwned<TXCustomSizeStreamObject> image = XMakeOwned<TXCustomSizeStreamObject>();
  EXPECT_EQ(image->Width(), 0);
  image->SetWidth(32);
  image->SetHeight(16);
  XOwned<TXCustomSizeStreamObject> copy = XMakeOwned<TXCustomSizeStreamObject>();
  copy->Assign(image.get());
  EXPECT_EQ(copy->Width(), 32);
  EXPECT_EQ(copy->Height(), 16);
  copy->Assign(FilledObject({9}).get());
  // Assigning a plain stream object resets the width to 0 but copies the bytes.
  EXPECT_EQ(copy->Width(), 0) << "a plain stream object has no size";
  EXPECT_EQ(copy->Size(), 1);
  image->Clear();
  EXPECT_EQ(image->Width(), 0);
  EXPECT_EQ(image->Height(), 0);
}

TEST(StreamItemTest, ItemsWorkThroughTheirData) {
  TXStreamCollection<TXStreamItem> items;
  TXStreamItem* first = items.Add();
  // Each item made by Add comes with its own data object, which starts empty.
  ASSERT_NE(first->Data(), nullptr);
  EXPECT_TRUE(first->IsEmpty());
  first->SetName("logo");
  first->SetLgID(1050);
  // The temporary stream is gone after this line, and the bytes are compared later, so LoadData
  // keeps a copy of its own.
  first->Data()->LoadData(".png", *std::make_unique<XMemoryStream>(testing::TextBytes(64)));
  EXPECT_FALSE(first->IsEmpty());
  EXPECT_EQ(first->GetDisplayName(), "logo");

  // Stored on an item passes through to its data object.
  first->SetStored(false);
  EXPECT_FALSE(first->Data()->Stored());

  TXStreamItem* second = items.Add();
  second->Assign(first);
  EXPECT_EQ(second->Name(), "logo");
  EXPECT_EQ(second->LgID(), 1050u);
  EXPECT_EQ(second->Data()->DataStream().Bytes(), first->Data()->DataStream().Bytes());
  EXPECT_NE(second->Data(), first->Data()) << "each item owns its own data object";

  XOwned<TXStreamObject> object = FilledObject({4, 5, 6});
  // Assigning a stream object to an item replaces only the item's data; the item keeps its own
  // name and LgID.
  second->Assign(object.get());
  EXPECT_EQ(second->Data()->DataStream().Bytes(), (std::vector<std::uint8_t>{4, 5, 6}));
  EXPECT_EQ(second->Data()->DataClass(), ".xlg");
  EXPECT_EQ(second->Name(), "logo") << "an object assigned to the data leaves the item's name";

  // Unlike TXStreamObject::Clear, clearing an item also clears its name and LgID.
  second->Clear();
  EXPECT_TRUE(second->IsEmpty());
  EXPECT_EQ(second->Name(), "");
  EXPECT_EQ(second->LgID(), 0u);

  // FindName matches letter case exactly, and FindLocalized looks items up by LgID; the cleared
  // second item matches neither.
  EXPECT_EQ(items.FindName("logo"), first);
  EXPECT_EQ(items.FindName("Logo"), nullptr);
  EXPECT_EQ(items.FindLocalized(1050), first);

  TXStreamCollection<TXStreamItem> copy;
  // Assign copies each item together with its bytes.
  copy.Assign(&items);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0]->Name(), "logo");
  EXPECT_EQ(copy[0]->Data()->DataStream().Bytes(), first->Data()->DataStream().Bytes());
}

TEST(StreamBoxTest, ABoxOwnsItsDataAndAssignsThroughIt) {
  XOwned<TXComponent> form = XMakeOwned<TXComponent>();
  // Creating the box with form as owner adds it to the form's components.
  auto* english = XCreate<TXStreamBox<>>(form.get());
  english->SetName("English");
  ASSERT_NE(english->Data(), nullptr);
  english->Data()->LoadData(".xlg", *std::make_unique<XMemoryStream>(testing::TextBytes(1943)));

  auto* croatian = XCreate<TXStreamBox<>>(form.get());
  croatian->SetName("Croatian");
  // Assignment between boxes copies the data, but each component keeps its own name.
  croatian->Assign(english);
  EXPECT_EQ(croatian->Data()->DataStream().Bytes(), english->Data()->DataStream().Bytes());
  EXPECT_EQ(croatian->Name(), "Croatian") << "a component keeps its own name";

  auto* image = XCreate<TXStreamBox<TXCustomSizeStreamObject>>(form.get());
  image->Data()->SetWidth(48);
  // Assigning a box with plain data into a sized box copies the bytes and resets the width to 0.
  image->Assign(english);
  EXPECT_EQ(image->Data()->Size(), 1943);
  EXPECT_EQ(image->Data()->Width(), 0);
  // The class name is the same whatever the template argument.
  EXPECT_STREQ(image->ClassName(), "TXStreamBox");

  // Component lookup ignores letter case, unlike FindName on stream collections.
  EXPECT_EQ(form->FindComponent("english"), english);
  EXPECT_EQ(form->ComponentCount(), 3);
}

// A component that logs its destruction.
class LoggedComponent : public TXComponent {
 public:
  LoggedComponent(TXComponent* owner, const std::string& name, std::vector<std::string>* log)
      : TXComponent(owner), log_(log) {
    SetName(name);
  }
  // Each destruction appends the component's name to the shared log, so the test sees the order in
  // which they are freed.
  ~LoggedComponent() override { log_->push_back(Name()); }

 private:
  std::vector<std::string>* log_;
};

TEST(ComponentTest, AnOwnerHoldsItsComponentsInOrderAndFreesThemLastFirst) {
  std::vector<std::string> log;
  auto* form = XCreate<LoggedComponent>(nullptr, "form", &log);
  auto* a = XCreate<LoggedComponent>(form, "a", &log);
  auto* b = XCreate<LoggedComponent>(form, "b", &log);
  XCreate<LoggedComponent>(b, "b1", &log);
  auto* c = XCreate<LoggedComponent>(form, "c", &log);
  EXPECT_THAT(form->Components(), ElementsAre(a, b, c));
  EXPECT_EQ(a->Owner(), form);

  // Renaming c to "A" collides with the sibling "a", so the rename raises.
  EXPECT_THROW(c->SetName("A"), EInvalidOperation) << "sibling names ignore letter case";
  EXPECT_THROW(XCreate<LoggedComponent>(form, "B", &log), EInvalidOperation);
  EXPECT_EQ(form->ComponentCount(), 3) << "a refused component does not stay behind";
  // The log is cleared so that only the destructions caused by XFree below are checked.
  log.clear();

  // RemoveComponent only detaches a; it stays alive and is freed on its own at the end.
  form->RemoveComponent(a);
  EXPECT_EQ(a->Owner(), nullptr);
  // Inserting c under b moves it out of form, which leaves form with b alone.
  b->InsertComponent(c);
  EXPECT_THAT(form->Components(), ElementsAre(b));
  // c sits under b, which sits under form, so making form a child of c would close a loop.
  EXPECT_THROW(c->InsertComponent(form), EInvalidOperation) << "no ownership cycles";

  XFree(form);
  // Children are freed last first before their owner: c was added to b after b1, so the order is
  // c, b1, b and then form.
  EXPECT_THAT(log, ElementsAre("c", "b1", "b", "form"));
  XFree(a);
}

TEST(ComponentTest, AFreedComponentLeavesItsOwner) {
  XOwned<TXComponent> form = XMakeOwned<TXComponent>();
  auto* box = XCreate<TXStreamBox<>>(form.get());
  box->SetName("box");
  // Freeing an owned component takes it out of its owner's list and its name lookup.
  XFree(box);
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->FindComponent("box"), nullptr);
  EXPECT_EQ(form->FindComponent(""), nullptr);
}

}  // namespace
}  // namespace kestrom
