// Byte streams: the abstract stream with position and size, and the memory and string streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/exceptions.h"

namespace kestrom {

enum class XSeekOrigin { kBeginning, kCurrent, kEnd };

// Raised by the Buffer operations when fewer bytes than asked could be read or written.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A positioned sequence of bytes. Read and Write move as far as they can and answer the count moved (never
// negative; a read may deliver fewer bytes than asked before the end, and 0 only at the end); ReadBuffer and
// WriteBuffer move exactly `count` bytes, reading or writing as often as needed, or raise EStreamError.
// Positions and sizes are signed 64-bit; a position may lie beyond the end (writing there extends the stream,
// filling the gap with zeros where the stream supports it).
// Thread-safety: one thread at a time.
class XStream {
 public:
  XStream() = default;
  XStream(const XStream&) = delete;
  XStream& operator=(const XStream&) = delete;
  virtual ~XStream() = default;

  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves the position and answers the new one; raises EStreamError for a negative result.
  virtual std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) = 0;
  virtual std::int64_t Size() = 0;
  // Truncates or extends the stream; the position is kept (it may end up beyond the end).
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, XSeekOrigin::kCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, XSeekOrigin::kBeginning); }

  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);

  // Copies `count` bytes from the current position of `source` to this stream's position; count 0 copies the
  // whole source from its start. Answers the count copied; raises EStreamError when the source ends early.
  std::int64_t CopyFrom(XStream& source, std::int64_t count);
};

// Where a seek from `position` in a stream of `size` bytes lands; raises EStreamError for a negative or
// overflowing result.
std::int64_t SeekedPosition(std::int64_t position, std::int64_t size, std::int64_t offset, XSeekOrigin origin);

// A stream over a growable, contiguous buffer of bytes in memory: Buffer is std::vector<std::uint8_t> or
// std::string. Writing at the end appends (copied once, the new space not zero-filled first); writing beyond the
// end fills the gap with zeros; reads stop at the end.
template <class Buffer>
class XBasicMemoryStream : public XStream {
 public:
  XBasicMemoryStream() = default;
  explicit XBasicMemoryStream(Buffer bytes) : bytes_(std::move(bytes)) {}

  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t size = Size();
    if (count <= 0 || position_ >= size) return 0;
    const std::int64_t moved = std::min(count, size - position_);
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(moved));
    position_ += moved;
    return moved;
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (count <= 0) return 0;
    if (count > std::numeric_limits<std::int64_t>::max() - position_) throw EStreamError("Stream write error");
    const std::int64_t end = position_ + count;
    const auto* bytes = static_cast<const typename Buffer::value_type*>(buffer);
    if (position_ == Size()) {
      bytes_.insert(bytes_.end(), bytes, bytes + count);
    } else {
      if (end > Size()) bytes_.resize(static_cast<std::size_t>(end));
      std::memcpy(bytes_.data() + position_, bytes, static_cast<std::size_t>(count));
    }
    position_ = end;
    return count;
  }
  std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) override {
    position_ = SeekedPosition(position_, Size(), offset, origin);
    return position_;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  void SetSize(std::int64_t size) override {
    if (size < 0) throw EStreamError("Stream size cannot be negative");
    bytes_.resize(static_cast<std::size_t>(size));
  }

  // The bytes (the whole stream, whatever the position). Appending to Bytes() leaves the position alone.
  const Buffer& Bytes() const { return bytes_; }
  Buffer& Bytes() { return bytes_; }

 protected:
  Buffer bytes_;
  std::int64_t position_ = 0;
};

// A stream over a growable buffer in memory.
class XMemoryStream : public XBasicMemoryStream<std::vector<std::uint8_t>> {
 public:
  using XBasicMemoryStream::XBasicMemoryStream;
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }
};

// A memory stream holding a text's bytes as they are (UTF-8 in this program).
class XStringStream : public XMemoryStream {
 public:
  XStringStream() = default;
  explicit XStringStream(const std::string& text)
      : XMemoryStream(std::vector<std::uint8_t>(text.begin(), text.end())) {}
  std::string DataString() const { return std::string(Bytes().begin(), Bytes().end()); }
};

}  // namespace kestrom
