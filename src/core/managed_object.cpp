// Reference counting for managed objects.
#include "core/managed_object.h"

#include "core/exceptions.h"

namespace kestrom {

// Answers the new count, not the old one. In kInterlocked, fetch_add returns the old value, so a
// count of 1 answers 2.
std::int32_t XRefCounter::Add() {
  switch (mode_) {
    case XCountingMode::kNotCounted: return -1;
    case XCountingMode::kCounted: {
      // Single-threaded by contract: a plain read-modify-write.
      const std::int32_t count = count_.load(std::memory_order_relaxed) + 1;
      count_.store(count, std::memory_order_relaxed);
      return count;
    }
    case XCountingMode::kInterlocked: return count_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  return -1;
}

std::int32_t XRefCounter::Release() {
  switch (mode_) {
    case XCountingMode::kNotCounted: return -1;
    case XCountingMode::kCounted: {
      const std::int32_t count = count_.load(std::memory_order_relaxed) - 1;
      count_.store(count, std::memory_order_relaxed);
      return count;
    }
    // acq_rel lets the thread that brings the count to 0, and then frees the object, see every
    // write made by the other threads that held references.
    case XCountingMode::kInterlocked: return count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  }
  return -1;
}

// Drops the starting 1 without testing for zero, so nothing is freed here.
void XRefCounter::GiveBackConstructionReference() { count_.fetch_sub(1, std::memory_order_release); }

void XRefCounter::CheckDestruction() const {
  if (mode_ != XCountingMode::kNotCounted && Count() != 0) {
    throw EInvalidOperation("Interface Destruction Error");
  }
}

std::int32_t TXManagedObject::Release() {
  const std::int32_t count = counter_.Release();
  // Frees only on exactly 0. kNotCounted answers -1 and so is never freed here.
  if (count == 0) XFree(this);
  return count;
}

void TXManagedObject::AfterConstruction() {
  TXObject::AfterConstruction();
  state_ = kStateLive;
  // Until here the starting 1 keeps any AddRef/Release pair made during construction from reaching
  // 0 and freeing the object.
  counter_.GiveBackConstructionReference();
}

void TXManagedObject::BeforeDestruction() {
  state_ = kStateDestroying;
  // Raises before the base teardown runs when counted references remain.
  counter_.CheckDestruction();
  TXObject::BeforeDestruction();
}

}  // namespace kestrom
