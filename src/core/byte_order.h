// Little-endian integers in byte buffers, for the binary formats the program reads and writes.
#pragma once

#include <cstdint>

namespace kestrom {

// Writes the least significant byte first: 0x1234 becomes 0x34, 0x12. The caller must supply room
// for 2, 4 or 8 bytes; nothing here checks the buffer.
inline void PutLE16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutLE32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void PutLE64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Both bytes are promoted to int before the shift, so in[1] << 8 keeps its bits until the cast
// back to 16 bits.
inline std::uint16_t GetLE16(const std::uint8_t* in) { return static_cast<std::uint16_t>(in[0] | (in[1] << 8)); }
inline std::uint32_t GetLE32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  // Reads from the highest byte down, shifting earlier bytes left, so in[0] ends up lowest: bytes
  // 78 56 34 12 give 0x12345678.
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}
inline std::uint64_t GetLE64(const std::uint8_t* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace kestrom
