// Setup server answers as the client reads them: the payload's tagged keys, format-1 digit-pair text and the
// cgi_status/cgi_data envelope.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server_config.h"

namespace kestrom::setup_server {

// The largest character that format-1 text can carry: two radix-25 digits.
inline constexpr char32_t kLargestDigitPairCharacter = 25 * 25 - 1;
inline constexpr int kDigitPairRadix = 25;

// The payload of `answer`: each field as "<key>text</key>", a localized one as
// "<key><hr>Croatian</hr><en>English</en></key>" (an empty part is left out), concatenated in order.
std::string BuildPayload(const TSetupAnswer& answer);

// `utf8` as digit-pair text: every character as two digits of kDigitAlphabet in radix 25, most significant
// first. Nothing when `utf8` is not valid UTF-8 or holds a character above kLargestDigitPairCharacter.
std::optional<std::string> EncodeDigitPairText(std::string_view utf8);

// Whether every character of `utf8` can be written as digit-pair text (see EncodeDigitPairText).
bool FitsDigitPairText(std::string_view utf8);

// The response body for `answer`:
//   <cgi_status><code>S</code><format>F</format></cgi_status><cgi_data>PAYLOAD</cgi_data>
// PAYLOAD is BuildPayload, digit-pair text for format 1; status 2 has an empty cgi_data, status 3 has none.
// Precondition: the answer was checked by TServerConfig (format-1 texts fit).
std::string BuildEnvelope(const TSetupAnswer& answer);

// The refusal sent for an unknown application or version: status 3, no payload.
std::string RefusalEnvelope();

}  // namespace kestrom::setup_server
