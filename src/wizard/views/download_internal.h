// The progress sink that the download page's transfers share: it forwards a transfer's progress to the view.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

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

}  // namespace kestrom::download_internal
