// Stream items: collection items that own one stream object, and the localized collections of them.
#pragma once

#include <string>
#include <type_traits>

#include "core/collection.h"
#include "core/object.h"
#include "persistence/stream_object.h"

namespace kestrom {

// A localized collection item with a name that owns one stream object (its data). The base holds no data
// object until a descendant creates one (TXStreamItem does so when the item is initialised); without one the
// item is empty and the data rules below do nothing.
// - Assigning from another stream item copies its name (unless the keep-name bit is set), its LgID and its
//   data object; assigning from a TXStreamObject assigns that object to the data.
// - Resetting the item (Clear) empties its name and LgID and clears its data.
// - The item is empty when its data is; SetStored sets the data's Stored.
// Thread-safety: one thread at a time.
class TXCustomStreamItem : public TXLocalizedCollectionItem {
 public:
  KX_CLASS(TXCustomStreamItem, TXLocalizedCollectionItem)

  explicit TXCustomStreamItem(Collection* collection) : TXLocalizedCollectionItem(collection) {}

  static void DescribeProperties(XPropertyBuilder<TXCustomStreamItem>& p) {
    p.String("Name", &TXCustomStreamItem::Name, &TXCustomStreamItem::SetName);
  }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The name, or the class name while the name is empty.
  std::string GetDisplayName() const override {
    return name_.empty() ? TXLocalizedCollectionItem::GetDisplayName() : name_;
  }

  // The data object; null until a descendant created it.
  TXStreamObject* DataObject() const { return data_.get(); }

  bool IsEmpty() const { return data_ == nullptr || data_->IsEmpty(); }
  void SetStored(bool value);

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
  // Installs the data object, freeing a previous one. Descendants call it from InitDefaults.
  void SetDataObject(XOwned<TXStreamObject> data) { data_ = std::move(data); }

 private:
  std::string name_;
  XOwned<TXStreamObject> data_;
};

// A stream item whose data object, a TXStreamObject published as Data, is created when the item is initialised.
class TXStreamItem : public TXCustomStreamItem {
 public:
  KX_CLASS(TXStreamItem, TXCustomStreamItem)

  explicit TXStreamItem(Collection* collection) : TXCustomStreamItem(collection) {}

  static void DescribeProperties(XPropertyBuilder<TXStreamItem>& p) { p.Object("Data", &TXStreamItem::Data); }

  TXStreamObject* Data() const { return DataObject(); }

 protected:
  void InitDefaults() override;
};

// The localized collection of stream items of class T.
template <class T>
class TXStreamCollection : public TXLocalizedCollection<T> {
  static_assert(std::is_base_of_v<TXCustomStreamItem, T>, "TXStreamCollection holds stream items");

 public:
  TXStreamCollection() = default;

  // The first item called `name` (compared exactly), or null.
  T* FindName(const std::string& name) const {
    for (std::int32_t i = 0; i < this->Count(); ++i) {
      if ((*this)[i]->Name() == name) return (*this)[i];
    }
    return nullptr;
  }
};

}  // namespace kestrom
