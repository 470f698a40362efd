// Strict UTF-8 decoding, one character at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrom::setup_server {

// Reads one UTF-8 character of `text` at `position` (< text.size()) and moves past it; nothing (position
// unchanged) for a malformed or cut-off sequence, an overlong form or a surrogate.
std::optional<char32_t> NextUtf8Character(std::string_view text, std::size_t& position);

}  // namespace kestrom::setup_server
