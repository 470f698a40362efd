// The abstract stream's exact-count helpers and copying, and the memory stream.
#include "core/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrom {

namespace {
constexpr std::int64_t kCopyBlock = 0x100000;
}  // namespace

void XStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count < 0) throw EStreamError("Stream read of a negative count");
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  // A stream may deliver fewer bytes than asked before its end; only a read of nothing ends it.
  while (done < count) {
    const std::int64_t got = Read(bytes + done, count - done);
    if (got <= 0) throw EStreamError("Stream read error: the stream ended early");
    done += got;
  }
}

void XStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count < 0) throw EStreamError("Stream write of a negative count");
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t put = Write(bytes + done, count - done);
    if (put <= 0) throw EStreamError("Stream write error");
    done += put;
  }
}

std::int64_t XStream::CopyFrom(XStream& source, std::int64_t count) {
  if (count < 0) throw EStreamError("Stream copy of a negative count");
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(count, kCopyBlock)));
  std::int64_t left = count;
  while (left > 0) {
    const std::int64_t chunk = std::min(left, kCopyBlock);
    source.ReadBuffer(block.data(), chunk);
    WriteBuffer(block.data(), chunk);
    left -= chunk;
  }
  return count;
}

std::int64_t XMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  const std::int64_t moved = std::min(count, size - position_);
  std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(moved));
  position_ += moved;
  return moved;
}

std::int64_t XMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  if (count > std::numeric_limits<std::int64_t>::max() - position_) throw EStreamError("Stream write error");
  const std::int64_t end = position_ + count;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  if (position_ == Size()) {
    // Appending: copied once, without first filling the new space with zeros.
    bytes_.insert(bytes_.end(), bytes, bytes + count);
  } else {
    if (end > Size()) bytes_.resize(static_cast<std::size_t>(end));
    std::memcpy(bytes_.data() + position_, bytes, static_cast<std::size_t>(count));
  }
  position_ = end;
  return count;
}

std::int64_t XMemoryStream::Seek(std::int64_t offset, XSeekOrigin origin) {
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
  if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0) {
    throw EStreamError("Stream seek to an invalid position");
  }
  position_ = base + offset;
  return position_;
}

void XMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Stream size cannot be negative");
  bytes_.resize(static_cast<std::size_t>(size));
}

}  // namespace kestrom
