// The small text parsers of package notes: one string member of a JSON object, and "a.b.c.d" versions.
#include <limits>

#include "platform/file_version_internal.h"

namespace kestrom::internal {

namespace {

// A forward-only scanner over untrusted JSON text. Every step checks the end of the text first.
class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // Consumes `c` when it is next.
  bool Take(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  // Reads a string (the scanner stands on its opening quote) and stores it decoded in `out` when given.
  bool ReadString(std::string* out) {
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (out) *out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char escaped = text_[pos_++];
      char decoded = 0;
      switch (escaped) {
        case '"':
        case '\\':
        case '/': decoded = escaped; break;
        case 'b': decoded = '\b'; break;
        case 'f': decoded = '\f'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case 'u': {
          if (text_.size() - pos_ < 4) return false;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            unsigned digit = 0;
            if (h >= '0' && h <= '9')
              digit = static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
              digit = static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
              digit = static_cast<unsigned>(h - 'A' + 10);
            else
              return false;
            code = code * 16 + digit;
          }
          decoded = code < 0x80 ? static_cast<char>(code) : '?';
          break;
        }
        default: return false;
      }
      if (out) *out += decoded;
    }
    return false;
  }

  // Skips one value of any kind. Objects and arrays are skipped by counting brackets outside strings, without
  // recursion, so any nesting depth is fine.
  bool SkipValue() {
    if (Peek('"')) return ReadString(nullptr);
    if (Peek('{') || Peek('[')) {
      std::size_t depth = 0;
      while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '"') {
          if (!ReadString(nullptr)) return false;
          continue;
        }
        ++pos_;
        if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) return true;
        }
      }
      return false;
    }
    // A number, true, false or null: everything up to the next separator.
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' && text_[pos_] != ']' &&
           text_[pos_] != ' ' && text_[pos_] != '\t' && text_[pos_] != '\n' && text_[pos_] != '\r') {
      ++pos_;
    }
    return pos_ > start;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> FindJsonStringMember(std::string_view json, std::string_view key) {
  JsonScanner scanner(json);
  scanner.SkipSpace();
  if (!scanner.Take('{')) return std::nullopt;
  scanner.SkipSpace();
  if (scanner.Take('}')) return std::nullopt;
  for (;;) {
    scanner.SkipSpace();
    std::string name;
    if (!scanner.ReadString(&name)) return std::nullopt;
    scanner.SkipSpace();
    if (!scanner.Take(':')) return std::nullopt;
    scanner.SkipSpace();
    if (name == key && scanner.Peek('"')) {
      std::string value;
      if (!scanner.ReadString(&value)) return std::nullopt;
      return value;
    }
    if (!scanner.SkipValue()) return std::nullopt;
    scanner.SkipSpace();
    if (scanner.Take(',')) continue;
    return std::nullopt;  // '}' (the member is missing) or malformed
  }
}

std::optional<TNxVersion> ParseFourNumberVersion(std::string_view text) {
  std::int32_t numbers[4] = {};
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    std::int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos] - '0');
      if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
      ++pos;
    }
    if (pos == start) return std::nullopt;
    numbers[part] = static_cast<std::int32_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return TNxVersion{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace kestrom::internal
