// Reading item data where it lies in a loaded container: positioned reads, inflating and checking in pieces.
#include "persistence/item_source.h"

#include <algorithm>
#include <memory>
#include <string>

#include "persistence/crc32.h"
#include "persistence/qstream.h"
#include "persistence/zstream.h"

namespace kestrom {

std::int64_t XItemSource::ReadAt(std::int64_t position, void* buffer, std::int64_t count) {
  // The lock spans both the seek and the read, so that a second thread cannot move the shared
  // stream's position between them.
  const std::lock_guard<std::mutex> hold(lock_);
  stream_->SetPosition(position);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  // A stream Read may give fewer bytes than asked, so this loops; a zero read means the end, and
  // the shorter count is returned.
  while (done < count) {
    const std::int64_t got = stream_->Read(bytes + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::int64_t XItemSource::Size() {
  const std::lock_guard<std::mutex> hold(lock_);
  return stream_->Size();
}

std::int64_t XItemStoredStream::Read(void* buffer, std::int64_t count) {
  // Clamping to the stored size keeps reads inside this item; for example, StoredSize 100,
  // position 90 and count 50 reads 10 bytes, and a position at or past 100 reads none.
  const std::int64_t wanted = std::min(count, location_.StoredSize - position_);
  if (wanted <= 0) return 0;
  const std::int64_t got = location_.Source->ReadAt(location_.Offset + position_, buffer, wanted);
  position_ += got;
  return got;
}

std::int64_t XItemStoredStream::Write(const void*, std::int64_t) {
  throw EStreamError("an item's stored bytes cannot be written");
}

std::int64_t XItemStoredStream::Seek(std::int64_t offset, XSeekOrigin origin) {
  position_ = SeekedPosition(position_, location_.StoredSize, offset, origin);
  return position_;
}

void XItemStoredStream::SetSize(std::int64_t) { throw EStreamError("an item's stored bytes cannot be resized"); }

std::int64_t ReadLocatedItem(const XItemLocation& location, const XItemPieceSink& sink) {
  if (location.Empty()) throw EStreamError("the item has no data location");
  // Comparing against Size - Offset rather than Offset + StoredSize avoids overflow; for example,
  // size 1000, offset 900 and stored 200 gives 200 > 100, so the item is damaged.
  if (location.Offset < 0 || location.StoredSize < 0 ||
      location.StoredSize > location.Source->Size() - location.Offset) {
    throw EItemDataDamaged("the item's data lies beyond the end of its package");
  }
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(kItemPieceSize));
  std::uint32_t crc = 0;
  std::int64_t delivered = 0;
  const auto deliver = [&](std::int64_t count) {
    // The CRC runs over each piece before the sink sees it, so the final check covers every byte
    // delivered.
    crc = Crc32(crc, piece.get(), static_cast<std::size_t>(count));
    delivered += count;
    sink(piece.get(), static_cast<std::size_t>(count));
  };
  XItemStoredStream stored(location);
  // A compressed item with no stored bytes takes the plain branch: nothing is read, and the CRC
  // must then be 0.
  if (location.Compressed && location.StoredSize != 0) {
    const std::int64_t limit = MaxInflatedSize(location.StoredSize);
    TXZDecompressionStream inflater(stored, 0);
    for (;;) {
      std::int64_t got = 0;
      try {
        got = inflater.Read(piece.get(), kItemPieceSize);
      } catch (const EZlibError& error) {
        throw EItemDataDamaged(std::string("the item's zlib stream is damaged: ") + error.what());
      }
      if (got == 0) break;
      // Checking got against limit - delivered before adding keeps delivered within the limit
      // without overflowing.
      if (got > limit - delivered) throw EItemDataDamaged("the item inflates beyond what its stored size allows");
      deliver(got);
    }
    if (!inflater.Finished()) throw EItemDataDamaged("the item's zlib stream ends early");
  } else {
    for (;;) {
      const std::int64_t got = stored.Read(piece.get(), kItemPieceSize);
      if (got == 0) break;
      deliver(got);
    }
    // An uncompressed item that comes back short means the source ends before the recorded size.
    if (delivered != location.StoredSize) throw EItemDataDamaged("the item's data ends early");
  }
  if (crc != location.CRC) throw EItemDataDamaged("the item's data does not match its CRC-32");
  return delivered;
}

}  // namespace kestrom
