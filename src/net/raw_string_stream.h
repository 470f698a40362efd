// TXRawStringStream: a stream over a raw byte string (std::string holding bytes, not text).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/stream.h"

namespace kestrom {

// A memory stream whose bytes live in a std::string, so that a received body can be searched and cut as a
// string without a copy into another container (XBasicMemoryStream: the memory streams' semantics).
//
//   TXRawStringStream body;
//   body.Write("<cgi_status>", 12);
//   std::string_view text = body.DataString();
//
// Thread-safety: one thread at a time.
class TXRawStringStream : public XBasicMemoryStream<std::string> {
 public:
  TXRawStringStream() = default;
  explicit TXRawStringStream(std::string bytes) : XBasicMemoryStream(std::move(bytes)) {}

  const std::string& DataString() const { return bytes_; }
  // Empties the stream and releases its storage; the position returns to 0.
  void Clear() {
    std::string().swap(bytes_);
    position_ = 0;
  }
};

}  // namespace kestrom
