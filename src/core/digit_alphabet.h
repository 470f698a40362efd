// The system's 36-symbol digit alphabet and its digit-pair text, for language words and the server's answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrom {

// THE digit alphabet of the system: the ten decimal digits and the 26 capital letters, in this order. A symbol's
// digit value is its position (0 to 35). The order is this program's choice; every writer and reader
// of digit text (language packs and their tool, the word table lookup, the server reply codec)
// uses this constant and nothing else, so the order is decided here, once.
inline constexpr std::string_view kDigitAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The digit value of `symbol`: its position in kDigitAlphabet, or -1 for a character outside it (lower-case
// letters included). Callers that compute with -1 get a deterministic wrong number, never an error: a damaged
// word shows a garbage byte for that group rather than failing.
constexpr int DigitValue(char symbol) {
  if (symbol >= '0' && symbol <= '9') return symbol - '0';
  if (symbol >= 'A' && symbol <= 'Z') return symbol - 'A' + 10;
  return -1;
}

// The symbol of digit value `value` (0 to 35).
constexpr char DigitSymbol(int value) { return kDigitAlphabet[static_cast<std::size_t>(value)]; }

// Digit-pair text, as the values of a word table hold it: every byte of `bytes` written as two base-36 digits,
// most significant first ("Da" is 44 41 -> "1Y" "2P" -> "1Y2P"). A byte needs two digits since 255 < 36 * 36.
inline std::string EncodeDigitPairs(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const int byte = static_cast<unsigned char>(c);
    text.push_back(DigitSymbol(byte / 36));
    text.push_back(DigitSymbol(byte % 36));
  }
  return text;
}

// The bytes of digit-pair text: groups of two characters, left to right; a single character left over at the
// end is ignored. Each group is the number first * 36 + second (DigitValue of each), and its low byte is one
// byte of output, so a character outside the alphabet (value -1) yields some byte rather than an error.
inline std::string DecodeDigitPairs(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int number = DigitValue(text[i]) * 36 + DigitValue(text[i + 1]);
    bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(number & 0xFF)));
  }
  return bytes;
}

// The value of a hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace kestrom
