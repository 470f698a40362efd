// The root of every framework object, the construction protocol (XCreate) and destruction (XFree, XOwned).
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "core/class_info.h"

namespace kestrom {

class RootObject;
class IXObservable;
struct XConstruction;

// Destroys `object` the framework's way: the before-destruction step runs first and may refuse by raising
// (a counted object that still has references raises "Interface Destruction Error"); in that case the object
// is not freed and the exception propagates. A null object is ignored.
void XFree(RootObject* object);

// Deleter for owned framework objects. A refused destruction here is a broken ownership invariant: it is
// reported on standard error and the program aborts (destructors cannot propagate it).
struct XFreeDeleter {
  void operator()(RootObject* object) const noexcept;
};

// An owning pointer to a framework object.
template <class T>
using XOwned = std::unique_ptr<T, XFreeDeleter>;

// The runtime's root class: a class reference, a re-entrant monitor, and the hooks of the construction
// protocol. Framework objects are made with XCreate (never plain `new`), so that the initialisation hooks run
// as part of construction, on the most derived class, before anybody else sees the object:
//
//   C++ constructors  ->  RunInitializationHooks()  ->  AfterConstruction()
//   (state: constructing)                               (state: live)
//
// Thread-safety: Lock/Unlock may be called from any thread; everything else is as the derived class says.
class RootObject {
 public:
  static const XClassInfo* StaticClass();
  virtual const XClassInfo* ClassType() const { return StaticClass(); }

  RootObject(const RootObject&) = delete;
  RootObject& operator=(const RootObject&) = delete;
  virtual ~RootObject() = default;

  const char* ClassName() const { return ClassType()->Name(); }
  bool InheritsFrom(const XClassInfo* ancestor) const { return ClassType()->InheritsFrom(ancestor); }

  // The object's own re-entrant monitor; waits without limit.
  virtual void Lock() { monitor_.lock(); }
  virtual void Unlock() { monitor_.unlock(); }
  std::recursive_mutex& Monitor() { return monitor_; }

  // The observable interface of this object, or null. Engines ask it for every queued message they deliver,
  // so it answers without a cross-cast.
  virtual IXObservable* AsObservable() { return nullptr; }

 protected:
  RootObject() = default;

  // Runs the class's initialisation hooks (Initialize, or InitDefaults then Clear). Called once by XCreate
  // right after the C++ constructors; an exception here aborts the construction.
  virtual void RunInitializationHooks() {}
  // The runtime's after-construction step: the object becomes live.
  virtual void AfterConstruction() {}
  // Called when construction failed, before the partly built object is deleted.
  virtual void ConstructionFailed() {}
  // The runtime's before-destruction step. May raise to refuse the destruction.
  virtual void BeforeDestruction() {}

 private:
  friend struct XConstruction;
  friend void XFree(RootObject* object);

  std::recursive_mutex monitor_;
};

// Access to the protected construction hooks for XCreate.
struct XConstruction {
  static void Run(RootObject* object) {
    try {
      object->RunInitializationHooks();
    } catch (...) {
      object->ConstructionFailed();
      delete object;
      throw;
    }
    object->AfterConstruction();
  }
};

// Creates a framework object of class T with the constructor arguments `args` and runs its construction
// protocol. The caller owns the result (free it with XFree, or hold it in XOwned); counted objects are handed
// out with a reference count of 0.
template <class T, class... Args>
T* XCreate(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  XConstruction::Run(object);
  return object;
}

// XCreate into an owning pointer.
template <class T, class... Args>
XOwned<T> XMakeOwned(Args&&... args) {
  return XOwned<T>(XCreate<T>(std::forward<Args>(args)...));
}

// Base of the framework's plain objects. Its initialisation hook `Initialize` runs inside construction.
class TXObject : public RootObject {
 public:
  KX_CLASS(TXObject, RootObject)

 protected:
  TXObject() = default;
  // Descendants create their owned parts here; the base does nothing.
  virtual void Initialize() {}

  void RunInitializationHooks() override { Initialize(); }
};

// A TXObject that is told when its construction has completed.
class TXInitializableObject : public TXObject {
 public:
  KX_CLASS(TXInitializableObject, TXObject)

 protected:
  TXInitializableObject() = default;
  // Called once, after construction has completed; empty in the base.
  virtual void AfterCreate() {}

  void AfterConstruction() override {
    TXObject::AfterConstruction();
    AfterCreate();
  }
};

}  // namespace kestrom
