// The filerable base classes: resetting and copying the filer position and key.
#include "persistence/filerable.h"

namespace kestrom {

bool TXFilerablePersistent::AssignFrom(Persistent* source) {
  // A failed base copy answers false before Idx and XFilter are touched.
  if (!TXLocalizedPersistent::AssignFrom(source)) return false;
  // A source without IXFilerable leaves this object's position and key as they were.
  if (auto* filerable = dynamic_cast<IXFilerable*>(source)) {
    idx_ = filerable->Idx();
    x_filter_ = filerable->XFilter();
  }
  return true;
}

void TXFilerablePersistent::DoClear() {
  // After the reset, Idx -1 and an empty key mark an object that no filer header refers to.
  TXLocalizedPersistent::DoClear();
  idx_ = -1;
  x_filter_.clear();
}

bool TXFilerableItem::AssignFrom(Persistent* source) {
  // The same order as TXFilerablePersistent::AssignFrom: the base copy first, then Idx and key
  // only from an IXFilerable source.
  if (!TXLocalizedCollectionItem::AssignFrom(source)) return false;
  if (auto* filerable = dynamic_cast<IXFilerable*>(source)) {
    idx_ = filerable->Idx();
    x_filter_ = filerable->XFilter();
  }
  return true;
}

void TXFilerableItem::DoClear() {
  TXLocalizedCollectionItem::DoClear();
  idx_ = -1;
  x_filter_.clear();
}

}  // namespace kestrom
