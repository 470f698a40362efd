// The persistent object protocol: construction hooks, Assign and its flags, names and language ids.
#include "core/persistent.h"

#include "core/exceptions.h"
#include "core/persistent_internal.h"

namespace kestrom {

void Persistent::DefineProperties(XPropertyDefiner&) {}

// Assignment is delegated to the source's AssignTo. A null source raises EConvertError naming this
// class.
void Persistent::Assign(Persistent* source) {
  if (source != nullptr) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError(std::string("Cannot assign a nil to a ") + ClassName());
}

void Persistent::AssignTo(Persistent* dest) {
  // The base refuses every assignment, for example "Cannot assign a TFoo to a nil" when `dest` is
  // null.
  throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " +
                      (dest != nullptr ? dest->ClassName() : "nil"));
}

void TXPersistent::RunInitializationHooks() {
  // Defaults are set first and Clear runs after them, once, from XCreate's construction protocol.
  InitDefaults();
  Clear();
}

void TXPersistent::Assign(Persistent* source) {
  // Assignment runs through the internal protocol with this object's flags, with AssignFrom as its
  // copying step.
  internal::RunAssignProtocol(flags_, this, source, [this](Persistent* from) { return AssignFrom(from); });
}

bool TXPersistent::AssignFrom(Persistent*) { return true; }

bool TXPersistent::AssignFromIntf(IXUnknown*) { return false; }

void TXPersistent::AssignFromInterfaceImpl(IXUnknown* source) {
  // The interface path is tried first. Only when it declines, and the source is a Persistent, does
  // the class-based Assign run; otherwise nothing is copied.
  if (AssignFromIntf(source)) return;
  if (auto* persistent = dynamic_cast<Persistent*>(source)) Assign(persistent);
}

std::int32_t TXManagedPersistent::Release() {
  const std::int32_t count = counter_.Release();
  // On reaching zero the object frees itself, so the caller must not touch it after a 0 result.
  if (count == 0) XFree(this);
  return count;
}

void TXManagedPersistent::AfterConstruction() {
  TXPersistent::AfterConstruction();
  counter_.GiveBackConstructionReference();
}

void TXManagedPersistent::BeforeDestruction() {
  TXPersistent::BeforeDestruction();
  // This check may raise, which makes XFree keep the object alive.
  counter_.CheckDestruction();
}

void TXNamedPersistent::AssignExceptName(Persistent* source) {
  // The keep-name flag makes AssignFrom skip the name while everything else is copied.
  SetFlag(kPersistentKeepName);
  Assign(source);
}

bool TXNamedPersistent::AssignFrom(Persistent* source) {
  if (!TXManagedPersistent::AssignFrom(source)) return false;
  if (KeepingName()) return true;
  // The name comes from a named persistent first, then from any IXNameable. Otherwise the current
  // name stays.
  if (auto* named = dynamic_cast<TXNamedPersistent*>(source)) {
    name_ = named->name_;
  } else if (auto* nameable = dynamic_cast<IXNameable*>(source)) {
    name_ = nameable->GetName();
  }
  return true;
}

bool TXNamedPersistent::AssignFromIntf(IXUnknown* source) {
  if (auto* nameable = dynamic_cast<IXNameable*>(source)) {
    // True is answered even while keeping the name, so the interface counts as handled and the
    // Persistent fallback does not run.
    if (!KeepingName()) name_ = nameable->GetName();
    return true;
  }
  return false;
}

bool TXLocalizedPersistent::AssignFrom(Persistent* source) {
  if (!TXNamedPersistent::AssignFrom(source)) return false;
  // The language id is copied only from a localized source, and only after the named chain has
  // accepted it.
  if (auto* localized = dynamic_cast<TXLocalizedPersistent*>(source)) SetLgID(localized->lg_id_);
  return true;
}

}  // namespace kestrom
