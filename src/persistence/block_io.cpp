// The block routines: blobs written and read with their CRC-32, as they are or as one zlib stream each.
#include "persistence/block_io.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"
#include "persistence/crc32.h"
#include "persistence/error_codes.h"
#include "persistence/stream_io_internal.h"
#include "persistence/sub_stream.h"

namespace kestrom {

namespace {

// The read size of one CRC pass (64 KiB). StreamCRC32 never allocates more than this.
constexpr std::int64_t kCrcBlock = 0x10000;
// The piece size for plain copies between streams (1 MiB).
constexpr std::int64_t kCopyBlock = 0x100000;
// The size of each read from the inflater in ReadStreamBlock, which is also the step at which
// max_output is checked.
constexpr std::int64_t kInflateBlock = 0x10000;

// Eleven bytes hold "0x", eight hexadecimal digits and the terminating zero.
std::string Hex32(std::uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Records `code` unless an inner step recorded one first, raising EXError when asked. Always answers false.
bool Fail(std::int32_t code, bool raise, std::string text) {
  ThreadErrorData().SetFirstError(code, 0, raise, std::move(text));
  return false;
}

}  // namespace

std::uint32_t StreamCRC32(XStream& stream, std::int64_t start, std::int64_t count, bool raise) {
  TXErrorData& error = ThreadErrorData();
  // Clearing the record here stops a code left by an earlier call from being kept as the first
  // one.
  error.Clear();
  const std::string where = "CRC-32 over " + std::to_string(count) + " bytes at " + std::to_string(start);
  if (count < 0 || start < 0) {
    Fail(kErrorCrcCompute, raise, where + ": negative range");
    return 0;
  }
  try {
    // The buffer is min(count, 64 KiB) bytes, so a range of 100 bytes allocates only 100.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(count, kCrcBlock)));
    stream.Seek(start, XSeekOrigin::kBeginning);
    std::uint32_t crc = 0;
    std::int64_t left = count;
    while (left > 0) {
      const std::int64_t piece = std::min(left, kCrcBlock);
      const std::int64_t moved = internal::ReadUpTo(stream, block.data(), piece);
      // Crc32 is chained through crc, so the pieces give the CRC of the whole range. For example,
      // 150000 bytes are read as 65536, 65536 and 18928.
      crc = Crc32(crc, block.data(), static_cast<std::size_t>(moved));
      // A short read means the stream ended inside the range. The partial CRC is dropped and 0 is
      // answered.
      if (moved < piece) {
        Fail(kErrorCrcCompute, raise,
             where + ": the stream ended after " + std::to_string(count - left + moved) + " bytes");
        return 0;
      }
      left -= piece;
    }
    return crc;
  } catch (const EXError&) {
    throw;
  } catch (const Exception& failure) {
    Fail(kErrorCrcCompute, raise, where + ": " + failure.what());
    return 0;
  }
}

bool CheckBufferCRC(std::uint32_t expected, const void* buffer, std::int64_t count, bool raise) {
  ThreadErrorData().Clear();
  // The count is cast to size_t only after the negative check.
  if (count < 0) return Fail(kErrorCrcMismatch, raise, "CRC-32 check over a negative count");
  const std::uint32_t actual = Crc32(0, buffer, static_cast<std::size_t>(count));
  if (actual == expected) return true;
  return Fail(kErrorCrcMismatch, raise,
              "CRC-32 mismatch over " + std::to_string(count) + " bytes: expected " + Hex32(expected) + ", computed " +
                  Hex32(actual));
}

bool CheckStreamCRC(std::uint32_t expected, XStream& stream, bool raise) {
  ThreadErrorData().Clear();
  std::int64_t size = 0;
  try {
    size = stream.Size();
  } catch (const Exception& failure) {
    return Fail(kErrorCrcCompute, raise, std::string("CRC-32 check: the stream's size is unknown: ") + failure.what());
  }
  // StreamCRC32 runs without raise. If it fails, its kErrorCrcCompute stays recorded, because
  // SetFirstError keeps the first code; Fail below only adds the raise.
  const std::uint32_t actual = StreamCRC32(stream, 0, size);
  if (ThreadErrorData().Code != 0) return Fail(kErrorCrcMismatch, raise, {});
  if (actual == expected) return true;
  return Fail(kErrorCrcMismatch, raise,
              "CRC-32 mismatch over " + std::to_string(size) + " bytes: expected " + Hex32(expected) + ", computed " +
                  Hex32(actual));
}

bool WriteBufferBlock(XStream& dest, std::uint32_t& crc, std::int64_t& start, TXCompressionLevel level,
                      std::int64_t count, const void* buffer, std::int64_t& stored, bool raise) {
  ThreadErrorData().Clear();
  stored = 0;
  if (count < 0) return Fail(kErrorWrite, raise, "write block of a negative count");
  try {
    // The CRC covers the uncompressed bytes, so a reader checks it after inflating.
    crc = Crc32(0, buffer, static_cast<std::size_t>(count));
    // start is set even for count 0. In that case nothing is written and stored stays 0.
    start = dest.Position();
    if (count == 0) return true;
    if (level != TXCompressionLevel::clNone) {
      TXZCompressionStream compressor(dest, level, count);
      compressor.Write(buffer, count);
      // Finish completes the zlib stream before the position is read, so stored counts all of its
      // bytes.
      compressor.Finish();
    } else {
      dest.WriteBuffer(buffer, count);
    }
    stored = dest.Position() - start;
    return true;
  } catch (const EXError&) {
    throw;
  } catch (const Exception& failure) {
    return Fail(kErrorWrite, raise, "write block of " + std::to_string(count) + " bytes: " + failure.what());
  }
}

bool WriteStreamBlock(XStream& dest, std::uint32_t& crc, std::int64_t& start, TXCompressionLevel level, XStream& source,
                      std::int64_t source_start, std::int64_t count, std::int64_t& stored, bool raise) {
  ThreadErrorData().Clear();
  stored = 0;
  if (count < 0) return Fail(kErrorWrite, raise, "write block of a negative count");
  // The CRC pass reads the source range and moves the source's position. The Seek below puts it
  // back at source_start before copying.
  crc = StreamCRC32(source, source_start, count);
  if (ThreadErrorData().Code != 0) return Fail(kErrorWrite, raise, {});
  const std::string where = "write block of " + std::to_string(count) + " bytes from " + std::to_string(source_start);
  try {
    start = dest.Position();
    if (count == 0) return true;
    source.Seek(source_start, XSeekOrigin::kBeginning);
    if (level != TXCompressionLevel::clNone) {
      TXZCompressionStream compressor(dest, level, count);
      compressor.CopyFrom(source, count);
      compressor.Finish();
    } else {
      internal::CopyExactly(dest, source, count, kCopyBlock);
    }
    stored = dest.Position() - start;
    return true;
  } catch (const EXError&) {
    throw;
  } catch (const Exception& failure) {
    return Fail(kErrorWrite, raise, where + ": " + failure.what());
  }
}

bool ReadStreamBlock(XStream& source, std::uint32_t expected, XStream& dest, bool compressed, std::int64_t count,
                     std::int64_t position, bool raise, std::int64_t max_output) {
  ThreadErrorData().Clear();
  const std::string where = std::string("read ") + (compressed ? "compressed " : "") + "block of " +
                            std::to_string(count) + " bytes at " + std::to_string(position);
  if (count < 0 || position < 0) return Fail(kErrorRead, raise, where + ": negative size or position");
  // A negative limit is treated as 0, so any inflated output then fails.
  if (max_output < 0) max_output = 0;
  try {
    // Only the position is reset, so the block's bytes are written from offset 0.
    dest.SetPosition(0);
    if (count != 0) {
      source.Seek(position, XSeekOrigin::kBeginning);
      if (compressed) {
        // The decoder reads ahead; the window keeps it inside this block.
        TXSubStream window(&source, count, position, false);
        TXZDecompressionStream inflater(window, count);
        std::vector<std::uint8_t> block(static_cast<std::size_t>(kInflateBlock));
        std::int64_t written = 0;
        while (!inflater.Finished()) {
          const std::int64_t made = inflater.Read(block.data(), kInflateBlock);
          // The test is written as made > max_output - written so the sum cannot overflow. With a
          // limit of 100000 and 65536 bytes already written, another 65536 fails because 65536 >
          // 34464.
          if (made > max_output - written) {
            return Fail(
                kErrorRead, raise,
                where + ": the inflated data grows beyond the limit of " + std::to_string(max_output) + " bytes");
          }
          dest.WriteBuffer(block.data(), made);
          written += made;
        }
      } else {
        // An uncompressed block over the limit is refused whole, before anything is copied.
        if (count > max_output) {
          return Fail(kErrorRead, raise, where + ": larger than the limit of " + std::to_string(max_output) + " bytes");
        }
        internal::CopyExactly(dest, source, count, kCopyBlock);
      }
    }
  } catch (const EXError&) {
    throw;
  } catch (const Exception& failure) {
    return Fail(kErrorRead, raise, where + ": " + failure.what());
  }
  // The CRC is taken over all of dest, from 0 to its size. On a mismatch, code 41 stays recorded
  // and Fail only adds the raise.
  if (!CheckStreamCRC(expected, dest)) return Fail(kErrorRead, raise, {});
  return true;
}

bool ReadBufferBlock(XStream& source, std::uint32_t expected, void* buffer, std::int64_t buffer_size, bool compressed,
                     std::int64_t count, std::int64_t position, bool raise) {
  ThreadErrorData().Clear();
  const std::string where = std::string("read ") + (compressed ? "compressed " : "") + "block of " +
                            std::to_string(count) + " bytes at " + std::to_string(position) + " into " +
                            std::to_string(buffer_size) + " bytes";
  if (count < 0 || position < 0 || buffer_size < 0) {
    return Fail(kErrorRead, raise, where + ": negative size or position");
  }
  try {
    // A compressed block with count 0 takes the plain path, where it succeeds only with a
    // buffer_size of 0.
    if (compressed && count != 0) {
      source.Seek(position, XSeekOrigin::kBeginning);
      TXSubStream window(&source, count, position, false);
      TXZDecompressionStream inflater(window, count);
      // A single Read must fill the whole buffer; fewer bytes fail.
      const std::int64_t made = inflater.Read(buffer, buffer_size);
      if (made < buffer_size) {
        return Fail(kErrorRead, raise, where + ": the block inflates to only " + std::to_string(made) + " bytes");
      }
      std::uint8_t extra = 0;
      // One more byte is requested: if any arrives, the block inflates to more than buffer_size.
      if (inflater.Read(&extra, 1) != 0) {
        return Fail(kErrorRead, raise, where + ": the block inflates to more bytes than the buffer holds");
      }
    } else {
      if (count != buffer_size) return Fail(kErrorRead, raise, where + ": the sizes differ");
      if (count != 0) {
        source.Seek(position, XSeekOrigin::kBeginning);
        const std::int64_t moved = internal::ReadUpTo(source, buffer, count);
        if (moved < count) {
          return Fail(kErrorRead, raise, where + ": the source ended after " + std::to_string(moved) + " bytes");
        }
      }
    }
  } catch (const EXError&) {
    throw;
  } catch (const Exception& failure) {
    return Fail(kErrorRead, raise, where + ": " + failure.what());
  }
  // The CRC runs over buffer_size bytes, which on success equals the bytes read on either path.
  if (!CheckBufferCRC(expected, buffer, buffer_size)) return Fail(kErrorRead, raise, {});
  return true;
}

}  // namespace kestrom
