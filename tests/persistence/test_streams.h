// Stream fixtures for the persistence tests: short reads, failing reads and writes, read tracking, test bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/stream.h"

namespace kestrom::testing {

// A memory stream whose Read hands out at most 1, 7, 3, 13, 2, 5, ... bytes per call (a fixed cycle of odd
// sizes), as a pipe or a network body does: readers must not take a short read for the end.
class PiecewiseStream : public XMemoryStream {
 public:
  using XMemoryStream::XMemoryStream;
  std::int64_t Read(void* buffer, std::int64_t count) override {
    static constexpr std::int64_t kPieces[] = {1, 7, 3, 13, 2, 5, 11, 4093};
    const std::int64_t piece = kPieces[next_++ % std::size(kPieces)];
    return XMemoryStream::Read(buffer, std::min(count, piece));
  }

 private:
  std::size_t next_ = 0;
};

// A memory stream that raises EStreamError once a read or a write would reach beyond byte `fail_at`.
class FailingStream : public XMemoryStream {
 public:
  FailingStream(std::vector<std::uint8_t> bytes, std::int64_t fail_at)
      : XMemoryStream(std::move(bytes)), fail_at_(fail_at) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (Position() + count > fail_at_) throw EStreamError("injected read fault");
    return XMemoryStream::Read(buffer, count);
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (Position() + count > fail_at_) throw EStreamError("injected write fault");
    return XMemoryStream::Write(buffer, count);
  }

 private:
  std::int64_t fail_at_;
};

// A memory stream that remembers the end of the furthest byte range read from it.
class TrackingStream : public XMemoryStream {
 public:
  using XMemoryStream::XMemoryStream;
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t moved = XMemoryStream::Read(buffer, count);
    furthest_ = std::max(furthest_, Position());
    return moved;
  }
  std::int64_t Furthest() const { return furthest_; }

 private:
  std::int64_t furthest_ = 0;
};

// `size` pseudo-random bytes (incompressible), the same for the same seed.
inline std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(engine());
  return bytes;
}

// `size` bytes of repetitive text (compresses well).
inline std::vector<std::uint8_t> TextBytes(std::size_t size) {
  static const std::string kLine = "Setup copies the files; the quick brown fox jumps over the lazy dog.\r\n";
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(kLine[(i * 7 / 5) % kLine.size()]);
  return bytes;
}

}  // namespace kestrom::testing
