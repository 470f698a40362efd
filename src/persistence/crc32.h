// The standard reflected CRC-32 (polynomial 0xEDB88320), as zlib's crc32 computes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrom {

// Continues the CRC-32 `crc` (0 to start) over `size` bytes at `data`; the result equals zlib's
// crc32(crc, data, size). Any thread.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace kestrom
