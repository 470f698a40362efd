// UTF-8 text helpers: decoding, Unicode simple case mapping through the C.UTF-8 locale, trimming, lines.
#include "platform/text_internal.h"

#include <locale.h>
#include <wctype.h>

namespace kestrom::platform_internal {

namespace {

// The C.UTF-8 locale's character tables, made once and kept for the life of the process (never freed, so it
// stays valid for code that runs during static destruction). Null when the C library has no such locale.
locale_t Utf8Locale() {
  // A function-local static, so it is made once even when several threads first call here
  // together.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

enum class Mapping { kLower, kUpper };

char32_t MapCodePoint(char32_t code_point, Mapping mapping) {
  // ASCII is mapped here without the locale, so it is mapped even when C.UTF-8 is missing.
  if (code_point < 0x80) {
    if (mapping == Mapping::kLower && code_point >= 'A' && code_point <= 'Z') return code_point + ('a' - 'A');
    if (mapping == Mapping::kUpper && code_point >= 'a' && code_point <= 'z') return code_point - ('a' - 'A');
    return code_point;
  }
  const locale_t locale = Utf8Locale();
  // Without the locale, code points from U+0080 up come back unchanged.
  if (locale == static_cast<locale_t>(nullptr)) return code_point;
  const auto wide = static_cast<wint_t>(code_point);
  const wint_t mapped = mapping == Mapping::kLower ? towlower_l(wide, locale) : towupper_l(wide, locale);
  const auto result = static_cast<char32_t>(mapped);
  // Keep the text well-formed whatever the tables say.
  if (result > 0x10FFFF || (result >= 0xD800 && result <= 0xDFFF)) return code_point;
  return result;
}

std::string MapText(std::string_view text, Mapping mapping) {
  std::string out;
  // Only a guess: a mapped code point may take a different number of bytes.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const XUtf8Unit unit = DecodeUtf8(text, pos);
    if (unit.Valid) {
      AppendUtf8(out, MapCodePoint(unit.Value, mapping));
    } else {
      // An invalid byte is copied alone and its Length is 1, so decoding resumes at the very next
      // byte.
      out.push_back(text[pos]);
    }
    pos += unit.Length;
  }
  return out;
}

}  // namespace

XUtf8Unit DecodeUtf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  XUtf8Unit invalid{lead, 1, false};
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The lead byte gives the length and its payload bits: 110xxxxx two bytes, 1110xxxx three,
  // 11110xxx four; a lone continuation byte or 0xF8 to 0xFF is invalid.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return invalid;
  }
  // A sequence cut off by the end of the text is invalid; the subtraction cannot wrap because pos
  // < size.
  if (length > text.size() - pos) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(byte)) return invalid;
    // Six bits per byte: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates (ED A0 80 is U+D800) and
  // F4 90 80 80 (0x110000).
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  return {value, length, true};
}

// The byte count follows the value: 0x20AC is below 0x10000, so it takes three bytes, E2 82 AC.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string LowerCase(std::string_view text) { return MapText(text, Mapping::kLower); }

std::string UpperCase(std::string_view text) { return MapText(text, Mapping::kUpper); }

bool StartsTextIgnoringCase(std::string_view text, std::string_view prefix) {
  const std::string lower_text = LowerCase(text);
  const std::string lower_prefix = LowerCase(prefix);
  // Compares at most lower_prefix.size() bytes from the start; a lowered text shorter than the
  // lowered prefix does not match, and an empty prefix always does.
  return lower_text.compare(0, lower_prefix.size(), lower_prefix) == 0;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, pos - start));
      // "\r\n" counts as one break, but a "\r" before it counts alone: "a\r\r\nb" gives "a", "",
      // "b".
      pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
      start = pos;
    } else {
      ++pos;
    }
  }
  // After a final break start equals the size, so "a\n" gives only "a".
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // Without this guard find would match the empty string at the same place again and again, never
  // ending.
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string_view::npos; found = text.find(from, start)) {
    out.append(text, start, found - start);
    out.append(to);
    // The search goes on after the match: "aaa" with "aa" replaced by "b" gives "ba".
    start = found + from.size();
  }
  out.append(text, start, std::string_view::npos);
  return out;
}

}  // namespace kestrom::platform_internal
