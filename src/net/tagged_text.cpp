// The first element of the server's tagged text.
#include "net/tagged_text.h"

namespace kestrom {

std::string_view FirstElement(std::string_view text, std::string_view open, std::string_view close) {
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  const std::size_t content = start + open.size();
  const std::size_t end = text.find(close, content);
  if (end == std::string_view::npos) return {};
  return text.substr(content, end - content);
}

}  // namespace kestrom
