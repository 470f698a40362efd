// The item lists a filer group saves and loads: one interface over collections, object lists and component lists.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>

#include "core/collection.h"
#include "core/component.h"
#include "core/containers.h"
#include "core/error.h"
#include "core/object.h"
#include "core/stream.h"
#include "persistence/error_codes.h"
#include "persistence/object_document.h"

namespace kestrom {

// The list of item objects a filer group stores, one item header per object. Made with FilerItemsOf from
//   - a Collection: items are stored as collection-item documents (-4) and loaded by adding an item of the
//     collection's item class;
//   - a TXObjectList<T> that owns its objects: documents of wrapped objects (-3), loaded by creating the class
//     the document names (which must be registered and be a T);
//   - a TXComponentList<T> with the component that owns the loaded components: component documents (-5),
//     loaded by creating a T owned by that component.
// The adapter does not own the list; the list must outlive it.
//
//   group->SetItems(FilerItemsOf(project->Items()));
//
// Thread-safety: one thread at a time, as the list.
class XFilerItemList {
 public:
  virtual ~XFilerItemList() = default;

  virtual std::int32_t Count() const = 0;
  // The item at `index` (0 .. Count - 1).
  virtual RootObject* Item(std::int32_t index) const = 0;
  // Makes a new item from the document in `document` (read from its start) and appends it. Clears the thread's
  // error record first; null, with code 44 and a reason recorded, when no item could be made (the list is then
  // unchanged).
  virtual RootObject* LoadItem(XStream& document) = 0;
  // Takes `item` (one of the list's) out of the list and frees it.
  virtual void Remove(RootObject* item) = 0;
  // Takes every item out of the list and frees it.
  virtual void Clear() = 0;
};

std::unique_ptr<XFilerItemList> FilerItemsOf(Collection& collection);

namespace internal {

// Records code 44 with `reason` (keeping a code already recorded) and answers null.
inline RootObject* FailItemLoad(const std::string& reason) {
  ThreadErrorData().SetFirstError(kErrorRead, 0, false, reason);
  return nullptr;
}

template <class T>
class XObjectListItems final : public XFilerItemList {
 public:
  explicit XObjectListItems(TXObjectList<T>& list) : list_(list) {
    assert(list.OwnsObjects() && "a filer loads objects into a list that owns them");
  }
  std::int32_t Count() const override { return list_.Count(); }
  RootObject* Item(std::int32_t index) const override { return list_[index]; }
  RootObject* LoadItem(XStream& document) override {
    ThreadErrorData().Clear();
    RootObject* created = TXObjectComponent::CreateFromDocument(document);
    if (created == nullptr) return nullptr;
    T* typed = dynamic_cast<T*>(created);
    if (typed == nullptr) {
      const std::string name = created->ClassName();
      XFree(created);
      return FailItemLoad("a " + name + " does not belong in this list");
    }
    list_.Add(typed);
    return typed;
  }
  void Remove(RootObject* item) override {
    if (T* typed = dynamic_cast<T*>(item)) list_.Remove(typed);
  }
  void Clear() override { list_.Clear(); }

 private:
  TXObjectList<T>& list_;
};

template <class T>
class XComponentListItems final : public XFilerItemList {
 public:
  XComponentListItems(TXComponentList<T>& list, TXComponent* owner) : list_(list), owner_(owner) {}
  std::int32_t Count() const override { return list_.Count(); }
  RootObject* Item(std::int32_t index) const override { return list_[index]; }
  RootObject* LoadItem(XStream& document) override {
    ThreadErrorData().Clear();
    std::uint8_t first = 0;
    document.SetPosition(0);
    if (document.Read(&first, 1) == 1 && first == 'o') {
      // The runtime's textual component format; nothing in this system writes it.
      return FailItemLoad("component text documents are not supported");
    }
    XOwned<T> component(XCreate<T>(owner_));
    if (!ReadDocument(*component, document)) return FailItemLoad("the component document cannot be read");
    list_.Add(component.get());
    return component.release();
  }
  void Remove(RootObject* item) override {
    if (T* typed = dynamic_cast<T*>(item)) {
      list_.Remove(typed);
      XFree(typed);
    }
  }
  void Clear() override {
    while (list_.Count() > 0) XFree(list_.Extract(list_.Count() - 1));
  }

 private:
  TXComponentList<T>& list_;
  TXComponent* owner_;
};

}  // namespace internal

// An object list that owns its objects.
template <class T>
std::unique_ptr<XFilerItemList> FilerItemsOf(TXObjectList<T>& list) {
  return std::make_unique<internal::XObjectListItems<T>>(list);
}

// A component list (which never owns its components): loaded components are created with `owner` as their
// owner (null: none), and the filer frees the components it removes or clears from the list, the loaded ones
// and those the list held before a load that empties it.
template <class T>
std::unique_ptr<XFilerItemList> FilerItemsOf(TXComponentList<T>& list, TXComponent* owner) {
  return std::make_unique<internal::XComponentListItems<T>>(list, owner);
}

// A component list needs its owner component: see the overload above.
template <class T>
std::unique_ptr<XFilerItemList> FilerItemsOf(TXComponentList<T>& list) = delete;

}  // namespace kestrom
