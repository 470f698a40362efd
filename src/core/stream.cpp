// The abstract stream's exact-count helpers and copying, and the memory streams' seek rule.
#include "core/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrom {

namespace {
// Copies move at most 0x100000 bytes per block, so the scratch buffer stays bounded whatever the
// count.
constexpr std::int64_t kCopyBlock = 0x100000;
}  // namespace

void XStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count < 0) throw EStreamError("Stream read of a negative count");
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  // A stream may deliver fewer bytes than asked before its end; only a read of nothing ends it.
  while (done < count) {
    const std::int64_t got = Read(bytes + done, count - done);
    // A read of 0 means the source ended before `count` bytes arrived; the bytes already stored in
    // `buffer` are left there.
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
    // A write that moves nothing would otherwise loop forever, so it counts as a failure.
    if (put <= 0) throw EStreamError("Stream write error");
    done += put;
  }
}

std::int64_t XStream::CopyFrom(XStream& source, std::int64_t count) {
  if (count < 0) throw EStreamError("Stream copy of a negative count");
  // Count 0 means the whole source: it is rewound and its size taken, so an empty source copies
  // nothing and answers 0.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // Sized min(count, block): a 10-byte copy allocates 10 bytes, while a copy of three blocks
  // allocates one block and loops three times.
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

std::int64_t SeekedPosition(std::int64_t position, std::int64_t size, std::int64_t offset, XSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case XSeekOrigin::kBeginning: base = 0; break;
    case XSeekOrigin::kCurrent: base = position; break;
    case XSeekOrigin::kEnd: base = size; break;
  }
  // The overflow test runs first, so the sum is only formed when it cannot pass the maximum; e.g.
  // kEnd of a 10-byte stream with offset -11 gives -1 and is rejected.
  if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0) {
    throw EStreamError("Stream seek to an invalid position");
  }
  return base + offset;
}

}  // namespace kestrom
