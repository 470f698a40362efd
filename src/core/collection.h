// Collections and their items: owned, ordered items that follow the persistent construction and Assign rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/persistent.h"

namespace kestrom {

class Collection;

// The runtime's collection item: belongs to at most one collection, which owns it.
class CollectionItem : public Persistent {
 public:
  KX_CLASS(CollectionItem, Persistent)

  ~CollectionItem() override;

  Collection* GetCollection() const { return collection_; }
  // Moves the item to `collection` (removing it from its current one); null detaches it.
  void SetCollection(Collection* collection);
  // Position in the collection, -1 when detached.
  std::int32_t Index() const;
  // A number unique within the collection, given when the item joins it.
  std::int32_t ID() const { return id_; }
  virtual std::string GetDisplayName() const { return ClassName(); }

 protected:
  explicit CollectionItem(Collection* collection);

 private:
  friend class Collection;
  Collection* collection_ = nullptr;
  std::int32_t id_ = -1;
};

// The runtime's collection: owns its items, in order. Thread-safety: none.
class Collection : public Persistent {
 public:
  KX_CLASS(Collection, Persistent)

  Collection(const Collection&) = delete;
  ~Collection() override;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  CollectionItem* GetItem(std::int32_t index) const;
  // Creates a new item of the collection's item class at the end.
  virtual CollectionItem* AddItem() = 0;
  // Frees every item.
  void ClearItems();
  // Frees the item at `index`.
  void Delete(std::int32_t index);
  // The item whose ID is `id`, or null.
  CollectionItem* FindItemID(std::int32_t id) const;

  // Replaces the items by copies of the source collection's items (each new item is assigned from its
  // counterpart).
  void Assign(Persistent* source) override;

 protected:
  Collection() = default;

 private:
  friend class CollectionItem;
  void InsertItem(CollectionItem* item);
  void RemoveItem(CollectionItem* item);

  std::vector<CollectionItem*> items_;
  std::int32_t next_id_ = 0;
};

// The framework's collection of items of class T (a TXCollectionItem descendant).
template <class T>
class TXCollection : public Collection {
 public:
  TXCollection() = default;

  T* Add() { return XCreate<T>(this); }
  CollectionItem* AddItem() override { return Add(); }
  T* operator[](std::int32_t index) const { return static_cast<T*>(GetItem(index)); }
};

// The framework's collection item: the persistent construction protocol (InitDefaults, SetItemFlag(true),
// Clear) and the Assign protocol of TXPersistent, with a display name.
class TXCollectionItem : public CollectionItem {
 public:
  KX_CLASS(TXCollectionItem, CollectionItem)

  std::uint8_t Flags() const { return flags_; }
  bool ItemFlag() const { return item_flag_; }
  std::string GetDisplayName() const override { return display_name_.empty() ? ClassName() : display_name_; }
  void SetDisplayName(std::string name) { display_name_ = std::move(name); }

  void Assign(Persistent* source) override;
  virtual void Clear() { DoClear(); }

  bool Assigning() const { return (flags_ & kPersistentAssigning) != 0; }
  bool KeepingName() const { return (flags_ & kPersistentKeepName) != 0; }

 protected:
  explicit TXCollectionItem(Collection* collection) : CollectionItem(collection) {}

  virtual void InitDefaults() {}
  virtual bool AssignFrom(Persistent* source);
  virtual bool AssignFromIntf(IXUnknown* source);
  // Clears the display name.
  virtual void DoClear() { display_name_.clear(); }
  virtual void SetItemFlag(bool value) { item_flag_ = value; }

  void SetFlag(std::uint8_t bit) { flags_ |= bit; }
  void AssignFromInterfaceImpl(IXUnknown* source);

  void RunInitializationHooks() override;
  void AfterConstruction() override { flags_ = 0; }
  void ConstructionFailed() override { flags_ = kPersistentDestroying; }
  void BeforeDestruction() override { flags_ = kPersistentDestroying; }

 private:
  std::uint8_t flags_ = kPersistentConstructing;
  bool item_flag_ = false;
  std::string display_name_;
};

// A collection item with a reference count (owned, not counted, in the mode the program uses).
class TXManagedCollectionItem : public TXCollectionItem, public virtual IXAssignable {
 public:
  KX_CLASS(TXManagedCollectionItem, TXCollectionItem)

  std::int32_t AddRef() override { return counter_.Add(); }
  std::int32_t Release() override;
  std::int32_t RefCount() const { return counter_.Count(); }
  void AssignFromInterface(IXUnknown* source) override { AssignFromInterfaceImpl(source); }

 protected:
  explicit TXManagedCollectionItem(Collection* collection, XCountingMode mode = XCountingMode::kNotCounted)
      : TXCollectionItem(collection), counter_(mode) {}

  void AfterConstruction() override;
  void BeforeDestruction() override;

 private:
  XRefCounter counter_;
};

// A managed collection item that belongs to one language (LgID 0: all languages). Clear resets LgID to 0.
class TXLocalizedCollectionItem : public TXManagedCollectionItem {
 public:
  KX_CLASS(TXLocalizedCollectionItem, TXManagedCollectionItem)

  std::uint32_t LgID() const { return lg_id_; }
  virtual void SetLgID(std::uint32_t lg_id) { lg_id_ = lg_id; }

  static void DescribeProperties(XPropertyBuilder<TXLocalizedCollectionItem>& p) {
    p.Integer("LgID", &TXLocalizedCollectionItem::LgID, &TXLocalizedCollectionItem::SetLgID).WithDefault(0);
  }

 protected:
  using TXManagedCollectionItem::TXManagedCollectionItem;
  bool AssignFrom(Persistent* source) override;
  void DoClear() override {
    TXManagedCollectionItem::DoClear();
    lg_id_ = 0;
  }

 private:
  std::uint32_t lg_id_ = 0;
};

// A collection of localized items of class T.
template <class T>
class TXLocalizedCollection : public TXCollection<T> {
 public:
  // The first item for language `lg_id`, else the first for all languages (LgID 0), else null.
  T* FindLocalized(std::uint32_t lg_id) const {
    T* neutral = nullptr;
    for (std::int32_t i = 0; i < this->Count(); ++i) {
      T* item = (*this)[i];
      if (item->LgID() == lg_id) return item;
      if (item->LgID() == 0 && neutral == nullptr) neutral = item;
    }
    return neutral;
  }
};

}  // namespace kestrom
