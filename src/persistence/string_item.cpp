// TXStringItem: copying and resetting its text.
#include "persistence/string_item.h"

namespace kestrom {

bool TXStringItem::AssignFrom(Persistent* source) {
  if (!TXCollectionItem::AssignFrom(source)) return false;
  if (auto* item = dynamic_cast<TXStringItem*>(source)) s_ = item->s_;
  return true;
}

void TXStringItem::DoClear() {
  TXCollectionItem::DoClear();
  s_.clear();
}

}  // namespace kestrom
