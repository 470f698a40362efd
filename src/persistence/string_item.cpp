// Named texts: copying, resetting and lookups.
#include "persistence/string_item.h"

namespace kestrom {

bool TXStringItem::AssignFrom(Persistent* source) {
  // When the base refuses, nothing here is copied.
  if (!TXLocalizedCollectionItem::AssignFrom(source)) return false;
  // A source the base accepts that is not a string item leaves Name and s untouched here.
  if (auto* from = dynamic_cast<TXStringItem*>(source)) {
    name_ = from->name_;
    s_ = from->s_;
  }
  return true;
}

void TXStringItem::DoClear() {
  TXLocalizedCollectionItem::DoClear();
  name_.clear();
  s_.clear();
}

TXStringItem* TXStringCollection::Add(const std::string& name, const std::string& s, std::uint32_t lg_id) {
  TXStringItem* item = Add();
  item->SetName(name);
  item->SetS(s);
  item->SetLgID(lg_id);
  return item;
}

TXStringItem* TXStringCollection::Find(std::string_view name, std::uint32_t lg_id) const {
  // A linear scan in index order, so the first of any duplicates wins.
  for (std::int32_t i = 0; i < Count(); ++i) {
    TXStringItem* item = (*this)[i];
    if (item->LgID() == lg_id && item->Name() == name) return item;
  }
  return nullptr;
}

std::string TXStringCollection::Text(std::string_view name, std::uint32_t lg_id) const {
  if (const TXStringItem* item = Find(name, lg_id)) return item->S();
  // With `lg_id` 0 this repeats the first lookup. Example: "Publisher" with only an LgID-0 item
  // and `lg_id` 1050 answers that item's text.
  if (const TXStringItem* item = Find(name, 0)) return item->S();
  return {};
}

}  // namespace kestrom
