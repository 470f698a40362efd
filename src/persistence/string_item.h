// TXStringItem and TXStringCollection: named texts per language, and the text targets of filer data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/collection.h"

namespace kestrom {

// One named text for one language (LgID 0: every language). Published: LgID (inherited), Name and s (the
// text). A filer data-index entry whose target is a TXStringItem stores `s` as a text item (id -1) and reads
// it back into `s`.
// Thread-safety: one thread at a time.
class TXStringItem : public TXLocalizedCollectionItem {
 public:
  KX_CLASS(TXStringItem, TXLocalizedCollectionItem)

  explicit TXStringItem(Collection* collection) : TXLocalizedCollectionItem(collection) {}

  static void DescribeProperties(XPropertyBuilder<TXStringItem>& p) {
    p.String("Name", &TXStringItem::name_);
    p.String("s", &TXStringItem::s_);
  }

  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  const std::string& S() const { return s_; }
  void SetS(std::string value) { s_ = std::move(value); }

 protected:
  // Copies Name and s from another string item (LgID through the base).
  bool AssignFrom(Persistent* source) override;
  // Name and s empty (LgID 0 through the base).
  void DoClear() override;

 private:
  std::string name_;
  std::string s_;
};

// Named texts in order, as an application item's uninstall-entry texts:
//
//   info.Add("Publisher", "Orvel d.o.o.", 0);
//   info.Text("Publisher", 1050);   // the Croatian text, else the one for every language
//
// Thread-safety: one thread at a time.
class TXStringCollection : public TXCollection<TXStringItem> {
 public:
  KX_CLASS(TXStringCollection, Collection)

  TXStringCollection() = default;

  using TXCollection<TXStringItem>::Add;
  // Appends the text `s` called `name` for language `lg_id`.
  TXStringItem* Add(const std::string& name, const std::string& s, std::uint32_t lg_id);
  // The first item called `name` (exact, case-sensitive) whose LgID is `lg_id`, or null.
  TXStringItem* Find(std::string_view name, std::uint32_t lg_id) const;
  // The text called `name` for `lg_id`, else the one for every language (LgID 0), else empty.
  std::string Text(std::string_view name, std::uint32_t lg_id) const;
};

}  // namespace kestrom
