// Version parsing, ordering and the range test of the version searches.
#include "install/model/versions.h"

#include <cstdint>
#include <limits>

namespace kestrom {

namespace {

// A decimal 32-bit integer: optional leading blanks, an optional sign, at least one digit and nothing after;
// 0 for anything else, also on overflow.
std::int32_t PartValue(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // A text of only blanks or a lone sign, such as "-", gives 0.
  if (at == text.size()) return 0;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // The bound is one above the int32 maximum so 2147483648 can still become the minimum when
    // negated; stopping here also keeps the int64 from overflowing.
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return 0;
  }
  if (negative) value = -value;
  // A positive 2147483648 passes the loop but not this test, giving 0.
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

int Compare(std::int32_t a, std::int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

TNxVersion ParseVersion(std::string_view text) {
  std::int32_t parts[4] = {0, 0, 0, 0};
  std::size_t start = 0;
  // start may equal the size after a trailing dot, and the empty part then parses to 0: "1." gives
  // parts 1,0,0,0, and "1.2.3.4.5" stops after four parts, ignoring ".5".
  for (int index = 0; index < 4 && start <= text.size(); ++index) {
    const std::size_t dot = text.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
    parts[index] = PartValue(text.substr(start, end - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return TNxVersion{parts[0], parts[1], parts[2], parts[3]};
}

bool IsEmptyVersion(const TNxVersion& version) { return version == TNxVersion{}; }

// Build is the most significant part: a Build of 5 orders above a Build of 4 whatever the Major
// values.
int CompareVersions(const TNxVersion& a, const TNxVersion& b) {
  if (int order = Compare(a.Build, b.Build); order != 0) return order;
  if (int order = Compare(a.Major, b.Major); order != 0) return order;
  if (int order = Compare(a.Minor, b.Minor); order != 0) return order;
  return Compare(a.Release, b.Release);
}

bool VersionInRange(const TNxVersion& version, const TNxVersion& from, const TNxVersion& to,
                    TXUISearchCheckOptions options) {
  // Both ends are inclusive; a from above to rejects every version.
  if (CompareVersions(from, version) > 0 || CompareVersions(version, to) > 0) return false;
  if (options == optcBuild) return from.Build <= version.Build && version.Build <= to.Build;
  return true;
}

}  // namespace kestrom
