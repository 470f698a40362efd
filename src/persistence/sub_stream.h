// Stream wrappers: a stream that forwards to another, and a window over part of another stream.
#pragma once

#include <cstdint>

#include "core/stream.h"

namespace kestrom {

// Forwards size, set size, seek, read and write to the wrapped stream; frees it when it owns it.
class TXStreamWrapper : public XStream {
 public:
  TXStreamWrapper(XStream* wrapped, bool owned);
  ~TXStreamWrapper() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t size) override;

  XStream* Wrapped() const { return wrapped_; }

 private:
  XStream* wrapped_;
  bool owned_;
};

// The window [Start, Start + Size) of the wrapped stream. A negative size becomes 0; a window reaching beyond
// the wrapped stream's end is cut to end there. Positions are relative to Start; reads stop at the window's
// end. Seeking from the end is relative to the window's end.
class TXCustomSubStream : public TXStreamWrapper {
 public:
  TXCustomSubStream(XStream* stream, std::int64_t size, std::int64_t start, bool owned);

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) override;
  std::int64_t Size() override { return size_; }
  // Sets the window's size (cut as above); the wrapped stream is not changed.
  void SetSize(std::int64_t size) override;

  std::int64_t Start() const { return start_; }

 private:
  std::int64_t start_;
  std::int64_t size_ = 0;
};

class TXSubStream : public TXCustomSubStream {
 public:
  using TXCustomSubStream::TXCustomSubStream;
};

}  // namespace kestrom
