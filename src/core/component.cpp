// Component ownership and names.
#include "core/component.h"

#include <algorithm>

#include "core/exceptions.h"

namespace kestrom {

namespace {

// Compares byte by byte, folding only ASCII capitals, so "Box" and "BOX" match while non-ASCII
// bytes must be identical.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TXComponent::TXComponent(TXComponent* owner) {
  // A new component has an empty name, which FindComponent never matches, so joining cannot fail
  // on a name clash.
  if (owner != nullptr) owner->InsertComponent(this);
}

TXComponent::~TXComponent() {
  // Normally empty already (BeforeDestruction); not when a construction failed after components joined.
  DestroyComponents();
  // Children are freed first, then this component leaves its owner's list.
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TXComponent::BeforeDestruction() {
  TXPersistent::BeforeDestruction();
  DestroyComponents();
}

void TXComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (owner_ != nullptr) {
    TXComponent* other = owner_->FindComponent(name);
    // Excluding this component permits a rename that only changes case, such as "box" to "Box".
    // Without an owner, any name is accepted.
    if (other != nullptr && other != this) {
      throw EInvalidOperation("A component named \"" + name + "\" already exists");
    }
  }
  name_ = name;
}

TXComponent* TXComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TXComponent* component : components_) {
    if (SameNameIgnoringCase(component->name_, name)) return component;
  }
  return nullptr;
}

void TXComponent::InsertComponent(TXComponent* component) {
  if (component == nullptr || component->owner_ == this) return;
  // Walks from this component up through its owners: if A owns B, B->InsertComponent(A) meets A
  // and throws.
  for (const TXComponent* owner = this; owner != nullptr; owner = owner->owner_) {
    if (owner == component) throw EInvalidOperation("A component cannot own itself or one of its owners");
  }
  // The checks run before the component leaves its old owner, so a raised error leaves it where it
  // was.
  if (FindComponent(component->name_) != nullptr) {
    throw EInvalidOperation("A component named \"" + component->name_ + "\" already exists");
  }
  if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
}

void TXComponent::RemoveComponent(TXComponent* component) {
  if (component == nullptr || component->owner_ != this) return;
  components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
  component->owner_ = nullptr;
}

void TXComponent::DestroyComponents() {
  while (!components_.empty()) {
    TXComponent* last = components_.back();
    components_.pop_back();
    // Clearing owner_ before freeing means the child's destructor skips RemoveComponent on this
    // list while the list is being emptied.
    last->owner_ = nullptr;
    XFree(last);
  }
}

}  // namespace kestrom
