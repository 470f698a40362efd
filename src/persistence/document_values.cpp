// Value texts of object documents.
#include "persistence/document_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/ascii_text.h"

namespace kestrom {

std::string FormatDocumentFloat(double value) {
  // Infinities and NaN are written as "0".
  if (!std::isfinite(value)) return "0";
  char buffer[64];
  // The general format with 15 significant digits switches to an exponent for values like 1e15 or
  // 1e-5. For example, 1e-05 comes out of to_chars as "1e-05".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  // The exponent as the program has always written it: "E", no "+", no leading zeros ("1E-5", "1E15").
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "E" + (negative ? "-" : "") + exponent;
}

double ParseDocumentFloat(std::string_view text) {
  text = TrimAsciiBlanks(text);
  // A single leading '+' is removed because from_chars rejects it.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must parse. Empty text, trailing characters, overflow, "inf" and "nan"
  // all give 0.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

std::int64_t ParseDocumentInteger(std::string_view text) {
  text = TrimAsciiBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only decimal digits with an optional sign are accepted. "12abc" or a value beyond int64 gives
  // 0.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return 0;
  return value;
}

std::string FormatDocumentSet(std::int64_t bits, const XEnumType& type) {
  std::string text = "[";
  bool first = true;
  // Bit i names Values[i]. Set bits with no value are skipped. For example, bits 5 with values
  // {a,b,c} gives "[a,c]", and 0 gives "[]".
  for (std::size_t i = 0; i < type.Values.size() && i < 64; ++i) {
    if ((static_cast<std::uint64_t>(bits) >> i & 1u) == 0) continue;
    if (!first) text += ',';
    text += type.Values[i];
    first = false;
  }
  return text + "]";
}

std::int64_t ParseDocumentSet(std::string_view text, const XEnumType& type) {
  text = TrimAsciiBlanks(text);
  // The brackets are optional on input.
  if (!text.empty() && text.front() == '[') text.remove_prefix(1);
  if (!text.empty() && text.back() == ']') text.remove_suffix(1);
  std::uint64_t bits = 0;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view name = TrimAsciiBlanks(text.substr(0, comma));
    // Unknown names, and values of 64 or more, are ignored. For example, "[a, c]" gives 5.
    if (const auto value = type.ValueOf(name); value && *value < 64) bits |= std::uint64_t{1} << *value;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return static_cast<std::int64_t>(bits);
}

std::string JoinDocumentLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // CRLF goes between lines only, so an empty vector gives "".
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

std::vector<std::string> SplitDocumentLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR, LF and CRLF each end one line. A trailing break adds no empty last line, so "a\r\nb\n"
    // gives {"a","b"}, while "a\n\nb" keeps the empty line between.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string FormatDocumentHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2 + bytes.size() / 32 * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A CRLF comes after every 32 bytes (64 digits), never at the start or end. For example, 33
    // bytes give 64 digits, a CRLF, then 2 more digits.
    if (i > 0 && i % 32 == 0) text += "\r\n";
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::vector<std::uint8_t> ParseDocumentHex(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  int high = -1;
  for (const char c : text) {
    // Line breaks, spaces and backspaces are skipped. Any other non-hex character ends the parse,
    // keeping the bytes read so far.
    if (c == '\r' || c == '\n' || c == ' ' || c == '\b') continue;
    const int value = digit(c);
    if (value < 0) break;
    // Digits pair up as high nibble then low nibble, and an unpaired last digit is dropped. For
    // example, "1A 2" gives {0x1A}.
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  return bytes;
}

}  // namespace kestrom
