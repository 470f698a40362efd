// The wire format between a published window's socket and the processes that message it.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/byte_order.h"

namespace kestrom::internal {

// A published window listens on a Unix stream socket `<runtime>/kestrom/windows/<pid>.<window>.sock`. A client
// connects (the server checks with SO_PEERCRED that it is the same user), writes one request, reads one
// reply, and both close. All numbers are little-endian.
//
// Request:
//   OFFSET  SIZE  FIELD
//        0     4  magic "KWQ1"
//        4     4  kind: 1 describe, 2 send, 3 post
//        8     4  message number
//       12     4  reserved, 0
//       16     8  wParam (unsigned)
//       24     8  lParam (signed)
//
// Reply to describe:
//   OFFSET  SIZE  FIELD
//        0     4  magic "KWR1"
//        4     4  status: 1
//        8     8  process id
//       16     2  class name length C (at most kMaxTextBytes)
//       18     2  title length T (at most kMaxTextBytes)
//       20     C  class name, UTF-8
//     20+C     T  title, UTF-8
//
// Reply to send and post:
//   OFFSET  SIZE  FIELD
//        0     4  magic "KWR1"
//        4     4  status: 1 delivered (send) or queued (post), 0 the window is gone
//        8     8  the procedure's result (send; 0 for post)
inline constexpr char kRequestMagic[4] = {'K', 'W', 'Q', '1'};
inline constexpr char kReplyMagic[4] = {'K', 'W', 'R', '1'};
inline constexpr std::size_t kRequestSize = 32;
inline constexpr std::size_t kReplyHeaderSize = 16;
inline constexpr std::size_t kDescribeHeaderSize = 20;
inline constexpr std::size_t kMaxTextBytes = 4096;

enum class RequestKind : std::uint32_t { kDescribe = 1, kSend = 2, kPost = 3 };

struct Request {
  RequestKind kind = RequestKind::kDescribe;
  std::uint32_t msg = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};

inline void EncodeRequest(const Request& request, unsigned char (&out)[kRequestSize]) {
  std::memcpy(out, kRequestMagic, 4);
  PutLE32(out + 4, static_cast<std::uint32_t>(request.kind));
  PutLE32(out + 8, request.msg);
  PutLE32(out + 12, 0);
  PutLE64(out + 16, request.wparam);
  PutLE64(out + 24, static_cast<std::uint64_t>(request.lparam));
}

// Null when the bytes are not a well-formed request.
inline std::optional<Request> DecodeRequest(const unsigned char (&in)[kRequestSize]) {
  if (std::memcmp(in, kRequestMagic, 4) != 0) return std::nullopt;
  const std::uint32_t kind = GetLE32(in + 4);
  if (kind < 1 || kind > 3) return std::nullopt;
  Request request;
  request.kind = static_cast<RequestKind>(kind);
  request.msg = GetLE32(in + 8);
  request.wparam = GetLE64(in + 16);
  request.lparam = static_cast<std::int64_t>(GetLE64(in + 24));
  return request;
}

}  // namespace kestrom::internal
