// Filer groups: one container group each, holding a main object and a list of items, with the hooks that
// subclasses for a root class override; the record-stream groups and the group for stream items.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/containers.h"
#include "core/object.h"
#include "core/persistent.h"
#include "core/progress.h"
#include "core/stream.h"
#include "persistence/container.h"
#include "persistence/data_index.h"
#include "persistence/filer_items.h"

namespace kestrom {

class TXFiler;

// A set of small option numbers (0 to 7): the groups' LoadOptions and SaveOptions.
class XOptionSet {
 public:
  constexpr XOptionSet() = default;
  constexpr XOptionSet(std::initializer_list<int> members) {
    for (const int member : members) Include(member);
  }
  constexpr bool Has(int member) const { return member >= 0 && member < 8 && (bits_ >> member & 1u) != 0; }
  constexpr void Include(int member) {
    if (member >= 0 && member < 8) bits_ = static_cast<std::uint8_t>(bits_ | 1u << member);
  }
  constexpr void Exclude(int member) {
    if (member >= 0 && member < 8) bits_ = static_cast<std::uint8_t>(bits_ & ~(1u << member));
  }
  friend constexpr bool operator==(XOptionSet, XOptionSet) = default;

 private:
  std::uint8_t bits_ = 0;
};

// LoadOptions members.
inline constexpr int kLoadMainObject = 1;  // load the main object (header 0)
inline constexpr int kLoadObjectData = 2;  // after the main object, load its indexed data
inline constexpr int kLoadUnused3 = 3;     // not used by the record-stream filer
inline constexpr int kLoadItemData = 4;    // after each item, load its indexed data
// SaveOptions members.
inline constexpr int kSaveMainObject = 1;    // the group has a main-object header (header 0)
inline constexpr int kSaveObjectIndex = 2;   // the main object carries a data index
inline constexpr int kSaveObjectStores = 3;  // handed to the main object's IXDataStorable
inline constexpr int kSaveItemIndex = 4;     // items carry a data index
inline constexpr int kSaveItemStores = 5;    // handed to each item's IXDataStorable

// One group of a filer: the container group `Name`, its main object `Obj` (may be null, not owned) and its item
// list `Items` (may be null). LoadOptions are {1, 2, 3, 4} and SaveOptions {1, 3, 5} after construction.
// LoadOptions 1 and SaveOptions 1 go together: a group saved without a main-object header must be loaded
// without LoadOptions 1, or its first item header would be taken for the main object.
//
// The hooks below are called by the record-stream group in this order; each answers true (or does nothing)
// here. Another kind of filer would also call 24 further hooks (text and integer look-ups and the like); the
// record-stream filer never calls them, so they are not declared.
// Thread-safety: one thread at a time, with its filer.
class TXFilerGroup : public Persistent {
 public:
  KX_CLASS(TXFilerGroup, Persistent)

  TXFilerGroup();
  ~TXFilerGroup() override;

  TXFiler* Filer() const { return filer_; }
  void SetFiler(TXFiler* filer) { filer_ = filer; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  RootObject* Obj() const { return obj_; }
  void SetObj(RootObject* obj) { obj_ = obj; }
  XFilerItemList* Items() const { return items_.get(); }
  void SetItems(std::unique_ptr<XFilerItemList> items) { items_ = std::move(items); }
  // The keys of the item headers to load; empty: all. Keys compare without regard to ASCII letter case.
  std::vector<std::string>& ItemFilter() { return item_filter_; }
  const std::vector<std::string>& ItemFilter() const { return item_filter_; }
  XOptionSet& LoadOptions() { return load_options_; }
  XOptionSet LoadOptions() const { return load_options_; }
  XOptionSet& SaveOptions() { return save_options_; }
  XOptionSet SaveOptions() const { return save_options_; }

  // ---- Hooks, in their calling order. ----
  // The document of the main object or of an item was read into `stream` (at position 0).
  virtual bool AfterReadStream(XStream& stream);
  // The document in `stream` is about to be written: `flag` 0 for the main object, 1 for an item.
  virtual bool BeforeWriteStream(XStream& stream, int flag);
  // A load that starts by emptying the item list is about to do so; false keeps the list.
  virtual bool BeforeClear();
  virtual bool BeforeReadObject();
  virtual bool AfterReadObject();
  virtual bool BeforeWriteObject();
  virtual bool AfterReadItem(RootObject* item);
  virtual bool BeforeWriteItem(RootObject* item);
  virtual bool AfterLoadGroup();
  virtual bool BeforeSaveGroup(int flag);

 private:
  TXFiler* filer_ = nullptr;  // not owned
  std::string name_;
  RootObject* obj_ = nullptr;  // not owned
  std::unique_ptr<XFilerItemList> items_;
  std::vector<std::string> item_filter_;
  XOptionSet load_options_{kLoadMainObject, kLoadObjectData, kLoadUnused3, kLoadItemData};
  XOptionSet save_options_{kSaveMainObject, kSaveObjectStores, kSaveItemStores};
};

// The groups of a filer, owned.
class TXFilerGroupList : public TXObjectList<TXFilerGroup> {
 public:
  TXFilerGroupList() : TXObjectList<TXFilerGroup>(true) {}
  using TXObjectList<TXFilerGroup>::Add;
  // Appends a new plain TXFilerGroup and answers it.
  TXFilerGroup* Add();
};

// A group stored in a record-stream container (persistence/container.h), one header per object:
//
//   main-object header (kind ObjectKind, EntryCount = ObjectDataBase + index entries)
//     ITEM  ID  CONTENT
//        0  -3  the main object's document (wrapped in a TXObjectComponent)
//        1  -6  the data index's document, when the index is enabled (else a zero entry)
//       2+  ..  the indexed data, entry k at item ObjectDataBase + k (its Idx)
//   a group without main object writes instead one header holding a single empty item with id 0.
//
//   item header (kind ItemKind, EntryCount = ItemDataBase + index entries), one per item:
//        0  -1  the item's key text (its XFilter when it offers IXFilerable; empty for components)
//        1  ..  the item's document: -4 collection item, -5 component (itself the root), -3 other object
//        2  -6  the data index, when enabled (else a zero entry)
//       3+  ..  the indexed data from ItemDataBase on
//
// Indexed data by target: a stream -2 (its bytes), a TXStringItem -1 (its text `s`), another persistent
// object -3 (its document); each lands at its entry's Idx, positions skipped over becoming zero entries (a
// datum whose Idx is already taken or beyond the header fails the save with 45). An entry without target is
// handed to WriteOtherObjectDatum / WriteOtherItemDatum, which write the header's next item themselves (or
// nothing, here), so that a subclass may also write such data after the base's SaveObjectData.
//
// LoadGroup and SaveGroup run inside the filer's operation boundary: failures that end the load or save raise
// EXError (44 loading, 45 saving, or the code an inner step recorded first); the Boolean results follow the
// steps below. SaveOptions are {1, 2, 4} after construction.
// Thread-safety: one thread at a time, with its filer.
class TXRStreamFilerGroup : public TXFilerGroup {
 public:
  KX_CLASS(TXRStreamFilerGroup, TXFilerGroup)

  TXRStreamFilerGroup();

  std::uint32_t ObjectKind() const { return object_kind_; }
  void SetObjectKind(std::uint32_t kind) { object_kind_ = kind; }
  std::uint32_t ItemKind() const { return item_kind_; }
  void SetItemKind(std::uint32_t kind) { item_kind_ = kind; }
  std::uint16_t ObjectDataBase() const { return object_data_base_; }
  void SetObjectDataBase(std::uint16_t base) { object_data_base_ = base; }
  std::uint16_t ItemDataBase() const { return item_data_base_; }
  void SetItemDataBase(std::uint16_t base) { item_data_base_ = base; }
  // The item count of the header being written, or of the one last read.
  std::int32_t EntryCount() const { return entry_count_; }
  void SetEntryCount(std::int32_t count) { entry_count_ = count; }
  TXDataIndex& DataIndex() { return *data_index_; }

  // EntryCount := ObjectDataBase; empties the index, enables it when SaveOptions holds 2 with BaseIdx :=
  // ObjectDataBase, and then asks RegisterObjectData; EntryCount := ObjectDataBase + entries.
  bool BeforeWriteObject() override;
  // The same for an item, with ItemDataBase, SaveOptions 4 and RegisterItemData.
  bool BeforeWriteItem(RootObject* item) override;

  // ---- Hooks for a root class; all empty here. ----
  // Loading: set Active and Target of the index entries whose data the main object wants.
  virtual void RegisterObjectTargets();
  // Saving: add the main object's index entries with their targets (DataIndex().DataIndex().Add).
  virtual void RegisterObjectData();
  // Saving: write the datum of an entry without target as the header's next item; true when done.
  virtual bool WriteOtherObjectDatum(TXRStream& container, TXDataIndexItem& entry);
  virtual void RegisterItemTargets(RootObject* item);
  virtual void RegisterItemData(RootObject* item);
  virtual bool WriteOtherItemDatum(TXRStream& container, RootObject* item, TXDataIndexItem& entry);

  // ---- The steps. ----
  // Reads the data index (item 1 of header 0) and, when it reads, RegisterObjectTargets; then reads each
  // active entry with Idx above 0 into its target. False when an active datum cannot be read.
  virtual bool LoadObjectData(TXRStream& container, TXProgress* progress);
  // Reads the main object from header 0 (true at once without Obj); with LoadOptions 2 then LoadObjectData.
  virtual bool LoadObject(TXRStream& container, TXProgress* progress);
  // Writes the index entries' data in order, each at its Idx.
  virtual bool SaveObjectData(TXRStream& container, TXProgress* progress);
  // Writes the main-object header (or, without Obj, the single empty item).
  virtual bool SaveObject(TXRStream& container, TXProgress* progress);
  // LoadObjectData for an item: its data index is item 2 of header `header_index`; RegisterItemTargets.
  virtual bool LoadItemData(TXRStream& container, RootObject* item, std::int32_t header_index, TXProgress* progress);
  virtual bool SaveItemData(TXRStream& container, RootObject* item, TXProgress* progress);

  // Loads the group: false when the container is not readable or has no group Name (code 44 recorded).
  virtual bool LoadGroup(TXRStream& container, TXProgress* progress);
  // Saves the group, adding it to the container when it is not there; false when the container is not
  // writable.
  virtual bool SaveGroup(TXRStream& container, TXProgress* progress);
  // Loads header `header_index` as an item and appends it to Items. False when it fails: code -1 when its key
  // is not in a non-empty ItemFilter (the header is skipped, not an error), another code otherwise; a partly
  // loaded item is removed again.
  virtual bool LoadItem(TXRStream& container, std::int32_t header_index, TXProgress* progress);
  // Writes `item` as the group's next header; an IXFilerable item gets Idx := that header's index.
  virtual bool SaveItem(TXRStream& container, RootObject* item, TXProgress* progress);

 private:
  // Reads the data index at item `index_position` of header `header_index`; true when it read and parsed.
  // When the header holds none (or, unless the container is strict, holds one that does not read or parse),
  // answers false with the error record as it was; a strict container's damaged index raises EXError.
  bool ReadDataIndex(TXRStream& container, std::int32_t header_index, std::int32_t index_position);
  // Whether item `index_position` of header `header_index` is a data index (id -6 or 6).
  bool HoldsDataIndex(TXRStream& container, std::int32_t header_index, std::int32_t index_position);
  // Reads the active entries' data of header `header_index` into their targets.
  bool ReadIndexedData(TXRStream& container, std::int32_t header_index, TXProgress* progress);
  // Writes the entries' data of the header being written; `item` is null for the main object.
  bool WriteIndexedData(TXRStream& container, RootObject* item, TXProgress* progress);
  // Resets the index for a header that starts its data at `data_base`, registers its entries when
  // `enabled`, and sets EntryCount; false when the header would hold more than 65535 items.
  template <class Register>
  bool PrepareIndex(std::uint16_t data_base, bool enabled, Register&& register_data);
  // Writes the data index's document with id -6 when it is enabled.
  void WriteDataIndex(TXRStream& container);
  std::uint16_t CheckedEntryCount() const;

  std::uint32_t object_kind_ = 3;
  std::uint32_t item_kind_ = 4;
  std::uint16_t object_data_base_ = 2;
  std::uint16_t item_data_base_ = 3;
  std::int32_t entry_count_ = 0;
  XOwned<TXDataIndex> data_index_;
};

// The group for lists of TXStreamItem: named "Streams", item kind 2. Each stream item's data stream travels as
// its indexed datum "Data" (and not inside the item's document).
// Thread-safety: one thread at a time, with its filer.
class TXRStreamItemsFilerGroup : public TXRStreamFilerGroup {
 public:
  KX_CLASS(TXRStreamItemsFilerGroup, TXRStreamFilerGroup)

  TXRStreamItemsFilerGroup();

  // The entry "Data" of a stream item targets its data stream, which is emptied first.
  void RegisterItemTargets(RootObject* item) override;
  // A stream item gets the entry "Data" with its data stream as target.
  void RegisterItemData(RootObject* item) override;
  // Writes a stream item with its data object's Stored flag set to whether SaveOptions holds 5 (normally not:
  // the bytes then travel only as the datum, not also inside the document), restoring the flag afterwards.
  bool SaveItem(TXRStream& container, RootObject* item, TXProgress* progress) override;
};

}  // namespace kestrom
