// TXLiteList<T>: a light array-backed list with its own growth rule, used by observer lists and registries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/exceptions.h"

namespace kestrom {

// Equality comparer for TXLiteList; the default compares with operator==.
template <class T>
struct XDefaultComparer {
  bool Equal(const T& a, const T& b) const { return a == b; }
};

// An array whose length is the capacity, and a count of the elements in use. Elements past the count hold
// default values (released). Growth: when full, an empty array gets exactly the needed length, otherwise the
// length doubles until it is large enough; beyond 2^30 elements the list raises EOutOfMemory.
// Indexes outside 0 .. Count - 1 raise EArgumentOutOfRangeException ("Argument out of range").
// Thread-safety: none of its own; the owner locks.
template <class T, class Comparer = XDefaultComparer<T>>
class TXLiteList {
 public:
  static constexpr std::size_t kMaxCapacity = std::size_t{1} << 30;

  TXLiteList() = default;
  explicit TXLiteList(Comparer comparer) : comparer_(std::move(comparer)) {}

  std::int32_t Count() const { return count_; }
  std::size_t Capacity() const { return items_.size(); }

  // Appends a copy of `item`; answers its index.
  std::int32_t Add(const T& item) {
    Grow(static_cast<std::size_t>(count_) + 1);
    items_[static_cast<std::size_t>(count_)] = item;
    return count_++;
  }

  // A copy of the element at `index`.
  T Get(std::int32_t index) const { return items_[Checked(index)]; }
  // Direct access for callers that must not copy (the caller keeps the list unchanged meanwhile).
  const T& At(std::int32_t index) const { return items_[Checked(index)]; }
  T& At(std::int32_t index) { return items_[Checked(index)]; }
  void Set(std::int32_t index, const T& item) { items_[Checked(index)] = item; }

  // Releases the element at `index` and moves the later ones down by one.
  void Delete(std::int32_t index) {
    const std::size_t position = Checked(index);
    for (std::size_t i = position; i + 1 < static_cast<std::size_t>(count_); ++i) {
      items_[i] = std::move(items_[i + 1]);
    }
    --count_;
    items_[static_cast<std::size_t>(count_)] = T{};
  }

  // Grows the array as needed, or releases the elements beyond `count`.
  void SetCount(std::int32_t count) {
    if (count < 0) throw EArgumentOutOfRangeException();
    if (count > count_) {
      Grow(static_cast<std::size_t>(count));
    } else {
      for (std::int32_t i = count; i < count_; ++i) items_[static_cast<std::size_t>(i)] = T{};
    }
    count_ = count;
  }

  void Clear() { SetCount(0); }

  // The first index whose element the comparer calls equal to `item`, or -1.
  std::int32_t IndexOf(const T& item) const {
    for (std::int32_t i = 0; i < count_; ++i) {
      if (comparer_.Equal(items_[static_cast<std::size_t>(i)], item)) return i;
    }
    return -1;
  }

  const Comparer& GetComparer() const { return comparer_; }

 private:
  std::size_t Checked(std::int32_t index) const {
    if (index < 0 || index >= count_) throw EArgumentOutOfRangeException();
    return static_cast<std::size_t>(index);
  }

  void Grow(std::size_t needed) {
    if (needed <= items_.size()) return;
    std::size_t capacity = items_.size();
    if (capacity == 0) {
      capacity = needed;
    } else {
      while (capacity < needed) {
        if (capacity > kMaxCapacity / 2) throw EOutOfMemory();
        capacity *= 2;
      }
    }
    if (capacity > kMaxCapacity) throw EOutOfMemory();
    items_.resize(capacity);
  }

  std::vector<T> items_;
  std::int32_t count_ = 0;
  Comparer comparer_;
};

}  // namespace kestrom
