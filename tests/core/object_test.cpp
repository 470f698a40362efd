// Tests of the construction protocol, managed lifetimes, the Assign protocol, collections and containers.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/collection.h"
#include "core/containers.h"
#include "core/exceptions.h"
#include "core/lite_list.h"
#include "core/managed_object.h"
#include "core/persistent.h"

namespace kestrom {
namespace {

// Journal shared by TracedObject and the hook-order test; it lives across tests, so that test
// clears it before creating anything.
std::vector<std::string> g_trace;

// Writes the name of each construction hook to g_trace when it runs, and writes "destroyed" from
// its destructor, so one journal shows both the order of the hooks and when the object goes away.
class TracedObject : public TXInitializableObject {
 public:
  KX_CLASS(TracedObject, TXInitializableObject)
  ~TracedObject() override { g_trace.emplace_back("destroyed"); }

 protected:
  void Initialize() override { g_trace.emplace_back("Initialize"); }
  void AfterCreate() override { g_trace.emplace_back("AfterCreate"); }
};

// Its Initialize always throws, so XCreate cannot finish; the destructor copies State() into a
// static because the test never gets a pointer to inspect.
class FailingManagedObject : public TXManagedObject {
 public:
  // Reset before each use so that a value left by an earlier run cannot satisfy the check.
  static inline std::uint8_t state_at_destruction = 0xFF;
  ~FailingManagedObject() override { state_at_destruction = State(); }

 protected:
  void Initialize() override { throw Exception("no resources"); }
};

// XCreate runs the overrides of the most derived class, with Initialize before AfterCreate, and
// XFree destroys the object afterwards.
TEST(ConstructionTest, HooksRunOnTheMostDerivedClassInOrder) {
  g_trace.clear();
  XFree(XCreate<TracedObject>());
  EXPECT_EQ(g_trace, (std::vector<std::string>{"Initialize", "AfterCreate", "destroyed"}));
}

TEST(ConstructionTest, AnExceptionInAHookMarksTheObjectDestroyingAndPropagates) {
  FailingManagedObject::state_at_destruction = 0xFF;
  // The failed XCreate returns nothing; the object is still destroyed while the exception
  // propagates, which the destructor records.
  EXPECT_THROW(XCreate<FailingManagedObject>(), Exception);
  EXPECT_EQ(FailingManagedObject::state_at_destruction, TXManagedObject::kStateDestroying);
}

// Counts destructor runs in a static so the tests can tell whether Release or XFree freed an
// object. It passes the counting mode on to TXManagedObject.
class Counted : public TXManagedObject {
 public:
  static inline int destroyed = 0;
  explicit Counted(XCountingMode mode) : TXManagedObject(mode) {}
  ~Counted() override { ++destroyed; }
};

// Runs the same sequence for every counting mode: create, AddRef, Release. The table gives
// AddRef's result and whether that single Release frees the object.
TEST(ManagedObjectTest, CountingModes) {
  struct Case {
    XCountingMode mode;
    std::int32_t add_result;
    bool freed_by_last_release;
  };
  // A kNotCounted object answers AddRef with -1 and survives Release. Both counted modes count up
  // to 1, and the Release that brings the count back to 0 frees the object.
  const Case cases[] = {
      {XCountingMode::kNotCounted, -1, false},
      {XCountingMode::kCounted, 1, true},
      {XCountingMode::kInterlocked, 1, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.mode));
    Counted::destroyed = 0;
    Counted* object = XCreate<Counted>(test.mode);
    EXPECT_EQ(object->State(), TXManagedObject::kStateLive);
    EXPECT_EQ(object->RefCount(), 0) << "handed out with the construction reference given back";
    EXPECT_EQ(object->AddRef(), test.add_result);
    object->Release();
    EXPECT_EQ(Counted::destroyed, test.freed_by_last_release ? 1 : 0);
    // Only the not-counted object is still alive here, so the check that follows proves exactly
    // one destruction on either path.
    if (!test.freed_by_last_release) XFree(object);
    EXPECT_EQ(Counted::destroyed, 1);
  }
}

// While an XRef holds a reference, XFree throws instead of destroying. The object is freed only
// when the XRef leaves its scope and gives up the last reference.
TEST(ManagedObjectTest, FreeingWhileReferencedRaisesAndKeepsTheObject) {
  Counted::destroyed = 0;
  Counted* object = XCreate<Counted>(XCountingMode::kCounted);
  {
    XRef<IXUnknown> reference(object);
    try {
      XFree(object);
      FAIL() << "expected EInvalidOperation";
    } catch (const EInvalidOperation& error) {
      // The message text is compared exactly, so changing the text of the error breaks this test.
      EXPECT_STREQ(error.what(), "Interface Destruction Error");
    }
    EXPECT_EQ(Counted::destroyed, 0);
  }
  EXPECT_EQ(Counted::destroyed, 1) << "the last reference frees it";
}

// An interlocked object whose count is back at 0 after XCreate can go straight to XFree.
TEST(ManagedObjectTest, UnreferencedCountedObjectFreesWithoutError) {
  Counted::destroyed = 0;
  XFree(XCreate<Counted>(XCountingMode::kInterlocked));
  EXPECT_EQ(Counted::destroyed, 1);
}

// A persistent class with one field of its own, recording its hooks and the flags seen during AssignFrom.
class Sample : public TXLocalizedPersistent {
 public:
  KX_CLASS(Sample, TXLocalizedPersistent)
  int Value = 0;
  std::vector<std::string> hooks;
  // Holds Flags() as it was when AssignFrom was entered, so the tests can check which assignment
  // bits Assign and AssignExceptName set.
  std::uint8_t flags_in_assign = 0;
  // When true, AssignFrom refuses at once, so the test can reach the fallback in which the source
  // assigns itself.
  bool decline = false;

 protected:
  // Records Flags() at the moment of the call; during construction the tests expect the value 1.
  void InitDefaults() override { hooks.push_back("InitDefaults:" + std::to_string(Flags())); }
  void DoClear() override {
    hooks.push_back("DoClear:" + std::to_string(Flags()));
    // Value 7 marks an object that went through DoClear, as distinct from the field's initial 0.
    Value = 7;
  }
  // Calls the base first so that its fields (name, LgID) are copied. A refusal from the base is
  // passed on, and Value is copied only when the source is also a Sample.
  bool AssignFrom(Persistent* source) override {
    flags_in_assign = Flags();
    if (decline) return false;
    if (!TXLocalizedPersistent::AssignFrom(source)) return false;
    if (auto* from = dynamic_cast<Sample*>(source)) Value = from->Value;
    return true;
  }
};

// Something that is not persistent but offers a name.
class NameOnly : public TXManagedObject, public virtual IXNameable {
 public:
  // Offers a name only through IXNameable; the class is not a persistent object.
  std::string GetName() const override { return "from interface"; }
  void SetName(const std::string&) override {}
};

// A persistent class that knows nothing of Sample.
class Plain : public TXPersistent {
 public:
  KX_CLASS(Plain, TXPersistent)
};

// A persistent class that knows how to copy itself into Sample.
class Exporter : public TXPersistent {
 public:
  // Writes 99 only into a Sample destination and leaves any other type untouched; the override
  // reports nothing back.
  void AssignTo(Persistent* dest) override {
    if (auto* sample = dynamic_cast<Sample*>(dest)) sample->Value = 99;
  }
};

// Construction calls InitDefaults and then DoClear, both while Flags() is 1, and the bit is
// cleared once construction ends. The Value of 7 comes from DoClear.
TEST(PersistentTest, ConstructionRunsInitDefaultsThenClearWhileConstructing) {
  XOwned<Sample> sample(XCreate<Sample>());
  EXPECT_EQ(sample->hooks, (std::vector<std::string>{"InitDefaults:1", "DoClear:1"}));
  EXPECT_EQ(sample->Flags(), 0);
  EXPECT_EQ(sample->Value, 7);
}

TEST(PersistentTest, AssignCopiesEverythingAndAssignExceptNameKeepsTheName) {
  XOwned<Sample> source(XCreate<Sample>());
  source->SetName("source");
  source->SetLgID(1050);
  source->Value = 3;

  XOwned<Sample> full(XCreate<Sample>());
  // A full Assign copies the name, the LgID and Value, and clears its assignment bits when it
  // finishes.
  full->Assign(source.get());
  EXPECT_EQ(full->Name(), "source");
  EXPECT_EQ(full->LgID(), 1050u);
  EXPECT_EQ(full->Value, 3);
  EXPECT_EQ(full->flags_in_assign, kPersistentAssigning);
  EXPECT_EQ(full->Flags(), 0) << "assignment bits are cleared afterwards";

  XOwned<Sample> except(XCreate<Sample>());
  except->SetName("mine");
  // AssignExceptName copies everything but the name, so "mine" stays.
  except->AssignExceptName(source.get());
  EXPECT_EQ(except->Name(), "mine");
  EXPECT_EQ(except->LgID(), 1050u);
  EXPECT_EQ(except->Value, 3);
  EXPECT_EQ(except->flags_in_assign, kPersistentKeepName) << "the assigning bit is not set with keep-name";
  EXPECT_EQ(except->Flags(), 0);
}

// When the target's AssignFrom refuses, Assign falls back to the source's AssignTo. If that also
// does nothing, as with Plain, Assign throws EConvertError.
TEST(PersistentTest, DeclinedAssignFromLetsTheSourceAssignItself) {
  XOwned<Sample> target(XCreate<Sample>());
  target->decline = true;
  XOwned<Exporter> exporter(XCreate<Exporter>());
  target->Assign(exporter.get());
  EXPECT_EQ(target->Value, 99);

  XOwned<Plain> plain(XCreate<Plain>());
  EXPECT_THROW(target->Assign(plain.get()), EConvertError) << "nobody knows how to copy a Plain into a Sample";
  EXPECT_EQ(target->Flags(), 0) << "bits cleared after an exception";
}

TEST(PersistentTest, AssignFromInterfaceTakesTheNameOfANameable) {
  XOwned<Sample> target(XCreate<Sample>());
  XOwned<NameOnly> nameable(XCreate<NameOnly>());
  // NameOnly is not persistent, so the only thing AssignFromInterface can take from it is the name
  // it offers through IXNameable.
  target->AssignFromInterface(nameable.get());
  EXPECT_EQ(target->Name(), "from interface");
}

class Item : public TXLocalizedCollectionItem {
 public:
  KX_CLASS(Item, TXLocalizedCollectionItem)
  explicit Item(Collection* collection) : TXLocalizedCollectionItem(collection) {}
  std::string Text;
  std::vector<std::string> hooks;

 protected:
  void InitDefaults() override { hooks.emplace_back("InitDefaults"); }
  // Records the call and then passes it to the base, which is what ItemFlag() later reports.
  void SetItemFlag(bool value) override {
    hooks.emplace_back(value ? "SetItemFlag:true" : "SetItemFlag:false");
    TXLocalizedCollectionItem::SetItemFlag(value);
  }
  void DoClear() override {
    hooks.emplace_back("DoClear");
    // Calls the base first: its DoClear resets the item's language (see the check after
    // copy[0]->Clear()). Text is then set to "cleared" as a marker.
    TXLocalizedCollectionItem::DoClear();
    Text = "cleared";
  }
  // Copies the base fields first and stops if the base refuses; Text is copied only from another
  // Item.
  bool AssignFrom(Persistent* source) override {
    if (!TXLocalizedCollectionItem::AssignFrom(source)) return false;
    if (auto* from = dynamic_cast<Item*>(source)) Text = from->Text;
    return true;
  }
};

TEST(CollectionTest, ItemsFollowTheProtocolAndCollectionsAssignItemByItem) {
  TXLocalizedCollection<Item> source;
  Item* first = source.Add();
  // Add calls InitDefaults, then SetItemFlag(true), then DoClear, in that order.
  EXPECT_EQ(first->hooks, (std::vector<std::string>{"InitDefaults", "SetItemFlag:true", "DoClear"}));
  EXPECT_TRUE(first->ItemFlag());
  first->Text = "one";
  first->SetLgID(1050);
  Item* second = source.Add();
  second->Text = "two";
  EXPECT_EQ(second->Index(), 1);
  // The item whose LgID is exactly 1050 wins. The second item never had SetLgID called, so id 9,
  // which no item has, falls back to it.
  EXPECT_EQ(source.FindLocalized(1050), first);
  EXPECT_EQ(source.FindLocalized(9), second) << "falls back to the item for all languages";

  TXLocalizedCollection<Item> copy;
  // The copy starts with one item of its own, to show that Assign replaces the items rather than
  // appending to them.
  copy.Add()->Text = "dropped";
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0]->Text, "one");
  EXPECT_EQ(copy[0]->LgID(), 1050u);
  EXPECT_EQ(copy[1]->Text, "two");

  copy[0]->Clear();
  // Clear goes through the item's DoClear, which calls the base DoClear.
  EXPECT_EQ(copy[0]->LgID(), 0u) << "clearing a localized item resets its language";
  copy.Delete(0);
  ASSERT_EQ(copy.Count(), 1);
  // After Delete the remaining item is renumbered, from index 1 to index 0.
  EXPECT_EQ(copy[0]->Index(), 0);
}

// Growth from empty takes exactly the size needed (0 to 1); after that the capacity doubles (1, 2,
// 4). SetCount(9) on a capacity of 4 doubles twice, to 8 and then 16.
TEST(LiteListTest, GrowthRule) {
  TXLiteList<int> list;
  EXPECT_EQ(list.Capacity(), 0u);
  list.Add(1);
  EXPECT_EQ(list.Capacity(), 1u) << "an empty array gets exactly what is needed";
  list.Add(2);
  EXPECT_EQ(list.Capacity(), 2u);
  list.Add(3);
  EXPECT_EQ(list.Capacity(), 4u);
  list.SetCount(9);
  EXPECT_EQ(list.Capacity(), 16u) << "doubles until large enough";

  // A fresh list asked for 5 elements gets a capacity of exactly 5, with no rounding up to a power
  // of two.
  TXLiteList<int> sized;
  sized.SetCount(5);
  EXPECT_EQ(sized.Capacity(), 5u);

  TXLiteList<char> huge;
  // The list must throw EOutOfMemory for this size rather than try to allocate it.
  EXPECT_THROW(huge.SetCount((1 << 30) + 1), EOutOfMemory);
}

TEST(LiteListTest, IndexErrorsAndRelease) {
  // shared_ptr elements let use_count show whether the list still holds a copy after Delete or
  // SetCount.
  TXLiteList<std::shared_ptr<int>> list;
  auto watched = std::make_shared<int>(5);
  list.Add(std::make_shared<int>(1));
  list.Add(watched);
  list.Add(std::make_shared<int>(3));
  // The count of 2 is the local variable plus the copy inside the list.
  EXPECT_EQ(watched.use_count(), 2);

  list.Delete(1);
  EXPECT_EQ(watched.use_count(), 1) << "Delete releases the element";
  EXPECT_EQ(*list.Get(1), 3) << "later elements move down";

  // watched goes back in at index 2, and SetCount(1) then drops indices 1 and 2.
  list.Add(watched);
  list.SetCount(1);
  EXPECT_EQ(watched.use_count(), 1) << "SetCount releases the elements beyond the count";

  // After SetCount(1) only index 0 is valid, so each of these values, negative, just past the end
  // and far past it, must throw.
  for (int index : {-1, 1, 100}) {
    SCOPED_TRACE(index);
    try {
      list.Get(index);
      FAIL();
    } catch (const EArgumentOutOfRangeException& error) {
      EXPECT_STREQ(error.what(), "Argument out of range");
    }
  }
  EXPECT_THROW(list.SetCount(-1), EArgumentOutOfRangeException);
}

// TXObjectList owns its elements: Extract hands one back without destroying it, and Delete
// destroys it. The check after the scope shows that only the object taken by Extract still needed
// XFree.
TEST(ContainersTest, ObjectListOwnershipAndQueueOrder) {
  Counted::destroyed = 0;
  {
    TXObjectList<Counted> owning;
    owning.Add(XCreate<Counted>(XCountingMode::kNotCounted));
    owning.Add(XCreate<Counted>(XCountingMode::kNotCounted));
    Counted* kept = owning.Extract(0);
    // After Extract(0), the object added second is at index 0, and this Delete destroys it.
    owning.Delete(0);
    EXPECT_EQ(Counted::destroyed, 1);
    XFree(kept);
  }
  EXPECT_EQ(Counted::destroyed, 2);

  // Dequeue returns items in the order they were enqueued, and throws EInvalidOperation once the
  // queue is empty.
  TXQueue<int> queue;
  for (int i : {1, 2, 3}) queue.Enqueue(i);
  EXPECT_EQ(queue.Dequeue(), 1);
  EXPECT_EQ(queue.Dequeue(), 2);
  EXPECT_EQ(queue.Dequeue(), 3);
  EXPECT_THROW(queue.Dequeue(), EInvalidOperation);
}

}  // namespace
}  // namespace kestrom
