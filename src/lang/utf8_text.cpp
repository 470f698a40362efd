// Well-formed UTF-8 from bytes: sequences checked one by one, malformed bytes replaced by U+FFFD.
#include "lang/utf8_text.h"

#include <cstddef>
#include <string_view>

#include "platform/case_fold.h"

namespace kestrom {

std::string ToUtf8Text(std::string bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = platform::Utf8SequenceLength(bytes, pos);
    if (length == 0) break;
    pos += length;
  }
  if (pos == bytes.size()) return bytes;  // the usual case: valid already
  std::string text(bytes, 0, pos);
  while (pos < bytes.size()) {
    const std::size_t length = platform::Utf8SequenceLength(bytes, pos);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++pos;
    } else {
      text.append(bytes, pos, length);
      pos += length;
    }
  }
  return text;
}

}  // namespace kestrom
