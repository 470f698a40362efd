// Tests of the in-memory zlib codec and of deflating a container's items ahead on worker threads.
#include "persistence/deflate_ahead.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/stream.h"
#include "persistence/crc32.h"
#include "persistence/qstream.h"

namespace kestrom {
namespace {

// Text-like bytes (numbered lines), the same for the same seed.
std::vector<std::uint8_t> TextBytes(std::size_t size, int seed) {
  // Builds whole numbered lines until `size` is reached, then resize cuts the last line to exactly
  // `size` bytes.
  std::string text;
  for (std::size_t line = 0; text.size() < size; ++line) {
    text += "entry " + std::to_string(line * 7 + static_cast<std::size_t>(seed)) + ": the value is " +
            std::to_string((line * 31 + static_cast<std::size_t>(seed)) % 1000) + "\n";
  }
  text.resize(size);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Bytes no compressor can shrink, the same for the same seed.
std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed) {
  // Each byte is the top 8 bits of a linear congruential step, so one seed always yields the same
  // sequence.
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761U + 1;
  for (std::uint8_t& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

std::vector<std::uint8_t> InflateWithZlib(const std::vector<std::uint8_t>& stream, std::size_t size) {
  // One byte of spare room makes output longer than `size` show up as a size mismatch rather than
  // being cut silently. Output longer than `size + 1` makes uncompress fail the Z_OK check.
  std::vector<std::uint8_t> out(size + 1);
  uLongf made = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &made, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  out.resize(made);
  return out;
}

// Inflates through the container's own reader and checks that it reached the end of the stream,
// not just that it returned bytes.
std::vector<std::uint8_t> InflateWithOurReader(const std::vector<std::uint8_t>& stream) {
  XMemoryStream source(stream);
  XMemoryStream out;
  TXZDecompressionStream inflater(source);
  inflater.CopyTo(out);
  EXPECT_TRUE(inflater.Finished());
  return out.Bytes();
}

// Every case is compressed at each level. The result must carry zlib's 0x78 first byte and the
// level's second header byte, inflate to the input with both zlib and the container's reader, and
// be identical when compressed again.
TEST(CompressZlibStreamTest, ZlibAndTheContainersReaderInflateItAtEveryLevel) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"text, 300 KB", TextBytes(300'000, 7)},
      {"noise, 100 KB", NoiseBytes(100'000, 3)},
  };
  const struct {
    TXCompressionLevel level;
    std::uint8_t header_flags;
  } levels[] = {{TXCompressionLevel::clNone, 0x01},
                {TXCompressionLevel::clFastest, 0x01},
                {TXCompressionLevel::clDefault, 0x9C},
                {TXCompressionLevel::clMax, 0xDA}};
  for (const Case& c : cases) {
    for (const auto& level : levels) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(static_cast<int>(level.level)));
      const std::vector<std::uint8_t> stream = CompressZlibStream(c.bytes.data(), c.bytes.size(), level.level);
      // At least the two header bytes plus the four-byte Adler-32 trailer, even for empty input.
      ASSERT_GE(stream.size(), 6U);
      EXPECT_EQ(stream[0], 0x78);
      EXPECT_EQ(stream[1], level.header_flags);
      EXPECT_EQ(InflateWithZlib(stream, c.bytes.size()), c.bytes);
      EXPECT_EQ(InflateWithOurReader(stream), c.bytes);
      EXPECT_EQ(CompressZlibStream(c.bytes.data(), c.bytes.size(), level.level), stream) << "deterministic";
    }
  }
}

// Items of mixed kinds and sizes (one of them twice, one empty) for a container with two headers.
std::vector<std::vector<std::uint8_t>> SampleItems() {
  // Sizes are 1000 << (i % 9): items 0..8 run from 1000 to 256000 bytes, and items 9..13 start
  // again at 1000. Every third item (i % 3 == 2) is noise and the rest are text. An empty item and
  // a copy of item 3 follow, making 16 items.
  std::vector<std::vector<std::uint8_t>> items;
  for (int i = 0; i < 14; ++i) {
    const std::size_t size = 1000U << (i % 9);  // 1 KB .. 256 KB
    items.push_back(i % 3 == 2 ? NoiseBytes(size, static_cast<std::uint32_t>(i)) : TextBytes(size, i));
  }
  items.emplace_back();
  items.push_back(items[3]);
  return items;
}

// A container of the items in `sources` in two headers, item 5 stored as it is, the others as zlib streams.
std::vector<std::uint8_t> WriteContainer(std::vector<std::unique_ptr<XMemoryStream>>& sources) {
  // With 16 sources, half is 8, so each of the two headers gets 8 items.
  XMemoryStream stream;
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  EXPECT_TRUE(pack->Open(ofCreate | ofWritable | ofReadable, &stream));
  EXPECT_TRUE(pack->AddGroupText("Data", "group text"));
  const std::size_t half = sources.size() / 2;
  for (const auto& [from, to] : {std::pair{std::size_t{0}, half}, std::pair{half, sources.size()}}) {
    EXPECT_TRUE(pack->BeginHeaderByName("Data", 1, static_cast<std::uint16_t>(to - from)));
    for (std::size_t i = from; i < to; ++i) {
      // Item 5 gets id 5, and every other item gets -1 - i: item 0 gets -1 and item 7 gets -8.
      const std::int32_t id = i == 5 ? 5 : -1 - static_cast<std::int32_t>(i);
      EXPECT_TRUE(pack->WriteItemStream(id, *sources[i], 0, sources[i]->Size(), nullptr));
    }
    EXPECT_TRUE(pack->EndHeaderChecked());
  }
  pack->Close();
  return stream.Bytes();
}

// The container written with a deflate-ahead must match, byte for byte, the one written without
// it. This is checked for several thread counts, and for an ahead list that is reversed, starts
// with an item never written and leaves some items out.
TEST(DeflateAheadTest, TheContainerIsTheSameWhateverTheThreadsAndTheOrderAhead) {
  const std::vector<std::vector<std::uint8_t>> items = SampleItems();
  std::vector<std::unique_ptr<XMemoryStream>> sources;
  std::vector<std::span<const std::uint8_t>> in_order;
  for (const std::vector<std::uint8_t>& item : items) {
    sources.push_back(std::make_unique<XMemoryStream>(item));
    in_order.emplace_back(sources.back()->Bytes());
  }
  const std::vector<std::uint8_t> expected = WriteContainer(sources);
  // Ahead in another order, with items the writer never asks for and without some it does.
  std::vector<std::span<const std::uint8_t>> shuffled;
  const std::vector<std::uint8_t> stranger = TextBytes(5000, 99);
  shuffled.emplace_back(stranger);
  // Walks the items from last to first and skips i = 13, 9, 5 and 1 (i % 4 == 1), so the writer
  // also asks for items that were never deflated ahead.
  for (std::size_t i = in_order.size(); i-- > 0;) {
    if (i % 4 != 1) shuffled.push_back(in_order[i]);
  }
  struct Case {
    const char* what;
    const std::vector<std::span<const std::uint8_t>>* items;
    unsigned threads;
  };
  const Case cases[] = {{"in order, 1 thread", &in_order, 1},
                        {"in order, 2 threads", &in_order, 2},
                        {"in order, 5 threads", &in_order, 5},
                        {"reversed, with strangers and gaps, 3 threads", &shuffled, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XDeflateAhead ahead(*c.items, TXCompressionLevel::clDefault, c.threads);
    // `use` ties `ahead` to the writes in this scope. The container written while it lives must
    // equal `expected`.
    const XScopedDeflateAhead use(ahead);
    EXPECT_EQ(WriteContainer(sources), expected);
  }
  EXPECT_EQ(WriteContainer(sources), expected) << "after the deflate-ahead is gone";

  // The container reads every item back.
  XMemoryStream stream(expected);
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  ASSERT_TRUE(pack->Open(ofReadable, &stream));
  std::size_t next = 0;
  // `next` counts items across both headers, so the items read back are compared in the order they
  // were written.
  for (TXRHeaderObject* header : pack->FindGroupByName("Data")->Headers) {
    for (int i = 0; i < static_cast<int>(header->Entries.size()); ++i, ++next) {
      std::vector<std::uint8_t> read;
      ASSERT_TRUE(pack->ReadItemBuffer(*header, i, nullptr, read));
      EXPECT_EQ(read, items[next]) << "item " << next;
    }
  }
  EXPECT_EQ(next, items.size());
}

// Take answers only for an item it was given, at the same level, size and CRC. A mismatch on any
// of these gives nullopt.
TEST(DeflateAheadTest, TakeAnswersOnlyForTheItemsBytesLevelAndCrc) {
  const std::vector<std::uint8_t> first = TextBytes(70'000, 1);
  const std::vector<std::uint8_t> second = TextBytes(50'000, 2);
  const std::vector<std::uint8_t> other = TextBytes(50'000, 3);
  const std::uint32_t second_crc = Crc32(0, second.data(), second.size());
  XDeflateAhead ahead({first, second}, TXCompressionLevel::clDefault, 2);
  EXPECT_EQ(ahead.Take(other, TXCompressionLevel::clDefault, 0), std::nullopt) << "not an item";
  EXPECT_EQ(ahead.Take(second, TXCompressionLevel::clMax, second_crc), std::nullopt) << "another level";
  EXPECT_EQ(ahead.Take(std::span(second).first(100), TXCompressionLevel::clDefault, second_crc), std::nullopt)
      << "another size";
  EXPECT_EQ(ahead.Take(second, TXCompressionLevel::clDefault, second_crc + 1), std::nullopt)
      << "bytes that changed since";
  const std::uint32_t first_crc = Crc32(0, first.data(), first.size());
  // Once the second item has been taken, the first, which comes earlier in the list, is no longer
  // answered.
  EXPECT_EQ(ahead.Take(first, TXCompressionLevel::clDefault, first_crc), std::nullopt)
      << "passed by when the second was asked for";
}

// Each answer equals CompressZlibStream's output for the same bytes and level, for noise and for
// text alike.
TEST(DeflateAheadTest, TakeGivesTheStreamTheCodecMakes) {
  const std::vector<std::uint8_t> first = NoiseBytes(40'000, 5);
  const std::vector<std::uint8_t> second = TextBytes(90'000, 6);
  XDeflateAhead ahead({first, second}, TXCompressionLevel::clFastest, 1);
  for (const std::vector<std::uint8_t>* item : {&first, &second}) {
    const std::optional<std::vector<std::uint8_t>> stream =
        ahead.Take(*item, TXCompressionLevel::clFastest, Crc32(0, item->data(), item->size()));
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(*stream, CompressZlibStream(item->data(), item->size(), TXCompressionLevel::clFastest));
  }
}

}  // namespace
}  // namespace kestrom
