// The event stream: a copy-on-write list of sinks, read without holding the lock while sinks write.
#include "core/event_log.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace kestrom {

namespace {

using XSinkList = std::vector<std::shared_ptr<IXEventSink>>;

struct XEventSinks {
  std::mutex lock;  // guards `list` (the pointer, not the list it points to, which is never changed)
  std::shared_ptr<const XSinkList> list = std::make_shared<const XSinkList>();
  std::atomic<bool> active{false};
};

XEventSinks& Sinks() {
  static XEventSinks sinks;
  return sinks;
}

}  // namespace

void AddEventSink(std::shared_ptr<IXEventSink> sink) {
  if (!sink) return;
  XEventSinks& sinks = Sinks();
  std::lock_guard guard(sinks.lock);
  auto list = std::make_shared<XSinkList>(*sinks.list);
  list->push_back(std::move(sink));
  sinks.list = std::move(list);
  sinks.active.store(true, std::memory_order_release);
}

void RemoveEventSink(const std::shared_ptr<IXEventSink>& sink) {
  XEventSinks& sinks = Sinks();
  std::lock_guard guard(sinks.lock);
  auto list = std::make_shared<XSinkList>(*sinks.list);
  list->erase(std::remove(list->begin(), list->end(), sink), list->end());
  sinks.active.store(!list->empty(), std::memory_order_release);
  sinks.list = std::move(list);
}

bool EventLogActive() { return Sinks().active.load(std::memory_order_acquire); }

void LogEvent(XEventKind kind, std::string_view topic, std::string_view text) {
  if (!EventLogActive()) return;
  std::shared_ptr<const XSinkList> list;
  {
    XEventSinks& sinks = Sinks();
    std::lock_guard guard(sinks.lock);
    list = sinks.list;
  }
  const XEvent event{kind, topic, text};
  for (const std::shared_ptr<IXEventSink>& sink : *list) {
    try {
      sink->Write(event);
    } catch (...) {
      // A sink that fails loses its own line; the program goes on.
    }
  }
}

}  // namespace kestrom
