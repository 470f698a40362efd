// The data index: entries, their lookup by name, and the registration of the filer's classes.
#include "persistence/data_index.h"

#include <mutex>

#include "core/ascii_text.h"
#include "core/published.h"
#include "persistence/filer_internal.h"
#include "persistence/object_document.h"
#include "persistence/string_item.h"

namespace kestrom {

void TXDataIndexItem::DescribeProperties(XPropertyBuilder<TXDataIndexItem>& p) {
  // Name is bound to the field directly, while Idx and XFilter go through their accessors.
  p.String("Name", &TXDataIndexItem::name_);
  p.Integer("Idx", &TXDataIndexItem::Idx, &TXDataIndexItem::SetIdx);
  p.String("XFilter", &TXDataIndexItem::XFilter, &TXDataIndexItem::SetXFilter);
}

bool TXDataIndexItem::AssignFrom(Persistent* source) {
  // If `source` is not a TXDataIndexItem, only the base fields are copied, yet the result is still
  // true. Active and Target are never copied.
  if (!TXFilerableItem::AssignFrom(source)) return false;
  if (auto* entry = dynamic_cast<TXDataIndexItem*>(source)) name_ = entry->name_;
  return true;
}

void TXDataIndexItem::DoClear() {
  TXFilerableItem::DoClear();
  name_.clear();
  active_ = false;
  target_ = std::monostate{};
}

TXDataIndexItem* TXDataIndexCollection::Add(const std::string& name, const std::string& filter, TXDataTarget target) {
  // The base Add appends first, so Index() already counts the new entry. With BaseIdx 2, the third
  // entry (Index 2) gets Idx 4.
  TXDataIndexItem* entry = Add();
  entry->SetName(name);
  entry->SetXFilter(filter);
  entry->SetTarget(target);
  entry->SetLgID(lg_id_);
  entry->SetIdx(entry->Index() + base_idx_);
  return entry;
}

TXDataIndexItem* TXDataIndexCollection::Find(std::string_view name) const {
  // This is a linear scan, so with duplicate names the earliest entry wins.
  for (std::int32_t i = 0; i < Count(); ++i) {
    TXDataIndexItem* entry = (*this)[i];
    if (EqualsIgnoringAsciiCase(entry->Name(), name)) return entry;
  }
  return nullptr;
}

std::int32_t TXDataIndexCollection::IdxOf(std::string_view name) const {
  const TXDataIndexItem* entry = Find(name);
  // A missing name also yields 0, the same value as an existing entry whose Idx is 0.
  return entry != nullptr ? entry->Idx() : 0;
}

void TXDataIndex::SetLgID(std::uint32_t lg_id) {
  TXFilerablePersistent::SetLgID(lg_id);
  // The language is passed on so that entries added later through Add take it.
  data_index_.SetLgID(lg_id);
}

bool TXDataIndex::AssignFrom(Persistent* source) {
  if (!TXFilerablePersistent::AssignFrom(source)) return false;
  if (auto* index = dynamic_cast<TXDataIndex*>(source)) {
    data_index_.Assign(&index->data_index_);
    // BaseIdx is copied explicitly in addition to the entries that Assign copies.
    data_index_.SetBaseIdx(index->data_index_.BaseIdx());
    enabled_ = index->enabled_;
  }
  return true;
}

void TXDataIndex::DoClear() {
  TXFilerablePersistent::DoClear();
  data_index_.ClearItems();
  data_index_.SetBaseIdx(0);
  // The collection takes this object's LgID as it stands after the base clear, so the two stay in
  // step.
  data_index_.SetLgID(LgID());
  enabled_ = false;
}

void RegisterFilerClasses() {
  static std::once_flag once;
  // std::call_once runs the registration exactly once, even when several threads call this at the
  // same moment. The persistence layer's classes are registered before the filer's own classes.
  std::call_once(once, [] {
    RegisterPersistenceClasses();
    XRegisterClass<TXFilerablePersistent>();
    XRegisterClass<TXFilerableItem>();
    XRegisterClass<TXDataIndexItem>();
    XRegisterClass<TXDataIndex>();
    XRegisterClass<TXStringItem>();
  });
}

}  // namespace kestrom
