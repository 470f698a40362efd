// Reading and copying helpers for the persistence streams, safe over streams that deliver short pieces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/stream.h"

namespace kestrom::internal {

// Reads until `count` bytes arrived or the stream answers 0; answers the count read. A stream may hand out
// fewer bytes than asked without being at its end, so no caller of Read may take one short read for the end.
inline std::int64_t ReadUpTo(XStream& stream, void* buffer, std::int64_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t moved = stream.Read(out + done, count - done);
    if (moved <= 0) break;
    done += moved;
  }
  return done;
}

// Copies `count` bytes from the source's position to the destination's position through a buffer of at most
// `block` bytes (the buffer grows with what the count needs, never beyond `block`). Raises EStreamError when
// the source ends early; the bytes before that point have been written.
inline void CopyExactly(XStream& dest, XStream& source, std::int64_t count, std::int64_t block) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, block)));
  std::int64_t left = count;
  while (left > 0) {
    const std::int64_t piece = std::min(left, block);
    const std::int64_t moved = ReadUpTo(source, buffer.data(), piece);
    if (moved > 0) dest.WriteBuffer(buffer.data(), moved);
    if (moved < piece) {
      throw EStreamError("Stream read error: the source ended after " + std::to_string(count - left + moved) + " of " +
                         std::to_string(count) + " bytes");
    }
    left -= piece;
  }
}

}  // namespace kestrom::internal
