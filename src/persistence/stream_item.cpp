// Stream items: the assignment, reset, empty and stored rules that go through the owned data object.
#include "persistence/stream_item.h"

namespace kestrom {

void TXCustomStreamItem::SetStored(bool value) {
  if (data_ != nullptr) data_->SetStored(value);
}

bool TXCustomStreamItem::AssignFrom(Persistent* source) {
  if (auto* item = dynamic_cast<TXCustomStreamItem*>(source)) {
    // Assigning an item to itself answers true before anything is copied.
    if (item == this) return true;
    if (!KeepingName()) name_ = item->name_;
    // Without its own data object this item copies only the name and the base's fields.
    if (data_ != nullptr) {
      if (item->data_ != nullptr) {
        data_->Assign(item->data_.get());
      } else {
        // The source holds no data object, so this one is emptied to match it.
        data_->Clear();
      }
    }
    return TXLocalizedCollectionItem::AssignFrom(source);
  }
  // A bare stream object replaces only the data, leaving the name and LgID as they were.
  if (auto* object = dynamic_cast<TXStreamObject*>(source)) {
    if (data_ != nullptr) data_->Assign(object);
    return true;
  }
  return TXLocalizedCollectionItem::AssignFrom(source);
}

void TXCustomStreamItem::DoClear() {
  TXLocalizedCollectionItem::DoClear();
  name_.clear();
  if (data_ != nullptr) data_->Clear();
}

void TXStreamItem::InitDefaults() {
  TXCustomStreamItem::InitDefaults();
  SetDataObject(XMakeOwned<TXStreamObject>());
}

}  // namespace kestrom
