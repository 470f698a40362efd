// Tests of item data left in its container: reading in checked pieces, and inflating ahead of the writer.
#include "persistence/item_source.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/stream.h"
#include "persistence/crc32.h"
#include "persistence/inflate_ahead.h"
#include "persistence/zstream.h"

namespace kestrom {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761U + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525U + 1013904223U;
    // Half noise, half runs: compressible, but not to nothing.
    bytes[i] = (i / 512) % 2 == 0 ? static_cast<std::uint8_t>(state >> 24) : static_cast<std::uint8_t>(i / 512);
  }
  return bytes;
}

// A container stand-in: items appended back to back in one memory stream, each stored compressed or not.
class ItemShelf {
 public:
  ItemShelf() : stream_(std::make_shared<XMemoryStream>()), source_(std::make_shared<XItemSource>(stream_)) {}

  XItemLocation Add(const std::vector<std::uint8_t>& bytes, bool compressed) {
    const std::vector<std::uint8_t> stored =
        compressed ? CompressZlibStream(bytes.data(), bytes.size(), TXCompressionLevel::clDefault) : bytes;
    XItemLocation location{source_, stream_->Size(), static_cast<std::int64_t>(stored.size()),
                           Crc32(0, bytes.data(), bytes.size()), compressed};
    stream_->SetPosition(stream_->Size());
    stream_->WriteBuffer(stored.data(), static_cast<std::int64_t>(stored.size()));
    return location;
  }
  std::vector<std::uint8_t>& Bytes() { return stream_->Bytes(); }

 private:
  std::shared_ptr<XMemoryStream> stream_;
  std::shared_ptr<XItemSource> source_;
};

// What reading `location` delivers, through the calling thread's inflate-ahead when there is one; the largest
// piece is kept in `largest_piece`.
std::vector<std::uint8_t> ReadAll(const XItemLocation& location, std::size_t* largest_piece = nullptr) {
  std::vector<std::uint8_t> bytes;
  ReadItemData(location, [&](const std::uint8_t* piece, std::size_t size) {
    if (largest_piece != nullptr) *largest_piece = std::max(*largest_piece, size);
    bytes.insert(bytes.end(), piece, piece + size);
  });
  return bytes;
}

TEST(ItemSourceTest, ItemsAreDeliveredInBoundedCheckedPieces) {
  ItemShelf shelf;
  const std::vector<std::uint8_t> large = Pattern(3 * kItemPieceSize + 123, 1);
  const std::vector<std::uint8_t> small = Pattern(1000, 2);
  const XItemLocation compressed = shelf.Add(large, true);
  const XItemLocation plain = shelf.Add(large, false);
  const XItemLocation empty = shelf.Add({}, true);
  const XItemLocation last = shelf.Add(small, true);
  for (const XItemLocation* location : {&compressed, &plain}) {
    std::size_t largest = 0;
    EXPECT_EQ(ReadAll(*location, &largest), large);
    EXPECT_LE(largest, static_cast<std::size_t>(kItemPieceSize));
  }
  EXPECT_TRUE(ReadAll(empty).empty());
  EXPECT_EQ(ReadAll(last), small);
}

TEST(ItemSourceTest, DamagedDataRaisesAfterEveryPieceWasDelivered) {
  struct Case {
    const char* what;
    bool compressed;
    std::function<void(std::vector<std::uint8_t>&, XItemLocation&)> damage;
  };
  const std::vector<Case> cases = {
      {"a changed byte of plain data", false, [](auto& bytes, auto& at) { bytes[at.Offset + 10] ^= 1; }},
      {"a changed byte inside a zlib stream", true,
       [](auto& bytes, auto& at) { bytes[at.Offset + at.StoredSize / 2] ^= 0x40; }},
      {"a zlib stream cut short", true, [](auto&, auto& at) { at.StoredSize -= 20; }},
      {"a wrong CRC-32", true, [](auto&, auto& at) { at.CRC ^= 1; }},
      {"data beyond the end", false,
       [](auto& bytes, auto& at) { at.StoredSize = static_cast<std::int64_t>(bytes.size()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemShelf shelf;
    shelf.Add(Pattern(100, 7), true);
    XItemLocation location = shelf.Add(Pattern(200000, 3), c.compressed);
    c.damage(shelf.Bytes(), location);
    EXPECT_THROW(ReadAll(location), EItemDataDamaged);
  }
}

TEST(ItemSourceTest, AnItemThatInflatesFarBeyondItsStoredSizeStaysInPieces) {
  // 256 MiB of zeros stored in about 256 KB: the pieces never exceed their size, whatever the item's.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(kItemPieceSize), 0);
  XMemoryStream stored;
  std::uint32_t crc = 0;
  {
    TXZCompressionStream deflater(stored, TXCompressionLevel::clDefault);
    for (int i = 0; i < 256; ++i) {
      deflater.Write(zeros.data(), kItemPieceSize);
      crc = Crc32(crc, zeros.data(), zeros.size());
    }
    deflater.Finish();
  }
  const XItemLocation location{std::make_shared<XItemSource>(std::make_shared<XMemoryStream>(stored.Bytes())), 0,
                               stored.Size(), crc, true};
  EXPECT_LT(location.StoredSize, 300 * 1024);
  std::size_t largest = 0;
  std::int64_t total = 0;
  EXPECT_EQ(ReadLocatedItem(location,
                            [&](const std::uint8_t*, std::size_t size) {
                              largest = std::max(largest, size);
                              total += static_cast<std::int64_t>(size);
                            }),
            256 * kItemPieceSize);
  EXPECT_EQ(total, 256 * kItemPieceSize);
  EXPECT_LE(largest, static_cast<std::size_t>(kItemPieceSize));
}

// The writer takes items in its order, skips some, meets damage (in a small item and at the end of a large one),
// an item larger than the whole budget, a sink that fails mid-item, and items it was not told of: each read gives
// exactly what reading on the writer's own thread would.
TEST(InflateAheadTest, TheWriterGetsWhatItWouldReadItself) {
  ItemShelf shelf;
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<XItemLocation> locations;
  for (int i = 0; i < 40; ++i) {
    std::size_t size = 1000 + static_cast<std::size_t>(i) * 3000;
    if (i == 5) size = static_cast<std::size_t>(XInflateAhead::kBudget) + 1000;
    if (i == 20 || i == 25) size = static_cast<std::size_t>(3 * kItemPieceSize);
    contents.push_back(Pattern(size, static_cast<std::uint32_t>(i)));
    locations.push_back(shelf.Add(contents.back(), i % 3 != 0));
  }
  // Items 9 and 20 are damaged; the writer reads them and must learn so (item 20 after its first pieces).
  for (const std::size_t damaged : {9U, 20U}) {
    const XItemLocation& at = locations[damaged];
    shelf.Bytes()[static_cast<std::size_t>(at.Offset + at.StoredSize * 9 / 10)] ^= 0x10;
  }
  const XItemLocation unknown = shelf.Add(Pattern(5000, 99), true);

  XInflateAhead ahead(locations, 2);
  const XScopedInflateAhead use(ahead);
  for (std::size_t i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    if (i % 7 == 3) continue;  // passed by: dropped
    if (i == 9 || i == 20) {
      EXPECT_THROW(ReadAll(locations[i]), EItemDataDamaged);
      continue;
    }
    if (i == 25) {
      struct WriteFailed {};
      EXPECT_THROW(ReadItemData(locations[i], [](const std::uint8_t*, std::size_t) { throw WriteFailed{}; }),
                   WriteFailed);
      continue;
    }
    EXPECT_EQ(ReadAll(locations[i]), contents[i]);
  }
  EXPECT_EQ(ReadAll(unknown), Pattern(5000, 99)) << "an item it was not told of is read on the spot";
  EXPECT_EQ(ReadAll(locations[1]), contents[1]) << "an item taken before is read again on the spot";
}

TEST(InflateAheadTest, StoppingWithItemsNotTakenFreesThem) {
  ItemShelf shelf;
  std::vector<XItemLocation> locations;
  locations.reserve(20);
  for (int i = 0; i < 20; ++i) locations.push_back(shelf.Add(Pattern(300000, static_cast<std::uint32_t>(i)), true));
  XInflateAhead ahead(locations, 2);
  const XScopedInflateAhead use(ahead);
  EXPECT_EQ(ReadAll(locations[0]), Pattern(300000, 0));
  // The destructor stops the workers while they still hold pieces; sanitizers see what leaks or races.
}

}  // namespace
}  // namespace kestrom
