// TXStringItem: a collection item holding one published text, the target of a filer datum stored as text.
#pragma once

#include <string>

#include "core/collection.h"

namespace kestrom {

// A collection item whose one published property is the text `s`. A filer data-index entry whose target is a
// TXStringItem stores `s` as a text item (id -1) and reads it back into `s`.
// Thread-safety: one thread at a time.
class TXStringItem : public TXCollectionItem {
 public:
  KX_CLASS(TXStringItem, TXCollectionItem)

  explicit TXStringItem(Collection* collection) : TXCollectionItem(collection) {}

  static void DescribeProperties(XPropertyBuilder<TXStringItem>& p) { p.String("s", &TXStringItem::s_); }

  const std::string& S() const { return s_; }
  void SetS(std::string value) { s_ = std::move(value); }

 protected:
  // Copies `s` from another string item.
  bool AssignFrom(Persistent* source) override;
  // Empties `s`.
  void DoClear() override;

 private:
  std::string s_;
};

// A collection of string items.
using TXStringCollection = TXCollection<TXStringItem>;

}  // namespace kestrom
