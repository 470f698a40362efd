// The primary display's size, kept as one atomic value so that workers read a consistent pair.
#include "platform/display.h"

#include <atomic>
#include <cstdint>

namespace kestrom {

namespace {

// Width in the high 32 bits, height in the low 32 bits; 0 while unknown.
std::atomic<std::uint64_t> g_primary_display_size{0};

}  // namespace

XDisplaySize PrimaryDisplaySize() {
  const std::uint64_t packed = g_primary_display_size.load(std::memory_order_acquire);
  return {static_cast<int>(packed >> 32), static_cast<int>(packed & 0xFFFFFFFFu)};
}

void SetPrimaryDisplaySize(XDisplaySize size) {
  std::uint64_t packed = 0;
  if (size.Width > 0 && size.Height > 0) {
    packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(size.Width)) << 32) |
             static_cast<std::uint32_t>(size.Height);
  }
  g_primary_display_size.store(packed, std::memory_order_release);
}

}  // namespace kestrom
