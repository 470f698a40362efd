// Managed objects: reference counting in one of three counting modes, and the lifetime rules around it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/interface.h"
#include "core/object.h"

namespace kestrom {

// How an object's references are counted.
enum class XCountingMode : std::uint8_t {
  kNotCounted = 0,   // references are plain pointers; AddRef and Release answer -1 and never free
  kCounted = 1,      // plain arithmetic: the object must be referenced from one thread at a time
  kInterlocked = 2,  // atomic arithmetic: references may be taken and dropped on any thread
};

// The reference count shared by the managed object, persistent and collection-item classes. It starts at 1
// (the construction reference) until GiveBackConstructionReference.
class XRefCounter {
 public:
  explicit XRefCounter(XCountingMode mode) : mode_(mode) {}

  XCountingMode Mode() const { return mode_; }
  std::int32_t Count() const { return count_.load(std::memory_order_acquire); }

  // Both answer the new count, or -1 in mode kNotCounted.
  std::int32_t Add();
  std::int32_t Release();
  void GiveBackConstructionReference();

  // The before-destruction check: raises EInvalidOperation "Interface Destruction Error" when the object is
  // counted and references remain.
  void CheckDestruction() const;

 private:
  const XCountingMode mode_;
  std::atomic<std::int32_t> count_{1};
};

// The threadable interface {8C5471A3-7CC6-43D4-AC58-9D9EC771167A}: lock and unlock the object's monitor.
class IXThreadable : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{8C5471A3-7CC6-43D4-AC58-9D9EC771167A}");
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// A TXObject with a lifetime state and optional reference counting. Created in mode kNotCounted it is owned
// like any object; in the counted modes the last Release frees it, and freeing it while references remain
// raises "Interface Destruction Error".
class TXManagedObject : public TXObject, public virtual IXThreadable {
 public:
  KX_CLASS(TXManagedObject, TXObject)

  enum : std::uint8_t { kStateLive = 0, kStateConstructing = 1, kStateDestroying = 2 };

  std::int32_t AddRef() override { return counter_.Add(); }
  std::int32_t Release() override;
  void Lock() override { TXObject::Lock(); }
  void Unlock() override { TXObject::Unlock(); }

  std::uint8_t State() const { return state_; }
  XCountingMode CountingMode() const { return counter_.Mode(); }
  std::int32_t RefCount() const { return counter_.Count(); }

 protected:
  explicit TXManagedObject(XCountingMode mode = XCountingMode::kNotCounted) : counter_(mode) {}

  void AfterConstruction() override;
  void ConstructionFailed() override { state_ = kStateDestroying; }
  void BeforeDestruction() override;

 private:
  std::uint8_t state_ = kStateConstructing;
  XRefCounter counter_;
};

}  // namespace kestrom
