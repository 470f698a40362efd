// CRC-32 through ISA-L's reflected CRC (the gzip/zlib polynomial), which uses the CPU's carry-less multiply.
#include "persistence/crc32.h"

#include <isa-l/crc.h>

namespace kestrom {

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  if (size == 0) return crc;
  // crc32_gzip_refl complements on entry and exit like zlib's crc32, so a result continues as the next start.
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), static_cast<std::uint64_t>(size));
}

}  // namespace kestrom
