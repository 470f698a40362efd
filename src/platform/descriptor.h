// Owning a POSIX file descriptor, and writing a whole buffer to one.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace kestrom {

// Closes its descriptor (if any, -1 for none) when it goes. Movable, not copyable. Thread-safety: one owner.
class XScopedDescriptor {
 public:
  explicit XScopedDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
  XScopedDescriptor(XScopedDescriptor&& other) noexcept : descriptor_(other.Release()) {}
  XScopedDescriptor& operator=(XScopedDescriptor&&) = delete;
  XScopedDescriptor(const XScopedDescriptor&) = delete;
  XScopedDescriptor& operator=(const XScopedDescriptor&) = delete;
  ~XScopedDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  int Get() const { return descriptor_; }
  bool Valid() const { return descriptor_ >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  int Release() { return std::exchange(descriptor_, -1); }
  // Closes now; false when closing reported an error (written data may not have reached the file).
  bool Close() {
    const int descriptor = Release();
    return descriptor < 0 || ::close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

// Writes all `size` bytes at `data` to `descriptor`, again after an interrupted or short write; false on an
// error, with errno set.
inline bool WriteFully(int descriptor, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(descriptor, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace kestrom
