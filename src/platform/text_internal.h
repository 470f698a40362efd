// UTF-8 text helpers shared by the platform layer's parsers: code points, case mapping, trimming.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom::platform_internal {

// One decoded element of a UTF-8 text: a code point, or a single byte that does not start a well-formed
// sequence (overlong forms, surrogates, values above U+10FFFF and truncated sequences count as invalid).
struct XUtf8Unit {
  char32_t Value = 0;      // the code point, or the byte's value when !Valid
  std::size_t Length = 0;  // bytes taken from the text (1 for an invalid byte)
  bool Valid = false;
};

// Decodes the unit that starts at `pos`. Precondition: pos < text.size().
XUtf8Unit DecodeUtf8(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a code point (precondition: a Unicode scalar value).
void AppendUtf8(std::string& out, char32_t code_point);

// Unicode simple case mappings (one code point to one code point, as the C.UTF-8 locale defines them; ASCII
// only if that locale is missing). Bytes that are not well-formed UTF-8 are kept as they are.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);

// True when `text` begins with `prefix`, comparing both after LowerCase.
bool StartsTextIgnoringCase(std::string_view text, std::string_view prefix);

// Splits at "\r\n", "\r" and "\n" the way the runtime's string list reads a text: a line break at the very end
// does not start another line; an empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text);

// Every occurrence of `from`, left to right and not overlapping, replaced by `to` (exact, case-sensitive; the
// replacement is not searched again). An empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace kestrom::platform_internal
