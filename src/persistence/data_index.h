// The filer's data index: named entries that say at which item of a header each datum of an object is stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/collection.h"
#include "core/stream.h"
#include "persistence/filerable.h"

namespace kestrom {

// What an index entry's datum is read into or written from: nothing, a stream (the bytes, item id -2), or a
// persistent object (a TXStringItem: its text `s`, item id -1; any other: its object document, item id -3).
// Targets are not owned.
using TXDataTarget = std::variant<std::monostate, XStream*, Persistent*>;

// One entry of a data index. Published: Name, LgID (inherited, so written first), Idx (the item position of
// the datum in its header, always written) and XFilter. Run-time only, neither stored nor copied: Active (the
// loader wants this datum) and Target.
// Thread-safety: one thread at a time.
class TXDataIndexItem : public TXFilerableItem {
 public:
  KX_CLASS(TXDataIndexItem, TXFilerableItem)

  explicit TXDataIndexItem(Collection* collection) : TXFilerableItem(collection) {}

  static void DescribeProperties(XPropertyBuilder<TXDataIndexItem>& p);

  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  bool Active() const { return active_; }
  void SetActive(bool value) { active_ = value; }
  const TXDataTarget& Target() const { return target_; }
  void SetTarget(TXDataTarget target) { target_ = target; }

 protected:
  // Copies Name (and, through the base, LgID, Idx and XFilter) from another entry.
  bool AssignFrom(Persistent* source) override;
  // Name empty, Active false, no Target (and Idx -1, XFilter empty, LgID 0).
  void DoClear() override;

 private:
  std::string name_;
  bool active_ = false;
  TXDataTarget target_;
};

// The entries of a data index, in item order. BaseIdx (run-time) is the item position of the first datum: an
// entry added with Add gets Idx = its position in the collection + BaseIdx. LgID (run-time, passed on by the
// owning TXDataIndex) is the language new entries take.
// Thread-safety: one thread at a time.
class TXDataIndexCollection : public TXCollection<TXDataIndexItem> {
 public:
  TXDataIndexCollection() = default;

  using TXCollection<TXDataIndexItem>::Add;
  // Appends the entry (name, filter, target) with Idx = its position + BaseIdx and the collection's LgID.
  TXDataIndexItem* Add(const std::string& name, const std::string& filter, TXDataTarget target = {});
  // The first entry called `name` (ASCII letter case ignored), or null.
  TXDataIndexItem* Find(std::string_view name) const;
  // The Idx of the entry called `name`; 0 when there is none.
  std::int32_t IdxOf(std::string_view name) const;

  std::int32_t BaseIdx() const { return base_idx_; }
  void SetBaseIdx(std::int32_t value) { base_idx_ = value; }
  std::uint32_t LgID() const { return lg_id_; }
  void SetLgID(std::uint32_t value) { lg_id_ = value; }

 private:
  std::int32_t base_idx_ = 0;
  std::uint32_t lg_id_ = 0;
};

// The data index of one object or item, stored as the object document of item -6 of its header. Published:
// Name and LgID (inherited) and DataIndex (the entries). Enabled (run-time) says whether the header carries
// the index at all. Setting LgID passes it on to the collection.
//
//   index.DataIndex().SetBaseIdx(2);
//   index.DataIndex().Add("Words", "", &project->Words());   // Idx 2
//
// Thread-safety: one thread at a time.
class TXDataIndex : public TXFilerablePersistent {
 public:
  KX_CLASS(TXDataIndex, TXFilerablePersistent)

  TXDataIndex() = default;

  static void DescribeProperties(XPropertyBuilder<TXDataIndex>& p) {
    p.Object("DataIndex", [](TXDataIndex& self) { return &self.data_index_; });
  }

  TXDataIndexCollection& DataIndex() { return data_index_; }
  const TXDataIndexCollection& DataIndex() const { return data_index_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }

  void SetLgID(std::uint32_t lg_id) override;

 protected:
  // Copies the entries and Enabled from another data index.
  bool AssignFrom(Persistent* source) override;
  // No entries, BaseIdx 0, Enabled false (and the inherited fields reset).
  void DoClear() override;

 private:
  TXDataIndexCollection data_index_;
  bool enabled_ = false;
};

// Registers the filer's persistent classes (and those of the persistence layer and the core) with the class
// registry; object documents find their properties there. Safe to call more than once; the filers call it
// themselves before their first use.
void RegisterFilerClasses();

}  // namespace kestrom
