// Item data left in a loaded container: the container's bytes kept open, where one item lies in them, and its
// reading (inflated, CRC-checked) in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/exceptions.h"
#include "core/stream.h"

namespace kestrom {

// The bytes of a loaded container, kept open for the items that still refer to them (the last reference closes
// them: for a download, the unnamed temporary file goes away then).
// Thread-safety: ReadAt and Size from any thread (one lock around the stream's seek and read).
class XItemSource {
 public:
  explicit XItemSource(std::shared_ptr<XStream> stream) : stream_(std::move(stream)) {}

  // Reads up to `count` bytes at the absolute `position`; answers the count read (less only at the end).
  // Raises EStreamError when the stream fails.
  std::int64_t ReadAt(std::int64_t position, void* buffer, std::int64_t count);
  std::int64_t Size();

 private:
  std::mutex lock_;
  std::shared_ptr<XStream> stream_;
};

// Where one item's stored bytes lie: their absolute offset and size in Source, the CRC-32 of the bytes before
// compression, and whether they are one zlib stream. A location without a source is empty.
struct XItemLocation {
  std::shared_ptr<XItemSource> Source;
  std::int64_t Offset = 0;
  std::int64_t StoredSize = 0;
  std::uint32_t CRC = 0;
  bool Compressed = false;

  bool Empty() const { return Source == nullptr; }
};

// Stored item data that does not give back what it promised: a zlib stream that is damaged, ends early or
// inflates beyond what its stored size allows, or bytes whose CRC-32 differs from the recorded one. Never a
// failure of the receiver of the bytes (those keep their own exceptions).
class EItemDataDamaged : public Exception {
 public:
  using Exception::Exception;
};

// Receives one piece of an item's bytes; may raise to stop the reading (the exception propagates).
using XItemPieceSink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

// The size of the pieces ReadLocatedItem delivers (at most).
inline constexpr std::int64_t kItemPieceSize = 1 << 20;

// Delivers the item's bytes to `sink` in order, in pieces of at most kItemPieceSize, inflating a compressed item
// as it goes; answers the count delivered. The CRC-32 is computed on the way and checked at the end, so the sink
// has received every byte before a mismatch is known: it must hold back what it made of them until this
// returns. Memory stays within two pieces whatever the item's size. Raises EItemDataDamaged for damaged data
// (see there) and EStreamError when the source cannot be read.
// Thread-safety: any thread; several threads may read items of one source at once.
std::int64_t ReadLocatedItem(const XItemLocation& location, const XItemPieceSink& sink);

// A read-only stream over an item's stored bytes as they lie in its source (compressed items stay compressed).
// Thread-safety: one thread at a time per stream; streams over one source may live on different threads.
class XItemStoredStream : public XStream {
 public:
  explicit XItemStoredStream(XItemLocation location) : location_(std::move(location)) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Raises EStreamError: the stream is read-only.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) override;
  std::int64_t Size() override { return location_.StoredSize; }
  // Raises EStreamError: the stream is read-only.
  void SetSize(std::int64_t size) override;

 private:
  XItemLocation location_;
  std::int64_t position_ = 0;
};

}  // namespace kestrom
