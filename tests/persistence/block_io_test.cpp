// Tests of the block routines: CRC-32 over streams, blocks written and read back, and their error codes.
#include "persistence/block_io.h"

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "persistence/crc32.h"
#include "persistence/error_codes.h"
#include "persistence/test_streams.h"

namespace kestrom {
namespace {

using ::testing::HasSubstr;

// CRC-32 of the whole vector, seeded with 0, the way the routines under test are compared.
std::uint32_t CrcOf(const std::vector<std::uint8_t>& bytes) { return Crc32(0, bytes.data(), bytes.size()); }

// The error code held in this thread's error record; 0 means no error is recorded.
std::int32_t RecordedCode() { return ThreadErrorData().Code; }

// Puts an unrelated error into the record, so that a test sees whether a routine cleared it first.
void Dirty() { ThreadErrorData().SetError(99, 0, false, "left over"); }

// Every compression level, from clNone, which stores the bytes as they are, to clMax.
constexpr TXCompressionLevel kLevels[] = {TXCompressionLevel::clNone, TXCompressionLevel::clFastest,
                                          TXCompressionLevel::clDefault, TXCompressionLevel::clMax};

// A label for SCOPED_TRACE, so a failure names the level that caused it.
std::string LevelName(TXCompressionLevel level) { return "level " + std::to_string(static_cast<int>(level)); }

TEST(StreamCrcTest, CoversTheRangeAndClearsTheRecord) {
  // The range starts at 1000, so a CRC taken from the stream's start would not match.
  const std::vector<std::uint8_t> data = testing::RandomBytes(200000, 4);
  testing::PiecewiseStream stream(data);
  Dirty();
  EXPECT_EQ(StreamCRC32(stream, 1000, 150000), Crc32(0, data.data() + 1000, 150000));
  EXPECT_EQ(RecordedCode(), 0);
  // A count of 0 gives a CRC of 0 and still clears the record left by Dirty.
  EXPECT_EQ(StreamCRC32(stream, 5, 0), 0u);
  EXPECT_EQ(RecordedCode(), 0);
}

TEST(StreamCrcTest, ARangeBeyondTheEndAnswersZeroWithCode40) {
  XMemoryStream stream(testing::RandomBytes(100, 4));
  // 50 + 51 = 101 runs one byte past the 100-byte stream; the answer is 0, and the text tells how
  // many bytes were read.
  EXPECT_EQ(StreamCRC32(stream, 50, 51), 0u);
  EXPECT_EQ(RecordedCode(), kErrorCrcCompute);
  EXPECT_THAT(ThreadErrorData().Text, HasSubstr("ended after 50 bytes"));
  try {
    // With the trailing true, the same failure is thrown as EXError instead of only recorded.
    StreamCRC32(stream, 0, 101, true);
    ADD_FAILURE() << "no EXError";
  } catch (const EXError& error) {
    EXPECT_EQ(error.Code(), kErrorCrcCompute);
  }
  // A stream that fails after 10 bytes also gives 0 with the CRC code, not the CRC of a partial
  // read.
  testing::FailingStream failing(testing::RandomBytes(100, 4), 10);
  EXPECT_EQ(StreamCRC32(failing, 0, 100), 0u);
  EXPECT_EQ(RecordedCode(), kErrorCrcCompute);
}

TEST(CheckCrcTest, MatchesAndMismatches) {
  const std::vector<std::uint8_t> data = testing::TextBytes(1000);
  XMemoryStream stream(data);
  Dirty();
  EXPECT_TRUE(CheckBufferCRC(CrcOf(data), data.data(), 1000));
  EXPECT_EQ(RecordedCode(), 0);
  EXPECT_TRUE(CheckStreamCRC(CrcOf(data), stream));
  EXPECT_EQ(RecordedCode(), 0);

  // XOR with 1 flips the lowest bit, so the expected CRC differs from the true one by exactly one
  // bit.
  EXPECT_FALSE(CheckBufferCRC(CrcOf(data) ^ 1, data.data(), 1000));
  EXPECT_EQ(RecordedCode(), kErrorCrcMismatch);
  EXPECT_FALSE(CheckStreamCRC(CrcOf(data) ^ 1, stream));
  EXPECT_EQ(RecordedCode(), kErrorCrcMismatch);
  EXPECT_THAT(ThreadErrorData().Text, HasSubstr("mismatch"));
  // A raising call throws on a mismatch rather than answering false.
  EXPECT_THROW(CheckStreamCRC(0, stream, true), EXError);
  EXPECT_THROW(CheckBufferCRC(0, data.data(), 1000, true), EXError);
}

TEST(BlockTest, BuffersAndStreamsRoundTripAtEveryLevel) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {7}, testing::TextBytes(300000), testing::RandomBytes(2 * 0x100000 + 3, 8)};
  for (TXCompressionLevel level : kLevels) {
    for (const auto& data : inputs) {
      SCOPED_TRACE(LevelName(level) + ", " + std::to_string(data.size()) + " bytes");
      const bool compressed = level != TXCompressionLevel::clNone;
      const auto count = static_cast<std::int64_t>(data.size());

      // Ten 0xEE bytes already sit in the destination; writing from position 10 must leave them
      // and set start to 10.
      XMemoryStream dest(std::vector<std::uint8_t>(10, 0xEE));  // blocks go after what is there
      dest.SetPosition(10);
      std::uint32_t crc = 0;
      std::int64_t start = -1, stored = -1;
      Dirty();
      ASSERT_TRUE(WriteBufferBlock(dest, crc, start, level, count, data.data(), stored));
      EXPECT_EQ(RecordedCode(), 0);
      EXPECT_EQ(crc, CrcOf(data));
      EXPECT_EQ(start, 10);
      // The stored size is exactly what was appended after the ten bytes already there.
      EXPECT_EQ(stored, dest.Size() - 10);
      if (compressed) {
        // 0x78 is the first byte of a zlib header with the usual 32 KiB window, so compressed
        // blocks are zlib streams.
        EXPECT_EQ(dest.Bytes()[10], 0x78);
      } else {
        // At clNone the block is the input bytes unchanged.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), dest.Bytes().begin() + 10));
      }

      // The same bytes from a stream range, read in pieces.
      std::vector<std::uint8_t> padded(5, 0xAA);
      padded.insert(padded.end(), data.begin(), data.end());
      testing::PiecewiseStream source(padded);
      std::uint32_t stream_crc = 0;
      std::int64_t stream_start = -1, stream_stored = -1;
      // The second block is appended right where the first one ended.
      const std::int64_t second = dest.Position();
      ASSERT_TRUE(WriteStreamBlock(dest, stream_crc, stream_start, level, source, 5, count, stream_stored));
      // The CRC is that of the uncompressed data, so both ways of writing give the same value.
      EXPECT_EQ(stream_crc, crc);
      EXPECT_EQ(stream_start, second);
      EXPECT_EQ(stream_stored, dest.Size() - second);

      // Read both back: into streams, and into a buffer of the right size.
      const std::pair<std::int64_t, std::int64_t> blocks[] = {{start, stored}, {stream_start, stream_stored}};
      for (const auto& [at, size] : blocks) {
        XMemoryStream out;
        Dirty();
        ASSERT_TRUE(ReadStreamBlock(dest, crc, out, compressed, size, at));
        EXPECT_EQ(RecordedCode(), 0);
        EXPECT_EQ(out.Bytes(), data);
        std::vector<std::uint8_t> buffer(data.size());
        // The buffer reader is told the exact uncompressed count; a wrong count fails, as a test
        // below shows.
        ASSERT_TRUE(ReadBufferBlock(dest, crc, buffer.data(), count, compressed, size, at));
        EXPECT_EQ(buffer, data);
      }
    }
  }
}

TEST(BlockTest, AnEmptyBlockWritesNothingAndStoresZero) {
  for (TXCompressionLevel level : kLevels) {
    SCOPED_TRACE(LevelName(level));
    XMemoryStream source(testing::TextBytes(100));
    XMemoryStream dest(std::vector<std::uint8_t>(3, 1));
    dest.SetPosition(3);
    std::uint32_t crc = 123;
    std::int64_t start = -1, stored = -1;
    // A count of 0 from offset 40 of the source writes nothing.
    ASSERT_TRUE(WriteStreamBlock(dest, crc, start, level, source, 40, 0, stored));
    // The 123 put in beforehand shows that the CRC is reset to 0 rather than left as it was.
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(dest.Size(), 3);
    crc = 123;
    ASSERT_TRUE(WriteBufferBlock(dest, crc, start, level, 0, nullptr, stored));
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(dest.Size(), 3);

    XMemoryStream out;
    // Reading a block of stored size 0 succeeds with no output, with or without decompression.
    EXPECT_TRUE(ReadStreamBlock(dest, 0, out, level != TXCompressionLevel::clNone, 0, 3));
    EXPECT_EQ(out.Size(), 0);
    EXPECT_TRUE(ReadBufferBlock(dest, 0, nullptr, 0, level != TXCompressionLevel::clNone, 0, 3));
  }
}

TEST(BlockTest, WriteFailuresAnswerFalseWith45OrTheInnerCode) {
  const std::vector<std::uint8_t> data = testing::RandomBytes(5000, 6);
  std::uint32_t crc = 0;
  std::int64_t start = 0, stored = 0;
  for (TXCompressionLevel level : kLevels) {
    SCOPED_TRACE(LevelName(level));
    // The destination fails once 100 bytes have been written, so a 5000-byte block always hits the
    // fault.
    testing::FailingStream dest({}, 100);
    EXPECT_FALSE(WriteBufferBlock(dest, crc, start, level, 5000, data.data(), stored));
    EXPECT_EQ(RecordedCode(), kErrorWrite);
    EXPECT_THAT(ThreadErrorData().Text, HasSubstr("injected write fault"));
    XMemoryStream source(data);
    // The stream writer reports the same write code when the destination fails.
    EXPECT_FALSE(WriteStreamBlock(dest, crc, start, level, source, 0, 5000, stored));
    EXPECT_EQ(RecordedCode(), kErrorWrite);
  }
  {
    SCOPED_TRACE("a source range beyond the end: the CRC step's code survives");
    XMemoryStream source(data), dest;
    // Offset 10 plus 5000 bytes passes the end of a 5000-byte source.
    EXPECT_FALSE(WriteStreamBlock(dest, crc, start, TXCompressionLevel::clDefault, source, 10, 5000, stored));
    EXPECT_EQ(RecordedCode(), kErrorCrcCompute);
    // The CRC is computed before any byte is written, so a failed range leaves the destination
    // empty.
    EXPECT_EQ(dest.Size(), 0);
  }
  {
    SCOPED_TRACE("raising");
    testing::FailingStream dest({}, 100);
    try {
      // The trailing true raises the write failure as EXError carrying the write code.
      WriteBufferBlock(dest, crc, start, TXCompressionLevel::clNone, 5000, data.data(), stored, true);
      ADD_FAILURE() << "no EXError";
    } catch (const EXError& error) {
      EXPECT_EQ(error.Code(), kErrorWrite);
    }
  }
}

// A stream holding one compressed block at offset 16 and the CRC and stored size of its data.
struct Fixture {
  std::vector<std::uint8_t> data;
  XMemoryStream stream;
  std::uint32_t crc = 0;
  std::int64_t start = 0;
  std::int64_t stored = 0;

  explicit Fixture(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {
    // Sixteen 0x11 bytes come first, so the block's start is 16 and not 0.
    stream.WriteBuffer(std::vector<std::uint8_t>(16, 0x11).data(), 16);
    EXPECT_TRUE(WriteBufferBlock(stream, crc, start, TXCompressionLevel::clDefault,
                                 static_cast<std::int64_t>(data.size()), data.data(), stored));
  }
};

TEST(ReadBlockTest, ACrcMismatchAnswersFalseWith41) {
  Fixture block(testing::TextBytes(5000));
  XMemoryStream out;
  // XOR with 0x100 flips one bit of the expected CRC; the data itself decompresses correctly.
  EXPECT_FALSE(ReadStreamBlock(block.stream, block.crc ^ 0x100, out, true, block.stored, block.start));
  EXPECT_EQ(RecordedCode(), kErrorCrcMismatch);
  std::vector<std::uint8_t> buffer(block.data.size());
  EXPECT_FALSE(ReadBufferBlock(block.stream, block.crc ^ 0x100, buffer.data(), 5000, true, block.stored, block.start));
  EXPECT_EQ(RecordedCode(), kErrorCrcMismatch);
  XMemoryStream plain(block.data);
  // A plain block over the raw bytes, with raising off, gives the same mismatch code.
  EXPECT_FALSE(ReadStreamBlock(plain, block.crc ^ 1, out, false, 5000, 0, false));
  EXPECT_EQ(RecordedCode(), kErrorCrcMismatch);
}

TEST(ReadBlockTest, DamagedOrShortBlocksAnswerFalseWith44) {
  // Random bytes barely compress, so the middle of the stored block falls inside the deflate data.
  Fixture block(testing::RandomBytes(20000, 12));
  struct Case {
    const char* name;
    std::int64_t count;   // stored size handed to the reader
    std::int64_t offset;  // byte of the block to damage, or -1
    const char* text;
  };
  const Case cases[] = {
      {"count cut short", block.stored - 5, -1, "truncated"},
      {"count of one byte", 1, -1, "truncated"},
      {"header damaged", block.stored, 0, "not a zlib stream"},
      {"body damaged", block.stored, block.stored / 2, "damaged zlib data"},
      {"trailer damaged", block.stored, block.stored - 1, "Adler-32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so damage from one case does not carry into the next.
    XMemoryStream source(block.stream.Bytes());
    // XOR with 0x5A changes one stored byte of the block at the given offset from its start.
    if (c.offset >= 0) source.Bytes()[static_cast<std::size_t>(block.start + c.offset)] ^= 0x5A;
    XMemoryStream out;
    Dirty();
    EXPECT_FALSE(ReadStreamBlock(source, block.crc, out, true, c.count, block.start));
    EXPECT_EQ(RecordedCode(), kErrorRead);
    EXPECT_THAT(ThreadErrorData().Text, HasSubstr(c.text));
    std::vector<std::uint8_t> buffer(block.data.size());
    EXPECT_FALSE(ReadBufferBlock(source, block.crc, buffer.data(), 20000, true, c.count, block.start));
    EXPECT_EQ(RecordedCode(), kErrorRead);
  }
  {
    SCOPED_TRACE("raising");
    XMemoryStream out;
    try {
      // A stored size of 2 cuts the block inside its header; raising turns that into EXError with
      // the read code.
      ReadStreamBlock(block.stream, block.crc, out, true, 2, block.start, true);
      ADD_FAILURE() << "no EXError";
    } catch (const EXError& error) {
      EXPECT_EQ(error.Code(), kErrorRead);
    }
  }
  {
    SCOPED_TRACE("a plain block beyond the source's end");
    XMemoryStream out;
    // Only 10 bytes remain from that offset, fewer than the 100 asked for.
    EXPECT_FALSE(ReadStreamBlock(block.stream, block.crc, out, false, 100, block.stream.Size() - 10));
    EXPECT_EQ(RecordedCode(), kErrorRead);
  }
}

TEST(ReadBlockTest, TheDecoderStaysInsideTheBlock) {
  Fixture block(testing::TextBytes(300000));
  // Another block's bytes follow; reading the first must not touch them.
  testing::TrackingStream source(block.stream.Bytes());
  // Moves to the end so that the 0x33 bytes are appended after the block.
  source.SetPosition(source.Size());
  source.WriteBuffer(std::vector<std::uint8_t>(100000, 0x33).data(), 100000);
  XMemoryStream out;
  ASSERT_TRUE(ReadStreamBlock(source, block.crc, out, true, block.stored, block.start));
  EXPECT_EQ(out.Bytes(), block.data);
  // Furthest is the farthest offset the reader touched; it must not pass the block's end.
  EXPECT_LE(source.Furthest(), block.start + block.stored);
}

TEST(ReadBlockTest, OutputBeyondTheLimitFailsBeforeItIsWritten) {
  // Three MiB of zeros compress to a few KiB, so a small stored block can expand far beyond a
  // limit.
  Fixture block(std::vector<std::uint8_t>(3 * 0x100000, 0));  // 3 MiB of zeros: a few KiB stored
  ASSERT_LT(block.stored, 10000);
  XMemoryStream out;
  // The eighth argument caps the output at 100000 bytes; the read fails once the data would pass
  // it.
  EXPECT_FALSE(ReadStreamBlock(block.stream, block.crc, out, true, block.stored, block.start, false, 100000));
  EXPECT_EQ(RecordedCode(), kErrorRead);
  EXPECT_THAT(ThreadErrorData().Text, HasSubstr("limit"));
  // The output never grows past the limit, even though the read failed.
  EXPECT_LE(out.Size(), 100000);

  XMemoryStream exact;
  // A limit equal to the decompressed size is allowed.
  EXPECT_TRUE(ReadStreamBlock(block.stream, block.crc, exact, true, block.stored, block.start, false, 3 * 0x100000));
  XMemoryStream plain(block.data);
  XMemoryStream plain_out;
  // The limit holds for plain blocks too: 3 MiB cannot fit in 100 bytes.
  EXPECT_FALSE(ReadStreamBlock(plain, block.crc, plain_out, false, 3 * 0x100000, 0, false, 100));
}

TEST(ReadBlockTest, ABufferOfTheWrongSizeAnswersFalse) {
  Fixture block(testing::TextBytes(1000));
  std::vector<std::uint8_t> buffer(1001);
  // The block holds 1000 bytes but the buffer is told 999, so the data would overrun it.
  EXPECT_FALSE(ReadBufferBlock(block.stream, block.crc, buffer.data(), 999, true, block.stored, block.start));
  EXPECT_THAT(ThreadErrorData().Text, HasSubstr("more bytes than the buffer"));
  // Told 1001, the reader finds only 1000 bytes, so the buffer would be left short.
  EXPECT_FALSE(ReadBufferBlock(block.stream, block.crc, buffer.data(), 1001, true, block.stored, block.start));
  EXPECT_THAT(ThreadErrorData().Text, HasSubstr("only 1000 bytes"));
  XMemoryStream plain(block.data);
  // A plain block whose stored size differs from the buffer count also fails with the read code.
  EXPECT_FALSE(ReadBufferBlock(plain, block.crc, buffer.data(), 999, false, 1000, 0));
  EXPECT_EQ(RecordedCode(), kErrorRead);
}

TEST(ReadBlockTest, ReadsFromASourceThatDeliversPieces) {
  Fixture block(testing::RandomBytes(100000, 21));
  testing::PiecewiseStream source(block.stream.Bytes());
  XMemoryStream out;
  // The same block must read back the same when the source gives its bytes in pieces.
  ASSERT_TRUE(ReadStreamBlock(source, block.crc, out, true, block.stored, block.start));
  EXPECT_EQ(out.Bytes(), block.data);
  std::vector<std::uint8_t> buffer(block.data.size());
  ASSERT_TRUE(ReadBufferBlock(source, block.crc, buffer.data(), 100000, true, block.stored, block.start));
  EXPECT_EQ(buffer, block.data);
}

}  // namespace
}  // namespace kestrom
