// Observables: observer registration by aspect class and dispatch of notifications to matching observers.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "core/interface.h"
#include "core/lite_list.h"
#include "core/managed_object.h"
#include "core/notification.h"

namespace kestrom {

class IXEngine;

// An observer's handler: a code address and the object it is called on. Two handlers are the same when both
// code and object are. Make them with XHandler::Of<&Class::Method>(object) or XHandler::Of<&Function>().
struct XHandler {
  using Code = void (*)(void* data, IXNotification& notification);

  Code code = nullptr;
  void* data = nullptr;            // what the code is called on
  const void* identity = nullptr;  // the most derived object behind `data`, for RemoveObserversOf

  template <auto Method, class C>
  static XHandler Of(C* object) {
    XHandler handler;
    handler.code = [](void* data, IXNotification& notification) { (static_cast<C*>(data)->*Method)(notification); };
    handler.data = object;
    if constexpr (std::is_polymorphic_v<C>) {
      handler.identity = dynamic_cast<const void*>(object);
    } else {
      handler.identity = object;
    }
    return handler;
  }

  template <auto Function>
  static XHandler Of() {
    XHandler handler;
    handler.code = [](void*, IXNotification& notification) { Function(notification); };
    return handler;
  }

  void operator()(IXNotification& notification) const { code(data, notification); }

  friend bool operator==(const XHandler& a, const XHandler& b) { return a.code == b.code && a.data == b.data; }
};

// Marks an observer entry removed during a dispatch. Never instantiated; no aspect descends from it.
class TXDeletedObserverAspect final : public RootObject {
 public:
  KX_CLASS(TXDeletedObserverAspect, RootObject)
  TXDeletedObserverAspect() = delete;
};

// One registration.
struct TXObserverData {
  const XClassInfo* AspectClass = nullptr;
  XHandler Handler;
  std::string Name;
};

// Calls two registrations equal when aspect class, handler and name are all equal.
struct TXObserverDataComparer {
  bool Equal(const TXObserverData& a, const TXObserverData& b) const {
    return a.AspectClass == b.AspectClass && a.Handler == b.Handler && a.Name == b.Name;
  }
};

// The registrations of one observable, in registration order. Depth counts the dispatches running on the
// list; HasDeleted says that some entry was marked removed during one. Thread-safety: guarded by its own
// re-entrant monitor, which a dispatch holds from start to end.
class TXObserverDataList : public TXObject {
 public:
  KX_CLASS(TXObserverDataList, TXObject)

  TXLiteList<TXObserverData, TXObserverDataComparer> Entries;
  std::int32_t Depth = 0;
  bool HasDeleted = false;
};

// The observable interface {B20EF935-64CA-4664-8996-8386C69F511A}.
class IXObservable : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{B20EF935-64CA-4664-8996-8386C69F511A}");

  // Registers `handler` for notifications whose aspect is `aspect_class` or descends from it; a non-empty
  // `name` restricts the descendant matches to notifications of that name. A registration with the same class
  // and handler (whatever its name) already present makes this do nothing.
  virtual void AddObserver(const std::string& name, const XClassInfo* aspect_class, XHandler handler) = 0;
  virtual void AddObserver(const XClassInfo* aspect_class, XHandler handler) = 0;
  // Registers for every notification.
  virtual void AddObserver(XHandler handler) = 0;
  virtual void RemoveObserver(const XClassInfo* aspect_class, XHandler handler) = 0;
  // Removes every registration of `handler`, whatever its class.
  virtual void RemoveObserver(XHandler handler) = 0;
  // Removes every registration whose handler is called on `object`; nothing when it is null.
  virtual void RemoveObserversOf(const RootObject* object) = 0;
  virtual void RemoveObserversOfInterface(IXUnknown* object) = 0;

  // Dispatches now, on the calling thread, to every matching observer in registration order.
  virtual void Notify(const XRef<IXNotification>& notification) = 0;
  // Through the engine's queue, delivered before this returns; without an engine, Notify.
  virtual void Send(XRef<IXNotification> notification) = 0;
  // Through the engine's queue and window, delivered later on the engine's thread; without an engine, Notify
  // at once. Any thread.
  virtual void Post(XRef<IXNotification> notification) = 0;
  // The object this observable stands for (itself, or the component that carries it).
  virtual RootObject* GetObject() = 0;

  // Registration for aspect class A.
  template <class A>
  void Observe(XHandler handler) {
    AddObserver(A::StaticClass(), handler);
  }
};

// The standard observable. Created with the engine it belongs to (may be null).
// Thread-safety: registration and dispatch lock the observer list; Post is safe from any thread.
class TXObservable : public TXManagedObject, public virtual IXObservable {
 public:
  KX_CLASS(TXObservable, TXManagedObject)

  explicit TXObservable(IXEngine* engine = nullptr);
  ~TXObservable() override;

  IXEngine* GetEngine() const { return engine_; }
  // Moves this observable to engine `engine`; messages still queued for it at the old engine are dropped.
  virtual void SetEngine(IXEngine* engine);

  void AddObserver(const std::string& name, const XClassInfo* aspect_class, XHandler handler) override;
  void AddObserver(const XClassInfo* aspect_class, XHandler handler) override;
  void AddObserver(XHandler handler) override;
  void RemoveObserver(const XClassInfo* aspect_class, XHandler handler) override;
  void RemoveObserver(XHandler handler) override;
  void RemoveObserversOf(const RootObject* object) override;
  void RemoveObserversOfInterface(IXUnknown* object) override;
  void Notify(const XRef<IXNotification>& notification) override;
  void Send(XRef<IXNotification> notification) override;
  void Post(XRef<IXNotification> notification) override;
  RootObject* GetObject() override { return this; }
  IXObservable* AsObservable() override { return this; }

  // The registrations, for inspection by tests and tools.
  const TXObserverDataList& Observers() const { return *observers_; }

 protected:
  void Initialize() override;
  // Set by an engine, which is its own engine: cancelling its own messages is then skipped.
  void MarkAsOwnEngine() { own_engine_ = true; }

 private:
  template <class Match>
  void RemoveMatching(Match match);

  IXEngine* engine_;
  bool own_engine_ = false;
  XOwned<TXObserverDataList> observers_;
};

// An observable carried by a component (a form, a control): GetObject answers the owner.
class TXContainedObservable : public TXObservable {
 public:
  KX_CLASS(TXContainedObservable, TXObservable)

  TXContainedObservable(RootObject* owner, IXEngine* engine = nullptr) : TXObservable(engine), owner_(owner) {}
  RootObject* GetObject() override { return owner_; }
  RootObject* Owner() const { return owner_; }

 private:
  RootObject* owner_;
};

// The same, typed by the owner's class.
template <class TOwner>
class TXTypedContainedObservable : public TXContainedObservable {
 public:
  TXTypedContainedObservable(TOwner* owner, IXEngine* engine = nullptr) : TXContainedObservable(owner, engine) {}
  TOwner* TypedOwner() const { return static_cast<TOwner*>(Owner()); }
};

}  // namespace kestrom
