// Decoding UTF-8 one character at a time.
#include "utf8.h"

namespace kestrom::setup_server {

// The lead byte fixes the length and its payload bits. Each continuation byte adds 6 bits: C3 A9
// gives (0x03 << 6) | 0x29 = U+00E9.
std::optional<char32_t> NextUtf8Character(std::string_view text, std::size_t& position) {
  const auto lead = static_cast<unsigned char>(text[position]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // Needs `position` < text.size() so the subtraction cannot wrap; a sequence cut off at the end
  // is refused.
  if (length > text.size() - position) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[position + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // Indexed by length to refuse overlong forms: C0 80 decodes to 0, below 0x80. `position` moves
  // only on success.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  position += length;
  return value;
}

}  // namespace kestrom::setup_server
