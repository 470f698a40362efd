// TXRawStringStream: a stream over a raw byte string (std::string holding bytes, not text).
#pragma once

#include <cstdint>
#include <string>

#include "core/stream.h"

namespace kestrom {

// A positioned stream whose bytes live in a std::string, so that a received body can be searched and cut as a
// string without a copy into another container. Semantics are those of XMemoryStream: writing at the end
// appends, writing beyond the end fills the gap with zeros, reads stop at the end.
//
//   TXRawStringStream body;
//   body.Write("<cgi_status>", 12);
//   std::string_view text = body.DataString();
//
// Thread-safety: one thread at a time.
class TXRawStringStream : public XStream {
 public:
  TXRawStringStream() = default;
  explicit TXRawStringStream(std::string bytes) : bytes_(std::move(bytes)) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  void SetSize(std::int64_t size) override;

  // The bytes (the whole stream, whatever the position). Appending to Bytes() leaves the position alone.
  const std::string& DataString() const { return bytes_; }
  std::string& Bytes() { return bytes_; }
  // Empties the stream and releases its storage; the position returns to 0.
  void Clear();

 private:
  std::string bytes_;
  std::int64_t position_ = 0;
};

}  // namespace kestrom
