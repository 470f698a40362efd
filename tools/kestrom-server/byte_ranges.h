// How a GET of a file answers its Range header: the whole file, one range, a multipart of a few, or 416.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <httplib.h>

#include "file_body.h"

namespace kestrom::setup_server {

// Range headers with more ranges than this are answered with the whole file.
inline constexpr std::size_t kMaxRanges = 8;

// One satisfiable range: its first and last byte (inclusive).
struct TByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

enum class TRangeKind {
  kWhole,          // 200 with the whole file: no Range header, or one the server ignores
  kPartial,        // 206 with `ranges`
  kUnsatisfiable,  // 416 with "Content-Range: bytes */SIZE"
};

struct TRangePlan {
  TRangeKind kind = TRangeKind::kWhole;
  std::vector<TByteRange> ranges;  // ascending and disjoint
};

// The answer to the ranges of a Range header (httplib's pairs: -1 for a bound left out) for a file of `size`
// bytes. Each range is fitted to the file as HTTP reads it: a last byte past the end stands for the last
// byte, a suffix longer than the file for the whole file, and a range that starts at or past the end (or the
// empty suffix "-0") is dropped; none left is kUnsatisfiable. More than kMaxRanges ranges, or ranges that
// overlap or come out of order, are ignored (kWhole): a server may ignore a Range header (RFC 9110, 14.2,
// which names exactly these as signs of a broken client or an attack); the whole file is a correct answer to
// any client, costs no more than a plain GET, while a 416 would fail a client whose odd request has an answer.
TRangePlan PlanRanges(const httplib::Ranges& asked, std::uint64_t size);

// The body and headers of a 206 answer to `ranges` (at least one) of a file of `size` bytes with media type
// `content_type`. One range: its bytes, with `content_range`. Several: multipart/byteranges with `boundary`,
// each part carrying its own Content-Range; `content_range` is then empty.
struct TPartialAnswer {
  std::vector<TBodyPiece> pieces;
  std::string content_type;
  std::string content_range;
};
TPartialAnswer PartialAnswer(const std::vector<TByteRange>& ranges, std::uint64_t size, const std::string& content_type,
                             const std::string& boundary);

}  // namespace kestrom::setup_server
