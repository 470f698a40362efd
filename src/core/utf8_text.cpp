// Strict UTF-8 decoding, one character at a time.
#include "core/utf8_text.h"

#include <cstdint>

namespace kestrom {

std::optional<char32_t> DecodeUtf8Character(std::string_view text, std::size_t& position) {
  if (position >= text.size()) return std::nullopt;
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte_at(position);
  // Bytes below 0x80 are one-byte characters on their own.
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  std::size_t extra = 0;
  char32_t value = 0;
  // The smallest code point that needs this many bytes; anything below it is an overlong form.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Written as a subtraction so it cannot wrap: position is below the size here.
  if (extra > text.size() - position - 1) return std::nullopt;
  for (std::size_t i = 1; i <= extra; ++i) {
    const std::uint8_t next = byte_at(position + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // Example: C0 80 decodes to 0, below the minimum 0x80, and is rejected as overlong.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  // Moved only after every check passed, so a failure leaves `position` unchanged.
  position += extra + 1;
  return value;
}

}  // namespace kestrom
