// Helpers for container tests: building sample containers and patching their records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/stream.h"
#include "persistence/qstream.h"

namespace kestrom::testing {

// Bytes of `size` with a repeating, compressible pattern seeded by `seed`.
std::vector<std::uint8_t> PatternBytes(std::size_t size, int seed);

// Rewrites the record at `position` (relative to the base) after `patch` changed its body, recomputing the
// record CRC. `body_size` is 75, 85 or 28.
void PatchRecord(XMemoryStream& stream, std::int64_t position, std::int64_t body_size,
                 const std::function<void(std::uint8_t* body)>& patch);

// Writes a little-endian value into the stream's bytes at `offset`.
void PokeLE32(XMemoryStream& stream, std::int64_t offset, std::uint32_t value);
void PokeLE64(XMemoryStream& stream, std::int64_t offset, std::uint64_t value);
std::string MagicAt(const XMemoryStream& stream, std::int64_t offset);

}  // namespace kestrom::testing
