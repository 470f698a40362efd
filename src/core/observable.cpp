// Observer registration, removal by marking during dispatch, and synchronous dispatch.
#include "core/observable.h"

#include "core/engine.h"

namespace kestrom {

TXObservable::TXObservable(IXEngine* engine) : engine_(engine) {}

TXObservable::~TXObservable() { SetEngine(nullptr); }

void TXObservable::Initialize() {
  TXManagedObject::Initialize();
  // The list exists only once the construction protocol has run Initialize. Registration and
  // dispatch dereference it.
  observers_.reset(XCreate<TXObserverDataList>());
}

void TXObservable::SetEngine(IXEngine* engine) {
  // The engine's queued messages for this observable are cancelled unless it is its own engine.
  // The flag is then reset, so it never carries over to a new engine.
  if (engine == engine_) return;
  if (engine_ != nullptr && !own_engine_) engine_->CancelMessages(this);
  own_engine_ = false;
  engine_ = engine;
}

void TXObservable::AddObserver(const std::string& name, const XClassInfo* aspect_class, XHandler handler) {
  TXObserverDataList& list = *observers_;
  std::lock_guard lock(list.Monitor());
  // The duplicate check compares class and handler only. Registering the same pair under a
  // different name does nothing.
  for (std::int32_t i = 0; i < list.Entries.Count(); ++i) {
    const TXObserverData& entry = list.Entries.At(i);
    if (entry.AspectClass == aspect_class && entry.Handler == handler) return;
  }
  list.Entries.Add(TXObserverData{aspect_class, handler, name});
}

void TXObservable::AddObserver(const XClassInfo* aspect_class, XHandler handler) {
  AddObserver(std::string(), aspect_class, handler);
}

// Every aspect descends from the root class and the name is empty, so this entry matches any
// notification that has an aspect.
void TXObservable::AddObserver(XHandler handler) { AddObserver(std::string(), RootObject::StaticClass(), handler); }

template <class Match>
void TXObservable::RemoveMatching(Match match) {
  TXObserverDataList& list = *observers_;
  std::lock_guard lock(list.Monitor());
  // With no dispatch running, matching entries are deleted at once, walking backwards so that each
  // deletion leaves the indices still to visit unchanged. During a dispatch they are only
  // re-tagged with the marker class instead. This keeps the running loop's indices valid, and
  // since no aspect descends from the marker, re-tagged entries never match again.
  if (list.Depth < 1) {
    for (std::int32_t i = list.Entries.Count() - 1; i >= 0; --i) {
      if (match(list.Entries.At(i))) list.Entries.Delete(i);
    }
    return;
  }
  for (std::int32_t i = 0; i < list.Entries.Count(); ++i) {
    TXObserverData& entry = list.Entries.At(i);
    if (match(entry)) {
      entry.AspectClass = TXDeletedObserverAspect::StaticClass();
      list.HasDeleted = true;
    }
  }
}

void TXObservable::RemoveObserver(const XClassInfo* aspect_class, XHandler handler) {
  RemoveMatching(
      [&](const TXObserverData& entry) { return entry.AspectClass == aspect_class && entry.Handler == handler; });
}

void TXObservable::RemoveObserver(XHandler handler) {
  RemoveMatching([&](const TXObserverData& entry) { return entry.Handler == handler; });
}

void TXObservable::RemoveObserversOf(const RootObject* object) {
  if (object == nullptr) return;
  // Casting to const void* yields the most derived object's address. This is what XHandler::Of
  // stores as identity for polymorphic classes, so a handler registered through a base pointer is
  // still found.
  const void* identity = dynamic_cast<const void*>(object);
  RemoveMatching([&](const TXObserverData& entry) { return entry.Handler.identity == identity; });
}

void TXObservable::RemoveObserversOfInterface(IXUnknown* object) { RemoveObserversOf(XObjectOf(object)); }

void TXObservable::Notify(const XRef<IXNotification>& notification) {
  TXObserverDataList& list = *observers_;
  // The monitor is re-entrant, so a handler on this thread may register, remove or notify again.
  // Other threads wait until the whole dispatch ends.
  std::lock_guard lock(list.Monitor());
  ++list.Depth;
  // Restores the depth also when a handler raises; the purge below is then skipped until the next complete
  // outermost dispatch.
  struct DepthGuard {
    TXObserverDataList& list;
    ~DepthGuard() { --list.Depth; }
  } depth_guard{list};

  const TXCustomAspect* aspect = notification->GetAspect();
  // A notification without an aspect reaches no observer.
  const XClassInfo* aspect_class = aspect != nullptr ? aspect->ClassType() : nullptr;
  // The count is taken once, so entries added by a handler are not called in this dispatch.
  const std::int32_t count = list.Entries.Count();
  for (std::int32_t i = 0; i < count && aspect_class != nullptr; ++i) {
    const TXObserverData& entry = list.Entries.At(i);
    // An exact class match ignores the name, and the name filter applies only to descendant
    // matches. For example, an entry for class A named "x" is called for an A aspect of any name,
    // but for a subclass of A only when the notification's name is "x".
    const bool matches =
        aspect_class == entry.AspectClass || (aspect_class->InheritsFrom(entry.AspectClass) &&
                                              (entry.Name.empty() || entry.Name == notification->GetName()));
    if (!matches) continue;
    // The entry may move while its handler runs (the list can grow), so call a copy.
    const TXObserverData called = entry;
    called.Handler(*notification);
  }

  // Marked entries are purged only by the outermost dispatch, where Depth is still 1 because the
  // guard has not yet decremented it.
  if (list.HasDeleted && list.Depth == 1) {
    for (std::int32_t i = list.Entries.Count() - 1; i >= 0; --i) {
      if (list.Entries.At(i).AspectClass == TXDeletedObserverAspect::StaticClass()) list.Entries.Delete(i);
    }
    list.HasDeleted = false;
  }
}

void TXObservable::Send(XRef<IXNotification> notification) {
  if (engine_ != nullptr) {
    // The engine receives this observable as the target, so delivery ends in this object's Notify.
    engine_->Send(this, std::move(notification));
  } else {
    Notify(notification);
  }
}

void TXObservable::Post(XRef<IXNotification> notification) {
  if (engine_ != nullptr) {
    engine_->Post(this, std::move(notification));
  } else {
    Notify(notification);
  }
}

}  // namespace kestrom
