// Collection ownership, item identity and the collection item protocol.
#include "core/collection.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/persistent_internal.h"

namespace kestrom {

// The item joins its collection here, so it is already in the list with an ID before any derived
// constructor runs.
CollectionItem::CollectionItem(Collection* collection) { SetCollection(collection); }

// Freeing an item detaches it, which removes it from its collection's list.
CollectionItem::~CollectionItem() { SetCollection(nullptr); }

void CollectionItem::SetCollection(Collection* collection) {
  // Setting the same collection again does nothing, so the item keeps its position and ID. Moving
  // it appends it to the new collection with a fresh ID.
  if (collection == collection_) return;
  if (collection_ != nullptr) collection_->RemoveItem(this);
  if (collection != nullptr) collection->InsertItem(this);
}

// A linear search, so each call costs time in proportion to the collection's size.
std::int32_t CollectionItem::Index() const {
  if (collection_ == nullptr) return -1;
  const auto& items = collection_->items_;
  const auto found = std::find(items.begin(), items.end(), this);
  return found == items.end() ? -1 : static_cast<std::int32_t>(found - items.begin());
}

Collection::~Collection() { ClearItems(); }

CollectionItem* Collection::GetItem(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException();
  return items_[static_cast<std::size_t>(index)];
}

// Each pass frees the last item; the loop can end only because the item's destructor removes it
// from items_.
void Collection::ClearItems() {
  while (!items_.empty()) XFree(items_.back());
}

void Collection::Delete(std::int32_t index) { XFree(GetItem(index)); }

CollectionItem* Collection::FindItemID(std::int32_t id) const {
  for (CollectionItem* item : items_) {
    if (item->ID() == id) return item;
  }
  return nullptr;
}

void Collection::Assign(Persistent* source) {
  auto* from = dynamic_cast<Collection*>(source);
  if (from == nullptr) {
    Persistent::Assign(source);
    return;
  }
  // This is needed for self-assignment, because ClearItems would otherwise free the very items
  // about to be copied. Copies get new IDs, not the source's.
  if (from == this) return;
  ClearItems();
  for (CollectionItem* item : from->items_) AddItem()->Assign(item);
}

void Collection::InsertItem(CollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  // next_id_ only grows, so IDs are never reused: after items 0, 1 and 2, removing 1 and adding
  // gives 3.
  item->id_ = next_id_++;
}

void Collection::RemoveItem(CollectionItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  // id_ is left as it was, and a detached item keeps its old ID.
  item->collection_ = nullptr;
}

void TXCollectionItem::RunInitializationHooks() {
  // The order is fixed: defaults first, then the item flag, then Clear, which empties the display
  // name.
  InitDefaults();
  SetItemFlag(true);
  Clear();
}

void TXCollectionItem::Assign(Persistent* source) {
  internal::RunAssignProtocol(flags_, this, source, [this](Persistent* from) { return AssignFrom(from); });
}

bool TXCollectionItem::AssignFrom(Persistent*) { return true; }

bool TXCollectionItem::AssignFromIntf(IXUnknown*) { return false; }

void TXCollectionItem::AssignFromInterfaceImpl(IXUnknown* source) {
  // A derived AssignFromIntf that takes the source ends the copy; the base declines, so a
  // Persistent source falls back to Assign.
  if (AssignFromIntf(source)) return;
  if (auto* persistent = dynamic_cast<Persistent*>(source)) Assign(persistent);
}

std::int32_t TXManagedCollectionItem::Release() {
  const std::int32_t count = counter_.Release();
  // The item frees itself once the count reaches zero.
  if (count == 0) XFree(this);
  return count;
}

void TXManagedCollectionItem::AfterConstruction() {
  TXCollectionItem::AfterConstruction();
  // The construction reference is given back only after the base step has reset flags_ to 0.
  counter_.GiveBackConstructionReference();
}

void TXManagedCollectionItem::BeforeDestruction() {
  TXCollectionItem::BeforeDestruction();
  counter_.CheckDestruction();
}

bool TXLocalizedCollectionItem::AssignFrom(Persistent* source) {
  if (!TXManagedCollectionItem::AssignFrom(source)) return false;
  // The LgID is copied only from another localized item; any other source leaves this item's
  // language unchanged.
  if (auto* localized = dynamic_cast<TXLocalizedCollectionItem*>(source)) SetLgID(localized->LgID());
  return true;
}

}  // namespace kestrom
