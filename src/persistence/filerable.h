// What the filer asks of the objects it stores: the IXFilerable and IXDataStorable interfaces and the filerable
// base classes that carry a header index and a key text.
#pragma once

#include <cstdint>
#include <string>

#include "core/collection.h"
#include "core/interface.h"
#include "core/persistent.h"

namespace kestrom {

// An object the filer gives a header position and a key. Saving an item, the filer writes XFilter as the item
// header's key text (see TXFilerGroup::ItemFilter) and then sets Idx to the header index it wrote; loading, it
// sets Idx to the header index the object came from.
class IXFilerable : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{5B0E6F0C-3A51-4C52-9E0B-7D4C1A2F6E31}");
  virtual std::int32_t Idx() const = 0;
  virtual void SetIdx(std::int32_t value) = 0;
  virtual std::string XFilter() const = 0;
  virtual void SetXFilter(const std::string& value) = 0;
};

// An object told, right before the filer writes its document, whether the data it carries beside its published
// properties is to travel inside that document (true) or is stored by the filer as separate items (false).
// What the object makes of it is its own business.
class IXDataStorable : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{A1C7D2E4-6B38-4F09-8D5A-2E9F0B7C4D16}");
  virtual void SetStoreData(bool value) = 0;
};

// A localized persistent object with a filer position (Idx, -1 after a reset) and key (XFilter, empty after a
// reset); both are copied on assignment from any object that offers IXFilerable. Neither is published: they
// travel in the container's structure, not in the object's document.
// Thread-safety: one thread at a time.
class TXFilerablePersistent : public TXLocalizedPersistent, public virtual IXFilerable {
 public:
  KX_CLASS(TXFilerablePersistent, TXLocalizedPersistent)

  std::int32_t Idx() const override { return idx_; }
  void SetIdx(std::int32_t value) override { idx_ = value; }
  std::string XFilter() const override { return x_filter_; }
  void SetXFilter(const std::string& value) override { x_filter_ = value; }

 protected:
  explicit TXFilerablePersistent(XCountingMode mode = XCountingMode::kNotCounted) : TXLocalizedPersistent(mode) {}

  bool AssignFrom(Persistent* source) override;
  void DoClear() override;

 private:
  std::int32_t idx_ = -1;
  std::string x_filter_;
};

// The collection-item counterpart of TXFilerablePersistent: Idx -1 and XFilter empty after a reset, both copied
// on assignment from any object that offers IXFilerable.
// Thread-safety: one thread at a time.
class TXFilerableItem : public TXLocalizedCollectionItem, public virtual IXFilerable {
 public:
  KX_CLASS(TXFilerableItem, TXLocalizedCollectionItem)

  std::int32_t Idx() const override { return idx_; }
  void SetIdx(std::int32_t value) override { idx_ = value; }
  std::string XFilter() const override { return x_filter_; }
  void SetXFilter(const std::string& value) override { x_filter_ = value; }

 protected:
  explicit TXFilerableItem(Collection* collection) : TXLocalizedCollectionItem(collection) {}

  bool AssignFrom(Persistent* source) override;
  void DoClear() override;

 private:
  std::int32_t idx_ = -1;
  std::string x_filter_;
};

}  // namespace kestrom
