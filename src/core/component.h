// Components: named persistent objects that an owner component holds and frees, the base of boxes and forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/persistent.h"

namespace kestrom {

// A persistent object with a name and an owner. The owner holds its components in the order they joined it and
// frees them, the last one first, when it is freed: in its before-destruction step, so that the components are
// gone before any destructor of the owner runs. Names are unique among the components of one owner, compared
// without regard to ASCII letter case; the empty name is allowed any number of times. Assignment does not copy
// the name (two siblings must not share one).
//
//   TXComponent* form = XCreate<TXComponent>();
//   auto* box = XCreate<TXStreamBox<>>(form);  box->SetName("English");
//   form->FindComponent("english") == box;  XFree(form);  // frees the box too
//
// Thread-safety: main thread only (the component lists carry no lock).
class TXComponent : public TXPersistent {
 public:
  KX_CLASS(TXComponent, TXPersistent)

  // Joins `owner` (null: no owner) as its last component.
  explicit TXComponent(TXComponent* owner = nullptr);
  ~TXComponent() override;

  const std::string& Name() const { return name_; }
  // Raises EInvalidOperation when a sibling already has the name.
  void SetName(const std::string& name);

  // Name is published but never stored: the document's root element carries it.
  static void DescribeProperties(XPropertyBuilder<TXComponent>& p) {
    p.String("Name", &TXComponent::Name, &TXComponent::SetName).NotStored();
  }

  TXComponent* Owner() const { return owner_; }
  // The owned components in the order they joined.
  const std::vector<TXComponent*>& Components() const { return components_; }
  std::int32_t ComponentCount() const { return static_cast<std::int32_t>(components_.size()); }
  // The owned component called `name` (ASCII letter case ignored), or null; an empty name finds nothing.
  TXComponent* FindComponent(std::string_view name) const;

  // Takes ownership of `component`, taking it from its current owner. Raises EInvalidOperation when this owner
  // already holds a component of its name, or when `component` is this component or one of its owners.
  void InsertComponent(TXComponent* component);
  // Gives up ownership of `component` (one of Components()); the caller owns it afterwards.
  void RemoveComponent(TXComponent* component);

 protected:
  void BeforeDestruction() override;

 private:
  // Frees the owned components, the last one first.
  void DestroyComponents();

  std::string name_;
  TXComponent* owner_ = nullptr;          // not owned
  std::vector<TXComponent*> components_;  // owned
};

}  // namespace kestrom
