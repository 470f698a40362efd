// Escaping and layout of names and value data for kestrom-reg's output.
#include "value_text.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/case_fold.h"

namespace kestrom::reg_tool {

namespace {

// Writes two digits per byte, joined by `separator`. {0x01, 0xab} gives "01AB" with "" and upper
// case, and "01 ab" with " " and lower case.
std::string Hex(const std::vector<std::uint8_t>& data, std::string_view separator, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out += separator;
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xF]);
  }
  return out;
}

// Returns nullopt unless the data has exactly `size` bytes. The last byte is read first so it ends
// up most significant: 78 56 34 12 gives 0x12345678.
std::optional<std::uint64_t> LittleEndianNumber(const std::vector<std::uint8_t>& data, std::size_t size) {
  if (data.size() != size) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = size; i > 0; --i) value = (value << 8) | data[i - 1];
  return value;
}

// `width` pads with zeros after "0x": 31 gives "0x1f" with width 0 and "0x0000001f" with width 8.
std::string HexNumber(std::uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llx", width, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

// ASCII controls and DEL become "\x" plus two hex digits, and with `quoted`, '"' and '\' get a
// backslash. A byte of 0x80 or more starts a sequence whose length the lead byte gives. The
// sequence is copied only when complete and valid UTF-8; otherwise that one byte is escaped and
// the scan resumes at the next byte.
std::string Printable(std::string_view text, bool quoted) {
  std::string out;
  const auto escape = [&out](unsigned char byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xF]);
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (quoted && (byte == '"' || byte == '\\')) {
        out.push_back('\\');
        out.push_back(static_cast<char>(byte));
      } else if (byte < 0x20 || byte == 0x7F) {
        escape(byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      ++pos;
      continue;
    }
    // A continuation byte (0x80 to 0xBF) in lead position gets length 1 and is always escaped.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    const std::string_view sequence = text.substr(pos, length);
    if (length > 1 && sequence.size() == length && platform::IsValidUtf8(sequence)) {
      out += sequence;
      pos += length;
    } else {
      escape(byte);
      ++pos;
    }
  }
  return out;
}

std::string QueryData(const XRegValue& value) {
  const std::string text(value.Data.begin(), value.Data.end());
  switch (value.Type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    // Strings print unquoted, and the zero separators inside a REG_MULTI_SZ show as "\x00".
    case REG_MULTI_SZ: return Printable(text, false);
    case REG_DWORD:
      if (const auto number = LittleEndianNumber(value.Data, 4)) return HexNumber(*number, 0);
      break;
    case REG_QWORD:
      if (const auto number = LittleEndianNumber(value.Data, 8)) return HexNumber(*number, 0);
      break;
    default: break;
  }
  // Other types, and numbers of the wrong size, print as upper-case hex without separators.
  return Hex(value.Data, "", true);
}

std::string ExportData(const XRegValue& value) {
  const std::string text(value.Data.begin(), value.Data.end());
  std::string type = RegTypeName(value.Type);
  switch (value.Type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: return type + " \"" + Printable(text, true) + "\"";
    case REG_DWORD:
      if (const auto number = LittleEndianNumber(value.Data, 4)) {
        // A REG_DWORD of 31 prints as the type name followed by "0x0000001f (31)".
        return type + " " + HexNumber(*number, 8) + " (" + std::to_string(*number) + ")";
      }
      break;
    case REG_QWORD:
      if (const auto number = LittleEndianNumber(value.Data, 8)) {
        return type + " " + HexNumber(*number, 16) + " (" + std::to_string(*number) + ")";
      }
      break;
    default: return type + " " + Hex(value.Data, " ", false);
  }
  // A number type of the wrong size keeps its type name but shows its byte count and raw bytes.
  return type + " (" + std::to_string(value.Data.size()) + " bytes, not the type's size) " +
         Hex(value.Data, " ", false);
}

// An empty name is the default value, shown as "(Default)" in query output and "@" in export
// output.
std::string ValueLabelForQuery(const std::string& name) { return name.empty() ? "(Default)" : Printable(name, false); }
std::string ValueLabelForExport(const std::string& name) {
  return name.empty() ? "@" : "\"" + Printable(name, true) + "\"";
}

}  // namespace kestrom::reg_tool
