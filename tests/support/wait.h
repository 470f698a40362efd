// Condition-based waiting for tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kestrom::testing {

// Long enough never to end a wait on a loaded machine; waits end as soon as their condition holds.
inline constexpr std::chrono::seconds kWaitLimit{60};

// Polls `condition` until it holds (true) or kWaitLimit passes (false).
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kestrom::testing
