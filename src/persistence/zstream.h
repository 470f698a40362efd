// zlib-format compression (in one piece for bytes in memory, or as a stream) and decompression with progress: the
// codec of the container's items and blobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/exceptions.h"
#include "core/progress.h"
#include "core/stream.h"

namespace kestrom {

// Compression levels, stored as 0 to 3; zlib levels 0, 1, -1 (its default, 6) and 9.
enum class TXCompressionLevel : std::uint8_t { clNone = 0, clFastest = 1, clDefault = 2, clMax = 3 };

// The zlib level of a compression level.
int ZlibLevel(TXCompressionLevel level);

// A zlib failure (a stream error, damaged data, out of memory) inside the compression streams.
class EZlibError : public Exception {
 public:
  using Exception::Exception;
};

// The codec of every writer of bytes held in memory (container items, group data, "CData" properties): `size`
// bytes at `data` deflated at `level` as one complete zlib stream (the header 78 01 for clNone and clFastest,
// 78 9C for clDefault, 78 DA for clMax; deflate data with a 32 KiB window; the Adler-32 trailer), which any
// zlib decoder inflates. The same bytes at the same level always give the same stream. Raises EZlibError when
// memory runs out.
// Thread-safety: any thread; each thread keeps its own compressor for each level.
std::vector<std::uint8_t> CompressZlibStream(const void* data, std::size_t size, TXCompressionLevel level);

// Deflates into `dest`, at the destination's current position, as one complete zlib stream (zlib header,
// deflate data with window bits 15, memory level 8, default strategy, Adler-32 trailer). The stream is
// finished by Finish or, failing that, by the destructor (which swallows errors: call Finish to see them).
// Progress: after each block the input consumed so far, as a rounded percentage of `expected_total`
// (nothing when it is 0), goes to the progress object's SetPercent.
// Thread-safety: one thread at a time.
class TXZCompressionStream {
 public:
  TXZCompressionStream(XStream& dest, TXCompressionLevel level, std::int64_t expected_total = 0);
  ~TXZCompressionStream();
  TXZCompressionStream(const TXZCompressionStream&) = delete;
  TXZCompressionStream& operator=(const TXZCompressionStream&) = delete;

  // Compresses `count` bytes. Raises EZlibError or EStreamError.
  void Write(const void* buffer, std::int64_t count, TXProgress* progress = nullptr);
  // Compresses `count` bytes of `source` from its current position (0: the whole source from its start)
  // through a 1 MiB buffer; answers the count read. Raises EStreamError when the source ends early.
  std::int64_t CopyFrom(XStream& source, std::int64_t count, TXProgress* progress = nullptr);
  // Ends the zlib stream (writes the trailer); later calls do nothing.
  void Finish();

  std::int64_t TotalIn() const;
  std::int64_t TotalOut() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Inflates one zlib stream read from `source`, from the source's current position. The source is read in
// 64 KiB blocks, so reads go past the end of the zlib stream (by up to 64 KiB) and leave the source's position
// undefined: bound the source with a sub-stream when bytes that follow must stay unread. The zlib header is
// checked first (method deflate, window at most 32 KiB, header check, no preset dictionary), the Adler-32
// trailer at the end. A source that raises fails the stream: its exception propagates, later reads raise
// EZlibError. Thread-safety: one thread at a time.
class TXZDecompressionStream {
 public:
  explicit TXZDecompressionStream(XStream& source, std::int64_t expected_total = 0);
  ~TXZDecompressionStream();
  TXZDecompressionStream(const TXZDecompressionStream&) = delete;
  TXZDecompressionStream& operator=(const TXZDecompressionStream&) = delete;

  // Inflates up to `count` bytes; answers the count produced (less only at the end of the zlib stream).
  // Raises EZlibError for damaged data or a source that ends before the zlib stream does.
  std::int64_t Read(void* buffer, std::int64_t count, TXProgress* progress = nullptr);
  // Inflates in 64 KiB blocks into `dest` until the zlib stream ends; answers the count written. `expected`
  // is the total for progress (0: none).
  std::int64_t CopyTo(XStream& dest, std::int64_t expected = 0, TXProgress* progress = nullptr);
  // True once the zlib stream's end (its Adler-32 trailer, checked) was reached.
  bool Finished() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrom
