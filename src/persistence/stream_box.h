// Stream boxes: non-visual components owning one stream object, as forms carry built-in language packs and images.
#pragma once

#include <type_traits>

#include "core/component.h"
#include "core/object.h"
#include "persistence/stream_object.h"

namespace kestrom {

// The class-independent part of a stream box: the owned data object, and the assignment rule (assigning from
// another box assigns its data object to this one's; the component name is not copied).
// Thread-safety: main thread only, like every component.
class TXCustomStreamBox : public TXComponent {
 public:
  KX_CLASS(TXCustomStreamBox, TXComponent)

  // The data object; created by the concrete box when it is initialised.
  TXStreamObject* DataObject() const { return data_.get(); }

  static void DescribeProperties(XPropertyBuilder<TXCustomStreamBox>& p) {
    p.Object("Data", &TXCustomStreamBox::DataObject);
  }

 protected:
  explicit TXCustomStreamBox(TXComponent* owner) : TXComponent(owner) {}

  bool AssignFrom(Persistent* source) override;
  // Installs the data object, freeing a previous one. Called from InitDefaults.
  void SetDataObject(XOwned<TXStreamObject> data) { data_ = std::move(data); }

 private:
  XOwned<TXStreamObject> data_;
};

// A stream box whose data object, published as Data, is a T (a TXStreamObject or a descendant). TXStreamBox<>
// is the box for plain stream objects.
//
//   auto* english = XCreate<TXStreamBox<>>(form);
//   english->Data()->LoadData(".xlg", pack_bytes);
template <class T = TXStreamObject>
class TXStreamBox : public TXCustomStreamBox {
  static_assert(std::is_base_of_v<TXStreamObject, T>, "a stream box holds a stream object");

 public:
  KX_CLASS_NAMED(TXStreamBox, TXCustomStreamBox, "TXStreamBox")

  explicit TXStreamBox(TXComponent* owner = nullptr) : TXCustomStreamBox(owner) {}

  T* Data() const { return static_cast<T*>(DataObject()); }

 protected:
  void InitDefaults() override {
    TXCustomStreamBox::InitDefaults();
    SetDataObject(XMakeOwned<T>());
  }
};

}  // namespace kestrom
