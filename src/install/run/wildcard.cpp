// Wildcard patterns of the file-set items: filter splitting, name matching by code points, extensions.
#include "install/run/wildcard_internal.h"

namespace kestrom::internal {

namespace {

// The length of the UTF-8 sequence that starts at `text[at]`; 1 for a byte that starts none, so that broken
// text still advances.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  }
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Plain glob matching: "*" any run, "?" one character, the rest literally. Iterative, remembering only the last
// "*" (the classic linear-backtracking form): at most pattern length times name length steps.
bool Glob(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;  // position after the last "*" seen
  std::size_t star_name = 0;                  // the name position that "*" was last tried against
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_name = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += SequenceLength(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star;
      star_name += SequenceLength(name, star_name);
      n = star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::vector<std::string> SplitPatterns(std::string_view filter) {
  std::vector<std::string> patterns;
  std::string line;
  for (std::size_t i = 0; i < filter.size(); ++i) {
    const char c = filter[i];
    if (c == ';' || c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < filter.size() && filter[i + 1] == '\n') ++i;
      patterns.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) patterns.push_back(std::move(line));
  return patterns;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (pattern.empty() || name.empty() || pattern.find('/') != std::string_view::npos) return false;
  if (Glob(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    const std::string_view stem = pattern.substr(0, pattern.size() - 2);
    return !stem.empty() && Glob(stem, name);
  }
  return false;
}

std::string PatternExtension(std::string_view pattern) {
  const std::size_t dot = pattern.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(pattern.substr(dot));
}

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string result(name.substr(0, dot));
  result += extension;
  return result;
}

}  // namespace kestrom::internal
