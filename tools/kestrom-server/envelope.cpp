// Setup server answers: payload layout, digit-pair encoding and the envelope.
#include "envelope.h"

#include <cstddef>
#include <cstdint>

#include "lang/digit_alphabet.h"

namespace kestrom::setup_server {
namespace {

void AppendElement(std::string& out, const std::string& name, const std::string& text) {
  out += '<';
  out += name;
  out += '>';
  out += text;
  out += "</";
  out += name;
  out += '>';
}

// Reads one UTF-8 character of `text` at `position` and moves past it; nothing for a malformed or cut-off
// sequence, an overlong form or a surrogate.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& position) {
  const auto lead = static_cast<unsigned char>(text[position]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (length > text.size() - position) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[position + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  position += length;
  return value;
}

}  // namespace

std::string BuildPayload(const TSetupAnswer& answer) {
  std::string payload;
  for (const TAnswerField& field : answer.fields) {
    if (!field.localized) {
      AppendElement(payload, field.key, field.text);
      continue;
    }
    std::string parts;
    if (!field.hr.empty()) AppendElement(parts, "hr", field.hr);
    if (!field.en.empty()) AppendElement(parts, "en", field.en);
    AppendElement(payload, field.key, parts);
  }
  return payload;
}

std::optional<std::string> EncodeDigitPairText(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size() * 2);
  std::size_t position = 0;
  while (position < utf8.size()) {
    const std::optional<char32_t> character = NextCharacter(utf8, position);
    if (!character || *character > kLargestDigitPairCharacter) return std::nullopt;
    const int value = static_cast<int>(*character);
    text.push_back(DigitSymbol(value / kDigitPairRadix));
    text.push_back(DigitSymbol(value % kDigitPairRadix));
  }
  return text;
}

bool FitsDigitPairText(std::string_view utf8) { return EncodeDigitPairText(utf8).has_value(); }

std::string BuildEnvelope(const TSetupAnswer& answer) {
  std::string status_block;
  AppendElement(status_block, "code", std::to_string(answer.status));
  AppendElement(status_block, "format", std::to_string(answer.format));
  std::string body;
  AppendElement(body, "cgi_status", status_block);
  if (answer.status == 3) return body;
  std::string payload;
  if (answer.status == 1) {
    payload = BuildPayload(answer);
    if (answer.format == 1) payload = EncodeDigitPairText(payload).value_or(std::string());
  }
  AppendElement(body, "cgi_data", payload);
  return body;
}

std::string RefusalEnvelope() {
  TSetupAnswer refusal;
  refusal.status = 3;
  return BuildEnvelope(refusal);
}

}  // namespace kestrom::setup_server
