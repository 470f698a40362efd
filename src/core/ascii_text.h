// ASCII letter case and blanks: the one definition every layer uses for names, switches and keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrom {

// `c` with an ASCII capital letter made small; every other byte (UTF-8 bytes of other letters included) as it is.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with its ASCII capital letters made small.
inline std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// Whether `a` and `b` are equal when ASCII letters are compared without regard to case (other bytes exactly).
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// A blank: a control character or the space (bytes 0 to 32). Tabs, line ends, form feeds and NUL are blanks;
// bytes of UTF-8 sequences (128 and above) and DEL (127) are not.
constexpr bool IsAsciiBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// `text` without the blanks (IsAsciiBlank) at either end.
constexpr std::string_view TrimAsciiBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsAsciiBlank(text[begin])) ++begin;
  while (end > begin && IsAsciiBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace kestrom
