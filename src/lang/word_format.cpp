// The format specifiers of words: counting the arguments a word takes and formatting it.
#include "lang/word_format.h"

#include <cstddef>
#include <vector>

namespace kestrom {
namespace {

// Numbers in specifiers are bounded: words come from language packs, which are downloaded files.
constexpr int kMaxSpecifierNumber = 4096;

struct XSpecifier {
  int Argument = 0;
  bool LeftAligned = false;
  int Width = -1;      // -1: none
  int Precision = -1;  // -1: none
};

// Walks `format`, handing literal text to `literal` and each specifier to `specifier`; false when a specifier
// is malformed or is not a text ("s" or "S").
template <class Literal, class Specifier>
bool WalkFormat(std::string_view format, Literal&& literal, Specifier&& specifier) {
  int next_argument = 0;
  std::size_t pos = 0;
  const auto read_number = [&format, &pos](int& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
      value = value * 10 + (format[pos] - '0');
      if (value > kMaxSpecifierNumber) return false;
      ++pos;
    }
    if (pos == start) value = -1;
    return true;
  };
  while (pos < format.size()) {
    const std::size_t percent = format.find('%', pos);
    if (percent == std::string_view::npos) {
      literal(format.substr(pos));
      break;
    }
    literal(format.substr(pos, percent - pos));
    pos = percent + 1;
    if (pos < format.size() && format[pos] == '%') {
      literal("%");
      ++pos;
      continue;
    }
    XSpecifier field;
    int number = -1;
    if (!read_number(number)) return false;
    if (number >= 0 && pos < format.size() && format[pos] == ':') {
      next_argument = number;
      ++pos;
      number = -1;
    }
    if (number < 0) {
      if (pos < format.size() && format[pos] == '-') {
        field.LeftAligned = true;
        ++pos;
      }
      if (!read_number(number)) return false;
    }
    field.Width = number;
    if (pos < format.size() && format[pos] == '.') {
      ++pos;
      if (!read_number(field.Precision) || field.Precision < 0) return false;
    }
    if (pos >= format.size() || (format[pos] != 's' && format[pos] != 'S')) return false;
    ++pos;
    field.Argument = next_argument++;
    if (!specifier(field)) return false;
  }
  return true;
}

// The byte length of the first `count` code points of UTF-8 `text` (all of it when it has fewer).
std::size_t PrefixBytes(std::string_view text, int count) {
  std::size_t pos = 0;
  for (int i = 0; i < count && pos < text.size(); ++i) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return pos;
}

int CodePoints(std::string_view text) {
  int count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::optional<int> CountFormatArguments(std::string_view format) {
  std::vector<bool> used;
  const bool ok = WalkFormat(
      format, [](std::string_view) {},
      [&used](const XSpecifier& field) {
        if (static_cast<std::size_t>(field.Argument) >= used.size())
          used.resize(static_cast<std::size_t>(field.Argument) + 1);
        used[static_cast<std::size_t>(field.Argument)] = true;
        return true;
      });
  if (!ok) return std::nullopt;
  for (const bool argument_used : used) {
    if (!argument_used) return std::nullopt;
  }
  return static_cast<int>(used.size());
}

std::optional<std::string> FormatWord(std::string_view format, std::span<const std::string> arguments) {
  std::string out;
  const bool ok = WalkFormat(
      format, [&out](std::string_view text) { out += text; },
      [&out, arguments](const XSpecifier& field) {
        if (static_cast<std::size_t>(field.Argument) >= arguments.size()) return false;
        std::string_view value = arguments[static_cast<std::size_t>(field.Argument)];
        if (field.Precision >= 0) value = value.substr(0, PrefixBytes(value, field.Precision));
        const int padding = field.Width > 0 ? field.Width - CodePoints(value) : 0;
        if (padding > 0 && !field.LeftAligned) out.append(static_cast<std::size_t>(padding), ' ');
        out += value;
        if (padding > 0 && field.LeftAligned) out.append(static_cast<std::size_t>(padding), ' ');
        return true;
      });
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace kestrom
