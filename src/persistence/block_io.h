// Block routines: a blob written or read with its CRC-32, stored as it is or as one zlib stream.
#pragma once

#include <cstdint>

#include "core/stream.h"
#include "persistence/zstream.h"

namespace kestrom {

// Each routine clears the calling thread's error record first, answers a Boolean (StreamCRC32 the CRC), records
// the code given on failure (a code already recorded by an inner step is kept) and, with `raise`, raises
// EXError with it. A successful CRC computation leaves the error record clear.

// CRC-32 over `count` bytes of `stream` from `start`, read in 64 KiB blocks; 0 and code 40 on failure.
std::uint32_t StreamCRC32(XStream& stream, std::int64_t start, std::int64_t count, bool raise = false);
// Whether the CRC-32 of the buffer equals `expected`; code 41 when not.
bool CheckBufferCRC(std::uint32_t expected, const void* buffer, std::int64_t count, bool raise = false);
// Whether the CRC-32 of the whole stream (position 0 to its size) equals `expected`; code 41 when not.
bool CheckStreamCRC(std::uint32_t expected, XStream& stream, bool raise = false);

// crc := CRC-32 of the buffer; start := the destination's position; with a level other than clNone the bytes
// are deflated into the destination as one zlib stream, else written as they are; stored := bytes written.
// Code 45 on failure.
bool WriteBufferBlock(XStream& dest, std::uint32_t& crc, std::int64_t& start, TXCompressionLevel level,
                      std::int64_t count, const void* buffer, std::int64_t& stored, bool raise = false);
// crc := StreamCRC32 of the source range; start := the destination's position; count 0 writes nothing and
// stores 0; otherwise the source is read from `source_start` and deflated or copied (1 MiB blocks);
// stored := bytes written. Code 45 on failure.
bool WriteStreamBlock(XStream& dest, std::uint32_t& crc, std::int64_t& start, TXCompressionLevel level, XStream& source,
                      std::int64_t source_start, std::int64_t count, std::int64_t& stored, bool raise = false);
// Sets dest's position to 0; when `count` is not 0, reads the block of `count` stored bytes at `position` of
// the source: inflated through a window of exactly `count` bytes when `compressed`, else copied; then checks
// the CRC-32 of the whole destination against `expected`. Code 44 on failure (41 for a CRC mismatch is kept).
// `max_output` bounds what an inflated block may produce (a damaged block must not exhaust memory).
bool ReadStreamBlock(XStream& source, std::uint32_t expected, XStream& dest, bool compressed, std::int64_t count,
                     std::int64_t position, bool raise = false, std::int64_t max_output = INT64_MAX);
// Reads the block at `position` into `buffer` of `buffer_size` bytes: inflated when `compressed` (the
// inflated bytes must fill the buffer exactly), else `count` bytes copied (count must equal buffer_size);
// then checks the CRC-32 over the buffer. Code 44 on failure (41 for a CRC mismatch is kept).
bool ReadBufferBlock(XStream& source, std::uint32_t expected, void* buffer, std::int64_t buffer_size, bool compressed,
                     std::int64_t count, std::int64_t position, bool raise = false);

}  // namespace kestrom
