// TXRawStringStream: reading, writing and seeking over a byte string.
#include "net/raw_string_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrom {

// A count of 0 or less, or a position at or past the end, reads nothing and answers 0. Otherwise
// only the bytes left after the position are copied, and the position advances by that many.
std::int64_t TXRawStringStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  const std::int64_t moved = std::min(count, size - position_);
  std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(moved));
  position_ += moved;
  return moved;
}

std::int64_t TXRawStringStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // The new end must fit in int64: a count that would overflow it raises EStreamError before
  // anything changes.
  if (count > std::numeric_limits<std::int64_t>::max() - position_) throw EStreamError("Stream write error");
  const std::int64_t end = position_ + count;
  const auto* bytes = static_cast<const char*>(buffer);
  // At the end the bytes are simply appended. Elsewhere they overwrite in place, after the string
  // has grown if needed.
  if (position_ == Size()) {
    bytes_.append(bytes, static_cast<std::size_t>(count));
  } else {
    // Writing past the end fills the gap with zero bytes: size 4, position 10, count 3 resizes to
    // 13, and bytes 4 to 9 are zero.
    if (end > Size()) bytes_.resize(static_cast<std::size_t>(end), '\0');
    std::memcpy(bytes_.data() + position_, bytes, static_cast<std::size_t>(count));
  }
  position_ = end;
  return count;
}

std::int64_t TXRawStringStream::Seek(std::int64_t offset, XSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case XSeekOrigin::kBeginning:
      base = 0;
      break;
    case XSeekOrigin::kCurrent:
      base = position_;
      break;
    case XSeekOrigin::kEnd:
      base = Size();
      break;
  }
  // A target beyond the end is allowed, and a later Write zero-fills the gap. A target below 0 or
  // past the int64 range raises EStreamError and leaves the position unchanged.
  if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0) {
    throw EStreamError("Stream seek to an invalid position");
  }
  position_ = base + offset;
  return position_;
}

void TXRawStringStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Stream size cannot be negative");
  bytes_.resize(static_cast<std::size_t>(size), '\0');
}

void TXRawStringStream::Clear() {
  // Swapping with an empty string gives up the storage, which clear() alone need not do.
  std::string().swap(bytes_);
  position_ = 0;
}

}  // namespace kestrom
