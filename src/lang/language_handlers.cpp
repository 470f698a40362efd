// The global list of language handlers, its notification rounds and the suspension flag.
#include "lang/language_handlers.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

#include "core/window_system.h"

namespace kestrom {
namespace {

struct XLanguageHandler {
  XLanguageProcedure Procedure = nullptr;  // null: removed during a round, dropped when the rounds end
  void* Component = nullptr;
};

// Main thread only, so no lock. Removal during a round marks the entry; the outermost round compacts.
struct XHandlerList {
  std::vector<XLanguageHandler> Handlers;
  int RoundDepth = 0;
  bool Suspended = false;
};

// Never destroyed: components that live in static storage may still unregister while the program exits.
XHandlerList& List() {
  static XHandlerList* const list = new XHandlerList;
  return *list;
}

void AssertMainThread() {
  assert((!HasWindowSystem() || WindowSystem().IsMainThread()) && "language handlers are main-thread only");
}

// Counts a round and compacts the list when the outermost round ends, also by an exception.
class XRound {
 public:
  explicit XRound(XHandlerList& list) : list_(list) { ++list_.RoundDepth; }
  ~XRound() {
    if (--list_.RoundDepth == 0) {
      std::erase_if(list_.Handlers, [](const XLanguageHandler& handler) { return handler.Procedure == nullptr; });
    }
  }
  XRound(const XRound&) = delete;
  XRound& operator=(const XRound&) = delete;

 private:
  XHandlerList& list_;
};

}  // namespace

void RegisterLanguageHandler(XLanguageProcedure procedure, void* component) {
  AssertMainThread();
  assert(procedure != nullptr && "a language handler needs a procedure");
  XHandlerList& list = List();
  list.Handlers.push_back({procedure, component});
  if (!list.Suspended) procedure(component);
}

void UnregisterLanguageHandler(XLanguageProcedure procedure, void* component) {
  AssertMainThread();
  XHandlerList& list = List();
  const auto found = std::find_if(list.Handlers.begin(), list.Handlers.end(), [&](const XLanguageHandler& handler) {
    return handler.Procedure == procedure && handler.Component == component;
  });
  if (found == list.Handlers.end()) return;
  if (list.RoundDepth > 0) {
    found->Procedure = nullptr;
  } else {
    list.Handlers.erase(found);
  }
}

void NotifyLanguageChange() {
  AssertMainThread();
  XHandlerList& list = List();
  if (list.Suspended) return;
  XRound round(list);
  const std::size_t count = list.Handlers.size();  // handlers registered meanwhile were called already
  for (std::size_t i = 0; i < count; ++i) {
    const XLanguageHandler handler = list.Handlers[i];  // a copy: the list may grow while it runs
    if (handler.Procedure != nullptr) handler.Procedure(handler.Component);
  }
}

void SuspendLanguageNotification() {
  AssertMainThread();
  List().Suspended = true;
}

void ResumeLanguageNotification(bool notify) {
  AssertMainThread();
  List().Suspended = false;
  if (notify) NotifyLanguageChange();
}

bool LanguageNotificationSuspended() { return List().Suspended; }

int LanguageHandlerCount() {
  const XHandlerList& list = List();
  return static_cast<int>(std::count_if(list.Handlers.begin(), list.Handlers.end(),
                                        [](const XLanguageHandler& handler) { return handler.Procedure != nullptr; }));
}

}  // namespace kestrom
