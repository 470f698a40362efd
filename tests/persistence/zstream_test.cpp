// Tests of the zlib compression and decompression streams: levels, round trips, short reads, damaged input.
#include "persistence/zstream.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/progress.h"
#include "persistence/test_streams.h"

namespace kestrom {
namespace {

using ::testing::HasSubstr;

// Writes everything in one call. Bytes are taken only after Finish, when the compressed stream is
// complete.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data, TXCompressionLevel level) {
  XMemoryStream out;
  TXZCompressionStream compressor(out, level);
  compressor.Write(data.data(), static_cast<std::int64_t>(data.size()));
  compressor.Finish();
  return out.Bytes();
}

// Inflates all of `source` through CopyTo.
std::vector<std::uint8_t> Inflate(XStream& source) {
  XMemoryStream out;
  // CopyTo drains the decoder. Finished must then be true, meaning the zlib stream's end was
  // reached and not merely the end of the source.
  TXZDecompressionStream inflater(source);
  inflater.CopyTo(out);
  EXPECT_TRUE(inflater.Finished());
  return out.Bytes();
}

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& compressed) {
  XMemoryStream source(compressed);
  return Inflate(source);
}

// zlib's own one-shot compression, to check that the decoder reads streams it did not make.
std::vector<std::uint8_t> ZlibCompress(const std::vector<std::uint8_t>& data, int level) {
  // compressBound gives zlib's worst-case output size, so a single compress2 call fits. size is
  // then set to the real length, and resize trims to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  out.resize(size);
  return out;
}

// Returns the EZlibError message, or "no error" when decoding succeeds. Any other exception type
// escapes and fails the test.
std::string InflateFailure(const std::vector<std::uint8_t>& compressed) {
  try {
    Inflate(compressed);
  } catch (const EZlibError& error) {
    return error.what();
  }
  return "no error";
}

// The values are zlib's levels; -1 is Z_DEFAULT_COMPRESSION. A value outside the four enumerators
// throws EZlibError.
TEST(ZlibLevelTest, MapsTheFourLevels) {
  EXPECT_EQ(ZlibLevel(TXCompressionLevel::clNone), 0);
  EXPECT_EQ(ZlibLevel(TXCompressionLevel::clFastest), 1);
  EXPECT_EQ(ZlibLevel(TXCompressionLevel::clDefault), -1);
  EXPECT_EQ(ZlibLevel(TXCompressionLevel::clMax), 9);
  EXPECT_THROW(ZlibLevel(static_cast<TXCompressionLevel>(4)), EZlibError);
}

TEST(ZStreamTest, RoundTripsAtEveryLevelWithTheLevelsZlibHeader) {
  struct Case {
    TXCompressionLevel level;
    std::uint8_t header_second_byte;  // the zlib header's FLEVEL bits follow the level
  };
  // 0x78 is deflate with a 32 KiB window. The second byte carries the FLEVEL bits plus the check
  // bits that make the 16-bit header a multiple of 31, for example 0x7801 = 31 × 991.
  const Case cases[] = {{TXCompressionLevel::clNone, 0x01},
                        {TXCompressionLevel::clFastest, 0x01},
                        {TXCompressionLevel::clDefault, 0x9C},
                        {TXCompressionLevel::clMax, 0xDA}};
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {}, {0x42}, testing::TextBytes(300000), testing::RandomBytes(70001, 3)};
  for (const Case& c : cases) {
    for (const auto& data : inputs) {
      SCOPED_TRACE("level " + std::to_string(static_cast<int>(c.level)) + ", " + std::to_string(data.size()) +
                   " bytes");
      const std::vector<std::uint8_t> compressed = Compress(data, c.level);
      // The minimum is the 2-byte header plus the 4-byte Adler-32 trailer, even for empty input.
      ASSERT_GE(compressed.size(), 6u);
      EXPECT_EQ(compressed[0], 0x78);
      EXPECT_EQ(compressed[1], c.header_second_byte);
      EXPECT_EQ(Inflate(compressed), data);
      // zlib itself accepts what the compression stream made.
      std::vector<std::uint8_t> check(data.size() + 1);
      uLongf check_size = static_cast<uLongf>(check.size());
      ASSERT_EQ(uncompress(check.data(), &check_size, compressed.data(), static_cast<uLong>(compressed.size())), Z_OK);
      check.resize(check_size);
      EXPECT_EQ(check, data);
    }
  }
}

// Decodes streams made by zlib itself at levels 0, 1, 6 and 9.
TEST(ZStreamTest, DecodesZlibsOwnStreams) {
  const std::vector<std::uint8_t> data = testing::TextBytes(100000);
  for (int level : {0, 1, 6, 9}) {
    SCOPED_TRACE("zlib level " + std::to_string(level));
    EXPECT_EQ(Inflate(ZlibCompress(data, level)), data);
  }
}

// The compressed source yields 1, 7, 3, ... bytes per read, so the decoder must keep reading on
// short input.
TEST(ZStreamTest, DecodesASourceThatDeliversOddSizedPieces) {
  const std::vector<std::uint8_t> data = testing::TextBytes(200000);
  testing::PiecewiseStream source(Compress(data, TXCompressionLevel::clMax));
  EXPECT_EQ(Inflate(source), data);
}

// Request sizes cycle through 1, 3, 999, 17 and 1000. Each read must be filled completely unless
// the stream has Finished, and any read after the end returns 0.
TEST(ZStreamTest, ReadsInOddSizedRequestsAndStopsAtTheStreamsEnd) {
  const std::vector<std::uint8_t> data = testing::RandomBytes(10000, 5);
  XMemoryStream source(Compress(data, TXCompressionLevel::clDefault));
  TXZDecompressionStream inflater(source);
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[1000];
  const std::int64_t requests[] = {1, 3, 999, 17, 1000};
  for (std::size_t i = 0; !inflater.Finished(); ++i) {
    const std::int64_t asked = requests[i % std::size(requests)];
    const std::int64_t made = inflater.Read(buffer, asked);
    ASSERT_TRUE(made == asked || inflater.Finished()) << "a short read only at the end";
    out.insert(out.end(), buffer, buffer + made);
  }
  EXPECT_EQ(out, data);
  EXPECT_EQ(inflater.Read(buffer, 10), 0);
}

// Five stray bytes after the Adler-32 trailer are not decoded; decoding stops at the zlib stream's
// end.
TEST(ZStreamTest, BytesAfterTheStreamAreNotDecoded) {
  const std::vector<std::uint8_t> data = testing::TextBytes(5000);
  std::vector<std::uint8_t> bytes = Compress(data, TXCompressionLevel::clDefault);
  bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00});
  EXPECT_EQ(Inflate(bytes), data);
}

// Finish is never called. The destructor must complete the stream, or the Inflate below would
// report truncation.
TEST(ZStreamTest, TheDestructorFinishesAnUnfinishedStream) {
  const std::vector<std::uint8_t> data = testing::TextBytes(40000);
  XMemoryStream out;
  {
    TXZCompressionStream compressor(out, TXCompressionLevel::clFastest);
    compressor.Write(data.data(), static_cast<std::int64_t>(data.size()));
  }
  EXPECT_EQ(Inflate(out.Bytes()), data);
}

// A count of 0 copies the whole source from position 0, ignoring the current position of 1234. A
// positive count copies from the current position.
TEST(ZStreamTest, CopyFromCompressesPartOrAllOfASource) {
  const std::vector<std::uint8_t> data = testing::TextBytes(3000);
  testing::PiecewiseStream source(data);
  {
    SCOPED_TRACE("count 0: the whole source from its start");
    source.SetPosition(1234);
    XMemoryStream out;
    TXZCompressionStream compressor(out, TXCompressionLevel::clDefault);
    EXPECT_EQ(compressor.CopyFrom(source, 0), 3000);
    compressor.Finish();
    // TotalIn counts uncompressed bytes consumed; after Finish, TotalOut equals what reached out.
    EXPECT_EQ(compressor.TotalIn(), 3000);
    EXPECT_EQ(compressor.TotalOut(), out.Size());
    EXPECT_EQ(Inflate(out.Bytes()), data);
  }
  {
    SCOPED_TRACE("a count from the current position");
    source.SetPosition(100);
    XMemoryStream out;
    TXZCompressionStream compressor(out, TXCompressionLevel::clDefault);
    EXPECT_EQ(compressor.CopyFrom(source, 500), 500);
    compressor.Finish();
    EXPECT_EQ(Inflate(out.Bytes()), std::vector<std::uint8_t>(data.begin() + 100, data.begin() + 600));
  }
  {
    SCOPED_TRACE("a source that ends early");
    source.SetPosition(2900);
    XMemoryStream out;
    TXZCompressionStream compressor(out, TXCompressionLevel::clDefault);
    // Only 3000 - 2900 = 100 bytes remain, so a request for 500 throws EStreamError.
    EXPECT_THROW(compressor.CopyFrom(source, 500), EStreamError);
  }
}

// Progress is measured on a 0..1000 scale against the total given to the constructor: 1000 of 4000
// bytes gives 250. Decompression measures against the compressed size and must also end at 1000.
TEST(ZStreamTest, ReportsTheInputConsumedAsAPercentageOfTheExpectedTotal) {
  const std::vector<std::uint8_t> data = testing::RandomBytes(4000, 9);
  TXProgressOwner owner;
  TXProgress& progress = owner.Start();
  XMemoryStream out;
  TXZCompressionStream compressor(out, TXCompressionLevel::clDefault, 4000);
  compressor.Write(data.data(), 1000, &progress);
  EXPECT_EQ(progress.Position(), 250u);
  compressor.Write(data.data() + 1000, 3000, &progress);
  EXPECT_EQ(progress.Position(), 1000u);
  compressor.Finish();

  TXProgressOwner read_owner;
  TXProgress& read_progress = read_owner.Start();
  XMemoryStream compressed(out.Bytes());
  TXZDecompressionStream inflater(compressed);
  XMemoryStream restored;
  inflater.CopyTo(restored, out.Size(), &read_progress);
  EXPECT_EQ(read_progress.Position(), 1000u);
  EXPECT_EQ(restored.Bytes(), data);
}

// Level clNone stores the input, so output soon reaches the 1000-byte write limit. After the
// EStreamError, Finish throws EZlibError instead of writing again.
TEST(ZStreamTest, AWriteFailureMakesTheCompressorUnusable) {
  const std::vector<std::uint8_t> data = testing::RandomBytes(200000, 1);
  testing::FailingStream dest({}, 1000);
  TXZCompressionStream compressor(dest, TXCompressionLevel::clNone);
  EXPECT_THROW(compressor.Write(data.data(), static_cast<std::int64_t>(data.size())), EStreamError);
  EXPECT_THROW(compressor.Finish(), EZlibError);
}

// Each damaged input must fail with a message containing a phrase that names its fault.
TEST(ZStreamTest, DamagedInputRaisesASpecificError) {
  const std::vector<std::uint8_t> data = testing::TextBytes(20000);
  const std::vector<std::uint8_t> good = Compress(data, TXCompressionLevel::clDefault);
  auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + size); };
  auto flipped = [&](std::size_t at) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] ^= 0x55;
    return bytes;
  };
  std::vector<std::uint8_t> other_method = good;
  other_method[0] = 0x77;  // CM 7
  // Stripping the 2-byte header and the 4-byte trailer leaves the bare deflate body, which must be
  // refused as not zlib.
  std::vector<std::uint8_t> raw_deflate(good.begin() + 2, good.end() - 4);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* expected;
  };
  // In the window case, 0x88 means method 8 with CINFO 8, a 64 KiB window. 0x881C is 31 × 1124, so
  // the header check passes and only the window size is wrong.
  const Case cases[] = {
      {"empty", {}, "truncated"},
      {"one byte", cut(1), "truncated"},
      {"header only", cut(2), "truncated"},
      {"cut in the middle", cut(good.size() / 2), "truncated"},
      {"trailer cut short", cut(good.size() - 1), "truncated"},
      {"Adler-32 changed", flipped(good.size() - 1), "checksum"},
      {"not zlib at all", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a zlib stream"},
      {"another method", other_method, "compression method 7 is not deflate"},
      {"raw deflate without header", raw_deflate, "not a zlib stream"},
      {"window larger than 32 KiB", {0x88, 0x1C, 0x01, 0x00}, "window size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(InflateFailure(c.bytes), HasSubstr(c.expected));
  }
}

// Deflating with a preset dictionary sets the FDICT bit. The decoder has no dictionary to give, so
// it must refuse with a message naming it.
TEST(ZStreamTest, AStreamNeedingAPresetDictionaryIsRefused) {
  const std::string dictionary = "dictionary words";
  const std::vector<std::uint8_t> data = testing::TextBytes(1000);
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  ASSERT_EQ(
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size())),
      Z_OK);
  std::vector<std::uint8_t> out(2000);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The 2000-byte buffer is large enough for 1000 bytes of text, so one Z_FINISH call must end the
  // stream.
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_THAT(InflateFailure(out), HasSubstr("dictionary"));
}

// Bytes 2 and 3 open the deflate body, and size - 6 lies just before the Adler-32. After CopyTo
// throws, a further Read must throw again rather than return data or 0.
TEST(ZStreamTest, DamagedDeflateDataFailsAndTheFailureSticks) {
  const std::vector<std::uint8_t> good = Compress(testing::RandomBytes(50000, 2), TXCompressionLevel::clDefault);
  // Flipping bytes anywhere in the body either breaks the deflate data or the Adler-32 check.
  for (std::size_t at : {std::size_t{2}, std::size_t{3}, good.size() / 3, good.size() / 2, good.size() - 6}) {
    SCOPED_TRACE("byte " + std::to_string(at) + " changed");
    std::vector<std::uint8_t> bytes = good;
    bytes[at] ^= 0xFF;
    XMemoryStream source(bytes);
    TXZDecompressionStream inflater(source);
    XMemoryStream out;
    EXPECT_THROW(inflater.CopyTo(out), EZlibError);
    std::uint8_t byte = 0;
    EXPECT_THROW(inflater.Read(&byte, 1), EZlibError) << "a failed stream keeps failing";
  }
}

// Uses 300 seeds with lengths from 8 to 207 behind a valid 0x78 0x9C header. An EZlibError is
// swallowed, while any other exception fails the test.
TEST(ZStreamTest, GarbageAfterAValidHeaderNeverCrashes) {
  // Every outcome but an EZlibError or a clean decode is a fault (ASan watches the decoder's memory use).
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    std::vector<std::uint8_t> bytes = testing::RandomBytes(8 + seed % 200, seed);
    bytes[0] = 0x78;
    bytes[1] = 0x9C;
    try {
      Inflate(bytes);
    } catch (const EZlibError&) {}
  }
}

}  // namespace
}  // namespace kestrom
