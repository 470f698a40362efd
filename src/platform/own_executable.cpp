// OwnExecutablePath on Linux: the /proc/self/exe link.
#include "platform/own_executable.h"

#include <unistd.h>

#include <vector>

namespace kestrom {

namespace {

// Paths longer than this are not followed (the kernel's own limit is far below it).
constexpr std::size_t kMaxPathBytes = 1 << 20;

}  // namespace

std::string OwnExecutablePath() {
  // readlink does not say whether it cut the path short: a buffer it filled completely is grown and tried again.
  for (std::size_t capacity = 256; capacity <= kMaxPathBytes; capacity *= 2) {
    std::vector<char> buffer(capacity);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(length));
  }
  return {};
}

}  // namespace kestrom
