// Localized named strings: copying, resetting and lookups.
#include "install/model/localized_strings.h"

namespace kestrom {

// The own fields are copied only from another TXLocalizedStringItem. The base copy runs for any
// source, and its result is returned.
bool TXLocalizedStringItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXLocalizedStringItem*>(source)) {
    name_ = from->name_;
    s_ = from->s_;
  }
  return TXLocalizedCollectionItem::AssignFrom(source);
}

void TXLocalizedStringItem::DoClear() {
  TXLocalizedCollectionItem::DoClear();
  name_.clear();
  s_.clear();
}

TXLocalizedStringItem* TXLocalizedStringCollection::Add(const std::string& name, const std::string& s,
                                                        std::uint32_t lg_id) {
  TXLocalizedStringItem* item = Add();
  item->SetName(name);
  item->SetS(s);
  item->SetLgID(lg_id);
  return item;
}

// This is a linear scan needing an exact language match; when a name and language are duplicated,
// the first one added wins.
TXLocalizedStringItem* TXLocalizedStringCollection::Find(std::string_view name, std::uint32_t lg_id) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    TXLocalizedStringItem* item = (*this)[i];
    if (item->LgID() == lg_id && item->Name() == name) return item;
  }
  return nullptr;
}

// Falls back to language 0: if "Title" has no entry in language 9 but has one in 0, that text is
// returned. With neither entry, the result is empty.
std::string TXLocalizedStringCollection::Text(std::string_view name, std::uint32_t lg_id) const {
  if (const TXLocalizedStringItem* item = Find(name, lg_id)) return item->S();
  if (const TXLocalizedStringItem* item = Find(name, 0)) return item->S();
  return {};
}

}  // namespace kestrom
