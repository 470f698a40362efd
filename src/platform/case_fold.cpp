// UTF-8 encoding and the checks of text around the case folding tables.
#include "platform/case_fold.h"

#include <algorithm>
#include <cstdint>

#include "core/utf8_text.h"
#include "platform/case_fold_internal.h"

namespace kestrom::platform {

namespace {

// Writes the code point as UTF-8 in 1 to 4 bytes chosen by its range, with no range check of its
// own. For example, U+00DF is below 0x800 and gives 0xC0|3 = 0xC3, then 0x80|0x1F = 0x9F.
void Encode(char32_t value, std::string& out) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

// Appends the folding of one code point.
void FoldInto(char32_t value, std::string& out) {
  // ASCII takes a short path: only A to Z change, by adding 32, and the tables are not searched.
  if (value < 0x80) {
    out.push_back(static_cast<char>(value >= 'A' && value <= 'Z' ? value + ('a' - 'A') : value));
    return;
  }
  // Expansions are tried first. lower_bound finds the first entry whose `from` is not below the
  // code point, and only an exact match counts; zero places of `to` are skipped.
  const auto expansions = internal::CaseFoldExpansions();
  const auto expansion =
      std::lower_bound(expansions.begin(), expansions.end(), value,
                       [](const internal::CaseFoldExpansion& entry, char32_t key) { return entry.from < key; });
  if (expansion != expansions.end() && expansion->from == value) {
    for (const char32_t part : expansion->to) {
      if (part != 0) Encode(part, out);
    }
    return;
  }
  // upper_bound finds the first run starting above the code point. Because no run starts inside
  // another, the run just before it is the only candidate.
  const auto runs = internal::CaseFoldRuns();
  const auto after = std::upper_bound(runs.begin(), runs.end(), value,
                                      [](char32_t key, const internal::CaseFoldRun& run) { return key < run.first; });
  if (after != runs.begin()) {
    const internal::CaseFoldRun& run = *(after - 1);
    const char32_t offset = value - run.first;
    // Membership needs the offset to be a multiple of the stride and the index to be below count.
    // For a run {first 0x100, count 24, stride 2, delta 1}, 0x102 has index 1 and folds to 0x103,
    // while 0x101 has offset 1 and falls through unchanged.
    if (offset % run.stride == 0 && offset / run.stride < run.count) {
      // The delta may be negative, so the sum is taken in 64 bits before narrowing.
      Encode(static_cast<char32_t>(static_cast<std::int64_t>(value) + run.delta), out);
      return;
    }
  }
  // A code point that is in neither table folds to itself.
  Encode(value, out);
}

}  // namespace

// Any malformed sequence makes the whole result nullopt rather than a partial folding. The reserve
// is only a first guess, since expansions such as ß to ss make the output longer.
std::optional<std::string> FoldCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> value = DecodeUtf8Character(text, pos);
    if (!value) return std::nullopt;
    FoldInto(*value, folded);
  }
  return folded;
}

// Uses the same decoder as Utf16Length, so the two agree on what is well-formed.
bool IsValidUtf8(std::string_view text) { return Utf16Length(text).has_value(); }

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  std::size_t next = pos;
  // The decoder advances a copy of `pos`, and that advance is the length. On failure 0 is
  // returned, whatever happened to the copy.
  return DecodeUtf8Character(text, next) ? next - pos : 0;
}

std::optional<std::size_t> Utf16Length(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> value = DecodeUtf8Character(text, pos);
    if (!value) return std::nullopt;
    // Code points from U+10000 need a surrogate pair. "a€" followed by U+1F600 therefore counts 1
    // + 1 + 2 = 4.
    units += *value >= 0x10000 ? 2 : 1;
  }
  return units;
}

}  // namespace kestrom::platform
