// Reading elements out of the setup server's tagged text (the envelope and the answer inside it).
#pragma once

#include <string_view>

namespace kestrom {

// The text between the first `open` tag of `text` and the first `close` tag after it; empty when either is
// missing. No nesting, no escapes: the tags are literal text. Any thread.
//
//   FirstElement("<a>1</a><a>2</a>", "<a>", "</a>") == "1"
std::string_view FirstElement(std::string_view text, std::string_view open, std::string_view close);

}  // namespace kestrom
