// The process-wide window system slot.
#include "core/window_system.h"

#include <atomic>

#include "core/exceptions.h"

namespace kestrom {

namespace {
std::atomic<XWindowSystem*> g_window_system{nullptr};
}  // namespace

// The release store pairs with the acquire loads below, so a thread that sees the pointer also
// sees what was written before installing it.
void SetWindowSystem(XWindowSystem* window_system) { g_window_system.store(window_system, std::memory_order_release); }

XWindowSystem& WindowSystem() {
  XWindowSystem* window_system = g_window_system.load(std::memory_order_acquire);
  if (window_system == nullptr) throw EInvalidOperation("no window system is installed");
  return *window_system;
}

// Lets callers test for an installed window system without catching the exception that
// WindowSystem() raises.
bool HasWindowSystem() { return g_window_system.load(std::memory_order_acquire) != nullptr; }

}  // namespace kestrom
