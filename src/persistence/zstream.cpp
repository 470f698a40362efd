// zlib-format compression through libdeflate (bytes in memory) and zlib's deflate (streams), and decompression
// through ISA-L's inflate.
#include "persistence/zstream.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

namespace kestrom {

namespace {

constexpr std::int64_t kCopyBlock = 0x100000;  // CopyFrom's buffer
constexpr std::size_t kDeflateOutBlock = 0x10000;
constexpr std::size_t kInflateInBlock = 0x10000;
constexpr std::int64_t kInflateBlock = 0x10000;  // CopyTo's blocks
// Both libraries count in 32 bits; larger buffers are handed over in pieces of at most this size.
constexpr std::int64_t kMaxPiece = std::int64_t{1} << 30;

// The rounded percentage `done` of `total` to the progress object; nothing without one or without a total.
void ReportPercent(TXProgress* progress, std::int64_t done, std::int64_t total) {
  if (progress == nullptr || total <= 0) return;
  if (done >= total) {
    progress->SetPercent(100);
  } else if (done <= std::numeric_limits<std::int64_t>::max() / 100) {
    progress->SetPercent(static_cast<std::uint32_t>(RoundHalfEven(done * 100, total)));
  } else {
    progress->SetPercent(static_cast<std::uint32_t>(RoundHalfEven(done, total / 100)));
  }
}

std::string DeflateFailure(const char* step, int code, const z_stream& z) {
  std::string text = std::string("zlib compression failed in ") + step + ": ";
  switch (code) {
    case Z_MEM_ERROR: text += "out of memory"; break;
    case Z_STREAM_ERROR: text += "invalid parameters or stream state"; break;
    case Z_VERSION_ERROR: text += "incompatible zlib library version"; break;
    case Z_BUF_ERROR: text += "no progress was possible"; break;
    default: text += "error " + std::to_string(code); break;
  }
  if (z.msg != nullptr) text += std::string(" (") + z.msg + ")";
  return text;
}

std::string InflateFailure(int code, std::int64_t offset) {
  std::string what;
  switch (code) {
    case ISAL_INVALID_BLOCK: what = "damaged zlib data: invalid deflate block"; break;
    case ISAL_INVALID_SYMBOL: what = "damaged zlib data: invalid deflate symbol"; break;
    case ISAL_INVALID_LOOKBACK:
      what = "damaged zlib data: a back-reference reaches before the start of the data";
      break;
    case ISAL_INVALID_WRAPPER: what = "not a zlib stream: invalid zlib header"; break;
    case ISAL_UNSUPPORTED_METHOD:
      what = "not a zlib stream: the header names a compression method other than deflate";
      break;
    case ISAL_INCORRECT_CHECKSUM: what = "damaged zlib data: Adler-32 checksum mismatch"; break;
    case ISAL_NEED_DICT: what = "unsupported zlib stream: it needs a preset dictionary"; break;
    default: what = "zlib decompression failed with error " + std::to_string(code); break;
  }
  return what + " (near compressed byte " + std::to_string(offset) + ")";
}

// Checks the two-byte zlib header (RFC 1950) so that a stream that is not zlib gets a precise reason; an empty
// result means the header is acceptable.
std::string ZlibHeaderFault(std::uint8_t cmf, std::uint8_t flg) {
  char bytes[8];
  std::snprintf(bytes, sizeof bytes, "%02X %02X", cmf, flg);
  const std::string shown = std::string(" (header bytes ") + bytes + ")";
  if ((cmf & 0x0F) != 8) {
    return "not a zlib stream: compression method " + std::to_string(cmf & 0x0F) + " is not deflate" + shown;
  }
  if ((cmf >> 4) > 7) return "not a zlib stream: the window size is larger than 32 KiB" + shown;
  if ((cmf * 256 + flg) % 31 != 0) return "not a zlib stream: the header check failed" + shown;
  if ((flg & 0x20) != 0) return "unsupported zlib stream: it needs a preset dictionary" + shown;
  return {};
}

// libdeflate's level for a compression level: the same numbers as zlib's (its default, 6, for clDefault).
int LibdeflateLevel(TXCompressionLevel level) {
  const int zlib_level = ZlibLevel(level);
  return zlib_level == Z_DEFAULT_COMPRESSION ? 6 : zlib_level;
}

// One libdeflate compressor per level for the calling thread, made on first use and freed with the thread.
libdeflate_compressor& ThreadCompressor(TXCompressionLevel level) {
  struct Free {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
  };
  thread_local std::unique_ptr<libdeflate_compressor, Free> compressors[4];
  const int libdeflate_level = LibdeflateLevel(level);  // raises for a level outside the four
  auto& slot = compressors[static_cast<std::size_t>(level)];
  if (!slot) {
    slot.reset(libdeflate_alloc_compressor(libdeflate_level));
    if (!slot) throw EZlibError("zlib compression failed: out of memory for the compressor");
  }
  return *slot;
}

}  // namespace

std::vector<std::uint8_t> CompressZlibStream(const void* data, std::size_t size, TXCompressionLevel level) {
  libdeflate_compressor& compressor = ThreadCompressor(level);
  std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(&compressor, size));
  const std::size_t made = libdeflate_zlib_compress(&compressor, data, size, out.data(), out.size());
  // Within the bound libdeflate always succeeds; 0 would mean a broken invariant of the library.
  if (made == 0) throw EZlibError("zlib compression failed: the output did not fit its bound");
  out.resize(made);
  out.shrink_to_fit();  // streams wait for their writer: they hold what they need, not the bound
  return out;
}

int ZlibLevel(TXCompressionLevel level) {
  switch (level) {
    case TXCompressionLevel::clNone: return Z_NO_COMPRESSION;
    case TXCompressionLevel::clFastest: return Z_BEST_SPEED;
    case TXCompressionLevel::clDefault: return Z_DEFAULT_COMPRESSION;
    case TXCompressionLevel::clMax: return Z_BEST_COMPRESSION;
  }
  throw EZlibError("invalid compression level " + std::to_string(static_cast<int>(level)));
}

// ---------------------------------------------------------------------------------------------------------------
// Compression

struct TXZCompressionStream::State {
  XStream* dest = nullptr;
  z_stream z{};
  bool initialised = false;
  bool finished = false;  // the trailer was written (or a failure made the stream unusable)
  bool failed = false;
  std::int64_t expected_total = 0;
  std::int64_t total_in = 0;
  std::int64_t total_out = 0;
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(kDeflateOutBlock);

  // Deflates `count` bytes with `flush` for the last piece; with Z_FINISH, until the stream has ended.
  void Pump(const std::uint8_t* data, std::int64_t count, int flush, TXProgress* progress) {
    if (failed) throw EZlibError("zlib compression stream used after an earlier failure");
    if (finished) throw EZlibError("zlib compression stream used after it was finished");
    try {
      std::int64_t left = count;
      do {
        const std::int64_t piece = std::min(left, kMaxPiece);
        const bool last = piece == left;
        z.next_in = const_cast<Bytef*>(data);  // zlib's interface is not const-correct; it does not write there
        z.avail_in = static_cast<uInt>(piece);
        const int piece_flush = last ? flush : Z_NO_FLUSH;
        for (;;) {
          z.next_out = out.data();
          z.avail_out = static_cast<uInt>(out.size());
          const uInt in_before = z.avail_in;
          const int result = deflate(&z, piece_flush);
          if (result == Z_STREAM_ERROR) throw EZlibError(DeflateFailure("deflate", result, z));
          total_in += in_before - z.avail_in;
          const std::size_t produced = out.size() - z.avail_out;
          if (produced > 0) {
            dest->WriteBuffer(out.data(), static_cast<std::int64_t>(produced));
            total_out += static_cast<std::int64_t>(produced);
          }
          ReportPercent(progress, total_in, expected_total);
          if (result == Z_STREAM_END) break;
          // Without Z_FINISH all input is taken once deflate leaves output space unused.
          if (piece_flush != Z_FINISH && z.avail_out != 0) break;
        }
        data += piece;
        left -= piece;
      } while (left > 0);
    } catch (...) {
      failed = true;
      throw;
    }
  }
};

TXZCompressionStream::TXZCompressionStream(XStream& dest, TXCompressionLevel level, std::int64_t expected_total)
    : state_(std::make_unique<State>()) {
  state_->dest = &dest;
  state_->expected_total = expected_total;
  const int result = deflateInit2(&state_->z, ZlibLevel(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) throw EZlibError(DeflateFailure("deflateInit2", result, state_->z));
  state_->initialised = true;
}

TXZCompressionStream::~TXZCompressionStream() {
  if (!state_->finished && !state_->failed) {
    try {
      Finish();
    } catch (...) {
      // Documented: the destructor cannot report; callers that need to know call Finish.
    }
  }
  if (state_->initialised) deflateEnd(&state_->z);
}

void TXZCompressionStream::Write(const void* buffer, std::int64_t count, TXProgress* progress) {
  if (count < 0) throw EStreamError("Compression of a negative count");
  if (count == 0) return;
  state_->Pump(static_cast<const std::uint8_t*>(buffer), count, Z_NO_FLUSH, progress);
}

std::int64_t TXZCompressionStream::CopyFrom(XStream& source, std::int64_t count, TXProgress* progress) {
  if (count < 0) throw EStreamError("Compression of a negative count");
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(count, kCopyBlock)));
  std::int64_t left = count;
  while (left > 0) {
    const std::int64_t moved = source.Read(block.data(), std::min(left, kCopyBlock));
    if (moved <= 0) {
      throw EStreamError("Stream read error: the source ended " + std::to_string(left) + " of " +
                         std::to_string(count) + " bytes early");
    }
    Write(block.data(), moved, progress);
    left -= moved;
  }
  return count;
}

void TXZCompressionStream::Finish() {
  if (state_->finished) return;
  state_->Pump(nullptr, 0, Z_FINISH, nullptr);
  state_->finished = true;
}

std::int64_t TXZCompressionStream::TotalIn() const { return state_->total_in; }

std::int64_t TXZCompressionStream::TotalOut() const { return state_->total_out; }

// ---------------------------------------------------------------------------------------------------------------
// Decompression

struct TXZDecompressionStream::State {
  XStream* source = nullptr;
  // Neither is filled with zeros first: isal_inflate_init sets what the decoder reads, and the input buffer
  // is read only where Refill wrote it (87 KB and 64 KB that every item would otherwise clear).
  std::unique_ptr<inflate_state> inflater = std::make_unique_for_overwrite<inflate_state>();
  std::unique_ptr<std::uint8_t[]> in = std::make_unique_for_overwrite<std::uint8_t[]>(kInflateInBlock);
  static constexpr std::size_t in_size = kInflateInBlock;
  bool source_ended = false;
  bool header_checked = false;
  bool finished = false;
  std::string failure;  // not empty once the stream failed; every later read raises it again
  std::int64_t expected_total = 0;
  std::int64_t consumed = 0;  // compressed bytes taken by the decoder

  // Moves the unread input to the front of the buffer and reads more behind it; notes the source's end. A
  // failing source fails this stream too: its error propagates now, later reads raise EZlibError.
  void Refill() {
    inflate_state& st = *inflater;
    if (st.avail_in > 0 && st.next_in != in.get()) std::copy_n(st.next_in, st.avail_in, in.get());
    st.next_in = in.get();
    const std::size_t kept = st.avail_in;
    std::int64_t moved = 0;
    try {
      moved = source->Read(in.get() + kept, static_cast<std::int64_t>(in_size - kept));
    } catch (const Exception& error) {
      failure = std::string("reading the compressed data failed: ") + error.what();
      throw;
    }
    if (moved <= 0) {
      source_ended = true;
    } else {
      st.avail_in = static_cast<std::uint32_t>(kept + static_cast<std::size_t>(moved));
    }
  }

  [[noreturn]] void Fail(std::string text) {
    failure = std::move(text);
    throw EZlibError(failure);
  }
};

TXZDecompressionStream::TXZDecompressionStream(XStream& source, std::int64_t expected_total)
    : state_(std::make_unique<State>()) {
  state_->source = &source;
  state_->expected_total = expected_total;
  isal_inflate_init(state_->inflater.get());
  // Parse the zlib header and verify the Adler-32 trailer.
  state_->inflater->crc_flag = ISAL_ZLIB;
  state_->inflater->next_in = state_->in.get();
  state_->inflater->avail_in = 0;
}

TXZDecompressionStream::~TXZDecompressionStream() = default;

std::int64_t TXZDecompressionStream::Read(void* buffer, std::int64_t count, TXProgress* progress) {
  State& s = *state_;
  if (count < 0) throw EStreamError("Decompression of a negative count");
  if (!s.failure.empty()) throw EZlibError(s.failure);
  inflate_state& st = *s.inflater;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t produced = 0;
  bool stalled = false;
  while (produced < count && !s.finished) {
    if ((st.avail_in == 0 || stalled) && !s.source_ended) {
      s.Refill();
    }
    if (!s.header_checked) {
      while (st.avail_in < 2 && !s.source_ended) s.Refill();
      if (st.avail_in < 2) s.Fail("truncated zlib stream: the data ended inside the 2-byte zlib header");
      const std::string fault = ZlibHeaderFault(st.next_in[0], st.next_in[1]);
      if (!fault.empty()) s.Fail(fault);
      s.header_checked = true;
    }
    const std::int64_t piece = std::min(count - produced, kMaxPiece);
    st.next_out = out + produced;
    st.avail_out = static_cast<std::uint32_t>(piece);
    const std::uint32_t in_before = st.avail_in;
    const int result = isal_inflate(&st);
    const std::int64_t taken = in_before - st.avail_in;
    const std::int64_t made = piece - st.avail_out;
    produced += made;
    s.consumed += taken;
    if (result < 0 || result == ISAL_NEED_DICT) s.Fail(InflateFailure(result, s.consumed));
    if (taken > 0 || made > 0) ReportPercent(progress, s.consumed, s.expected_total);
    if (st.block_state == ISAL_BLOCK_FINISH) {
      s.finished = true;
      break;
    }
    if (taken > 0 || made > 0) {
      stalled = false;
      continue;
    }
    if (s.source_ended) {
      s.Fail("truncated zlib stream: the compressed data ended after " + std::to_string(s.consumed) +
             " bytes, before the end of the stream");
    }
    // The decoder wants more bytes than it was given; read more behind what is left.
    if (st.avail_in == s.in_size) s.Fail("zlib decoder made no progress on a full input buffer");
    stalled = true;
  }
  return produced;
}

std::int64_t TXZDecompressionStream::CopyTo(XStream& dest, std::int64_t expected, TXProgress* progress) {
  if (expected > 0) state_->expected_total = expected;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kInflateBlock));
  std::int64_t total = 0;
  while (!Finished()) {
    const std::int64_t made = Read(block.data(), kInflateBlock, progress);
    if (made > 0) dest.WriteBuffer(block.data(), made);
    total += made;
  }
  return total;
}

bool TXZDecompressionStream::Finished() const { return state_->finished; }

}  // namespace kestrom
