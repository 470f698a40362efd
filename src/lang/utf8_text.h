// Turning bytes that should be UTF-8 (a server's answer, a stored text) into well-formed UTF-8 text.
#pragma once

#include <string>

namespace kestrom {

// `bytes` as UTF-8 text: every byte that does not belong to a well-formed sequence (a stray continuation byte,
// a cut-off sequence, an overlong form, a surrogate, anything above U+10FFFF) becomes U+FFFD; well-formed text
// is answered unchanged. Any thread.
std::string ToUtf8Text(std::string bytes);

}  // namespace kestrom
