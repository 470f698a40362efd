// Helpers for container tests.
#include "container_test_util.h"

#include <functional>

#include "persistence/crc32.h"

namespace kestrom::testing {

// The state advances only at every 64th byte, so each 64-byte run is one value from the state plus
// the cycle i % 7. That repetition keeps the bytes compressible, and the same seed always gives
// the same bytes.
std::vector<std::uint8_t> PatternBytes(std::size_t size, int seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    if (i % 64 == 0) state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<std::uint8_t>((state >> 16) + (i % 7));
  }
  return bytes;
}

// The record's body starts 8 bytes past `position`, and bytes 4..7 hold the little-endian CRC-32
// of that body. Running `patch` first and then recomputing the CRC over `body_size` bytes keeps
// the changed record passing its checksum. The caller must make sure `position + 8 + body_size`
// lies within the stream's bytes.
void PatchRecord(XMemoryStream& stream, std::int64_t position, std::int64_t body_size,
                 const std::function<void(std::uint8_t* body)>& patch) {
  std::uint8_t* record = stream.Bytes().data() + position;
  patch(record + 8);
  PutLE32(record + 4, Crc32(0, record + 8, static_cast<std::size_t>(body_size)));
}

void PokeLE32(XMemoryStream& stream, std::int64_t offset, std::uint32_t value) {
  PutLE32(stream.Bytes().data() + offset, value);
}

void PokeLE64(XMemoryStream& stream, std::int64_t offset, std::uint64_t value) {
  PutLE64(stream.Bytes().data() + offset, value);
}

std::string MagicAt(const XMemoryStream& stream, std::int64_t offset) {
  // Returns the 4 bytes at `offset` as they are, with no check that they are text.
  return std::string(reinterpret_cast<const char*>(stream.Bytes().data() + offset), 4);
}

}  // namespace kestrom::testing
