// Unicode case folding and UTF-8 checks for names that compare without regard to letter case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrom::platform {

// The full case folding of UTF-8 text: two texts are equal without regard to case exactly when their foldings
// are equal byte for byte. Folding follows Unicode 14.0 (CaseFolding.txt, statuses C and F) for every script
// it covers, language-neutrally: "STRASSE", "Straße" and "strasse" fold alike (ß -> ss), "ČAROLIJA" and
// "čarolija" alike, final sigma with sigma, the Kelvin sign with "k"; "I" folds to "i" and "İ" to "i" plus
// combining dot above, while the dotless "ı" stays itself. No normalisation is applied: a precomposed letter
// and its decomposed spelling stay different. Nullopt when `text` is not valid UTF-8.
// Thread-safety: any thread.
std::optional<std::string> FoldCase(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The length (1 to 4) of the well-formed UTF-8 sequence that begins at `pos` of `text`, by the rules of
// IsValidUtf8; 0 when the bytes there are not one (or `pos` is past the end).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// The length of valid UTF-8 text in UTF-16 code units (the unit of the system's name limits); nullopt when
// `text` is not valid UTF-8.
std::optional<std::size_t> Utf16Length(std::string_view text);

}  // namespace kestrom::platform
