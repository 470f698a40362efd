// Strict UTF-8 decoding, one character at a time: the one decoder every layer uses.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrom {

// Reads the character of `text` at `position` and moves `position` past it. Nullopt, with `position` unchanged,
// when the bytes there are no well-formed UTF-8 sequence: a stray continuation byte, a lead byte that no
// sequence starts with, a sequence cut off by the end of `text`, an overlong form, a surrogate (U+D800 to
// U+DFFF) or a code point above U+10FFFF. Nullopt too when `position` is at or past the end.
std::optional<char32_t> DecodeUtf8Character(std::string_view text, std::size_t& position);

}  // namespace kestrom
