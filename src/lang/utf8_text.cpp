// Well-formed UTF-8 from bytes: sequences checked one by one, malformed bytes replaced by U+FFFD.
#include "lang/utf8_text.h"

#include <cstddef>
#include <string_view>

namespace kestrom {

namespace {

// The length of the well-formed UTF-8 sequence at `pos`, or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(pos + i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (c < min || c > max) return 0;
  }
  return length;
}

}  // namespace

std::string ToUtf8Text(std::string bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = Utf8SequenceLength(bytes, pos);
    if (length == 0) break;
    pos += length;
  }
  if (pos == bytes.size()) return bytes;  // the usual case: valid already
  std::string text(bytes, 0, pos);
  while (pos < bytes.size()) {
    const std::size_t length = Utf8SequenceLength(bytes, pos);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++pos;
    } else {
      text.append(bytes, pos, length);
      pos += length;
    }
  }
  return text;
}

}  // namespace kestrom
