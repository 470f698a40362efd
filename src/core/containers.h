// The framework's generic containers: TXList, TXQueue, TXObjectList, TXComponentList and the pair records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/object.h"

namespace kestrom {

// Two values.
template <class A, class B>
struct TXPair {
  A First{};
  B Second{};
  friend bool operator==(const TXPair&, const TXPair&) = default;
};

// Three values.
template <class A, class B, class C>
struct TXDoublePair {
  A First{};
  B Second{};
  C Third{};
  friend bool operator==(const TXDoublePair&, const TXDoublePair&) = default;
};

// A growable list with index access; indexes outside 0 .. Count - 1 raise "Argument out of range".
// Thread-safety: none of its own.
template <class T>
class TXList {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t Add(T item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  void Insert(std::int32_t index, T item) {
    if (index < 0 || index > Count()) throw EArgumentOutOfRangeException();
    items_.insert(items_.begin() + index, std::move(item));
  }
  void Delete(std::int32_t index) { items_.erase(items_.begin() + Checked(index)); }
  // Removes the first element equal to `item`; answers its former index or -1.
  std::int32_t Remove(const T& item) {
    const std::int32_t index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
  }
  std::int32_t IndexOf(const T& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == item) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  void Clear() { items_.clear(); }

  const T& operator[](std::int32_t index) const { return items_[Checked(index)]; }
  T& operator[](std::int32_t index) { return items_[Checked(index)]; }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::size_t Checked(std::int32_t index) const {
    if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException();
    return static_cast<std::size_t>(index);
  }

  std::vector<T> items_;
};

// A first-in first-out queue. Dequeue and Peek on an empty queue raise EInvalidOperation.
// Thread-safety: none of its own.
template <class T>
class TXQueue {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  void Enqueue(T item) { items_.push_back(std::move(item)); }
  T Dequeue() {
    if (items_.empty()) throw EInvalidOperation("Unbalanced stack or queue operation");
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  const T& Peek() const {
    if (items_.empty()) throw EInvalidOperation("Unbalanced stack or queue operation");
    return items_.front();
  }
  void Clear() { items_.clear(); }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::deque<T> items_;
};

// A list of framework objects that frees them (XFree) on removal and destruction when OwnsObjects is set.
// Thread-safety: none of its own.
template <class T>
class TXObjectList {
 public:
  explicit TXObjectList(bool owns_objects = true) : owns_objects_(owns_objects) {}
  TXObjectList(const TXObjectList&) = delete;
  TXObjectList& operator=(const TXObjectList&) = delete;
  ~TXObjectList() { Clear(); }

  bool OwnsObjects() const { return owns_objects_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t Add(T* item) {
    items_.push_back(item);
    return Count() - 1;
  }
  void Insert(std::int32_t index, T* item) {
    if (index < 0 || index > Count()) throw EArgumentOutOfRangeException();
    items_.insert(items_.begin() + index, item);
  }
  // Removes the element at `index`, freeing it when the list owns its objects.
  void Delete(std::int32_t index) {
    T* item = items_[Checked(index)];
    items_.erase(items_.begin() + index);
    if (owns_objects_) XFree(item);
  }
  // Removes the element at `index` without freeing it and hands it to the caller.
  T* Extract(std::int32_t index) {
    T* item = items_[Checked(index)];
    items_.erase(items_.begin() + index);
    return item;
  }
  std::int32_t Remove(T* item) {
    const std::int32_t index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
  }
  std::int32_t IndexOf(const T* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == item) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  // Reverses the order of the elements.
  void Reverse() { std::reverse(items_.begin(), items_.end()); }
  void Clear() {
    std::vector<T*> items;
    items.swap(items_);
    if (owns_objects_) {
      for (T* item : items) XFree(item);
    }
  }

  T* operator[](std::int32_t index) const { return items_[Checked(index)]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::size_t Checked(std::int32_t index) const {
    if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException();
    return static_cast<std::size_t>(index);
  }

  std::vector<T*> items_;
  bool owns_objects_;
};

// A list of components, which belong to their owner form or module: never owns its elements.
template <class T>
class TXComponentList : public TXObjectList<T> {
 public:
  TXComponentList() : TXObjectList<T>(false) {}
};

}  // namespace kestrom
