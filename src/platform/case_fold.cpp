// UTF-8 decoding and encoding around the case folding tables.
#include "platform/case_fold.h"

#include <algorithm>
#include <cstdint>

#include "platform/case_fold_internal.h"

namespace kestrom::platform {

namespace {

// Decodes the code point at `pos`, advancing `pos`; nullopt on a malformed sequence.
std::optional<char32_t> DecodeNext(std::string_view text, std::size_t& pos) {
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte_at(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  char32_t value = 0;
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
  if (extra > text.size() - pos - 1) return std::nullopt;
  for (std::size_t i = 1; i <= extra; ++i) {
    const std::uint8_t next = byte_at(pos + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  pos += extra + 1;
  return value;
}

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
  if (value < 0x80) {
    out.push_back(static_cast<char>(value >= 'A' && value <= 'Z' ? value + ('a' - 'A') : value));
    return;
  }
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
  const auto runs = internal::CaseFoldRuns();
  const auto after = std::upper_bound(runs.begin(), runs.end(), value,
                                      [](char32_t key, const internal::CaseFoldRun& run) { return key < run.first; });
  if (after != runs.begin()) {
    const internal::CaseFoldRun& run = *(after - 1);
    const char32_t offset = value - run.first;
    if (offset % run.stride == 0 && offset / run.stride < run.count) {
      Encode(static_cast<char32_t>(static_cast<std::int64_t>(value) + run.delta), out);
      return;
    }
  }
  Encode(value, out);
}

}  // namespace

std::optional<std::string> FoldCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> value = DecodeNext(text, pos);
    if (!value) return std::nullopt;
    FoldInto(*value, folded);
  }
  return folded;
}

bool IsValidUtf8(std::string_view text) { return Utf16Length(text).has_value(); }

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  std::size_t next = pos;
  return DecodeNext(text, next) ? next - pos : 0;
}

std::optional<std::size_t> Utf16Length(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> value = DecodeNext(text, pos);
    if (!value) return std::nullopt;
    units += *value >= 0x10000 ? 2 : 1;
  }
  return units;
}

}  // namespace kestrom::platform
