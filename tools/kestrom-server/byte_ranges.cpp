// Fitting Range headers to a file and laying out partial answers.
#include "byte_ranges.h"

namespace kestrom::setup_server {
namespace {

// Formats the Content-Range value of one range: first 0 and last 499 of a 1000-byte file give
// "bytes 0-499/1000".
std::string ContentRange(const TByteRange& range, std::uint64_t size) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
}

}  // namespace

TRangePlan PlanRanges(const httplib::Ranges& asked, std::uint64_t size) {
  TRangePlan plan;
  // An empty list or one longer than kMaxRanges returns the default plan, whose kind is kWhole.
  if (asked.empty() || asked.size() > kMaxRanges) return plan;
  for (const auto& [first, last] : asked) {
    TByteRange range;
    if (first < 0) {
      // A suffix: the last `last` bytes.
      if (last <= 0 || size == 0) continue;
      const auto length = static_cast<std::uint64_t>(last);
      // Suffix 500 of a 1000-byte file gives 500-999; suffix 1500 is clamped to 0-999.
      range.first = length >= size ? 0 : size - length;
      range.last = size - 1;
    } else {
      if (static_cast<std::uint64_t>(first) >= size) continue;
      range.first = static_cast<std::uint64_t>(first);
      // An open end (-1) or a last byte past the end becomes size - 1, so 900-2000 of a 1000-byte
      // file gives 900-999.
      range.last = last < 0 || static_cast<std::uint64_t>(last) >= size ? size - 1 : static_cast<std::uint64_t>(last);
      if (range.last < range.first) continue;
    }
    // Each kept range must start after the previous kept one ends; overlap or descending order
    // discards every range and falls back to kWhole.
    if (!plan.ranges.empty() && range.first <= plan.ranges.back().last) return TRangePlan{};
    plan.ranges.push_back(range);
  }
  // Reached when no range overlapped; if every range was dropped as unsatisfiable, the plan is a
  // 416.
  plan.kind = plan.ranges.empty() ? TRangeKind::kUnsatisfiable : TRangeKind::kPartial;
  return plan;
}

TPartialAnswer PartialAnswer(const std::vector<TByteRange>& ranges, std::uint64_t size, const std::string& content_type,
                             const std::string& boundary) {
  TPartialAnswer answer;
  if (ranges.size() == 1) {
    // One file piece with no text: its offset is the first byte and its length is last - first +
    // 1.
    answer.pieces.push_back({std::string(), ranges.front().first, ranges.front().last - ranges.front().first + 1});
    answer.content_type = content_type;
    answer.content_range = ContentRange(ranges.front(), size);
    return answer;
  }
  answer.content_type = "multipart/byteranges; boundary=" + boundary;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const TByteRange& range = ranges[i];
    // Each part is a text piece holding the delimiter and part headers, then a file piece; the
    // CRLF before every delimiter after the first ends the previous part's bytes.
    answer.pieces.push_back({std::string(i == 0 ? "" : "\r\n") + "--" + boundary + "\r\nContent-Type: " + content_type +
                                 "\r\nContent-Range: " + ContentRange(range, size) + "\r\n\r\n",
                             0, 0});
    answer.pieces.push_back({std::string(), range.first, range.last - range.first + 1});
  }
  // The closing delimiter, with "--" after the boundary, ends the multipart body.
  answer.pieces.push_back({"\r\n--" + boundary + "--\r\n", 0, 0});
  return answer;
}

}  // namespace kestrom::setup_server
