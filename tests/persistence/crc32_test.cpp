// Tests of the CRC-32: the standard check value, agreement with zlib's crc32, and continuation across pieces.
#include "persistence/crc32.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "persistence/test_streams.h"

namespace kestrom {
namespace {

TEST(Crc32Test, StandardCheckValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(Crc32(0, digits.data(), digits.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
  EXPECT_EQ(Crc32(0x12345678, nullptr, 0), 0x12345678u) << "an empty piece leaves the CRC as it is";
}

TEST(Crc32Test, EqualsZlibOnRandomDataAtAnyAlignment) {
  // Sizes around the widths that vectorised CRC code handles in separate paths; offsets make unaligned starts.
  const std::vector<std::uint8_t> data = testing::RandomBytes(70000, 7);
  for (std::size_t size : {1u, 3u, 15u, 16u, 17u, 31u, 63u, 64u, 65u, 127u, 255u, 256u, 1024u, 4097u, 65536u}) {
    for (std::size_t offset : {0u, 1u, 5u, 13u}) {
      SCOPED_TRACE("size " + std::to_string(size) + " at offset " + std::to_string(offset));
      const std::uint8_t* bytes = data.data() + offset;
      EXPECT_EQ(Crc32(0, bytes, size), crc32(0, bytes, static_cast<uInt>(size)));
    }
  }
}

TEST(Crc32Test, ContinuesAcrossPiecesLikeZlib) {
  const std::vector<std::uint8_t> data = testing::RandomBytes(5000, 11);
  const std::uint32_t whole = Crc32(0, data.data(), data.size());
  for (std::size_t split : {0u, 1u, 7u, 64u, 2500u, 4999u, 5000u}) {
    SCOPED_TRACE("split at " + std::to_string(split));
    const std::uint32_t first = Crc32(0, data.data(), split);
    EXPECT_EQ(Crc32(first, data.data() + split, data.size() - split), whole);
    EXPECT_EQ(Crc32(first, data.data() + split, data.size() - split),
              crc32(crc32(0, data.data(), static_cast<uInt>(split)), data.data() + split,
                    static_cast<uInt>(data.size() - split)));
  }
}

}  // namespace
}  // namespace kestrom
