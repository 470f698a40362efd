// Deterministic benchmark inputs: a seeded generator and text-like, record-like and incompressible bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrom::bench {

// SplitMix64: a small deterministic generator, so that every run produces the same bytes.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, bound).
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>((Next() >> 32) * bound >> 32); }
  // Standard normal (mean 0, deviation 1), from two draws (Box-Muller).
  double Normal();

 private:
  std::uint64_t state_;
};

// What the bytes of an item look like to a compressor:
//   kText     words of a skewed made-up vocabulary with punctuation, numbers and ~72-column lines
//   kRecords  16-byte binary records: a sequence number, a type from a small set, random fields and a slowly
//             rising time stamp (moderately compressible)
//   kRandom   incompressible
enum class DataKind { kText, kRecords, kRandom };

const char* KindName(DataKind kind);

// A kind in the benchmarks' mix, 45% text, 30% records and 25% random, from one draw of `random`.
DataKind PickKind(Random& random);

// Replaces `bytes` by `size` bytes of `kind`, the same for the same seed in every run.
void FillBytes(DataKind kind, std::uint64_t seed, std::int64_t size, std::vector<std::uint8_t>& bytes);

}  // namespace kestrom::bench
