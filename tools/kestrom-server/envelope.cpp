// Setup server answers: payload layout, digit-pair encoding and the envelope.
#include "envelope.h"

#include <cstddef>
#include <cstdint>

#include "core/digit_alphabet.h"
#include "core/utf8_text.h"

namespace kestrom::setup_server {
namespace {

// Writes <name>text</name> with the text inserted exactly as given.
void AppendElement(std::string& out, const std::string& name, const std::string& text) {
  out += '<';
  out += name;
  out += '>';
  out += text;
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

// Fields appear in the answer's order; a localized field whose parts are both empty still appears
// as an empty element.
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

// Each code point becomes two symbols: 'A' (65) gives digits 65 / 25 = 2 and 65 % 25 = 15, and the
// largest character, 624, gives 24 and 24.
std::optional<std::string> EncodeDigitPairText(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size() * 2);
  std::size_t position = 0;
  while (position < utf8.size()) {
    const std::optional<char32_t> character = DecodeUtf8Character(utf8, position);
    // DecodeUtf8Character advances `position`; an invalid sequence or a character too large ends
    // the encoding with nothing.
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
  // Status 3 ends after cgi_status, with no cgi_data element at all.
  if (answer.status == 3) return body;
  std::string payload;
  // Only status 1 carries a payload; every other status except 3 gets an empty cgi_data.
  if (answer.status == 1) {
    payload = BuildPayload(answer);
    // value_or turns a payload that cannot be encoded into an empty cgi_data instead of a failure.
    if (answer.format == 1) payload = EncodeDigitPairText(payload).value_or(std::string());
  }
  AppendElement(body, "cgi_data", payload);
  return body;
}

// Only the status is set; the format keeps TSetupAnswer's default.
std::string RefusalEnvelope() {
  TSetupAnswer refusal;
  refusal.status = 3;
  return BuildEnvelope(refusal);
}

}  // namespace kestrom::setup_server
