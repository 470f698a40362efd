// Objects for the filer tests: a root with a property of every kind, items with data, and a filer for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/collection.h"
#include "core/component.h"
#include "core/containers.h"
#include "core/persistent.h"
#include "core/stream.h"
#include "persistence/filer.h"
#include "persistence/filerable.h"
#include "persistence/string_item.h"

namespace kestrom::testing {

// A small persistent object: a nested property, an object-list element and a datum target.
class FilerTestSub : public TXNamedPersistent {
 public:
  KX_CLASS(FilerTestSub, TXNamedPersistent)
  FilerTestSub() = default;

  std::int32_t Value = 0;

  static void DescribeProperties(XPropertyBuilder<FilerTestSub>& p) {
    p.Integer("Value", &FilerTestSub::Value).WithDefault(0);
  }

 protected:
  bool AssignFrom(Persistent* source) override;
};

// A collection item with a key (XFilter), a label and bytes that travel as its indexed datum "Bytes". It
// remembers what IXDataStorable told it.
class FilerTestPart : public TXFilerableItem, public virtual IXDataStorable {
 public:
  KX_CLASS(FilerTestPart, TXFilerableItem)
  explicit FilerTestPart(Collection* collection) : TXFilerableItem(collection) {}

  std::string Label;
  std::int32_t Size = 0;
  XMemoryStream Bytes;
  int StoreDataCalls = 0;
  bool LastStoreData = false;

  void SetStoreData(bool value) override {
    ++StoreDataCalls;
    LastStoreData = value;
  }

  static void DescribeProperties(XPropertyBuilder<FilerTestPart>& p) {
    p.String("Label", &FilerTestPart::Label);
    p.Integer("Size", &FilerTestPart::Size).WithDefault(0);
  }
};

// A component for component lists.
class FilerTestComponent : public TXComponent {
 public:
  KX_CLASS(FilerTestComponent, TXComponent)
  explicit FilerTestComponent(TXComponent* owner = nullptr) : TXComponent(owner) {}

  std::string Caption;

  static void DescribeProperties(XPropertyBuilder<FilerTestComponent>& p) {
    p.String("Caption", &FilerTestComponent::Caption);
  }
};

const XEnumType& FilerTestColorType();

// The root: one published property of every kind (Tags a collection, Children an object list), and, not
// published, what the filer stores as items (Parts, Loose) and three data kept beside the properties (a stream,
// a string item and a persistent object).
class FilerTestRoot : public TXFilerablePersistent, public virtual IXDataStorable {
 public:
  KX_CLASS(FilerTestRoot, TXFilerablePersistent)
  FilerTestRoot() = default;

  std::int32_t Count = 0;
  std::int64_t Big = 0;
  bool Flag = false;
  std::int32_t Color = 0;
  std::int64_t Colors = 0;
  double Ratio = 0;
  double When = 0;  // a date-time
  std::string Title;
  std::vector<std::string> Lines;
  XOwned<FilerTestSub> Sub{XCreate<FilerTestSub>()};
  TXStringCollection Tags;
  TXObjectList<FilerTestSub> Children{true};

  // Filer items.
  TXCollection<FilerTestPart> Parts;
  TXObjectList<FilerTestSub> Loose{true};

  // The data, stored as indexed data "Blob", "Note" and "Extra".
  XMemoryStream Blob;
  TXStringCollection NoteHolder;
  TXStringItem* Note = NoteHolder.Add();
  XOwned<FilerTestSub> Extra{XCreate<FilerTestSub>()};

  int StoreDataCalls = 0;
  bool LastStoreData = false;
  void SetStoreData(bool value) override {
    ++StoreDataCalls;
    LastStoreData = value;
  }

  static void DescribeProperties(XPropertyBuilder<FilerTestRoot>& p);
};

// The group the tests configure: it registers the root's data listed in ObjectData (any of "Blob", "Note",
// "Extra"), each part's "Bytes", logs every hook it sees and answers false from the hook named in Refuse.
class FilerTestGroup : public TXRStreamFilerGroup {
 public:
  KX_CLASS(FilerTestGroup, TXRStreamFilerGroup)
  FilerTestGroup() = default;

  std::vector<std::string> ObjectData{"Blob", "Note", "Extra"};
  std::string Refuse;
  std::vector<std::string> Calls;

  void RegisterObjectTargets() override;
  void RegisterObjectData() override;
  void RegisterItemTargets(RootObject* item) override;
  void RegisterItemData(RootObject* item) override;

  bool AfterReadStream(XStream& stream) override {
    return Log("AfterReadStream") && TXRStreamFilerGroup::AfterReadStream(stream);
  }
  bool BeforeWriteStream(XStream& stream, int flag) override {
    return Log("BeforeWriteStream" + std::to_string(flag)) && TXRStreamFilerGroup::BeforeWriteStream(stream, flag);
  }
  bool BeforeClear() override { return Log("BeforeClear"); }
  bool BeforeReadObject() override { return Log("BeforeReadObject"); }
  bool AfterReadObject() override { return Log("AfterReadObject"); }
  bool BeforeWriteObject() override { return Log("BeforeWriteObject") && TXRStreamFilerGroup::BeforeWriteObject(); }
  bool AfterReadItem(RootObject*) override { return Log("AfterReadItem"); }
  bool BeforeWriteItem(RootObject* item) override {
    return Log("BeforeWriteItem") && TXRStreamFilerGroup::BeforeWriteItem(item);
  }
  bool AfterLoadGroup() override { return Log("AfterLoadGroup"); }
  bool BeforeSaveGroup(int flag) override { return Log("BeforeSaveGroup" + std::to_string(flag)); }

 private:
  bool Log(const std::string& hook) {
    Calls.push_back(hook);
    return hook != Refuse;
  }
  FilerTestRoot* Root() const { return dynamic_cast<FilerTestRoot*>(Obj()); }
};

// The filer for FilerTestRoot: one FilerTestGroup "Data" with the root and its parts. Mode 1 adds a plain
// record-stream group "Loose" without main object for the root's list Loose.
class FilerTestFiler : public TXRStreamFiler {
 public:
  KX_CLASS(FilerTestFiler, TXRStreamFiler)
  FilerTestFiler() = default;

  void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override;

  FilerTestGroup* DataGroup() { return dynamic_cast<FilerTestGroup*>(Groups()[0]); }
};

// A filer of one TXRStreamItemsFilerGroup ("Streams", no main object) over the collection it is prepared for.
class FilerTestStreamsFiler : public TXRStreamFiler {
 public:
  KX_CLASS(FilerTestStreamsFiler, TXRStreamFiler)
  FilerTestStreamsFiler() = default;

  void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override;
};

// Registers the test classes (and the filer's).
void RegisterFilerTestClasses();

// A root with every property set, three parts (keys "A", "B", "A") with bytes, two tags, two children, two
// loose objects and the three data.
void FillSampleRoot(FilerTestRoot& root);

}  // namespace kestrom::testing
