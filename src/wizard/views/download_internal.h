// What the download page's work files share: the progress sink that forwards a transfer's progress, and the
// queued delivery of a worker's outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/window_system.h"
#include "net/http.h"

namespace kestrom::download_internal {

// Hands each progress report of a transfer (worker thread) to a view's forwarder, which queues it to the main
// thread. Lives on the worker's stack for one transfer.
class XForwardingSink final : public IXProgressSink {
 public:
  explicit XForwardingSink(std::function<void(std::int32_t)> forward) : forward_(std::move(forward)) {}
  void Report(std::int32_t per_mille) override { forward_(per_mille); }

 private:
  std::function<void(std::int32_t)> forward_;
};

// Queues `outcome` to the main thread behind everything queued so far, and runs it there unless `alive` has
// expired by then. Any thread.
inline void QueueOutcome(std::weak_ptr<const void> alive, std::function<void()> outcome) {
  WindowSystem().Queue([alive = std::move(alive), outcome = std::move(outcome)] {
    if (!alive.expired()) outcome();
  });
}

}  // namespace kestrom::download_internal
